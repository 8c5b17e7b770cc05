/*
 * Checks the seat arithmetic: rotating the seats for the local player's view, stepping the turn
 * around the table and choosing who begins. Seats are built from uids and read back as uids, so an
 * expected order can be written as a plain list. Rotation may change where a seat is shown but
 * must keep who follows whom, since turns pass along that order.
 */
#include "game/seat_order.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

std::vector<GamePlayer> SeatsOf(std::vector<std::uint32_t> uids) {
  std::vector<GamePlayer> seats;
  for (std::uint32_t uid : uids)
    seats.emplace_back(uid, "p" + std::to_string(uid), 0, false, std::vector<std::int32_t>{});
  return seats;
}

std::vector<std::uint32_t> UidsOf(const std::vector<GamePlayer>& seats) {
  std::vector<std::uint32_t> uids;
  for (const GamePlayer& seat : seats) uids.push_back(seat.AgoraId);
  return uids;
}

TEST(AdjustPlayerOrder, WorkedExamplePutsTheLocalPlayerAtIndexThreeOfFive) {
  // A..E = 1..5, local player A: [E A B C D], [D E A B C], [C D E A B].
  EXPECT_EQ(UidsOf(AdjustPlayerOrder(SeatsOf({1, 2, 3, 4, 5}), 1)),
            (std::vector<std::uint32_t>{3, 4, 5, 1, 2}));
  // The shift counts moves of the last seat to the front. Three moves take A from index 0 to index
  // 3.
  EXPECT_EQ(PlayerOrderShift(SeatsOf({1, 2, 3, 4, 5}), 1), 3u);
}

TEST(AdjustPlayerOrder, EverySeatLandsAtItsTargetKeepingTheCyclicOrder) {
  // Indexed by the number of seats; entries 0 and 1 are fillers because the loop starts at 2. Two
  // seats have no target, and three, four and five seats put the local player at 0, 2 and 3.
  const std::optional<std::size_t> targets[] = {{}, {}, std::nullopt, 0, 2, 3};
  for (std::uint32_t count = 2; count <= 5; ++count) {
    std::vector<std::uint32_t> uids;
    for (std::uint32_t uid = 1; uid <= count; ++uid) uids.push_back(uid);
    for (std::uint32_t local : uids) {
      const auto rotated = UidsOf(AdjustPlayerOrder(SeatsOf(uids), local));
      const auto target = targets[count];
      if (!target) {
        EXPECT_EQ(rotated, uids) << count << " seats keep the first move's order";
        continue;
      }
      EXPECT_EQ(rotated[*target], local) << count << " seats, local " << local;
      // The seat after each seat is the same as in the first move's order.
      for (std::size_t i = 0; i < count; ++i) {
        // Uids run from 1 to count, so the successor of a uid is uid % count + 1. With five seats,
        // 5 is followed by 1.
        EXPECT_EQ(rotated[(i + 1) % count], rotated[i] % count + 1)
            << count << " seats, local " << local;
      }
    }
  }
}

TEST(AdjustPlayerOrder, UnseatedDeviceKeepsTheOrder) {
  EXPECT_EQ(UidsOf(AdjustPlayerOrder(SeatsOf({1, 2, 3, 4}), 9)),
            (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

// From no seat, a forward step enters at the first seat and a backward step at the last, so with
// three seats they give 0 and 2.
TEST(NextTurnIndex, WrapsBothWaysAndMovesFromNoSeat) {
  struct Case {
    int current, increaser;
    std::size_t seats;
    int next;
  };
  const Case cases[] = {
      {0, -1, 3, 2}, {2, +1, 3, 0}, {1, +1, 3, 2},       {1, -1, 3, 0},       {1, +1, 2, 0},
      {1, -1, 2, 0}, {4, +1, 5, 0}, {kNoSeat, +1, 3, 0}, {kNoSeat, -1, 3, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextTurnIndex(c.current, c.increaser, c.seats), c.next)
        << c.current << " " << c.increaser << " of " << c.seats;
  }
}

// The uid is compared as text, so a leading zero is enough to miss the seat and fall back to seat
// 0.
TEST(FirstTurnSeat, IsTheOwnersSeatByUidTextElseTheFirst) {
  const auto seats = SeatsOf({1001, 2002, 3003});
  EXPECT_EQ(FirstTurnSeat(seats, "2002"), 1u);
  EXPECT_EQ(FirstTurnSeat(seats, std::nullopt), 0u);  // the owner has no player entry
  EXPECT_EQ(FirstTurnSeat(seats, "none"), 0u);        // not seated
  EXPECT_EQ(FirstTurnSeat(seats, "02002"), 0u);       // compared as decimal text
}

}  // namespace
}  // namespace vesk
