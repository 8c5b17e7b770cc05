#include "room_screen/card_input_components.h"

#include <memory>

#include "platform/engine/component_registry.h"
#include "room_screen/can_be_held_button_class.h"
#include "room_screen/draggable_card.h"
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
  registry.Register("CanBeHeldButtonClass", [](Props&) -> std::unique_ptr<engine::Component> {
    return std::make_unique<CanBeHeldButtonClass>();
  });
}

}  // namespace vesk
