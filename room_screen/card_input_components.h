#pragma once

namespace vesk::engine {
class ComponentRegistry;
}

namespace vesk {

// Registers "DraggableCard", "HandLayout", "touchController" and
// "CanBeHeldButtonClass" so a device's templates can carry them.
void RegisterCardInputComponents(engine::ComponentRegistry& registry);

}  // namespace vesk
