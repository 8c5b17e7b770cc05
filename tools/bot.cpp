#include "tools/bot.h"

#include <cmath>
#include <vector>

#include "app/app_instance.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "game/game_table.h"
#include "platform/engine/button.h"
#include "platform/engine/platform.h"
#include "room_screen/card_game.h"
#include "room_screen/draggable_card.h"
#include "room_screen/game_room_view.h"
#include "screens/start_game_question_view.h"

namespace vesk::tools {

namespace {

// A moment of thought before each action, in seconds of game time.
constexpr double kThinkMin = 0.25;
constexpr double kThinkMax = 0.8;
// Now and then a bot with a playable card takes from the deck instead, and
// one that may answer a stacked draw takes it.
constexpr double kDeckInsteadOfCard = 0.1;
constexpr double kTakeStackInsteadOfAnswer = 0.15;
// A drag first goes straight up this far (screen pixels), which picks the
// card up instead of scrolling the hand.
constexpr float kLiftPixels = 40;
constexpr int kDragSteps = 4;
constexpr float kSwipePixels = 300;

constexpr const char* kPopupsWithContinue[] = {"AnswerWith4or2Popup", "HostChangePopup",
                                               "LeaderboardPopup", "KeepPlaying"};
constexpr const char* kColours[] = {"red", "yellow", "green", "blue"};
constexpr const char* kHandContent = "MainPage/VideoChats/PlayerCards/Scroll View/Viewport/Content";
constexpr const char* kTable = "MainPage/CentralVeskGame/PlayingState";
constexpr const char* kDeck = "MainPage/CentralVeskGame/PlayingState/VeskDeck";
constexpr const char* kActiveCard = "MainPage/CentralVeskGame/PlayingState/ActiveCard";
constexpr const char* kStartButton = "MainPage/CentralVeskGame/WaitingState/StartGame";

bool Shown(const engine::Element* element) {
  return element != nullptr && element->activeInHierarchy();
}

bool Usable(const engine::Element* element) {
  if (!Shown(element)) return false;
  const auto* button = element->GetComponent<engine::Button>();
  return button != nullptr && button->interactable;
}

}  // namespace

Bot::Bot(AppInstance& device, std::uint32_t seed) : device_(device), random_(seed) {}

engine::Platform& Bot::Platform() const {
  return device_.Platform();
}

GameRoomView* Bot::Room() const {
  ProjectClient* client = device_.Client();
  return client != nullptr ? client->GetManager<ViewManager>().GetView<GameRoomView>() : nullptr;
}

bool Bot::Chance(double probability) {
  return std::uniform_real_distribution<double>(0, 1)(random_) < probability;
}

Bot::Situation Bot::Look(GameRoomView& room, engine::Element** button) const {
  engine::Element* self = room.Self();
  if (self == nullptr) return Situation::NONE;
  ProjectClient* client = device_.Client();
  if (auto* question = client->GetManager<ViewManager>().GetView<StartGameQuestionView>()) {
    if (engine::Element* popup = question->Self()) {
      *button = popup->Find("FirstQuestion/ButtonsHolder/YesButton");
      if (Usable(*button)) return Situation::QUESTION;
      *button = popup->Find("SecondQuestion/ButtonsHolder/OkButton");
      if (Usable(*button)) return Situation::QUESTION;
    }
  }
  for (const char* name : kPopupsWithContinue) {
    engine::Element* popup = self->Find(name);
    if (!Shown(popup)) continue;
    *button = popup->Find("ContinueButton");
    if (Usable(*button)) return Situation::POPUP;
  }
  // The owner's options popup opens by itself in a new room.
  *button = self->Find("OptionsPopup/CloseButton");
  if (Usable(*button)) return Situation::POPUP;
  switch (room.CurrentState()) {
    case GameRoomView::State::WAITING:
      *button = self->Find(kStartButton);
      if (startsGames && room.listOfUsers.size() >= playersToStart && Usable(*button)) {
        return Situation::START;
      }
      return Situation::NONE;
    case GameRoomView::State::PLAYING: {
      const CardGame& game = room.Game();
      if (!game.Table().IsLocalTurn()) return Situation::NONE;
      // A wild card waits for its colour after the card itself was played.
      if (Shown(self->Find("ChooseColorPopup"))) return Situation::COLOUR;
      return game.HasActedThisTurn() ? Situation::NONE : Situation::TURN;
    }
    default:
      return Situation::NONE;
  }
}

void Bot::Step() {
  GameRoomView* room = Room();
  engine::Element* button = nullptr;
  const Situation situation = room != nullptr ? Look(*room, &button) : Situation::NONE;
  if (situation == Situation::NONE || situation != waitingFor_) {
    waitingFor_ = situation;
    readyAt_.reset();
    if (situation == Situation::NONE) return;
  }
  const double now = Platform().Time().time;
  if (!readyAt_) {
    readyAt_ = now + std::uniform_real_distribution<double>(kThinkMin, kThinkMax)(random_);
    return;
  }
  if (now < *readyAt_) return;
  readyAt_.reset();
  Act(*room, situation, button);
}

void Bot::Act(GameRoomView& room, Situation situation, engine::Element* button) {
  switch (situation) {
    case Situation::QUESTION:
    case Situation::POPUP:
    case Situation::START:
      Tap(*button);
      return;
    case Situation::COLOUR: {
      const char* colour = kColours[std::uniform_int_distribution<int>(0, 3)(random_)];
      if (engine::Element* choice =
              room.Self()->Find(std::string("ChooseColorPopup/Colors/") + colour)) {
        Tap(*choice);
      }
      return;
    }
    case Situation::TURN:
      PlayTurn(room);
      return;
    case Situation::NONE:
      return;
  }
}

void Bot::PlayTurn(GameRoomView& room) {
  engine::Element* self = room.Self();
  // A card still on its way into the hand: wait for it.
  if (engine::Element* table = self->Find(kTable)) {
    for (const auto& child : table->children()) {
      if (child->GetComponent<DraggableCard>() != nullptr) return;
    }
  }
  const GameTable& table = room.Game().Table();
  std::vector<engine::Element*> playable;
  if (engine::Element* hand = self->Find(kHandContent)) {
    for (const auto& card : hand->children()) {
      const auto* drag = card->GetComponent<DraggableCard>();
      if (drag != nullptr && card->activeInHierarchy() &&
          table.CanBePlayed(drag->Model, true, kHandCheckPosition)) {
        playable.push_back(card.get());
      }
    }
  }
  engine::Element* deck = self->Find(kDeck);
  const bool deckUsable = Usable(deck);
  const double deckInstead =
      table.limitedToValue.empty() ? kDeckInsteadOfCard : kTakeStackInsteadOfAnswer;
  if (deckUsable && (playable.empty() || Chance(deckInstead))) {
    Tap(*deck);
    return;
  }
  // Nothing to do yet: the cards are still arriving, or the deck draws by itself.
  if (playable.empty()) return;
  const auto pick = std::uniform_int_distribution<std::size_t>(0, playable.size() - 1)(random_);
  DragCardToTable(room, *playable[pick]);
}

void Bot::Tap(const engine::Element& element) {
  Platform().Input().Tap(Platform().ScreenPositionOf(element));
}

void Bot::DragCardToTable(GameRoomView& room, engine::Element& card) {
  engine::Platform& platform = Platform();
  const engine::Vec2 from = platform.ScreenPositionOf(card);
  engine::InputQueue& input = platform.Input();
  if (platform.RaycastTopmost(from) != &card) {
    // Out of the hand's view: swipe the hand from a card that is in view.
    for (const auto& other : card.parent()->children()) {
      const engine::Vec2 at = platform.ScreenPositionOf(*other);
      if (platform.RaycastTopmost(at) != other.get()) continue;
      const float direction = from.x < at.x ? 1.0f : -1.0f;
      input.Drag(at, {at.x + direction * kSwipePixels, at.y}, kDragSteps);
      return;
    }
    return;
  }
  engine::Element* active = room.Self()->Find(kActiveCard);
  if (active == nullptr) return;
  const engine::Vec2 lifted{from.x, from.y + kLiftPixels};
  const engine::Vec2 to = platform.ScreenPositionOf(*active);
  input.PointerDown(from);
  input.PointerMove(lifted);
  for (int step = 1; step <= kDragSteps; ++step) {
    const float t = static_cast<float>(step) / kDragSteps;
    input.PointerMove({lifted.x + (to.x - lifted.x) * t, lifted.y + (to.y - lifted.y) * t});
  }
  input.PointerUp(to);
}

}  // namespace vesk::tools
