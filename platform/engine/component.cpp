#include "platform/engine/component.h"

#include "platform/engine/element.h"

namespace vesk::engine {

Platform& Component::platform() const {
  return element_->platform();
}

bool Component::IsActiveAndEnabled() const {
  return enabled_ && !removed_ && element_ != nullptr && element_->activeInHierarchy();
}

}  // namespace vesk::engine
