#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

// A map from text keys that keeps its entries in the order they were added.
// The owner hand-over gives the room to the first remaining player, so the
// room's player and score maps must not reorder; rooms hold a handful of
// entries, so a vector with linear lookup serves.
template <class V>
class OrderedMap {
 public:
  using Entry = std::pair<std::string, V>;

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  V* Find(std::string_view key) {
    auto entry = Locate(entries_, key);
    return entry == entries_.end() ? nullptr : &entry->second;
  }
  const V* Find(std::string_view key) const {
    auto entry = Locate(entries_, key);
    return entry == entries_.end() ? nullptr : &entry->second;
  }
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  // Replaces the value of an existing key in its place, else appends.
  V& Set(std::string key, V value) {
    if (V* existing = Find(key)) return *existing = std::move(value);
    return entries_.emplace_back(std::move(key), std::move(value)).second;
  }

  // Returns whether the key was there.
  bool Erase(std::string_view key) {
    auto entry = Locate(entries_, key);
    if (entry == entries_.end()) return false;
    entries_.erase(entry);
    return true;
  }

  bool operator==(const OrderedMap&) const = default;

 private:
  template <class Entries>
  static auto Locate(Entries& entries, std::string_view key) {
    return std::find_if(entries.begin(), entries.end(),
                        [key](const Entry& entry) { return entry.first == key; });
  }

  std::vector<Entry> entries_;
};

}  // namespace vesk
