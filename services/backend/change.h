#pragma once

#include <memory>
#include <mutex>
#include <typeinfo>

#include <nlohmann/json.hpp>

namespace vesk::services::backend {

// An immutable JSON value shared between readers; null when nothing is
// stored. Lists are arrays, as clients see them.
using JsonValue = std::shared_ptr<const nlohmann::ordered_json>;

// What one write left at one subscribed path, shared by every subscriber of
// that path.
class Change {
 public:
  explicit Change(JsonValue value) : value_(std::move(value)) {}

  const JsonValue& Value() const { return value_; }

  // A subscriber's own form of the value (the client SDK's event), made by
  // the first subscriber to ask and shared with the others, so a write seen
  // by five devices is turned into an event once. A subscriber asking for
  // another type gets one of its own.
  template <class T, class Make>
  std::shared_ptr<const T> Derived(Make&& make) const {
    std::call_once(derivedOnce_, [&] {
      derived_ = std::make_shared<const T>(make(value_));
      derivedType_ = &typeid(T);
    });
    if (*derivedType_ == typeid(T)) return std::static_pointer_cast<const T>(derived_);
    return std::make_shared<const T>(make(value_));
  }

 private:
  JsonValue value_;
  mutable std::once_flag derivedOnce_;
  mutable std::shared_ptr<const void> derived_;
  mutable const std::type_info* derivedType_ = nullptr;
};

}  // namespace vesk::services::backend
