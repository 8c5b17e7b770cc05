#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/records/rules/rules_fixture.h"

namespace vesk::testing {

// Rooms of the app's rules where every room also holds a player with no
// video uid (and so no seat), and full rooms have their fillers.
class RoomRulesTest : public RulesTest {
 protected:
  explicit RoomRulesTest(MakeDoor door = nullptr) : RulesTest(RoomRulesSettings(), door) {
    seatless = SignUp("seatless@example.com");
    for (int i = 0; i < 2; ++i) fillers.push_back(SignUp("filler" + std::to_string(i) + "@x.org"));
  }
  // Every room also holds a player who has no video uid, and so no seat.
  std::string Room(bool full = false) {
    const std::string code = WaitingRoom();
    Join(seatless, code);
    if (full) {
      for (const Session& filler : fillers) Join(filler, code);
    }
    return code;
  }

  Session seatless;
  std::vector<Session> fillers;
};

// The table of hostile writes (hostile_writes_test.cpp), run against the
// service itself or through a server: each program that compiles the table
// names the doors it runs it through.
class HostileWritesTest : public RoomRulesTest, public ::testing::WithParamInterface<MakeDoor> {
 protected:
  HostileWritesTest() : RoomRulesTest(GetParam()) {}
};

}  // namespace vesk::testing
