#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/element.h"
#include "platform/engine/event.h"
#include "platform/engine/input_field.h"

namespace vesk {

namespace engine {
class ComponentRegistry;
class Platform;
}  // namespace engine

// Keeps the field being edited above the on-screen keyboard: while its field
// is edited it slides mainParent so that the field stands at world y 0.8, and
// back to world y 0 once no field is edited any more. Ending the edit with
// Done or Next presses submitButton, when there is one. Templates attach it to
// input fields; the screens never create or call it.
class FocusScreenOnInputFieldClass final : public engine::Component {
 public:
  static constexpr float kRaisedFieldWorldY = 0.8f;
  static constexpr float kMoveSeconds = 0.25f;

  // The element moved; its resting world y is 0.
  engine::ElementRef mainParent;
  // The element whose Button is pressed on Done or Next; may be empty.
  engine::ElementRef submitButton;

  // The fields of this device being edited, each at most once.
  static std::vector<engine::InputField*>& SelectedItems(engine::Platform& platform);

  void Start() override;
  void OnDestroy() override;

  void OnSelect(engine::BeginEditReason eventData);
  void OnDeselect(const std::string& result, engine::EndEditReason eventData);

 private:
  void MoveParentTo(float worldY);

  engine::InputField* _thisInputField = nullptr;
  engine::ListenerId beginListener_ = 0;
  engine::ListenerId endListener_ = 0;
};

// Lets templates carry the component under the name
// "FocusScreenOnInputFieldClass", with the fields "mainParent" (a reference,
// required) and "submitButton" (a reference to an element with a Button).
void RegisterFocusScreenOnInputFieldClass(engine::ComponentRegistry& registry);

}  // namespace vesk
