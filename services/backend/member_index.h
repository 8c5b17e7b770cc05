#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace vesk::services::backend {

using Json = nlohmann::ordered_json;

// What JsonTree keeps next to one of its objects so that a key is found
// without reading the object's members one by one: once the object has
// many members (the tree's threshold), where each member is among them; and
// for the members whose own objects need the same, their indexes. An object
// with neither has no index. The members stay where they are, in the order
// they were added: the index only points into them.
class MemberIndex {
 public:
  using Members = Json::object_t::Container;

  // An object gets positions once it has indexFrom members and keeps them
  // until it falls below half of that, so that an object that grows and
  // shrinks around the threshold does not rebuild them every time.
  static constexpr std::size_t kIndexFrom = 32;

  // Where key is among members (members.size() when it is not there) and
  // the index of its value, if that has one.
  template <class Index>
  struct Slot {
    std::size_t position;
    Index* below;
  };
  Slot<const MemberIndex> Look(const Members& members, const std::string& key) const;
  Slot<MemberIndex> Look(const Members& members, const std::string& key);
  // The same for an object that has no index.
  static std::size_t Scan(const Members& members, const std::string& key);

  // The index of key's value, made when it has none; key is a member.
  MemberIndex& Below(const std::string& key);
  // Gives key's value the index below (none: null); key is a member.
  void SetBelow(const std::string& key, std::unique_ptr<MemberIndex> below);

  // The object has one member more, at its end.
  void Appended(const Members& members, std::size_t indexFrom);
  // The object lost key, which was at position; the members after it moved
  // up by one.
  void Erased(const Members& members, std::size_t position, const std::string& key,
              std::size_t indexFrom);

  // How many erasures the positions may lag behind. Taking a member out of
  // a big object moves every member after it up by one; writing that into
  // their positions each time would cost several times the erasure itself
  // (rooms leave gameRooms mostly from its front), so the positions are
  // read through the erasures made since they were noted, and noted afresh
  // once this many have gathered.
  static constexpr std::size_t kErasuresKept = 32;

  // Neither positions nor indexes below: the object needs no index.
  bool Empty() const { return !positioned_ && entries_.empty(); }

  // The index a value needs (its own and those of its objects, all the way
  // down), or null when none of its objects has indexFrom members.
  static std::unique_ptr<MemberIndex> For(const Json& value, std::size_t indexFrom);

 private:
  struct Entry {
    Entry() = default;
    Entry(const Entry& other);
    Entry& operator=(const Entry& other);
    Entry(Entry&&) = default;
    Entry& operator=(Entry&&) = default;
    ~Entry();

    // Only while positioned_: where the member was once erasures_[0..noted)
    // had happened.
    std::uint32_t position = 0;
    std::uint32_t noted = 0;
    std::unique_ptr<MemberIndex> below;
  };

  std::size_t PositionOf(const Entry& entry) const;
  void Position(const Members& members);

  // Positioned: one entry per member. Otherwise only the members that have
  // an index below.
  std::unordered_map<std::string, Entry> entries_;
  // Where members were erased since the positions were last noted, in turn.
  std::vector<std::uint32_t> erasures_;
  bool positioned_ = false;
};

}  // namespace vesk::services::backend
