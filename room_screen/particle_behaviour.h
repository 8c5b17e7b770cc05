#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"

namespace vesk {

namespace engine {
class Image;
}

// A decorative particle: its image falls and spins, and once it has fallen
// below the view it starts again at the top with a new look. The speeds are
// per frame, so a faster device shows a faster fall.
class ParticleBehaviour final : public engine::Component {
 public:
  static constexpr float kBottom = -1600;
  static constexpr float kTop = 1600;

  // The pictures a particle can take, each equally likely.
  std::vector<std::string> PossibleParticle;
  engine::Image* thisImage = nullptr;
  // Units per frame, negative: falling.
  float speedFall = 0;
  // Degrees per frame about z, and about y.
  float speedRotation = 0;
  float speedScale = 0;

  void Start() override;
  void Update() override;
  // A new picture at its own size and new speeds.
  void Prepare();
};

}  // namespace vesk
