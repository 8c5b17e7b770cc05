/*
 * Drops and spins one decorative image, and recycles it instead of destroying it. Start finds the
 * image and calls Prepare, which Update calls again after each fall; without an image the element
 * still moves, only no picture is chosen.
 */
#include "room_screen/particle_behaviour.h"

#include "platform/engine/element.h"
#include "platform/engine/image.h"
#include "platform/engine/platform.h"

namespace vesk {

void ParticleBehaviour::Start() {
  thisImage = element().GetComponent<engine::Image>();
  if (thisImage == nullptr) {
    platform().Log().Warning("ParticleBehaviour on " + element().name() + " has no Image");
  }
  Prepare();
}

void ParticleBehaviour::Prepare() {
  engine::Random& random = platform().Random();
  if (thisImage != nullptr && !PossibleParticle.empty()) {
    const int pick = random.Range(0, static_cast<int>(PossibleParticle.size()));
    thisImage->sprite = PossibleParticle[static_cast<std::size_t>(pick)];
    thisImage->SetNativeSize();
  }
  speedFall = random.Range(-7.0f, -3.0f);
  speedRotation = random.Range(-10.0f, 10.0f);
  speedScale = 5;
}

void ParticleBehaviour::Update() {
  engine::Vec3 position = element().localPosition();
  position.y += speedFall;
  // At -5 per frame the 3200 units from kTop to kBottom take about 640 frames. x is kept across
  // the restart.
  if (position.y < kBottom) {
    Prepare();
    position.y = kTop;
  }
  element().SetLocalPosition(position);
  element().Rotate({0, speedScale, speedRotation});
}

}  // namespace vesk
