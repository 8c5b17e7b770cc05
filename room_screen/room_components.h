#pragma once

namespace vesk {

namespace engine {
class ComponentRegistry;
}

// The room screen's layout and effect components under their template
// names: AlignScaleClass and ParticleBehaviour.
void RegisterRoomComponents(engine::ComponentRegistry& registry);

}  // namespace vesk
