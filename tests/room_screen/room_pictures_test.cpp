// Offscreen pictures of the waiting room with one, two and five players, for
// a person to look at (written to room_pictures/ in the working folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "room_screen/game_room_view.h"
#include "tests/room_screen/room_fixture.h"
#include "tests/room_screen/write_picture.h"

namespace vesk::testing {
namespace {

class RoomPicturesTest : public RoomTest, public ::testing::WithParamInterface<int> {
 protected:
  void Write(Phone& phone, const std::string& name) { WritePicture(phone, "room_pictures", name); }
};

TEST_P(RoomPicturesTest, TheWaitingRoom) {
  const int players = GetParam();
  std::vector<Phone*> phones = PhonesInRoom(players);
  Phone& owner = *phones.front();
  // The particles fall a while and every tile has its picture.
  Frames(90);
  const std::string stem = "waiting_" + std::to_string(players);
  Write(owner, stem + "_owner_options");
  owner.Tap("OptionsPopup/CloseButton");
  Frames(30);
  Write(owner, stem + "_owner");
  if (players > 1) Write(*phones.back(), stem + "_guest");
}

INSTANTIATE_TEST_SUITE_P(Players, RoomPicturesTest, ::testing::Values(1, 2, 5));

}  // namespace
}  // namespace vesk::testing
