/*
 * Builds the room screen's components from their template fields. RegisterRoomComponents ties each
 * template name to a factory, which reads its fields through ComponentProps and hands the new
 * component to the caller as a unique_ptr.
 */
#include "room_screen/room_components.h"

#include <memory>

#include "platform/engine/component_registry.h"
#include "room_screen/align_scale_class.h"
#include "room_screen/particle_behaviour.h"

namespace vesk {

namespace {

using engine::ComponentProps;
using Factory = engine::ComponentRegistry::Factory;

std::unique_ptr<engine::Component> MakeAlignScale(ComponentProps& props) {
  auto align = std::make_unique<AlignScaleClass>();
  align->KeepAspectRatio = props.Bool("KeepAspectRatio", false);
  // Four sides are no type the field readers know: check the fields here.
  props.MarkAllRead();
  // "type" and "enabled" are accepted although this factory does not use them. An unknown field is
  // reported, yet the loop goes on, so several can be reported in one pass.
  for (const auto& [key, value] : props.json().items()) {
    if (key != "type" && key != "enabled" && key != "KeepAspectRatio" && key != "StretchToCamera") {
      props.Fail("unknown field '" + key + "'");
    }
  }
  if (props.Has("StretchToCamera")) {
    const auto& sides = props.json().at("StretchToCamera");
    bool valid = sides.is_array() && sides.size() == 4;
    // Testing valid first keeps the loop from indexing anything but an array of four. [0, 0, 1]
    // fails on its size and [0, 0, 1, "a"] on its last entry; either way no component is made.
    for (std::size_t i = 0; valid && i < 4; ++i) valid = sides[i].is_number();
    if (!valid) {
      props.Fail("field 'StretchToCamera' must be [x, y, z, w]");
      return nullptr;
    }
    align->StretchToCamera = {sides[0].get<float>(), sides[1].get<float>(), sides[2].get<float>(),
                              sides[3].get<float>()};
  }
  return align;
}

std::unique_ptr<engine::Component> MakeParticle(ComponentProps& props) {
  auto particle = std::make_unique<ParticleBehaviour>();
  particle->PossibleParticle = props.Strings("PossibleParticle");
  return particle;
}

}  // namespace

void RegisterRoomComponents(engine::ComponentRegistry& registry) {
  registry.Register("AlignScaleClass", Factory(MakeAlignScale));
  registry.Register("ParticleBehaviour", Factory(MakeParticle));
}

}  // namespace vesk
