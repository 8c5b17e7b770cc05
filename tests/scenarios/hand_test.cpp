// The hand as a player holds it: every card of a long hand within reach by
// the wheel and by a drag on the hand's empty space, the playable cards
// raised on the player's turn, clicks that play a card, and refused cards
// that keep their place and say why. Pictures of it go to hand_pictures/ in
// the working folder, for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "platform/engine/scroll_view.h"
#include "platform/engine/text.h"
#include "room/room_session.h"
#include "room_screen/draggable_card.h"
#include "room_screen/game_room_view.h"
#include "room_screen/hand_layout.h"
#include "tests/room_screen/write_picture.h"
#include "tests/scenarios/deck_ids.h"
#include "tests/scenarios/game_fixture.h"
#include "tools/screen_reading.h"

namespace vesk::testing {
namespace {

using namespace card;

constexpr const char* kHand = "MainPage/VideoChats/PlayerCards/Scroll View/Viewport/Content";
constexpr const char* kScroll = "MainPage/VideoChats/PlayerCards/Scroll View";
constexpr const char* kNote = "MainPage/VideoChats/PlayerCards/Scroll View/RefusalNote";
constexpr std::int32_t kRed1 = 51;
constexpr std::int32_t kBlueDraw2b = 20;

class Hand : public GameTest {
 protected:
  static HandLayout& Layout(Phone& phone) {
    return *phone.Find(kHand)->GetComponent<HandLayout>();
  }
  static engine::ScrollView& Scroll(Phone& phone) {
    return *phone.Find(kScroll)->GetComponent<engine::ScrollView>();
  }
  static std::vector<engine::Element*> Cards(Phone& phone) {
    std::vector<engine::Element*> cards;
    for (const auto& card : phone.Find(kHand)->children()) cards.push_back(card.get());
    return cards;
  }
  static int IndexOf(Phone& phone, std::int32_t cardId) {
    const engine::Element* card = HandCard(phone, cardId);
    return card != nullptr ? card->GetSiblingIndex() : -1;
  }
  // Runs until every phone's hand stands still.
  bool Rest() {
    Frame();
    return PlayUntil(
        [&] {
          for (Phone* phone : party_) {
            if (!Layout(*phone).AtRest()) return false;
          }
          return true;
        },
        5);
  }
  // A press and release on the part of the card that shows.
  void Click(Phone& phone, std::int32_t cardId) {
    engine::Element* card = HandCard(phone, cardId);
    ASSERT_NE(card, nullptr) << cardId;
    const std::optional<engine::Vec2> at = tools::VisiblePoint(phone.Platform(), *card);
    ASSERT_TRUE(at) << "card " << cardId << " is out of reach";
    phone.Platform().Input().Tap(*at);
    Frame();
  }
  // The reason over the hand; empty while none shows.
  static std::string Note(Phone& phone) {
    if (!phone.Shown(kNote)) return {};
    return phone.Find(kNote)->GetComponentInChildren<engine::Text>()->text;
  }
  void Write(Phone& phone, const std::string& name) { WritePicture(phone, "hand_pictures", name); }
};

// Ada stacks draws on Bo until he holds 28 cards; her own turn ends with a draw.
class LongHand : public Hand {
 protected:
  void SetUp() override {
    const auto phones = Party(2);
    Phone& ada = *phones[0];
    Phone& bo = *phones[1];
    // Nothing Bo draws answers a draw or follows blue: green and red numbers.
    std::vector<std::int32_t> draws;
    for (std::int32_t id = 33; id <= 43; ++id) draws.push_back(id);
    for (std::int32_t id = 50; id <= 60; ++id) draws.push_back(id);
    StartGame(ada, StackedDeck({{kDraw4, kDraw4b, 102, 103, kBlueDraw2, kBlueDraw2b, 1},
                                GreenHand()},
                               kBlue9, draws));
    for (const std::int32_t draw : {kDraw4, kDraw4b, 102, 103, kBlueDraw2, kBlueDraw2b}) {
      ASSERT_TRUE(DragCard(ada, draw));
      if (draw >= kDraw4) ChooseColour(ada, "blue");
      ASSERT_TRUE(PlayUntil([&] { return TurnUid(ada) == Uid(ada) && !Game(ada).HasActedThisTurn(); }, 10));
      ASSERT_TRUE(Settle());
    }
    PressDeck(ada);
    // Bo cannot play: his turn draws by itself, then passes.
    ASSERT_TRUE(PlayUntil([&] { return HandCards(bo) == 28 && TurnUid(bo) == Uid(ada); }, 20));
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(Rest());
  }
};

TEST_F(LongHand, EveryCardIsWithinReachOfTheWheelFromEndToEnd) {
  Phone& bo = *party_[1];
  engine::Platform& platform = bo.Platform();
  engine::ScrollView& scroll = Scroll(bo);
  engine::Element* viewport = bo.Find(kHand)->parent();
  const engine::Vec2 over = platform.ScreenPositionOf(*viewport);
  // Back to the start, a notch at a time.
  for (int notch = 0; notch < 30 && scroll.horizontalNormalizedPosition() > 0; ++notch) {
    platform.Input().Wheel(over, {0, 1});
    Frame();
  }
  ASSERT_FLOAT_EQ(scroll.horizontalNormalizedPosition(), 0);
  ASSERT_TRUE(Rest());
  Write(bo, "hand_28_start");
  const std::vector<engine::Element*> cards = Cards(bo);
  ASSERT_EQ(cards.size(), 28u);
  // At rest at the start the first card is whole, and the hint counts what
  // is out of view to the right.
  const float viewportLeft = viewport->TransformPoint({-viewport->size().x / 2, 0, 0}).x;
  EXPECT_GE(cards.front()->TransformPoint({-cards.front()->size().x / 2, 0, 0}).x,
            viewportLeft - 1e-3f);
  EXPECT_FALSE(bo.Shown(std::string(kScroll) + "/MoreLeft"));
  EXPECT_TRUE(bo.Shown(std::string(kScroll) + "/MoreRight"));

  // Towards the end: every card can be pressed at one place or another.
  std::set<const engine::Element*> reached;
  for (int notch = 0; notch < 30; ++notch) {
    for (const engine::Element* card : cards) {
      if (tools::VisiblePoint(platform, *card)) reached.insert(card);
    }
    if (scroll.horizontalNormalizedPosition() >= 1) break;
    platform.Input().Wheel(over, {0, -1});
    Frame();
  }
  EXPECT_FLOAT_EQ(scroll.horizontalNormalizedPosition(), 1);
  EXPECT_EQ(reached.size(), cards.size());
  ASSERT_TRUE(Rest());
  Write(bo, "hand_28_end");
  const float viewportRight = viewport->TransformPoint({viewport->size().x / 2, 0, 0}).x;
  EXPECT_LE(cards.back()->TransformPoint({cards.back()->size().x / 2, 0, 0}).x,
            viewportRight + 1e-3f);
  EXPECT_TRUE(bo.Shown(std::string(kScroll) + "/MoreLeft"));
  EXPECT_FALSE(bo.Shown(std::string(kScroll) + "/MoreRight"));
  // Each covered card still shows its corner: the strip is never narrower.
  for (std::size_t i = 1; i < cards.size(); ++i) {
    EXPECT_GE(cards[i]->localPosition().x - cards[i - 1]->localPosition().x,
              Layout(bo).minStep - 1e-3f);
  }
}

TEST_F(LongHand, ADragOnTheHandsEmptySpaceScrollsIt) {
  Phone& bo = *party_[1];
  engine::Platform& platform = bo.Platform();
  engine::Element* viewport = bo.Find(kHand)->parent();
  // Above the cards, inside the hand's view.
  const engine::Vec3 above = viewport->TransformPoint({0, viewport->size().y / 2 - 15, 0});
  const engine::Vec3 screen = platform.MainCamera().WorldToScreenPoint(above);
  const engine::Vec2 from{screen.x, screen.y};
  ASSERT_EQ(platform.RaycastTopmost(from), viewport);
  const float before = Scroll(bo).horizontalNormalizedPosition();
  ASSERT_FLOAT_EQ(before, 1);
  const auto moves = LoggedActions().size();
  // Rightwards, slantwise: the content follows towards the start.
  platform.Input().Drag(from, {from.x + 150, from.y - 20}, 5);
  Frame();
  EXPECT_LT(Scroll(bo).horizontalNormalizedPosition(), before - 0.1f);
  EXPECT_EQ(HandCards(bo), 28);
  EXPECT_EQ(LoggedActions().size(), moves);
}

// Ada has the turn with blue cards and a red 1 against a blue 9; Bo holds a
// draw-two to answer hers with.
class HandOnTurn : public Hand {
 protected:
  void SetUp() override {
    const auto phones = Party(2);
    StartGame(*phones[0],
              StackedDeck({{kBlueDraw2, kRed1, 1, 2, 3, 4, 5}, {kGreenDraw2, 26, 27, 28, 29, 30, 31}},
                          kBlue9));
    ASSERT_TRUE(Rest());
  }
};

TEST_F(HandOnTurn, ThePlayableCardsStandRaisedOnlyOnThePlayersTurn) {
  Phone& ada = *party_[0];
  Phone& bo = *party_[1];
  Write(ada, "hand_on_turn");
  const float raise = Layout(ada).raise;
  for (engine::Element* card : Cards(ada)) {
    const std::int32_t id = card->GetComponent<DraggableCard>()->Model.Id;
    const bool playable = id != kRed1;
    SCOPED_TRACE(id);
    EXPECT_FLOAT_EQ(card->localPosition().y, playable ? raise : 0);
    EXPECT_EQ(card->GetComponent<engine::Image>()->color.r < 1, !playable) << "dimmed";
  }
  // Out of turn nothing stands out.
  for (engine::Element* card : Cards(bo)) {
    EXPECT_FLOAT_EQ(card->localPosition().y, 0);
    EXPECT_FLOAT_EQ(card->GetComponent<engine::Image>()->color.r, 1);
  }
}

TEST_F(HandOnTurn, AClickPlaysAPlayableCardAndRefusesAnotherWithItsReason) {
  Phone& ada = *party_[0];
  Phone& bo = *party_[1];
  constexpr const char* kRefused = "Negative Game Impact 05.mp3";
  struct Refusal {
    Phone* phone;
    std::int32_t card;
    const char* reason;
  };
  const auto refuse = [&](const Refusal& r) {
    SCOPED_TRACE(r.reason);
    const std::vector<engine::Element*> before = Cards(*r.phone);
    const int index = IndexOf(*r.phone, r.card);
    const int sounds = SoundsPlayed(*r.phone, kRefused);
    const auto moves = LoggedActions().size();
    Click(*r.phone, r.card);
    EXPECT_EQ(Note(*r.phone), r.reason);
    EXPECT_EQ(SoundsPlayed(*r.phone, kRefused), sounds + 1);
    ASSERT_TRUE(Rest());
    EXPECT_EQ(Cards(*r.phone), before);
    EXPECT_EQ(IndexOf(*r.phone, r.card), index);
    // The press growth ended with the release.
    EXPECT_FLOAT_EQ(HandCard(*r.phone, r.card)->localScale().x, 1);
    EXPECT_EQ(LoggedActions().size(), moves);
  };

  refuse({&bo, 26, "Not your turn"});
  refuse({&ada, kRed1, "Play a blue card or a 9"});
  Write(ada, "hand_refused");
  // The reason goes after a while.
  for (int frame = 0; frame < 95; ++frame) Frame();
  EXPECT_EQ(Note(ada), "");

  Click(ada, kBlueDraw2);
  EXPECT_EQ(HandCard(ada, kBlueDraw2), nullptr);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(LoggedActions(), (std::vector<std::string>{"StartGame", "PlayCard"}));
  EXPECT_EQ(HandCards(ada), 6);

  DismissAnswerHint(bo);
  refuse({&bo, 27, "Answer the +2 or take the cards"});
  // The answer goes; Ada, with nothing to answer it, takes the four.
  Click(bo, kGreenDraw2);
  ASSERT_TRUE(Settle());
  EXPECT_EQ(LoggedActions(), (std::vector<std::string>{"StartGame", "PlayCard", "PlayCard",
                                                       "DrawCardsAndSkipTurn"}));
  EXPECT_EQ(HandCards(bo), 6);
}

TEST_F(HandOnTurn, ACardDroppedOutOfTurnComesBackToItsOwnPlace) {
  Phone& bo = *party_[1];
  engine::Element* card = HandCard(bo, 28);
  const int index = IndexOf(bo, 28);
  ASSERT_GT(index, 0);
  ASSERT_LT(index, 6);
  const engine::Vec3 place = card->localPosition();
  ASSERT_TRUE(DragCard(bo, 28));
  EXPECT_EQ(card->parent(), bo.Find(kHand));
  EXPECT_EQ(IndexOf(bo, 28), index);
  EXPECT_EQ(Note(bo), "Not your turn");
  ASSERT_TRUE(Rest());
  EXPECT_NEAR(card->localPosition().x, place.x, 1e-3f);
  EXPECT_NEAR(card->localPosition().y, place.y, 1e-3f);
  EXPECT_EQ(LoggedActions(), (std::vector<std::string>{"StartGame"}));
}

}  // namespace
}  // namespace vesk::testing
