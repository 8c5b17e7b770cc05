/*
 * Decides from the account, the path and the room's stored state whether a read, a subscription or
 * a write may go ahead. A write let through by CheckWrite leaves its effect in pending_ under the
 * room's code, and Written carries it to the referee's table once the service has stored the
 * write. A write that is never stored therefore changes no game.
 */
#include "records/rules/room_rules.h"

#include <span>
#include <utility>

namespace vesk {

namespace {

using services::backend::JoinPath;
using services::backend::TreePath;
using Access = RoomRules::Access;
using JsonTree = RoomRules::JsonTree;

std::string Denied(std::string_view why, const TreePath& path) {
  return "Permission denied: " + std::string(why) + " (\"" + JoinPath(path) + "\")";
}

bool IsOwnProfile(const Access& access) {
  return access.path.size() >= 2 && access.path[0] == "usersdata" && access.path[1] == access.uid;
}

bool IsShareText(const TreePath& path) {
  return !path.empty() && path[0] == "shareText";
}

// gameRooms itself has one segment and is no room path, so reading the list of all rooms is
// refused.
bool IsRoomPath(const TreePath& path) {
  return path.size() >= 2 && path[0] == "gameRooms";
}

// The room a path of a room lies in; null when none has its code.
// Through the tree, which indexes gameRooms once it holds many rooms.
const StoredJson* RoomOf(const JsonTree& tree, const TreePath& path) {
  return tree.Find({"gameRooms", path[1]});
}

bool IsPlayer(const StoredJson* room, std::string_view uid) {
  return ChildOf(ChildOf(room, "Players"), uid) != nullptr;
}

}  // namespace

RoomRules::RoomRules(RoomRulesSettings settings)
    : settings_(settings),
      throttle_(settings.missedRoomReadsPerMinute),
      addressThrottle_(settings.missedRoomReadsPerMinutePerAddress) {}

RoomRules::ReadVerdict RoomRules::CheckRead(const JsonTree& tree, const Access& access) {
  const TreePath& path = access.path;
  if (access.uid.empty()) return {Denied("not signed in", path), {}};
  if (IsShareText(path) || IsOwnProfile(access)) return {};
  if (!IsRoomPath(path)) return {Denied("nothing is readable here", path), {}};
  const StoredJson* room = RoomOf(tree, path);
  // Players pass before the throttles are asked, so an account held back for guessing still reads
  // its own rooms.
  if (IsPlayer(room, access.uid)) return {};
  if (path.size() > 2) return {Denied("only the room's players read inside it", path), {}};
  const bool fromAddress = !access.origin.empty();
  // Asked whether or not the room exists: an account held back gets the same answer for both and
  // learns nothing from it.
  bool held = throttle_.Blocked(access.uid, access.now) ||
              (fromAddress && addressThrottle_.Blocked(access.origin, access.now));
  if (!held && room == nullptr) {
    // Both count the miss.
    held = throttle_.Missed(access.uid, access.now);
    // Missed stands left of the ||, as a held that is already true would otherwise skip it and
    // leave the address uncharged.
    held = (fromAddress && addressThrottle_.Missed(access.origin, access.now)) || held;
  }
  if (held) return {std::string(kTooManyRoomAttempts), {}};
  // Enough to decide whether to join; the deck's order stays with the players.
  return {std::nullopt, {"GameMoves"}};
}

std::optional<std::string> RoomRules::CheckSubscribe(const JsonTree& tree, const Access& access) {
  const TreePath& path = access.path;
  if (access.uid.empty()) return Denied("not signed in", path);
  if (IsShareText(path) || IsOwnProfile(access)) return std::nullopt;
  if (IsRoomPath(path) && IsPlayer(RoomOf(tree, path), access.uid)) return std::nullopt;
  // A missing room and one the account is not in get the same refusal, which does not tell whether
  // the code exists.
  if (IsRoomPath(path)) return Denied("only the room's players follow it", path);
  return Denied("nothing here may be followed", path);
}

std::optional<std::string> RoomRules::CheckWrite(const JsonTree& tree, const Access& access,
                                                 const StoredJson& stored) {
  const TreePath& path = access.path;
  // Drops what an earlier write of this room left when it was let through but not stored; Written
  // would otherwise credit its effect to this one.
  if (IsRoomPath(path)) pending_.erase(path[1]);
  if (access.uid.empty()) return Denied("not signed in", path);
  if (IsOwnProfile(access)) return std::nullopt;
  if (IsShareText(path)) return Denied("the share text is read-only", path);
  if (!path.empty() && path[0] == "usersdata") {
    return Denied("an account writes only its own profile", path);
  }
  if (!IsRoomPath(path)) return Denied("nothing is writable here", path);

  // gameRooms/{code}/Scores/{id} leaves Scores/{id} for the rows, and the room itself an empty
  // span. With a null referee, Game() gives null.
  RoomWrite write(access.uid, path[1], RoomOf(tree, path),
                  std::span<const std::string>(path).subspan(2), stored,
                  settings_.referee ? &referee_ : nullptr);
  if (std::optional<std::string> refused = CheckRoomWrite(write)) return Denied(*refused, path);
  Pending& pending = pending_[path[1]];
  pending.effect = write.effect;
  pending.game = write.game;
  if (write.move) {
    // Copied, as the view lies in a tree the write may change before Written runs. The room exists
    // here: a move's row holds only while it is playing.
    pending.ownerAgoraId = std::string(Referee::OwnerAgoraId(*write.room));
    pending.move = std::move(write.move);
  }
  return std::nullopt;
}

void RoomRules::Written(const JsonTree& tree, const Access& access) {
  // The service's own removals come without a writer, and without a check.
  const TreePath& path = access.path;
  Pending done;
  if (const auto found = IsRoomPath(path) ? pending_.find(path[1]) : pending_.end();
      found != pending_.end() && !access.uid.empty()) {
    done = std::move(found->second);
    pending_.erase(found);
  }
  // Null when the referee is off or no check asked for the table; there is then nothing to bring
  // up to date.
  if (done.game != nullptr) {
    RefereedGame& game = *done.game;
    switch (done.effect) {
      case WriteEffect::MOVE:
        referee_.Apply(game, *done.move, done.ownerAgoraId);
        break;
      case WriteEffect::RESULT_RECORDED:
        game.resultRecorded = true;
        break;
      case WriteEffect::PRIZE_PAID:
        game.prizePaid = true;
        break;
      case WriteEffect::GAME_COUNTED:
        game.gameCounted = true;
        break;
      case WriteEffect::NONE:
        break;
    }
  }
  // A removed room or log takes its table along.
  if (IsRoomPath(path) && (path.size() == 2 || (path.size() == 3 && path[2] == "GameMoves")) &&
      ChildOf(RoomOf(tree, path), "GameMoves") == nullptr) {
    // Comes last, since done.game points into the entry Drop erases; a pending effect still kept
    // for this room could point there too.
    referee_.Drop(path[1]);
    pending_.erase(path[1]);
  }
}

}  // namespace vesk
