// The remote tiles: who fills which tile, how free tiles look, and what
// happens when somebody leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/image.h"
#include "room_screen/game_room_view.h"
#include "tests/room_screen/room_fixture.h"

namespace vesk::testing {
namespace {

// The tests compare colours exactly, so these must equal what the view sets, down to the float
// division in the grey.
constexpr engine::Color kWhite{1, 1, 1, 1};
constexpr engine::Color kGrey{220 / 255.0f, 221 / 255.0f, 226 / 255.0f, 1};
constexpr engine::Color kBlack{0, 0, 0, 1};

// Tiles are numbered from 1, as in the element names, while the lists of covers and phones in the
// tests start at 0.
engine::Element* Tile(Phone& phone, int n) {
  return phone.Find("MainPage/VideoChats/Layout5Players/Video" + std::to_string(n));
}

// The cover names of Video1..Video4.
std::vector<std::string> Covers(Phone& phone) {
  // Child 1 of a tile is its cover. The cover's name tells who has the tile: the remote uid in
  // decimal, or "Cover" while it is free. Child 0 carries the picture.
  std::vector<std::string> names;
  for (int n = 1; n <= 4; ++n) names.push_back(Tile(phone, n)->GetChild(1)->name());
  return names;
}

std::string Uid(Phone& phone) {
  return std::to_string(phone.Room().Session().userUid);
}

class VideoTilesTest : public RoomTest {};

TEST_F(VideoTilesTest, AloneEveryTileIsFreeInAChecker) {
  std::vector<Phone*> phones = PhonesInRoom(1);
  Phone& ada = *phones[0];
  EXPECT_EQ(Covers(ada), std::vector<std::string>(4, "Cover"));
  // Tiles 1 and 4 are white, 2 and 3 grey. This holds for a player alone; with company the free
  // tiles are black, as the next test checks.
  const engine::Color expected[] = {kWhite, kGrey, kGrey, kWhite};
  for (int n = 1; n <= 4; ++n) {
    engine::Element* cover = Tile(ada, n)->GetChild(1);
    EXPECT_TRUE(cover->activeSelf()) << n;
    EXPECT_EQ(cover->GetComponent<engine::Image>()->color, expected[n - 1]) << n;
  }
}

// Each phone's own uid joins the room record before its waiting room shows,
// and every phone sees the others in the order they joined.
class RoomOfN : public VideoTilesTest, public ::testing::WithParamInterface<int> {};

TEST_P(RoomOfN, UidsAreRecordedAndTilesFollowTheJoinOrder) {
  const int n = GetParam();
  static const char* kNames[] = {"Ada", "Bo", "Cyd", "Dee", "Eve"};
  std::vector<Phone*> phones;
  for (int i = 0; i < n; ++i) phones.push_back(&AddPhone(kNames[i]));
  const std::string code = CreateRoom(*phones[0]);
  for (int i = 0; i < n; ++i) {
    Phone& phone = *phones[i];
    // The first phone made the room, so only the later ones join it by code.
    if (i > 0) JoinRoom(phone, code);
    phone.Room().Show();
    // Each phone must reach its waiting room before the next one joins; this is what makes the
    // join order equal the order of `phones`.
    ASSERT_TRUE(RunUntil([&] { return Waiting(phone); })) << phone.Nickname();
    EXPECT_NE(phone.Room().Session().userUid, 0u);
    EXPECT_EQ(Stored("gameRooms/" + code + "/Players/" + phone.AccountId() + "/AgoraID"),
              Uid(phone))
        << phone.Nickname();
  }
  ASSERT_TRUE(RunUntil([&] {
    for (Phone* phone : phones) {
      // The list includes the phone's own uid, hence n entries and not n - 1.
      if (phone->Room().Session().listOfUsers.size() != static_cast<std::size_t>(n)) return false;
    }
    return true;
  }));
  // Pictures have time to arrive.
  Frames(10);
  // What a viewer should see is everyone else in join order, padded to four with "Cover". With
  // three players, Bo expects Ada, Cyd, "Cover", "Cover".
  for (Phone* viewer : phones) {
    std::vector<std::string> expected;
    for (Phone* other : phones) {
      if (other != viewer) expected.push_back(Uid(*other));
    }
    while (expected.size() < 4) expected.push_back("Cover");
    EXPECT_EQ(Covers(*viewer), expected) << viewer->Nickname();
    for (int t = 1; t <= 4; ++t) {
      engine::Element& tile = *Tile(*viewer, t);
      // n players leave n - 1 remote ones: with three, tiles 1 and 2 are bound and 3 and 4 are
      // free. With five, all four are bound.
      const bool bound = t < n;
      // A bound tile hides its cover but the cover keeps the uid as its name, so Covers also works
      // on hidden ones.
      EXPECT_EQ(tile.GetChild(1)->activeSelf(), !bound) << viewer->Nickname() << t;
      if (bound) {
        EXPECT_TRUE(tile.GetChild(0)->GetComponent<engine::RawImage>()->HasTexture());
      } else {
        EXPECT_EQ(tile.GetChild(1)->GetComponent<engine::Image>()->color, kBlack);
      }
    }
    // The viewer's own picture sits outside Video1 to Video4 and is checked separately.
    engine::Element* local = viewer->Find(
        "MainPage/VideoChats/Layout5Players/PlayerActivatedBorder/PlayerVideoMask/PlayerVideo");
    EXPECT_TRUE(local->GetComponent<engine::RawImage>()->HasTexture());
  }
}

INSTANTIATE_TEST_SUITE_P(Players, RoomOfN, ::testing::Values(2, 3, 5));

TEST_F(VideoTilesTest, TheLocalUidIsNeverARemoteTileAndAFifthRemoteGetsNone) {
  std::vector<Phone*> phones = PhonesInRoom(3);
  GameRoomView& room = phones[0]->Room();
  const std::uint32_t me = room.Session().userUid;
  const std::uint32_t bo = phones[1]->Room().Session().userUid;
  const std::uint32_t cyd = phones[2]->Room().Session().userUid;
  const std::string b = std::to_string(bo), c = std::to_string(cyd);
  struct Case {
    std::vector<std::uint32_t> known;
    std::vector<std::string> covers;
  };
  // The local uid stands first, in the middle and last, and the tiles come out the same. The last
  // case has five remotes, three of them made-up numbers with no phone behind them: 901, 902 and
  // 903 fill tiles 2 to 4, and Bo, the fifth, gets no tile.
  const std::vector<Case> cases = {
      {{me, bo, cyd}, {b, c, "Cover", "Cover"}},
      {{bo, me, cyd}, {b, c, "Cover", "Cover"}},
      {{bo, cyd, me}, {b, c, "Cover", "Cover"}},
      {{cyd, 901, 902, me, 903, bo}, {c, "901", "902", "903"}},
  };
  for (const Case& test : cases) {
    // The list is replaced and the tiles rebuilt without running a frame in between, so no channel
    // event can alter the list before the check.
    room.Session().listOfUsers = test.known;
    room.AdaptVideoStreamingToViews();
    EXPECT_EQ(Covers(*phones[0]), test.covers);
  }
}

TEST_F(VideoTilesTest, FivePlayersSwapTheThirdAndFourthTiles) {
  std::vector<Phone*> phones = PhonesInRoom(5);
  GameRoomView& room = phones[0]->Room();
  // The swap follows the count given here, not the number of known users. Five people in the
  // waiting room are still shown in plain join order, as the test above expects, and passing 4
  // below restores that order with the same five users.
  room.PopulateChatsVariables(5);
  room.AdaptVideoStreamingToViews();
  EXPECT_EQ(Covers(*phones[0]), (std::vector<std::string>{Uid(*phones[1]), Uid(*phones[2]),
                                                          Uid(*phones[4]), Uid(*phones[3])}));
  ASSERT_EQ(room.Tiles()._chatAnimations.size(), 5u);
  // The animations stay in player order, remotes first and the local player last, but hang under
  // the swapped tiles: index 2, the third remote, is in Video4 and index 3 in Video3.
  EXPECT_EQ(room.Tiles()._chatAnimations[2]->parent(), Tile(*phones[0], 4));
  EXPECT_EQ(room.Tiles()._chatAnimations[3]->parent(), Tile(*phones[0], 3));
  EXPECT_EQ(room.Tiles()._chatAnimations[4]->parent()->name(), "PlayerVideoMask");

  room.PopulateChatsVariables(4);
  room.AdaptVideoStreamingToViews();
  EXPECT_EQ(Covers(*phones[0]), (std::vector<std::string>{Uid(*phones[1]), Uid(*phones[2]),
                                                          Uid(*phones[3]), Uid(*phones[4])}));
}

// Bo quits the room or drops out of the channel: the tiles after his move
// forward and nothing else changes in the waiting room.
class LeaverTest : public VideoTilesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LeaverTest, TheLeaversSuccessorsMoveForward) {
  const bool drops = GetParam();
  std::vector<Phone*> phones = PhonesInRoom(4);
  Phone& ada = *phones[0];
  Phone& bo = *phones[1];
  // Taken before Bo leaves, because the checks below still need the uid he had in the channel.
  const std::uint32_t boUid = bo.Room().Session().userUid;
  if (drops) {
    // Bo's phone goes silent; the others keep going while the service's clock
    // passes the drop limit.
    for (int second = 0; second < 6; ++second) {
      // Six steps of one second, with frames for everyone but Bo in each step, so that only his
      // phone falls silent as the clock moves on.
      videoClock_->Advance(std::chrono::seconds(1));
      for (Phone* phone : phones) {
        if (phone != &bo) phone->Frame();
      }
    }
  } else {
    bo.Room().OnExitButtonClick();
  }
  // Ada learns of the departure through her own frames, so the tiles are checked only once Bo's
  // uid has left her list.
  ASSERT_TRUE(RunUntil([&] {
    const auto& known = ada.Room().Session().listOfUsers;
    return std::find(known.begin(), known.end(), boUid) == known.end();
  }));
  EXPECT_TRUE(ada.LogHas("onUserOffline: uid = " + std::to_string(boUid) +
                         " reason = " + (drops ? "Dropped" : "Quit")));
  // Ada's tiles were Bo, Cyd, Dee and one free; without Bo, Cyd and Dee each move up one and a
  // second tile becomes free.
  EXPECT_EQ(Covers(ada),
            (std::vector<std::string>{Uid(*phones[2]), Uid(*phones[3]), "Cover", "Cover"}));
  EXPECT_EQ(ada.Room().CurrentState(), GameRoomView::State::WAITING);
}

// False runs the quit through the exit button, true the silent drop.
INSTANTIATE_TEST_SUITE_P(QuitOrDrop, LeaverTest, ::testing::Bool());

}  // namespace
}  // namespace vesk::testing
