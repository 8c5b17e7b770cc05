/*
 * Finds where a key sits in an ordered object, from noted positions once the object is big and by
 * scanning while it is small. The index mirrors the object's nesting through the below pointers of
 * its entries. It never changes the members: whoever changes them must report it afterwards
 * through Appended, Erased or SetBelow, or the index goes stale. Erasures are logged in erasures_
 * and applied when a position is read, until Position notes them all afresh.
 */
#include "services/backend/member_index.h"

#include <algorithm>
#include <utility>

namespace vesk::services::backend {

MemberIndex::Entry::Entry(const Entry& other)
    : position(other.position),
      noted(other.noted),
      below(other.below ? std::make_unique<MemberIndex>(*other.below) : nullptr) {}

MemberIndex::Entry& MemberIndex::Entry::operator=(const Entry& other) {
  if (this != &other) *this = Entry(other);
  return *this;
}

MemberIndex::Entry::~Entry() = default;

std::size_t MemberIndex::Scan(const Members& members, const std::string& key) {
  const auto found = std::find_if(members.begin(), members.end(),
                                  [&key](const auto& member) { return member.first == key; });
  return static_cast<std::size_t>(found - members.begin());
}

MemberIndex::Slot<const MemberIndex> MemberIndex::Look(const Members& members,
                                                       const std::string& key) const {
  if (positioned_) {
    const auto found = entries_.find(key);
    // A positioned index has an entry for every member, so a missing entry proves the key absent
    // without a scan.
    if (found == entries_.end()) return {members.size(), nullptr};
    return {PositionOf(found->second), found->second.below.get()};
  }
  const std::size_t position = Scan(members, key);
  if (position == members.size() || entries_.empty()) return {position, nullptr};
  const auto found = entries_.find(key);
  return {position, found != entries_.end() ? found->second.below.get() : nullptr};
}

MemberIndex::Slot<MemberIndex> MemberIndex::Look(const Members& members, const std::string& key) {
  const Slot<const MemberIndex> slot = std::as_const(*this).Look(members, key);
  return {slot.position, const_cast<MemberIndex*>(slot.below)};
}

MemberIndex& MemberIndex::Below(const std::string& key) {
  std::unique_ptr<MemberIndex>& below = entries_[key].below;
  if (!below) below = std::make_unique<MemberIndex>();
  return *below;
}

void MemberIndex::SetBelow(const std::string& key, std::unique_ptr<MemberIndex> below) {
  // While positioned, the entry must stay even with nothing below, as it holds the member's
  // position.
  if (positioned_ || below) {
    entries_[key].below = std::move(below);
  } else {
    entries_.erase(key);
  }
}

void MemberIndex::Appended(const Members& members, std::size_t indexFrom) {
  if (positioned_) {
    Entry& entry = entries_[members.back().first];
    entry.position = static_cast<std::uint32_t>(members.size() - 1);
    // Erasures logged before the member came did not move it, so PositionOf starts after them.
    entry.noted = static_cast<std::uint32_t>(erasures_.size());
  } else if (members.size() >= indexFrom) {
    Position(members);
  }
}

void MemberIndex::Erased(const Members& members, std::size_t position, const std::string& key,
                         std::size_t indexFrom) {
  entries_.erase(key);
  if (!positioned_) return;
  // With indexFrom 32 the positions go at 15 members; entries that lead to an index below stay.
  if (members.size() < indexFrom / 2) {
    positioned_ = false;
    erasures_.clear();
    std::erase_if(entries_, [](const auto& entry) { return !entry.second.below; });
  } else if (erasures_.size() + 1 < kErasuresKept) {
    erasures_.push_back(static_cast<std::uint32_t>(position));
  } else {
    // The 32nd erasure since the last noting is not logged; all positions are noted anew instead.
    Position(members);
  }
}

std::size_t MemberIndex::PositionOf(const Entry& entry) const {
  std::uint32_t position = entry.position;
  // Applied in the order they happened: noted at 5, with erasures at 2 and then 3, a member is at
  // 4 and then at 3. Equality does not arise, as an erased member loses its entry.
  for (std::size_t i = entry.noted; i < erasures_.size(); ++i) {
    if (position > erasures_[i]) --position;
  }
  return position;
}

void MemberIndex::Position(const Members& members) {
  erasures_.clear();
  for (std::size_t i = 0; i < members.size(); ++i) {
    Entry& entry = entries_[members[i].first];
    entry.position = static_cast<std::uint32_t>(i);
    entry.noted = 0;
  }
  positioned_ = true;
}

std::unique_ptr<MemberIndex> MemberIndex::For(const Json& value, std::size_t indexFrom) {
  // Arrays end the descent, so objects inside them get no index.
  if (!value.is_object()) return nullptr;
  const Members& members = value.get_ref<const Json::object_t&>();
  std::unique_ptr<MemberIndex> index;  // made once something needs it
  if (members.size() >= indexFrom) {
    index = std::make_unique<MemberIndex>();
    index->entries_.reserve(members.size());
    index->Position(members);
  }
  for (const auto& [key, member] : members) {
    if (std::unique_ptr<MemberIndex> below = For(member, indexFrom)) {
      if (!index) index = std::make_unique<MemberIndex>();
      index->entries_[key].below = std::move(below);
    }
  }
  return index;
}

}  // namespace vesk::services::backend
