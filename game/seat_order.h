#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "game/game_player.h"

namespace vesk {

// A seat index meaning "no seat": no turn yet, or this device is not seated.
inline constexpr int kNoSeat = -1;

// Where this device's own seat lands after the rotation: 3 of five seats, 2 of
// four, 0 of three, so the local player sits at the same spot of the layout on
// every device; nullopt for any other number of seats (no rotation).
std::optional<std::size_t> LocalSeatTarget(std::size_t seatCount);

// How many single rotations (last seat to the front) AdjustPlayerOrder applies:
// seat i of `seats` ends at (i + shift) % size. 0 when the seats keep their
// order, also when `localUid` is not seated.
std::size_t PlayerOrderShift(const std::vector<GamePlayer>& seats, std::uint32_t localUid);

// The seats rotated so that this device's seat sits at its target. Only
// rotations are applied, so the cyclic turn order is the same on every device.
std::vector<GamePlayer> AdjustPlayerOrder(std::vector<GamePlayer> seats, std::uint32_t localUid);

// The seat after `current` in direction `turnIncreaser` (+1 or -1), wrapping
// both ways. A current turn that is no seat (kNoSeat) moves to seat 0 going
// forwards and to the last seat going backwards.
int NextTurnIndex(int current, int turnIncreaser, std::size_t seatCount);

// The seat that plays first, as an index into `seats` in the order of the
// game's first move: the room owner's, found by the owner's uid in decimal
// ("AgoraID" of the owner's player entry), or seat 0 when the owner has no
// entry or is not seated. The owner's device passes its own uid, so the owner
// and every replaying device pick the same seat.
std::size_t FirstTurnSeat(const std::vector<GamePlayer>& seats,
                          std::optional<std::string_view> ownerAgoraId);

}  // namespace vesk
