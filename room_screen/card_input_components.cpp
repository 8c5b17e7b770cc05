/*
 * Fills an engine registry with factories for the room screen's card input components, so that
 * elements can be given them by name. Three factories return a component as constructed, while the
 * one for HandLayout also copies layout settings from the template's properties.
 */
#include "room_screen/card_input_components.h"

#include <memory>

#include "platform/engine/component_registry.h"
#include "room_screen/can_be_held_button_class.h"
#include "room_screen/draggable_card.h"
#include "room_screen/hand_layout.h"
#include "room_screen/touch_controller.h"

namespace vesk {

void RegisterCardInputComponents(engine::ComponentRegistry& registry) {
  using Props = engine::ComponentProps;
  registry.Register("DraggableCard", [](Props&) -> std::unique_ptr<engine::Component> {
    return std::make_unique<DraggableCard>();
  });
  registry.Register("touchController", [](Props&) -> std::unique_ptr<engine::Component> {
    return std::make_unique<touchController>();
  });
  registry.Register("HandLayout", [](Props& props) -> std::unique_ptr<engine::Component> {
    auto layout = std::make_unique<HandLayout>();
    // Each field's own value goes in as the fallback, so a property left out keeps the default set
    // in HandLayout.
    layout->spacing = props.Float("spacing", layout->spacing);
    layout->padding = props.Float("padding", layout->padding);
    layout->minStep = props.Float("minStep", layout->minStep);
    layout->raise = props.Float("raise", layout->raise);
    // Both references are optional; without the property the field stays as constructed.
    if (props.Has("moreLeft")) props.Reference("moreLeft", &layout->moreLeft);
    if (props.Has("moreRight")) props.Reference("moreRight", &layout->moreRight);
    return layout;
  });
  registry.Register("CanBeHeldButtonClass", [](Props&) -> std::unique_ptr<engine::Component> {
    return std::make_unique<CanBeHeldButtonClass>();
  });
}

}  // namespace vesk
