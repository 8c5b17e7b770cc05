// How a game ends: a win with its points count and leaderboard, a player
// quitting, and the owner's restart.
#include <gtest/gtest.h>

#include "platform/engine/image.h"
#include "platform/engine/text.h"
#include "room/room_session.h"
#include "room_screen/game_room_view.h"
#include "tests/scenarios/deck_ids.h"
#include "tests/scenarios/game_fixture.h"

namespace vesk::testing {
namespace {

using namespace card;

constexpr const char* kWinText = "MainPage/CentralVeskGame/WinState/WonText";
constexpr const char* kPointsText = "MainPage/CentralVeskGame/PointsState/WonText";
constexpr const char* kLocalFrame = "MainPage/VideoChats/Layout5Players/PlayerActivatedBorder";
constexpr const char* kYourTurn = "MainPage/VideoChats/Layout5Players/PlayerActivatedBorder/YourTurn";

// A missing element gives "(none)", so that a check fails with a readable text. An element that
// exists must carry the Text itself: its children are not searched, unlike in EffectText().
std::string TextOf(Phone& phone, const std::string& path) {
  engine::Element* element = phone.Find(path);
  return element != nullptr ? element->GetComponent<engine::Text>()->text : std::string("(none)");
}

std::string EffectText(engine::Element* effect) {
  engine::Element* draw2 = effect != nullptr ? effect->Find("draw2") : nullptr;
  auto* text = draw2 != nullptr ? draw2->GetComponentInChildren<engine::Text>() : nullptr;
  return text != nullptr ? text->text : std::string("(none)");
}

// Counts how often a popup opens. Call WatchPopup() once the party exists, as the counters are
// sized by it, then run the game with PlayWatching(), which looks at every phone at each check.
class Endings : public GameTest {
 protected:
  // The rising edges of a popup on every phone.
  void WatchPopup(const std::string& path) {
    watched_ = path;
    shownCount_.assign(party_.size(), 0);
    wasShown_.assign(party_.size(), false);
  }
  void Watch() {
    for (std::size_t i = 0; i < party_.size(); ++i) {
      const bool shown = party_[i]->Shown(watched_);
      // Only the change from hidden to shown counts: hidden, shown, shown, hidden, shown makes 2.
      if (shown && !wasShown_[i]) ++shownCount_[i];
      wasShown_[i] = shown;
    }
  }
  bool PlayWatching(const std::function<bool()>& done, double seconds) {
    return PlayUntil(
        [&] {
          Watch();
          return done();
        },
        seconds);
  }

  std::string watched_;
  std::vector<int> shownCount_;
  std::vector<bool> wasShown_;
};

TEST_F(Endings, AWinCountsTheLosersPointsRecordsThemAndShowsTheLeaderboardOnce) {
  const auto phones = Party(2);
  Phone& ada = *phones[0];
  Phone& bo = *phones[1];
  // Seven skips: Ada plays them all in a row. Bo is left with a black
  // draw-four, a yellow skip, a red 7 and four zeros: 67 points.
  const std::vector<std::int32_t> skips = {23, 24, 48, 49, 73, 74, 98};
  StartGame(ada, StackedDeck({skips, {100, 99, 63, 25, 50, 75, 0}}, kBlue9));
  WatchPopup("LeaderboardPopup");
  for (const std::int32_t skip : skips) {
    ASSERT_TRUE(DragCard(ada, skip)) << skip;
    // Each skip passes Bo's turn and brings it back to Ada. The seventh empties Ada's hand and
    // ends the game instead, so the wait accepts either.
    ASSERT_TRUE(PlayWatching(
        [&] {
          return TurnUid(ada) == Uid(ada) ||
                 ada.Room().CurrentState() == GameRoomView::State::ENDING;
        },
        10))
        << Describe();
    ASSERT_TRUE(Settle());
  }
  for (Phone* phone : phones) {
    EXPECT_EQ(phone->Room().CurrentState(), GameRoomView::State::ENDING);
    EXPECT_EQ(TextOf(*phone, kWinText), "Ada has WON!");
    EXPECT_TRUE(phone->Shown("MainPage/CentralVeskGame/WinState"));
    EXPECT_EQ(SoundsPlayed(*phone, "FinalSound.mp3"), 1);
  }
  // The ending goes through "showingPoints" and "finalizingEnding" before the room waits again.
  // The checks after each wait belong to that phase, so their order matters.
  ASSERT_TRUE(PlayWatching([&] { return bo.Room().Session().endingState == "showingPoints"; }, 10));
  // While the points are counted nobody has the turn, the winner included.
  for (Phone* phone : phones) {
    EXPECT_FALSE(phone->Shown(kYourTurn)) << phone->Nickname();
    // The frame shows the turn through its image, so the component is checked and not whether the
    // element is active.
    EXPECT_FALSE(phone->Find(kLocalFrame)->GetComponent<engine::Image>()->enabled())
        << phone->Nickname();
    for (engine::Element* tile : phone->Room().Tiles()._chatViews) {
      // Child 2 of a tile is its turn highlight.
      EXPECT_FALSE(tile->GetChild(2)->activeSelf()) << phone->Nickname();
    }
  }
  ASSERT_TRUE(PlayWatching([&] { return bo.Room().Session().endingState == "finalizingEnding"; }, 10));
  for (Phone* phone : phones) EXPECT_EQ(TextOf(*phone, kPointsText), "+67");
  // Bo's points pop up on Bo's tile on Ada's phone, and on Bo's own tile on his.
  EXPECT_EQ(EffectText(ada.Room().Tiles()._chatAnimations[0]), "+67");
  EXPECT_EQ(EffectText(bo.Room().Tiles()._chatAnimations[4]), "+67");

  ASSERT_TRUE(PlayWatching(
      [&] {
        return std::all_of(phones.begin(), phones.end(), [](Phone* phone) {
          return phone->Room().CurrentState() == GameRoomView::State::WAITING;
        });
      },
      30));
  // A condition that is never met makes this run the full 3 seconds, so false is the expected
  // result. A leaderboard opening a second time in the waiting room would be counted here.
  ASSERT_TRUE(PlayWatching([] { return false; }, 3) == false);
  EXPECT_EQ(shownCount_, (std::vector<int>{1, 1}));

  const nlohmann::ordered_json room = StoredRoom();
  EXPECT_EQ(room["GamesPlayed"], 1);
  ASSERT_EQ(room["Games"].size(), 1u);
  // The winner scores what the loser still holds, here Bo's 67, and Bo's own score stays 0. Scores
  // are kept by account id, not by uid.
  EXPECT_EQ(room["Games"][0]["Score"], 67);
  EXPECT_EQ(room["Games"][0]["Name"], "Ada");
  EXPECT_EQ(room["Scores"][ada.AccountId()]["Score"], 67);
  EXPECT_EQ(room["Scores"][bo.AccountId()]["Score"], 0);
  for (Phone* phone : phones) {
    // The row's first child is found by position and its name then completes the path, so the test
    // need not know that name.
    EXPECT_EQ(
        TextOf(*phone, "LeaderboardPopup/LeaderboardBG/1/" +
                           phone->Find("LeaderboardPopup/LeaderboardBG/1")->GetChild(0)->name()),
        "<color=#000000>Ada</color>");
    EXPECT_EQ(TextOf(*phone, "LeaderboardPopup/Header/Label"), "After 1 Game");
  }
}

TEST_F(Endings, APlayerQuittingEndsTheGameAndTheOwnersRoomWaitsAgain) {
  const auto phones = Party(3);
  Phone& ada = *phones[0];
  Phone& cyd = *phones[2];
  StartGame(ada, StackedDeck({BlueHand(kBlue7), GreenHand(), RedHand()}, kBlue9));
  cyd.Tap("MainPage/OptionsButton");
  cyd.Tap("OptionsPopup/QuitButton");
  cyd.Tap("LeaveQuestionPopup/YesButton");
  // Quitting closes Cyd's own room screen, so only the two who stay are expected to reach ENDING.
  const std::vector<Phone*> stayed = {phones[0], phones[1]};
  ASSERT_TRUE(PlayUntil(
      [&] {
        return std::all_of(stayed.begin(), stayed.end(), [](Phone* phone) {
          return phone->Room().CurrentState() == GameRoomView::State::ENDING;
        });
      },
      10));
  for (Phone* phone : stayed) {
    EXPECT_EQ(TextOf(*phone, kWinText), "Cyd has Quit!");
    // The final sound belongs to a win; a quit ends the game in the same state without it.
    EXPECT_EQ(SoundsPlayed(*phone, "FinalSound.mp3"), 0);
  }
  ASSERT_TRUE(PlayUntil(
      [&] {
        // The screen and the stored record may change at different moments, so both are awaited
        // before the record is checked. The empty default keeps the wait going while the key is
        // missing.
        return ada.Room().CurrentState() == GameRoomView::State::WAITING &&
               StoredRoom().value("RoomState", "") == "waiting";
      },
      10));
  EXPECT_TRUE(ada.Shown("KeepPlaying"));
  // A missing count reads as 0, so the check holds whether or not the key has been written.
  EXPECT_EQ(StoredRoom().value("GamesPlayed", 0), 0);
  EXPECT_FALSE(ada.Shown("LeaderboardPopup"));
}

TEST_F(Endings, TheOwnersRestartEndsTheGameWithoutPointsAndOffersToKeepPlaying) {
  const auto phones = Party(2);
  Phone& ada = *phones[0];
  Phone& bo = *phones[1];
  StartGame(ada, StackedDeck({BlueHand(kBlue7), GreenHand()}, kBlue9));
  WatchPopup("LeaderboardPopup");
  ada.Tap("MainPage/OptionsButton");
  ada.Tap("OptionsPopup/RestartButton");
  // The owner's phone must be in ENDING as soon as Tap() returns; no wait stands in between.
  EXPECT_EQ(ada.Room().CurrentState(), GameRoomView::State::ENDING);
  EXPECT_EQ(TextOf(ada, kWinText), "Owner has closed the game!");
  EXPECT_FALSE(ada.Shown("MainPage/CentralVeskGame/WinState/" +
                         ada.Find("MainPage/CentralVeskGame/WinState")->GetChild(0)->name()));
  ASSERT_TRUE(PlayWatching(
      [&] {
        return std::all_of(phones.begin(), phones.end(), [](Phone* phone) {
          return phone->Room().CurrentState() == GameRoomView::State::WAITING;
        });
      },
      10));
  EXPECT_TRUE(ada.Shown("KeepPlaying"));
  // Only the owner is asked to keep playing; the other phone just goes back to waiting.
  EXPECT_FALSE(bo.Shown("KeepPlaying"));
  EXPECT_EQ(shownCount_, (std::vector<int>{0, 0}));
  EXPECT_EQ(SoundsPlayed(ada, "FinalSound.mp3"), 0);
  EXPECT_EQ(StoredRoom().value("GamesPlayed", 0), 0);
}

}  // namespace
}  // namespace vesk::testing
