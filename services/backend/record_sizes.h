#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "services/backend/json_tree.h"
#include "services/backend/tree_path.h"

namespace vesk::services::backend {

// The stored size (JsonTextSize) of every record the writes reach, so that a
// write that would grow a record past its limit is refused. A record is a
// second-level entry (gameRooms/<code>, usersdata/<id>) or a top-level plain
// value. What is kept per record is a bound: each write below a record adds
// what it can add at most, so a write is measured without looking the
// record up (in an object of a thousand rooms that costs more than the
// rest); the record itself is measured only when the bound would pass the
// limit. Not thread-safe; the service calls it with its tree locked.
class RecordSizes {
 public:
  // The sizes a checked write leaves, for Apply once it has been applied.
  struct Update {
    // A write inside one record: its size after (0: it is gone); none: it
    // keeps what it had.
    std::optional<std::size_t> record;
    // A write of a top-level key or of the root: the records it holds.
    std::vector<std::pair<TreePath, std::size_t>> records;
  };

  // What the records may weigh once stored (stored form, null for a
  // removal, of JsonTextSize storedSize) replaces the subtree at path, or
  // the failure text naming the record that would pass limit.
  std::variant<Update, std::string> Check(const JsonTree& tree, const TreePath& path,
                                          const Json& stored, std::size_t storedSize,
                                          std::size_t limit);
  void Apply(const TreePath& path, Update update);
  // The records under path changed without a Check: measured afresh when
  // next written.
  void Forget(const TreePath& path);

 private:
  void Set(const std::string& top, const std::string& key, std::size_t size);

  // By top-level key, then by record key; looked up without copying keys.
  std::map<std::string, std::map<std::string, std::size_t, std::less<>>, std::less<>> sizes_;
};

}  // namespace vesk::services::backend
