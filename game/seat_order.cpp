/*
 * Turns the seat list so that the local player lands on a fixed spot, and steps the turn round the
 * table. The target seat comes from the number of seats, the shift from searching for the local
 * uid, and the rotation from that shift.
 */
#include "game/seat_order.h"

#include <algorithm>
#include <string>

namespace vesk {

std::optional<std::size_t> LocalSeatTarget(std::size_t seatCount) {
  switch (seatCount) {
    case 5:
      return 3;
    case 4:
      return 2;
    case 3:
      return 0;
    default:
      return std::nullopt;
  }
}

std::size_t PlayerOrderShift(const std::vector<GamePlayer>& seats, std::uint32_t localUid) {
  const auto target = LocalSeatTarget(seats.size());
  if (!target) return 0;
  const std::size_t n = seats.size();
  // After `shift` rotations the seat at the target came from (target - shift).
  for (std::size_t shift = 0; shift < n; ++shift) {
    // Adding n keeps the unsigned difference from wrapping. With four seats, target 2 and the
    // local player at 3, shift 3 tests (2 + 4 - 3) % 4 = 3.
    if (seats[(*target + n - shift) % n].AgoraId == localUid) return shift;
  }
  return 0;
}

std::vector<GamePlayer> AdjustPlayerOrder(std::vector<GamePlayer> seats, std::uint32_t localUid) {
  const std::size_t shift = PlayerOrderShift(seats, localUid);
  // Rotating through reverse iterators brings the last seats to the front: A B C D with shift 1
  // becomes D A B C.
  std::rotate(seats.rbegin(), seats.rbegin() + static_cast<std::ptrdiff_t>(shift), seats.rend());
  return seats;
}

int NextTurnIndex(int current, int turnIncreaser, std::size_t seatCount) {
  const int count = static_cast<int>(seatCount);
  const int next = current + turnIncreaser;
  // Clamping instead of a modulo also handles kNoSeat: -1 - 1 = -2 gives the last seat.
  if (next >= count) return 0;
  if (next < 0) return count - 1;
  return next;
}

std::size_t FirstTurnSeat(const std::vector<GamePlayer>& seats,
                          std::optional<std::string_view> ownerAgoraId) {
  if (!ownerAgoraId) return 0;
  for (std::size_t i = 0; i < seats.size(); ++i) {
    if (std::to_string(seats[i].AgoraId) == *ownerAgoraId) return i;
  }
  return 0;
}

}  // namespace vesk
