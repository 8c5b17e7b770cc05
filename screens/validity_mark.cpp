/*
 * Drives the "Toggle" child of an input field as its mark; a field without that child is left
 * alone.
 */
#include "screens/validity_mark.h"

#include "platform/engine/input_field.h"
#include "platform/engine/toggle.h"

namespace vesk {

void ShowValidityMark(engine::InputField& field, bool ruleHolds) {
  engine::Element* mark = field.element().Find("Toggle");
  if (mark == nullptr) return;
  const bool empty = field.text().empty();
  mark->SetActive(!empty);
  // An empty field keeps the toggle's old value, since its mark is hidden. Setting it without
  // notice runs no change listeners.
  if (auto* toggle = mark->GetComponent<engine::Toggle>(); toggle != nullptr && !empty) {
    toggle->SetIsOnWithoutNotify(ruleHolds);
  }
}

void ShowWrongMark(engine::InputField& field) {
  engine::Element* mark = field.element().Find("Toggle");
  if (mark == nullptr) return;
  mark->SetActive(true);
  if (auto* toggle = mark->GetComponent<engine::Toggle>()) toggle->SetIsOnWithoutNotify(false);
}

}  // namespace vesk
