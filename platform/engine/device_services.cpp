/*
 * Stands in for phone services by keeping their requests in memory. Permissions holds one entry
 * per name, created at its first request, so the entries are also in first-request order.
 */
#include "platform/engine/device_services.h"

namespace vesk::engine {

void ShareSheet::Share(std::string subject, std::string text) {
  shared_.push_back({std::move(subject), std::move(text)});
}

const Permissions::Entry* Permissions::Find(const std::string& name) const {
  for (const auto& entry : entries_) {
    if (entry.name == name) return &entry;
  }
  return nullptr;
}

bool Permissions::HasPermission(const std::string& name) const {
  const Entry* entry = Find(name);
  // A name not yet requested counts as not granted.
  return entry != nullptr && entry->granted;
}

bool Permissions::RequestPermission(const std::string& name) {
  auto* entry = const_cast<Entry*>(Find(name));
  // Adding an entry may move the others, so pointers from Find must not be kept across requests.
  if (entry == nullptr) entry = &entries_.emplace_back(Entry{name, 0, false});
  ++entry->requests;
  // Refusing leaves an earlier grant in place; it only stops new ones.
  if (!refuse_) entry->granted = true;
  return entry->granted;
}

int Permissions::RequestCount(const std::string& name) const {
  const Entry* entry = Find(name);
  return entry != nullptr ? entry->requests : 0;
}

std::vector<std::string> Permissions::Requested() const {
  std::vector<std::string> names;
  for (const auto& entry : entries_) names.push_back(entry.name);
  return names;
}

}  // namespace vesk::engine
