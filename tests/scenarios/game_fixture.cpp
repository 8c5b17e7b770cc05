/*
 * Drives card games on several phones in one room for the scenario tests and reads back what each
 * phone shows. Party comes first: it fills the list of phones and the room code that the waiting,
 * starting and log-reading methods rely on. Moves go in as taps and drags on the screen, and game
 * time advances frame by frame through Frame, with PlayUntil wrapping it to wait for a condition.
 * Settle builds on PlayUntil to wait until replayed moves and animations have finished, so that a
 * test compares phones at rest.
 */
#include "tests/scenarios/game_fixture.h"

#include <algorithm>
#include <set>
#include <thread>

#include "platform/engine/audio_output.h"
#include "platform/engine/button.h"
#include "platform/engine/platform.h"
#include "platform/tween/tweener.h"
#include "platform/video/video_engine.h"
#include "room/room_session.h"
#include "room_screen/draggable_card.h"
#include "room_screen/game_room_view.h"
#include "screens/start_game_question_view.h"
#include "tools/screen_reading.h"

namespace vesk::testing {

namespace {

constexpr const char* kHand = "MainPage/VideoChats/PlayerCards/Scroll View/Viewport/Content";

}  // namespace

// The back of the vector is the top of the deck, so the wanted order is built first and then
// appended reversed. With hands {{5, 6}}, firstCard 7 and draws {8}, the result is 0 to 4, 9 to
// 107, then 8, 7, 6, 5, and 5 is dealt first. The result has 108 cards only while the given ids
// are distinct and between 0 and 107; a repeated id stays in twice.
std::vector<std::int32_t> StackedDeck(const std::vector<std::vector<std::int32_t>>& hands,
                                      std::int32_t firstCard,
                                      const std::vector<std::int32_t>& draws) {
  std::vector<std::int32_t> top;
  for (const auto& hand : hands) top.insert(top.end(), hand.begin(), hand.end());
  top.push_back(firstCard);
  top.insert(top.end(), draws.begin(), draws.end());
  const std::set<std::int32_t> used(top.begin(), top.end());
  std::vector<std::int32_t> deck;
  for (std::int32_t id = 0; id < 108; ++id) {
    if (!used.contains(id)) deck.push_back(id);
  }
  deck.insert(deck.end(), top.rbegin(), top.rend());
  return deck;
}

GameTest::~GameTest() = default;

void GameTest::TearDown() {
  EXPECT_EQ(check_.FirstDifference(), "");
}

std::vector<Phone*> GameTest::Party(int n, bool pictures) {
  party_ = PhonesInRoom(n);
  code_ = party_.front()->Room().RoomData.Get()->RoomName;
  // The card game does not look at the camera pictures; without them a game
  // runs several times faster (under the sanitizers above all).
  for (Phone* phone : party_) {
    if (!pictures && phone->Room().mRtcEngine) phone->Room().mRtcEngine->DisableVideo();
  }
  // The index given to the check is the phone's place in party_, the order Describe also prints,
  // counted there from 1.
  for (std::size_t i = 0; i < party_.size(); ++i) check_.Attach(i, Game(*party_[i]));
  return party_;
}

RoomSession& GameTest::Game(Phone& phone) {
  return phone.Room().Session();
}

const GameTable& GameTest::Table(Phone& phone) {
  return phone.Room().Session().Table();
}

// Bots act first so that their input is already waiting when the frame runs. Calling Frames
// directly advances the phones but leaves the bots idle.
void GameTest::Frame() {
  for (auto& bot : bots_) bot->Step();
  Frames();
}

// Tests the condition before running a frame, so one that already holds costs no time. Game time
// is read from the first phone. False means that either the game-time limit or the wall-clock
// limit ran out.
bool GameTest::PlayUntil(const std::function<bool()>& done, double gameSeconds) {
  const double until = party_.front()->Platform().Time().time + gameSeconds;
  // A safety net for a stuck game under the slowest sanitizer build.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(500);
  while (!done()) {
    if (party_.front()->Platform().Time().time > until) return false;
    if (std::chrono::steady_clock::now() > deadline) return false;
    Frame();
  }
  return true;
}

// The second argument differs from bot to bot, counting up from 1000 across calls. The player
// count comes from party_, so the whole party must exist before bots are added.
void GameTest::AddBots(const std::vector<Phone*>& phones) {
  for (Phone* phone : phones) {
    bots_.push_back(std::make_unique<tools::Bot>(phone->Instance(),
                                                 1000 + static_cast<std::uint32_t>(bots_.size())));
    bots_.back()->playersToStart = party_.size();
  }
}

void GameTest::StartGame(Phone& owner, const std::vector<std::int32_t>& deck) {
  // The lambda keeps its own copy of the deck, since it may be called after the argument is gone.
  // An empty deck leaves the shuffling as it was.
  if (!deck.empty()) Game(owner).shuffleDeck = [deck] { return deck; };
  // The owner's options popup opens by itself in a new room.
  if (owner.Shown("OptionsPopup")) owner.Tap("OptionsPopup/CloseButton");
  owner.Tap("MainPage/CentralVeskGame/WaitingState/StartGame");
  if (engine::Element* question = owner.Question().Self()) {
    owner.Tap(question->Find("FirstQuestion/ButtonsHolder/YesButton"));
  }
  // The playing state alone is not enough: each phone must also have seated its players and
  // emptied its queue of moves.
  ASSERT_TRUE(PlayUntil(
      [&] {
        return std::all_of(party_.begin(), party_.end(), [](Phone* phone) {
          return phone->Room().CurrentState() == GameRoomView::State::PLAYING &&
                 !Table(*phone).usersOrder.empty() && phone->Room().Session().gameQueue.empty();
        });
      },
      30));
  ASSERT_TRUE(Settle());
}

// One quiet frame could fall between two steps of the same move, so any activity sets the count
// back to zero. The fifth quiet check in a row ends the wait.
bool GameTest::Settle() {
  // Quiet for a few frames in a row, with every phone's record holding every
  // move written so far: nothing is on its way any more.
  int quietFrames = 0;
  return PlayUntil(
      [&] {
        const nlohmann::ordered_json moves = LoggedMoves();
        const std::size_t written = moves.is_array() ? moves.size() : 0;
        const bool quiet = std::all_of(party_.begin(), party_.end(), [written](Phone* phone) {
          return phone->Room().Session().gameQueue.empty() &&
                 phone->Room().RoomData.Get()->GameMoves.size() == written &&
                 tween::Tweener::Of(phone->Platform()).ActiveCount() == 0 &&
                 phone->Instance().MainThread().Empty();
        });
        quietFrames = quiet ? quietFrames + 1 : 0;
        return quietFrames >= 5;
      },
      30);
}

engine::Element* GameTest::HandCard(Phone& phone, std::int32_t cardId) {
  engine::Element* hand = phone.Find(kHand);
  if (hand == nullptr) return nullptr;
  for (const auto& card : hand->children()) {
    const auto* drag = card->GetComponent<DraggableCard>();
    if (drag != nullptr && drag->Model.Id == cardId) return card.get();
  }
  return nullptr;
}

// True means the gesture was made, not that the game accepted the card: a card dropped out of turn
// still gives true. Each pass either drags the card or swipes the hand once and looks again, for
// at most eight passes.
bool GameTest::DragCard(Phone& phone, std::int32_t cardId) {
  engine::Platform& platform = phone.Platform();
  for (int swipes = 0; swipes < 8; ++swipes) {
    engine::Element* card = HandCard(phone, cardId);
    if (card == nullptr) return false;
    if (const std::optional<engine::Vec2> from = tools::VisiblePoint(platform, *card)) {
      const engine::Vec2 to = platform.ScreenPositionOf(
          *phone.Find("MainPage/CentralVeskGame/PlayingState/ActiveCard"));
      platform.Input().PointerDown(*from);
      // The first move goes straight along y, across the hand's sideways scrolling, before the
      // pointer heads for the table.
      platform.Input().PointerMove({from->x, from->y + 30});
      platform.Input().PointerMove(to);
      platform.Input().PointerUp(to);
      Frame();
      return true;
    }
    // Out of the hand's view: swipe the hand from a card in view, as a person would.
    const engine::Vec2 wanted = platform.ScreenPositionOf(*card);
    for (const auto& other : card->parent()->children()) {
      const std::optional<engine::Vec2> at = tools::VisiblePoint(platform, *other);
      if (!at) continue;
      // The swipe runs away from the wanted card, pulling it into view. With the card at x 900 and
      // the grip at 400, the pointer moves to 250.
      platform.Input().Drag(*at, {at->x + (wanted.x < at->x ? 150.0f : -150.0f), at->y}, 3);
      break;
    }
    Frame();
  }
  return false;
}

void GameTest::PressDeck(Phone& phone) {
  phone.Tap("MainPage/CentralVeskGame/PlayingState/VeskDeck");
}

void GameTest::ChooseColour(Phone& phone, const std::string& colour) {
  phone.Tap("ChooseColorPopup/Colors/" + colour);
}

std::uint32_t GameTest::Uid(Phone& phone) {
  return phone.Room().Session().userUid;
}

std::uint32_t GameTest::TurnUid(Phone& phone) {
  const GamePlayer* turn = Table(phone).Seat(Game(phone).CurrentTurn());
  return turn != nullptr ? turn->AgoraId : 0;
}

// Matches the seat by uid in the viewer's own table. The result is -1 when the player has no seat
// there, which keeps it apart from an empty hand's 0.
std::int32_t GameTest::CardsOf(Phone& viewer, Phone& player) {
  const GameTable& table = Table(viewer);
  for (std::size_t seat = 0; seat < table.usersOrder.size(); ++seat) {
    if (table.usersOrder[seat].AgoraId == Uid(player)) return table.SeatCardCount(seat);
  }
  return -1;
}

int GameTest::HandCards(Phone& phone) {
  engine::Element* hand = phone.Find(kHand);
  int count = 0;
  if (hand != nullptr) {
    for (const auto& card : hand->children()) count += card->GetComponent<DraggableCard>() ? 1 : 0;
  }
  return count;
}

// Compares the file name without its folder. Zero can also mean that the phone's audio output is
// not a recording one.
int GameTest::SoundsPlayed(Phone& phone, const std::string& file) {
  const auto* output = dynamic_cast<engine::RecordingAudioOutput*>(&phone.Platform().Audio());
  if (output == nullptr) return 0;
  return static_cast<int>(
      std::count_if(output->played().begin(), output->played().end(),
                    [&](const auto& played) { return played.file.filename() == file; }));
}

bool GameTest::DeckInteractable(Phone& phone) {
  engine::Element* deck = phone.Find("MainPage/CentralVeskGame/PlayingState/VeskDeck");
  return deck != nullptr && deck->GetComponent<engine::Button>()->interactable;
}

void GameTest::DismissAnswerHint(Phone& phone) {
  if (phone.Shown("AnswerWith4or2Popup")) phone.Tap("AnswerWith4or2Popup/ContinueButton");
}

// A move without an action name still adds an empty string, so the size equals the number of
// logged moves.
std::vector<std::string> GameTest::LoggedActions() {
  std::vector<std::string> actions;
  const nlohmann::ordered_json moves = StoredRoom()["GameMoves"];
  if (!moves.is_array()) return actions;
  for (const auto& move : moves) actions.push_back(move.value("Action", ""));
  return actions;
}

}  // namespace vesk::testing

namespace vesk::testing {

// Prints each seat's card count beside its card ids, and the turn beside the phone's own seat, so
// that a disagreement between phones can be read from the failure message.
std::string GameTest::Describe() {
  std::string text = "log:";
  for (const std::string& action : LoggedActions()) text += " " + action;
  text += "\nroom: " + StoredRoom().value("RoomState", std::string("?"));
  for (std::size_t i = 0; i < party_.size(); ++i) {
    GameRoomView& room = party_[i]->Room();
    const GameTable& table = room.Session().Table();
    text += "\nphone " + std::to_string(i + 1) + ": state " +
            std::to_string(static_cast<int>(room.CurrentState())) + ", seats " +
            std::to_string(table.usersOrder.size()) + ", turn " +
            std::to_string(room.Session().CurrentTurn()) + " (local " +
            std::to_string(room.Session().LocalSeat()) + "), queue " +
            std::to_string(room.Session().gameQueue.size()) + ", acted " +
            std::to_string(room.Session().HasActedThisTurn()) + ", ending '" + room.Session().endingState + "'";
    for (const GamePlayer& seat : table.usersOrder) {
      text += "\n   seat " + std::to_string(seat.AgoraId) + " count " +
              std::to_string(seat.CardCount) + ":";
      for (auto id : seat.CardsData) text += " " + std::to_string(id);
    }
    text += "\n   active " + std::to_string(table.lastCardPlayed.Id) + " stack " +
            std::to_string(table.cardsToDrawStack) + " limit '" + room.Session().limitedToValue +
            "'";
  }
  return text;
}

}  // namespace vesk::testing
