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
// Done presses submitButton, when there is one; Next (Tab) only moves on, as
// a form sent by Tab surprised people. With a heading and a ceiling, the raise
// stops where the heading would slide under the ceiling (a header band over
// the form). Templates attach it to input fields; the screens never create or
// call it.
class FocusScreenOnInputFieldClass final : public engine::Component {
 public:
  static constexpr float kRaisedFieldWorldY = 0.8f;
  static constexpr float kMoveSeconds = 0.25f;
  // Room left between a raised heading and its ceiling, in world units.
  static constexpr float kHeadingGap = 0.1f;

  // The element moved; its resting world y is 0.
  engine::ElementRef mainParent;
  // The element whose Button is pressed on Done; may be empty.
  engine::ElementRef submitButton;
  // Both may be empty: the element of mainParent kept in sight, and the
  // element whose lower edge it stays below.
  engine::ElementRef heading;
  engine::ElementRef ceiling;

  // The fields of this device being edited, each at most once.
  static std::vector<engine::InputField*>& SelectedItems(engine::Platform& platform);

  void Start() override;
  void OnDestroy() override;

  void OnSelect(engine::BeginEditReason eventData);
  void OnDeselect(const std::string& result, engine::EndEditReason eventData);

 private:
  // The raise to worldY, held back for the heading.
  float RaiseFor(float worldY) const;
  void MoveParentTo(float worldY);

  engine::InputField* _thisInputField = nullptr;
  engine::ListenerId beginListener_ = 0;
  engine::ListenerId endListener_ = 0;
};

// Lets templates carry the component under the name
// "FocusScreenOnInputFieldClass", with the fields "mainParent" (a reference,
// required), "submitButton" (a reference to an element with a Button), and
// "heading" and "ceiling" (references, both or neither).
void RegisterFocusScreenOnInputFieldClass(engine::ComponentRegistry& registry);

}  // namespace vesk
