#include "records/rules/room_rules.h"

namespace vesk {

namespace {

using services::backend::JoinPath;
using Json = RoomRules::Json;
using JsonTree = RoomRules::JsonTree;
using TreePath = RoomRules::TreePath;

constexpr std::size_t kMaxPlayers = 5;

std::string Denied(std::string_view why, const TreePath& path) {
  return "Permission denied: " + std::string(why) + " (\"" + JoinPath(path) + "\")";
}

bool IsOwnProfile(std::string_view uid, const TreePath& path) {
  return path.size() >= 2 && path[0] == "usersdata" && path[1] == uid;
}

bool IsRoomPath(const TreePath& path) {
  return path.size() >= 2 && path[0] == "gameRooms";
}

std::string TextAt(const Json* object, const char* key) {
  if (!object || !object->is_object()) return {};
  const auto found = object->find(key);
  return found != object->end() && found->is_string() ? found->get<std::string>() : std::string();
}

const Json* ChildOf(const Json* object, std::string_view key) {
  if (!object || !object->is_object()) return nullptr;
  const auto found = object->find(std::string(key));
  return found != object->end() ? &*found : nullptr;
}

std::size_t PlayerCount(const Json* room) {
  const Json* players = ChildOf(room, "Players");
  return players && players->is_object() ? players->size() : 0;
}

bool IsPlayer(const Json* room, std::string_view uid) {
  return ChildOf(ChildOf(room, "Players"), uid) != nullptr;
}

// A brand-new room: owned by the writer, who is its only player.
bool IsOwnNewRoom(const Json& stored, std::string_view uid) {
  const Json* players = ChildOf(&stored, "Players");
  return TextAt(&stored, "RoomOwner") == uid && players && players->is_object() &&
         players->size() == 1 && TextAt(ChildOf(players, uid), "Id") == uid;
}

std::optional<std::string> CheckRoomWrite(const JsonTree& tree, std::string_view uid,
                                          const TreePath& path, const Json& stored) {
  const Json* room = tree.Find(TreePath(path.begin(), path.begin() + 2));
  if (path.size() == 2) {
    if (stored.is_null()) {
      if (PlayerCount(room) == 0) return std::nullopt;
      return Denied("a room is removed only once no players are left", path);
    }
    if (room) return Denied("this room code is taken", path);
    if (IsOwnNewRoom(stored, uid)) return std::nullopt;
    return Denied("a new room must be owned by its writer and hold only the writer", path);
  }
  if (!room) return Denied("no room exists under this code", path);
  // A move, once in the log, stays as it was written: a second writer of the
  // same Id (a device a notification behind) is told so instead of replacing
  // a move everybody may have replayed already.
  if (path.size() >= 4 && path[2] == "GameMoves" &&
      ChildOf(ChildOf(room, "GameMoves"), path[3]) != nullptr) {
    return Denied("a move Id is written once", path);
  }
  if (IsPlayer(room, uid)) return std::nullopt;

  const std::string_view section = path[2];
  const bool ownEntry = path.size() == 4 && path[3] == uid;
  if (section == "Scores" && ownEntry) return std::nullopt;
  if (section == "Players" && ownEntry) {
    if (TextAt(&stored, "Id") != uid) {
      return Denied("a joining player's entry must carry its own Id", path);
    }
    if (TextAt(room, "RoomState") != "waiting") {
      return Denied("players join only a waiting room", path);
    }
    if (PlayerCount(room) >= kMaxPlayers) return Denied("the room is full", path);
    return std::nullopt;
  }
  // The owner hands the room over after removing its own entry.
  if (section == "RoomOwner" && path.size() == 3 && TextAt(room, "RoomOwner") == uid) {
    return std::nullopt;
  }
  return Denied("only the room's players write inside it", path);
}

}  // namespace

std::optional<std::string> RoomRules::CheckRead(const JsonTree&, std::string_view uid,
                                                const TreePath& path) {
  if (uid.empty()) return Denied("not signed in", path);
  if (!path.empty() && path[0] == "shareText") return std::nullopt;
  if (IsRoomPath(path)) return std::nullopt;
  if (IsOwnProfile(uid, path)) return std::nullopt;
  if (path.size() >= 2 && path[0] == "usersdata") {
    return Denied("an account reads only its own profile", path);
  }
  return Denied("nothing is readable here", path);
}

std::optional<std::string> RoomRules::CheckWrite(const JsonTree& tree, std::string_view uid,
                                                 const TreePath& path, const Json& stored) {
  if (uid.empty()) return Denied("not signed in", path);
  if (IsOwnProfile(uid, path)) return std::nullopt;
  if (IsRoomPath(path)) return CheckRoomWrite(tree, uid, path, stored);
  if (!path.empty() && path[0] == "usersdata") {
    return Denied("an account writes only its own profile", path);
  }
  if (!path.empty() && path[0] == "shareText") return Denied("the share text is read-only", path);
  return Denied("nothing is writable here", path);
}

void RoomRules::Written(const JsonTree&, const TreePath&) {}

}  // namespace vesk
