/*
 * Keeps the scene tree: which list owns an element, where the element sits and how it goes away.
 * Ownership lives in a sibling list, either the parent's children or the platform's roots, and
 * reordering, reparenting and destruction take the shared pointer out of that list and hand it on.
 * Changes to the tree, to activity or to components report SceneChanged, while transform changes
 * only mark a cached matrix stale. World transforms are worked out on demand by walking up the
 * parents. Destruction flags and notifies first, then detaches, and leaves the freeing to Bury.
 */
#include "platform/engine/element.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/engine/platform.h"

namespace vesk::engine {

ElementRef::ElementRef(Element* element) {
  if (element == nullptr) return;
  element_ = element;
  target_ = element->weak_from_this();
}

Element* ElementRef::Get() const {
  // The Platform keeps a destroyed element's memory to the end of the frame,
  // so while the weak pointer has not expired the element may be read.
  if (element_ == nullptr || target_.expired()) return nullptr;
  return element_->destroyed_ ? nullptr : element_;
}

// An expired weak pointer still refers to its control block, so it orders differently from a
// default one. FrameTimers::After relies on this to tell an unbound timer from one whose element
// has already gone.
bool ElementRef::Empty() const {
  const std::weak_ptr<Element> none;
  return !target_.owner_before(none) && !none.owner_before(target_);
}

Element::Element(Platform& platform, std::string name)
    : platform_(&platform), name_(std::move(name)) {}

Element::~Element() = default;

// The answer depends on parent_, so callers must fetch the list before they change that field.
std::vector<std::shared_ptr<Element>>& Element::Siblings() {
  return parent_ != nullptr ? parent_->children_ : platform_->roots_;
}

Element* Element::GetChild(std::size_t i) const {
  return i < children_.size() ? children_[i].get() : nullptr;
}

int Element::GetSiblingIndex() const {
  const auto& siblings = const_cast<Element*>(this)->Siblings();
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return static_cast<int>(i);
  }
  return 0;
}

void Element::SetSiblingIndex(int index) {
  if (destroyed_) return;
  auto& siblings = Siblings();
  const int from = GetSiblingIndex();
  const int last = static_cast<int>(siblings.size()) - 1;
  const int to = std::clamp(index, 0, last);
  if (from == to) return;
  auto self = std::move(siblings[from]);
  siblings.erase(siblings.begin() + from);
  // The index counts places after the removal, so the element ends exactly at it: moving A to 2 in
  // A B C D leaves B C D, then gives B C A D.
  siblings.insert(siblings.begin() + to, std::move(self));
  platform_->SceneChanged();  // components update in sibling order
}

void Element::SetAsLastSibling() {
  // Any index past the end works here, as SetSiblingIndex clamps it to the last place.
  SetSiblingIndex(1 << 30);
}
void Element::SetAsFirstSibling() {
  SetSiblingIndex(0);
}

bool Element::IsChildOf(const Element& ancestor) const {
  for (const Element* e = this; e != nullptr; e = e->parent_) {
    if (e == &ancestor) return true;
  }
  return false;
}

void Element::DetachFromParent() {
  auto& siblings = Siblings();
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const auto& sibling) { return sibling.get() == this; });
  if (it == siblings.end()) return;
  // Holding the pointer locally keeps the element alive after the erase, while its own method is
  // still running.
  auto self = std::move(*it);
  siblings.erase(it);
  parent_ = nullptr;
  platform_->SceneChanged();
  platform_->Bury(std::move(self));
}

void Element::SetParent(Element* newParent, bool worldPositionStays) {
  if (destroyed_ || newParent == parent_) return;
  // IsChildOf also counts the element itself, so this refuses self-parenting too. A cycle would
  // make every walk up the parents endless.
  if (newParent != nullptr && (newParent->IsChildOf(*this) || newParent->destroyed_)) {
    platform_->Log().Error("Element '" + name_ + "' cannot move under '" + newParent->name_ +
                           "': that element lies inside it or is destroyed");
    return;
  }
  Affine world;
  // Must be read while parent_ is still the old parent.
  if (worldPositionStays) world = LocalToWorld();

  auto& siblings = Siblings();
  auto it = std::find_if(siblings.begin(), siblings.end(),
                         [this](const auto& sibling) { return sibling.get() == this; });
  std::shared_ptr<Element> self;
  if (it != siblings.end()) {
    self = std::move(*it);
    siblings.erase(it);
  } else {
    self = shared_from_this();
  }
  parent_ = newParent;
  if (newParent != nullptr) {
    newParent->children_.push_back(std::move(self));
  } else {
    platform_->AttachRoot(std::move(self));
  }

  platform_->SceneChanged();
  if (worldPositionStays) {
    // Solves parent * local = world for local: with a plain parent at x = 10, an element at world
    // x = 30 gets local x = 20.
    const Affine parentInverse = parent_ != nullptr ? parent_->WorldToLocal() : Affine{};
    SetLocalFromMatrix(parentInverse * world);
  }
}

// Each column of the matrix is a rotated axis times its scale, so the column's length gives the
// scale and the divided column gives the rotation.
void Element::SetLocalFromMatrix(const Affine& local) {
  localPosition_ = local.t;
  Vec3 scale;
  float* scales[3] = {&scale.x, &scale.y, &scale.z};
  for (int c = 0; c < 3; ++c) {
    *scales[c] = std::sqrt(local.m[0][c] * local.m[0][c] + local.m[1][c] * local.m[1][c] +
                           local.m[2][c] * local.m[2][c]);
  }
  // Lengths are never negative, so a mirror shows only in the sign of the determinant. Since
  // scales[0] points at scale.x, the flip also reaches the division below and leaves r a pure
  // rotation.
  const float det =
      local.m[0][0] * (local.m[1][1] * local.m[2][2] - local.m[1][2] * local.m[2][1]) -
      local.m[0][1] * (local.m[1][0] * local.m[2][2] - local.m[1][2] * local.m[2][0]) +
      local.m[0][2] * (local.m[1][0] * local.m[2][1] - local.m[1][1] * local.m[2][0]);
  if (det < 0) scale.x = -scale.x;  // a mirrored element keeps its mirror on x
  localScale_ = scale;
  // The rotation alone, then its angles for R = Ry * Rx * Rz.
  float r[3][3];
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) {
      // A zero scale leaves no direction to recover; the identity column stands in and avoids
      // dividing by zero.
      r[row][c] = *scales[c] != 0 ? local.m[row][c] / *scales[c] : (row == c ? 1.0f : 0.0f);
    }
  }
  constexpr float kToDegrees = 180.0f / std::numbers::pi_v<float>;
  const float sinX = std::clamp(-r[1][2], -1.0f, 1.0f);
  float x = std::asin(sinX), y = 0, z = 0;
  // In this order r[1][2] is -sin x, and the four entries used here share the factor cos x, which
  // atan2 cancels. Beyond about 89.2 degrees that factor is nearly zero and y and z turn about the
  // same axis, so z stays 0 and y takes the whole turn.
  if (std::fabs(sinX) < 0.9999f) {
    y = std::atan2(r[0][2], r[2][2]);
    z = std::atan2(r[1][0], r[1][1]);
  } else {
    y = std::atan2(-r[2][0], r[0][0]);
  }
  localEuler_ = {x * kToDegrees, y * kToDegrees, z * kToDegrees};
  localMatrixStale_ = true;
}

Element* Element::CreateChild(std::string name) {
  return platform_->CreateElement(std::move(name), this);
}

// Follows the first child with a matching name at each level and does not go back to try a later
// one of the same name. An empty path gives the element itself, and "A/" gives the same as "A".
Element* Element::Find(std::string_view path) const {
  const Element* current = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view part = path.substr(0, slash);
    const Element* next = nullptr;
    for (const auto& child : current->children_) {
      if (child->name_ == part) {
        next = child.get();
        break;
      }
    }
    if (next == nullptr) return nullptr;
    current = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Element*>(current);
}

void Element::MarkDestroyed() {
  destroyed_ = true;
  for (auto& child : children_) child->MarkDestroyed();
  for (auto& component : components_) {
    // RemoveComponent sets removed_ before it calls OnDestroy, so a component that destroys its
    // own element from there is not told twice.
    if (component->removed_) continue;
    component->removed_ = true;
    component->OnDestroy();
  }
}

void Element::Destroy() {
  if (destroyed_) return;
  platform_->SceneChanged();
  // Handles see the whole subtree as gone before any OnDestroy runs.
  MarkDestroyed();
  // Comes after the notifications, so a component's OnDestroy can still reach the parent.
  DetachFromParent();
}

bool Element::activeInHierarchy() const {
  for (const Element* e = this; e != nullptr; e = e->parent_) {
    if (!e->active_ || e->destroyed_) return false;
  }
  return true;
}

void Element::SetActive(bool active) {
  if (active_ == active) return;
  active_ = active;
  platform_->SceneChanged();
}

Affine Element::LocalToParent() const {
  if (localMatrixStale_) {
    localMatrix_ = Affine::FromTrs(localPosition_, localEuler_, localScale_);
    localMatrixStale_ = false;
  }
  return localMatrix_;
}

Affine Element::LocalToWorld() const {
  Affine result = LocalToParent();
  for (const Element* e = parent_; e != nullptr; e = e->parent_) {
    // Parents multiply from the left: a point passes through the element's own matrix first and
    // the root's last.
    result = e->LocalToParent() * result;
  }
  return result;
}

Affine Element::WorldToLocal() const {
  return LocalToWorld().Inverse();
}

Vec3 Element::TransformPoint(Vec3 local) const {
  return LocalToWorld().Point(local);
}

Vec3 Element::InverseTransformPoint(Vec3 world) const {
  return WorldToLocal().Point(world);
}

Vec3 Element::position() const {
  // localPosition_ is measured in the parent's space, so the parent's matrix applies, not the
  // element's own.
  return parent_ != nullptr ? parent_->TransformPoint(localPosition_) : localPosition_;
}

void Element::SetPosition(Vec3 worldPosition) {
  SetLocalPosition(parent_ != nullptr ? parent_->InverseTransformPoint(worldPosition)
                                      : worldPosition);
}

bool Element::RectContains(Vec2 local) const {
  // The pivot is the centre, so a 100 by 40 rectangle spans -50 to 50 and -20 to 20.
  return std::fabs(local.x) <= size_.x * 0.5f && std::fabs(local.y) <= size_.y * 0.5f;
}

Component* Element::AddComponent(std::unique_ptr<Component> component) {
  if (component == nullptr) return nullptr;
  component->element_ = this;
  components_.push_back(std::move(component));
  platform_->SceneChanged();
  return components_.back().get();
}

void Element::RemoveComponent(Component* component) {
  // Compares addresses only, so a pointer that is not on this element is never read.
  auto it = std::find_if(components_.begin(), components_.end(),
                         [component](const auto& own) { return own.get() == component; });
  if (it == components_.end() || (*it)->removed_) return;
  (*it)->removed_ = true;
  platform_->SceneChanged();
  (*it)->OnDestroy();
  // Re-find: OnDestroy may have added components.
  it = std::find_if(components_.begin(), components_.end(),
                    [component](const auto& own) { return own.get() == component; });
  // A nested RemoveComponent for the same component returns early on removed_, which leaves the
  // entry here to be found again.
  auto owned = std::move(*it);
  components_.erase(it);
  platform_->Bury(std::move(owned));
}

}  // namespace vesk::engine
