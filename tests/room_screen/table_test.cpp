// What the table tells everybody: every tile names its player, the tile of
// the player to play stands out, the caption says what the last move did,
// and leaving a running game asks first. Pictures of the captions are
// written to table_pictures/ in the working folder, for a person to look at.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/engine/text.h"
#include "render/offscreen.h"
#include "room/room_session.h"
#include "room_screen/game_room_view.h"
#include "screens/room_options_view.h"
#include "tests/scenarios/deck_ids.h"
#include "tests/scenarios/game_fixture.h"

namespace vesk::testing {
namespace {

using namespace card;
using State = GameRoomView::State;

constexpr const char* kCaption = "MainPage/CentralVeskGame/MoveCaption";
constexpr const char* kLocalName = "MainPage/VideoChats/Layout5Players/PlayerActivatedBorder/NameTag";

std::string TextIn(engine::Element* element) {
  auto* text = element != nullptr ? element->GetComponentInChildren<engine::Text>() : nullptr;
  return text != nullptr ? text->text : std::string("(none)");
}

// The name each remote tile shows, by the uid it is bound to.
std::map<std::string, std::string> TileNames(Phone& phone) {
  std::map<std::string, std::string> names;
  for (engine::Element* tile : phone.Room().Tiles()._chatViews) {
    engine::Element* tag = tile->Find("NameTag");
    if (tag->activeSelf()) names[tile->GetChild(1)->name()] = TextIn(tag);
  }
  return names;
}

class TableTest : public GameTest {
 protected:
  std::string Caption(Phone& phone) {
    return phone.Shown(kCaption) ? TextIn(phone.Find(kCaption)) : std::string();
  }
  // The uids of the tiles whose turn highlight shows.
  static std::set<std::string> Highlighted(Phone& phone) {
    std::set<std::string> lit;
    for (engine::Element* tile : phone.Room().Tiles()._chatViews) {
      if (tile->GetChild(2)->activeSelf()) lit.insert(tile->GetChild(1)->name());
    }
    return lit;
  }
};

TEST_F(TableTest, EveryTileNamesItsPlayerAndTheTurnsTileStandsOut) {
  const auto phones = Party(3);
  Phone& ada = *phones[0];
  Phone& bo = *phones[1];
  Phone& cyd = *phones[2];
  for (Phone* phone : phones) {
    std::map<std::string, std::string> expected;
    for (Phone* other : phones) {
      if (other != phone) expected[std::to_string(Uid(*other))] = other->Nickname();
    }
    EXPECT_EQ(TileNames(*phone), expected) << phone->Nickname();
    EXPECT_TRUE(phone->Shown(kLocalName));
    EXPECT_EQ(TextIn(phone->Find(kLocalName)), phone->Nickname());
  }

  // Ada plays first; Bo and Cyd hold nothing that follows her blue 7, nor
  // does the green 8 Bo draws.
  StartGame(ada, StackedDeck({BlueHand(kBlue7), GreenHand(), {34, 35, 36, 37, 38, 39, 40}}, kBlue9,
                             {41}));
  const std::set<std::string> none;
  EXPECT_EQ(Highlighted(ada), none) << "Ada's own turn lights her own tile only";
  EXPECT_EQ(Highlighted(bo), std::set<std::string>{std::to_string(Uid(ada))});
  EXPECT_EQ(Highlighted(cyd), std::set<std::string>{std::to_string(Uid(ada))});
  EXPECT_TRUE(ada.Shown("MainPage/VideoChats/Layout5Players/PlayerActivatedBorder/YourTurn"));
  for (Phone* phone : phones) {
    EXPECT_EQ(Caption(*phone), phone == &ada ? "A new game: You play first"
                                             : "A new game: Ada plays first");
  }

  ASSERT_TRUE(DragCard(ada, kBlue7));
  ASSERT_TRUE(PlayUntil([&] { return TurnUid(cyd) == Uid(bo); }, 10));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Caption(ada), "You played a blue 7");
  EXPECT_EQ(Caption(bo), "Ada played a blue 7");
  EXPECT_EQ(Caption(cyd), "Ada played a blue 7");
  EXPECT_EQ(Highlighted(ada), std::set<std::string>{std::to_string(Uid(bo))});
  EXPECT_EQ(Highlighted(bo), none);
  EXPECT_EQ(Highlighted(cyd), std::set<std::string>{std::to_string(Uid(bo))});

  // Bo cannot follow: he draws by himself, and his turn ends with the draw.
  ASSERT_TRUE(PlayUntil([&] { return Caption(cyd) == "Bo drew a card"; }, 10));
  ASSERT_TRUE(PlayUntil([&] { return TurnUid(ada) == Uid(cyd); }, 10));
  ASSERT_TRUE(Settle());
  EXPECT_EQ(Caption(ada), "Bo passed");
  EXPECT_EQ(Caption(bo), "You passed");
  EXPECT_EQ(Highlighted(ada), std::set<std::string>{std::to_string(Uid(cyd))});
}

TEST_F(TableTest, LeavingARunningGameAsksFirst) {
  const auto phones = Party(3);
  Phone& ada = *phones[0];
  Phone& cyd = *phones[2];
  StartGame(ada, StackedDeck({BlueHand(kBlue7), GreenHand(), {34, 35, 36, 37, 38, 39, 40}}, kBlue9));
  cyd.Tap("MainPage/OptionsButton");
  cyd.Tap("OptionsPopup/QuitButton");
  EXPECT_TRUE(cyd.Shown("LeaveQuestionPopup"));
  EXPECT_EQ(TextIn(cyd.Find("LeaveQuestionPopup/Description")), "The game ends for everybody.");

  // No: the game goes on for everybody.
  cyd.Tap("LeaveQuestionPopup/NoButton");
  EXPECT_FALSE(cyd.Shown("LeaveQuestionPopup"));
  ASSERT_TRUE(DragCard(ada, kBlue7));
  ASSERT_TRUE(Settle());
  for (Phone* phone : phones) {
    EXPECT_EQ(phone->Room().CurrentState(), State::PLAYING) << phone->Nickname();
    EXPECT_NE(phone->Room().Self(), nullptr) << phone->Nickname();
  }

  // Yes: Cyd leaves as before, and the game ends for the others.
  cyd.Tap("MainPage/OptionsButton");
  cyd.Tap("OptionsPopup/QuitButton");
  cyd.Tap("LeaveQuestionPopup/YesButton");
  EXPECT_EQ(cyd.Room().Self(), nullptr);
  EXPECT_TRUE(cyd.Selection().IsShown());
  ASSERT_TRUE(PlayUntil(
      [&] {
        return ada.Room().CurrentState() == State::ENDING &&
               phones[1]->Room().CurrentState() == State::ENDING;
      },
      10));
}

// Bots play until a game is won; each kind of move is pictured as the first
// phone's caption first shows it.
TEST_F(TableTest, PicturesOfTheCaptionAfterEachKindOfMove) {
  const auto phones = Party(3, true);
  AddBots(phones);
  const std::filesystem::path folder = std::filesystem::current_path() / "table_pictures";
  std::filesystem::create_directories(folder);
  const std::pair<const char*, const char*> kinds[] = {
      {"a new game", "start"},        {" 0", "number"},       {" 1", "number"},
      {" 2", "number"},               {" 3", "number"},       {" 4", "number"},
      {" 5", "number"},               {" 6", "number"},       {" 7", "number"},
      {" 8", "number"},               {" 9", "number"},       {"skip:", "skip"},
      {"reverse", "reverse"},         {"answered", "answer"}, {"+2:", "draw2"},
      {"+4 and chose", "draw4"},      {"wild card", "wild"},  {"drew a card", "draw"},
      {"passed", "pass"},             {"skipped", "skipped"}, {"took", "take"},
      {"won", "win"},                 {"pile empty", "empty_pile"}};
  std::set<std::string> pictured;
  std::string last;
  ASSERT_TRUE(PlayUntil(
      [&] {
        const std::string caption = Caption(*phones.front());
        if (caption == last || caption.empty()) return false;
        last = caption;
        std::string lower = caption;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (const auto& [fragment, kind] : kinds) {
          if (lower.find(fragment) == std::string::npos || pictured.contains(kind)) continue;
          pictured.insert(kind);
          // The owner's phone, and the last, which sees the owner's tile.
          for (Phone* phone : {phones.front(), phones.back()}) {
            const std::string name = std::string(kind) + (phone == phones.front() ? "" : "_guest");
            std::string error;
            EXPECT_TRUE(
                render::WriteScreenshot(phone->Platform(), folder / (name + ".png"), &error))
                << error;
          }
          break;
        }
        return pictured.contains("win");
      },
      900));
  EXPECT_TRUE(pictured.contains("number") && pictured.contains("draw"));
}

}  // namespace
}  // namespace vesk::testing
