// Dragging hand cards: picking up or scrolling, drops that are refused, and
// the pressed card's growth.
#include <gtest/gtest.h>

#include "platform/engine/platform.h"
#include "platform/engine/scroll_view.h"
#include "room_screen/draggable_card.h"
#include "room_screen/game_room_view.h"
#include "tests/scenarios/deck_ids.h"
#include "tests/scenarios/game_fixture.h"

namespace vesk::testing {
namespace {

using namespace card;

constexpr const char* kHand = "MainPage/VideoChats/PlayerCards/Scroll View/Viewport/Content";
constexpr const char* kRefused = "Negative Game Impact 05.mp3";

class DragInput : public GameTest {
 protected:
  // Phone 0 has the first turn in each test, so phone 1 is the one to use for input out of turn.
  void SetUp() override {
    phones_ = Party(2);
    StartGame(*phones_[0], StackedDeck({BlueHand(kBlue7), GreenHand()}, kBlue9));
  }
  // The rightmost hand card that the pointer reaches.
  engine::Element* CardInView(Phone& phone) {
    engine::Element* hand = phone.Find(kHand);
    // The index is unsigned, so it is tested before it is lowered: the loop reaches 0 without
    // wrapping round, and an empty hand gives null.
    for (std::size_t i = hand->ChildCount(); i-- > 0;) {
      engine::Element* card = hand->GetChild(i);
      // A card that is covered or scrolled out of view at its own position is passed over, since a
      // press there would not reach it.
      if (phone.Platform().RaycastTopmost(phone.Platform().ScreenPositionOf(*card)) == card)
        return card;
    }
    return nullptr;
  }
  void Run(float seconds) {
    // A second counts as 60 frames, and adding a half rounds to the nearest frame: 0.15 s gives 9.
    for (int frame = 0; frame < static_cast<int>(seconds * 60 + 0.5f); ++frame) Frame();
  }
  std::vector<Phone*> phones_;
};

TEST_F(DragInput, TheFirstMovementPicksTheCardUpOrScrollsTheHand) {
  struct Case {
    float firstX;
    bool picksUp;
  };
  // The pointer also moves by 30 in y each time, so the sideways part decides: 10 either way still
  // picks the card up, 11 scrolls the hand.
  const Case cases[] = {{0, true}, {10, true}, {-10, true}, {11, false}, {-11, false}};
  Phone& ada = *phones_[0];
  engine::InputQueue& input = ada.Platform().Input();
  const auto moves = LoggedActions().size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstX);
    engine::Element* card = CardInView(ada);
    ASSERT_NE(card, nullptr);
    auto* drag = card->GetComponent<DraggableCard>();
    const engine::Vec2 from = ada.Platform().ScreenPositionOf(*card);
    const int refusals = SoundsPlayed(ada, kRefused);
    input.PointerDown(from);
    input.PointerMove({from.x + c.firstX, from.y + 30});
    Frame();
    EXPECT_EQ(drag->isDragged, c.picksUp);
    // A card picked up is no longer a child of the hand, while a scroll leaves it there.
    EXPECT_EQ(card->parent() == ada.Find(kHand), !c.picksUp);
    EXPECT_EQ(drag->scrollRect->isDragging(), !c.picksUp);
    // Later sideways movement changes nothing about it.
    input.PointerMove({from.x + 200, from.y + 40});
    Frame();
    EXPECT_EQ(drag->isDragged, c.picksUp);
    // Let go over the hand (a swipe: wherever): no card is played.
    input.PointerUp({from.x, from.y});
    Frame();
    EXPECT_EQ(card->parent(), ada.Find(kHand));
    EXPECT_FALSE(drag->isDragged);
    // A card picked up and dropped on the hand is refused with one sound; a swipe never held a
    // card, so it makes none.
    EXPECT_EQ(SoundsPlayed(ada, kRefused), refusals + (c.picksUp ? 1 : 0));
    Run(0.8f);
  }
  EXPECT_EQ(LoggedActions().size(), moves);
  EXPECT_EQ(HandCards(ada), 7);
}

TEST_F(DragInput, ACardDraggedOutOfTurnGoesBackWithTheRefusalSound) {
  Phone& bo = *phones_[1];
  engine::Element* card = CardInView(bo);
  ASSERT_NE(card, nullptr);
  const int refusals = SoundsPlayed(bo, kRefused);
  // The card was chosen by what is in view, so its id has to be read from the component.
  ASSERT_TRUE(DragCard(bo, card->GetComponent<DraggableCard>()->Model.Id));
  EXPECT_EQ(card->parent(), bo.Find(kHand));
  EXPECT_EQ(SoundsPlayed(bo, kRefused), refusals + 1);
  EXPECT_EQ(LoggedActions(), (std::vector<std::string>{"StartGame"}));
}

TEST_F(DragInput, APressedCardGrowsAndShrinksBack) {
  // Out of turn, so that the release (a click) plays nothing.
  Phone& bo = *phones_[1];
  engine::Element* card = CardInView(bo);
  ASSERT_NE(card, nullptr);
  const engine::Vec2 at = bo.Platform().ScreenPositionOf(*card);
  bo.Platform().Input().PointerDown(at);
  Run(0.1f);
  // After 0.1 s the growth is still under way; after 0.25 s in all it must have stopped at 1.25.
  EXPECT_GT(card->localScale().x, 1.0f);
  EXPECT_LT(card->localScale().x, 1.25f);
  Run(0.15f);
  EXPECT_FLOAT_EQ(card->localScale().x, 1.25f);
  bo.Platform().Input().PointerUp(at);
  Run(0.25f);
  EXPECT_FLOAT_EQ(card->localScale().x, 1.0f);
  EXPECT_EQ(LoggedActions(), (std::vector<std::string>{"StartGame"}));
}

}  // namespace
}  // namespace vesk::testing
