/*
 * Gives components access to their platform and tracks their enabled state. A real change of that
 * state on an attached component tells the platform that the scene changed.
 */
#include "platform/engine/component.h"

#include "platform/engine/element.h"
#include "platform/engine/platform.h"

namespace vesk::engine {

Platform& Component::platform() const {
  return element_->platform();
}

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  // Only enabled components are on the frame's list.
  if (element_ != nullptr) element_->platform().SceneChanged();
}

bool Component::IsActiveAndEnabled() const {
  return enabled_ && !removed_ && element_ != nullptr && element_->activeInHierarchy();
}

}  // namespace vesk::engine
