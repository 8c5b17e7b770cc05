#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeinfo>

#include <nlohmann/json.hpp>

namespace vesk::services::backend {

// An immutable JSON value shared between readers; null when nothing is
// stored. Lists are arrays, as clients see them.
using JsonValue = std::shared_ptr<const nlohmann::ordered_json>;

// What one write left at one subscribed path, shared by every subscriber of
// that path: the whole subtree there, and what the write itself did to it.
class Change {
 public:
  explicit Change(JsonValue value) : value_(std::move(value)) {}

  // A change that owns its value outright (none: nothing is stored), so
  // that the first derived form can take the value over instead of copying
  // it; Value() then points into that form. writtenPath and writtenValue:
  // see WrittenPath().
  static std::shared_ptr<const Change> Owning(std::optional<nlohmann::ordered_json> value,
                                              std::string writtenPath = {},
                                              JsonValue writtenValue = nullptr) {
    auto change = std::make_shared<Change>(nullptr);
    change->owned_ = true;
    change->pending_ = std::move(value);
    change->writtenPath_ = std::move(writtenPath);
    change->writtenValue_ = std::move(writtenValue);
    return change;
  }

  // A change for subscribers that take only what the write did: no Value()
  // is made (it is null; HoldsValue() tells it from a removal).
  static std::shared_ptr<const Change> WrittenOnly(std::string writtenPath,
                                                   JsonValue writtenValue) {
    auto change = std::make_shared<Change>(nullptr);
    change->holdsValue_ = false;
    change->writtenPath_ = std::move(writtenPath);
    change->writtenValue_ = std::move(writtenValue);
    return change;
  }
  bool HoldsValue() const { return holdsValue_; }

  // Where the write landed, relative to the subscribed path: "" for the
  // path itself and for a write above it. WrittenValue() is the value the
  // write left there in stored form (null: nothing is left), shared by
  // every change of one write. A subscriber that keeps the subtree in
  // stored form applies these two instead of taking the whole Value(), so
  // what it passes on depends on the write, not on the subtree's size.
  const std::string& WrittenPath() const { return writtenPath_; }
  const JsonValue& WrittenValue() const { return writtenValue_; }

  // A text of what the write did, made by the first subscriber to ask (with
  // make, from WrittenPath() and WrittenValue()) and shared with the
  // others: a write that five connections hear of is put into words once.
  const std::string& WrittenText(std::string (*make)(const Change& change)) const {
    std::call_once(writtenTextOnce_, [&] { writtenText_ = make(*this); });
    return writtenText_;
  }

  const JsonValue& Value() const {
    std::call_once(valueOnce_, [this] {
      if (owned_ && pending_)
        value_ = std::make_shared<const nlohmann::ordered_json>(std::move(*pending_));
      pending_.reset();
    });
    return value_;
  }

  // True for the first caller only: one subscriber makes the derived form
  // ahead of time, so the others need not wake a thread for it.
  bool FirstToPrepare() const { return !prepareClaimed_.exchange(true, std::memory_order_relaxed); }

  // A subscriber's own form of the value (the client SDK's event), made by
  // the first subscriber to ask and shared with the others, so a write seen
  // by five devices is turned into an event once. make(value, exists) builds
  // it, keeping the value it is given; valueIn(form) is where the form keeps
  // it, so an owned value is moved into the first form rather than held
  // twice. A subscriber asking for another type gets one of its own.
  template <class T, class Make, class ValueIn>
  std::shared_ptr<const T> Derived(Make&& make, ValueIn&& valueIn) const {
    std::call_once(derivedOnce_, [&] {
      bool took = false;
      std::call_once(valueOnce_, [&] {
        if (!owned_) return;
        const bool exists = pending_.has_value();
        auto derived = std::make_shared<const T>(
            make(exists ? std::move(*pending_) : nlohmann::ordered_json(), exists));
        pending_.reset();
        if (exists) value_ = JsonValue(derived, valueIn(*derived));
        derived_ = std::move(derived);
        took = true;
      });
      if (!took) derived_ = Copied<T>(make);
      derivedType_ = &typeid(T);
    });
    if (*derivedType_ == typeid(T)) return std::static_pointer_cast<const T>(derived_);
    return Copied<T>(make);
  }

 private:
  template <class T, class Make>
  std::shared_ptr<const T> Copied(Make& make) const {
    const JsonValue& value = Value();
    return std::make_shared<const T>(
        make(value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(), value != nullptr));
  }

  std::string writtenPath_;
  JsonValue writtenValue_;
  mutable std::once_flag writtenTextOnce_;
  mutable std::string writtenText_;
  mutable std::once_flag valueOnce_;
  mutable JsonValue value_;
  bool owned_ = false;
  bool holdsValue_ = true;
  mutable std::optional<nlohmann::ordered_json> pending_;  // an owned value not yet placed
  mutable std::atomic<bool> prepareClaimed_{false};
  mutable std::once_flag derivedOnce_;
  mutable std::shared_ptr<const void> derived_;
  mutable const std::type_info* derivedType_ = nullptr;
};

}  // namespace vesk::services::backend
