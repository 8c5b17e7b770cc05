#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace vesk::engine {

class Element;
class Platform;

// A weak handle to an element: Get() is null once the element was destroyed,
// so a tween, timer or callback holding one never touches a dead element.
class ElementRef {
 public:
  ElementRef() = default;
  ElementRef(Element* element);  // NOLINT: a handle is made from any element pointer

  Element* Get() const;
  bool IsAlive() const { return Get() != nullptr; }
  explicit operator bool() const { return IsAlive(); }
  Element* operator->() const { return Get(); }
  // Made from no element at all (as opposed to one that has gone).
  bool Empty() const;

 private:
  // The element while target_ has not expired: read without locking the
  // weak pointer, as handles are read many times a frame.
  Element* element_ = nullptr;
  std::weak_ptr<Element> target_;
};

// One node of a device's scene. The parent owns its children; the Platform
// owns the roots. A raw Element* stays valid while the element lives; after
// Destroy() the element is detached at once and freed at the end of the
// frame, so code on the call stack that still holds it never reads freed
// memory, while every ElementRef already reports it as gone.
class Element : public std::enable_shared_from_this<Element> {
 public:
  ~Element();
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  Platform& platform() const { return *platform_; }
  ElementRef Ref() { return ElementRef(this); }

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // --- hierarchy ---
  Element* parent() const { return parent_; }
  std::size_t ChildCount() const { return children_.size(); }
  // Null when i is out of range.
  Element* GetChild(std::size_t i) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  // Moves to the end of the parent's children: drawn in front of its siblings.
  void SetAsLastSibling();
  void SetAsFirstSibling();
  // newParent null makes the element a root of the scene. worldPositionStays
  // true keeps the world position, rotation and scale; false keeps the local
  // values. Refused (with a log line) when newParent lies inside this element.
  void SetParent(Element* newParent, bool worldPositionStays = true);
  // A new child at the end of the children, all values at their defaults.
  Element* CreateChild(std::string name);
  // "A/B/C": a child named A, its child B, its child C. Null when absent.
  Element* Find(std::string_view path) const;
  bool IsChildOf(const Element& ancestor) const;  // true for the element itself

  // Destroys the element and its subtree: detached from its parent at once,
  // components told OnDestroy, handles see it as gone. Safe to call twice.
  void Destroy();
  bool IsDestroyed() const { return destroyed_; }

  // --- activity ---
  bool activeSelf() const { return active_; }
  // Active itself and every ancestor active (and not destroyed).
  bool activeInHierarchy() const;
  void SetActive(bool active);

  // --- transform; rotation is Euler degrees applied about z, then x, then y
  // (z turns in the screen plane, y spins about the vertical axis) ---
  Vec3 localPosition() const { return localPosition_; }
  void SetLocalPosition(Vec3 position) {
    localPosition_ = position;
    localMatrixStale_ = true;
  }
  Vec3 position() const;  // world
  void SetPosition(Vec3 worldPosition);
  Vec3 localEulerAngles() const { return localEuler_; }
  void SetLocalEulerAngles(Vec3 degrees) {
    localEuler_ = degrees;
    localMatrixStale_ = true;
  }
  // Adds to the Euler angles (a per-frame spin about the element's own axes).
  void Rotate(Vec3 degrees) { SetLocalEulerAngles(localEuler_ + degrees); }
  Vec3 localScale() const { return localScale_; }
  void SetLocalScale(Vec3 scale) {
    localScale_ = scale;
    localMatrixStale_ = true;
  }
  // The rectangle: width and height in local units, pivot at the centre.
  Vec2 size() const { return size_; }
  void SetSize(Vec2 size) { size_ = size; }

  Affine LocalToParent() const;
  Affine LocalToWorld() const;
  Affine WorldToLocal() const;
  Vec3 TransformPoint(Vec3 local) const;
  Vec3 InverseTransformPoint(Vec3 world) const;
  // Whether a local point lies inside the rectangle (edges included).
  bool RectContains(Vec2 local) const;

  // --- components ---
  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    AddComponent(std::move(component));
    return raw;
  }
  Component* AddComponent(std::unique_ptr<Component> component);
  // Removes and destroys one component (told OnDestroy; freed at the end of
  // the frame). Ignores a component that is not on this element.
  void RemoveComponent(Component* component);

  template <class T>
  T* GetComponent() const {
    for (const auto& component : components_) {
      if (component->removed_) continue;
      if (auto* match = dynamic_cast<T*>(component.get())) return match;
    }
    return nullptr;
  }
  template <class T>
  T* GetComponentInParent() const {  // this element first, then up the parents
    for (const Element* e = this; e != nullptr; e = e->parent_) {
      if (auto* match = e->GetComponent<T>()) return match;
    }
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren() const {  // this element first, then depth first
    if (auto* match = GetComponent<T>()) return match;
    for (const auto& child : children_) {
      if (auto* match = child->GetComponentInChildren<T>()) return match;
    }
    return nullptr;
  }
  template <class T>
  void GetComponentsInChildren(std::vector<T*>& out) const {  // hierarchy order
    for (const auto& component : components_) {
      if (component->removed_) continue;
      if (auto* match = dynamic_cast<T*>(component.get())) out.push_back(match);
    }
    for (const auto& child : children_) child->GetComponentsInChildren(out);
  }
  // Every component in the order added (removed ones excluded from use:
  // check Component::IsRemoved()).
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  const std::vector<std::shared_ptr<Element>>& children() const { return children_; }

 private:
  friend class Platform;
  friend class ElementRef;
  Element(Platform& platform, std::string name);

  std::vector<std::shared_ptr<Element>>& Siblings();
  void MarkDestroyed();
  void DetachFromParent();
  // Position, scale and Euler angles that make up the given local transform.
  void SetLocalFromMatrix(const Affine& local);

  Platform* platform_;
  std::string name_;
  Element* parent_ = nullptr;
  std::vector<std::shared_ptr<Element>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  bool active_ = true;
  bool destroyed_ = false;
  Vec3 localPosition_;
  Vec3 localEuler_;
  Vec3 localScale_{1, 1, 1};
  Vec2 size_{100, 100};
  // LocalToParent, made again only once a local value has changed: world
  // transforms walk every ancestor, many times a frame.
  mutable Affine localMatrix_;
  mutable bool localMatrixStale_ = true;
};

}  // namespace vesk::engine
