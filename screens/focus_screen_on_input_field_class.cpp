/*
 * Slides a form while one of its fields is edited, driven by the field's begin and end events.
 * Start subscribes to them, selecting adds the field to a per-device list and raises the parent,
 * and deselecting removes it and lowers the parent once the list is empty. The list is what lets
 * several fields share one parent without each lowering it under another. OnDestroy undoes the
 * list entry and the subscriptions.
 */
#include "screens/focus_screen_on_input_field_class.h"

#include <algorithm>
#include <memory>

#include "platform/engine/button.h"
#include "platform/engine/component_registry.h"
#include "platform/engine/platform.h"
#include "platform/tween/tweener.h"

namespace vesk {

namespace {

// The list shared by every component of one device, and only that device.
struct EditedFields {
  explicit EditedFields(engine::Platform&) {}
  std::vector<engine::InputField*> fields;
};

}  // namespace

std::vector<engine::InputField*>& FocusScreenOnInputFieldClass::SelectedItems(
    engine::Platform& platform) {
  return platform.Extension<EditedFields>().fields;
}

void FocusScreenOnInputFieldClass::Start() {
  _thisInputField = element().GetComponent<engine::InputField>();
  // The null field left here also makes OnDestroy return early, as nothing was subscribed.
  if (_thisInputField == nullptr) {
    platform().Log().Error("FocusScreenOnInputFieldClass on \"" + element().name() +
                           "\", which has no input field: it does nothing.");
    return;
  }
  beginListener_ = _thisInputField->onBeginEdit.AddListener(
      [this](engine::BeginEditReason reason) { OnSelect(reason); });
  endListener_ = _thisInputField->onEndEdit.AddListener(
      [this](const std::string& text, engine::EndEditReason reason) { OnDeselect(text, reason); });
}

void FocusScreenOnInputFieldClass::OnDestroy() {
  if (_thisInputField == nullptr) return;
  // A field destroyed while edited must not keep the parent raised for the
  // fields that come after it.
  std::erase(SelectedItems(platform()), _thisInputField);
  // The field may have left the element before this component does. Comparing pointers touches no
  // field, so the listeners are removed only from one that is still there.
  if (element().GetComponent<engine::InputField>() == _thisInputField) {
    _thisInputField->onBeginEdit.RemoveListener(beginListener_);
    _thisInputField->onEndEdit.RemoveListener(endListener_);
  }
  _thisInputField = nullptr;
}

void FocusScreenOnInputFieldClass::OnSelect(engine::BeginEditReason) {
  auto& selected = SelectedItems(platform());
  if (std::find(selected.begin(), selected.end(), _thisInputField) == selected.end()) {
    selected.push_back(_thisInputField);
  }
  engine::Element* parent = mainParent.Get();
  if (parent == nullptr) return;
  // The parent's y minus the field's y does not depend on how far the parent has already slid, so
  // this also holds in mid-slide. With the parent at 0 and the field at -1.2 the target is 0 + 1.2
  // + 0.8 = 2.0; with them at 1 and -0.2 it is 2.0 again.
  MoveParentTo(RaiseFor(parent->position().y - element().position().y + kRaisedFieldWorldY));
}

float FocusScreenOnInputFieldClass::RaiseFor(float worldY) const {
  const engine::Element* parent = mainParent.Get();
  const engine::Element* top = heading.Get();
  const engine::Element* band = ceiling.Get();
  // Without both a heading and a ceiling there is no limit, and the wanted height is used as it
  // is.
  if (parent == nullptr || top == nullptr || band == nullptr) return worldY;
  const float headingTop = top->TransformPoint({0, top->size().y / 2, 0}).y;
  const float ceilingBottom = band->TransformPoint({0, -band->size().y / 2, 0}).y;
  // The heading moves with the parent, so this is as high as the parent goes.
  const float highest = parent->position().y + ceilingBottom - kHeadingGap - headingTop;
  // Never below the rest, though, where the ceiling is low (still coming in).
  return std::max(std::min(worldY, highest), std::min(worldY, 0.0f));
}

void FocusScreenOnInputFieldClass::OnDeselect(const std::string&, engine::EndEditReason eventData) {
  auto& selected = SelectedItems(platform());
  std::erase(selected, _thisInputField);
  // When another field was selected before this one ended, the list is not empty and the parent
  // stays with that field.
  if (selected.empty()) MoveParentTo(0);
  // Empty means no button was configured, which is normal and silent; a configured one that cannot
  // be found is logged below.
  if (eventData != engine::EndEditReason::Done || submitButton.Empty()) return;
  engine::Element* target = submitButton.Get();
  engine::Button* button = target != nullptr ? target->GetComponent<engine::Button>() : nullptr;
  if (button == nullptr) {
    platform().Log().Warning("FocusScreenOnInputFieldClass on \"" + element().name() +
                             "\": its submit button is gone.");
    return;
  }
  // As for a press, whether or not the button is interactable now.
  button->onClick.Invoke();
}

void FocusScreenOnInputFieldClass::MoveParentTo(float worldY) {
  engine::Element* parent = mainParent.Get();
  if (parent == nullptr) return;
  auto& tweener = tween::Tweener::Of(platform());
  // An earlier slide may still be running and would pull the parent towards its old target.
  tweener.Cancel(*parent);
  tweener.MoveY(*parent, worldY, kMoveSeconds);
}

void RegisterFocusScreenOnInputFieldClass(engine::ComponentRegistry& registry) {
  registry.Register("FocusScreenOnInputFieldClass",
                    engine::ComponentRegistry::Factory(
                        [](engine::ComponentProps& props) -> std::unique_ptr<engine::Component> {
                          auto component = std::make_unique<FocusScreenOnInputFieldClass>();
                          if (!props.Has("mainParent")) {
                            props.Fail("field 'mainParent' is required");
                            return nullptr;
                          }
                          props.Reference("mainParent", &component->mainParent);
                          if (props.Has("submitButton")) {
                            props.Reference("submitButton", &component->submitButton);
                          }
                          // One without the other could not limit the raise, so the template is
                          // refused instead of the setting being ignored.
                          if (props.Has("heading") != props.Has("ceiling")) {
                            props.Fail("fields 'heading' and 'ceiling' go together");
                            return nullptr;
                          }
                          if (props.Has("heading")) {
                            props.Reference("heading", &component->heading);
                            props.Reference("ceiling", &component->ceiling);
                          }
                          return component;
                        }));
}

}  // namespace vesk
