#include "tools/bot.h"

#include <cmath>
#include <vector>

#include "device/app_instance.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "game/rules.h"
#include "platform/engine/button.h"
#include "platform/engine/platform.h"
#include "room_screen/draggable_card.h"
#include "room_screen/game_room_view.h"
#include "screens/login_view.h"
#include "screens/room_options_view.h"
#include "screens/start_game_question_view.h"
#include "tools/screen_reading.h"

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
// Trying this often on one screen without getting to another is enough: the
// bot stops and leaves the device to a person.
constexpr int kMostTries = 5;

constexpr const char* kPopupsWithContinue[] = {"AnswerWith4or2Popup", "HostChangePopup",
                                               "LeaderboardPopup", "KeepPlaying"};
constexpr const char* kColours[] = {"red", "yellow", "green", "blue"};
constexpr const char* kHandContent = "MainPage/VideoChats/PlayerCards/Scroll View/Viewport/Content";
constexpr const char* kTable = "MainPage/CentralVeskGame/PlayingState";
constexpr const char* kDeck = "MainPage/CentralVeskGame/PlayingState/VeskDeck";
constexpr const char* kActiveCard = "MainPage/CentralVeskGame/PlayingState/ActiveCard";
constexpr const char* kStartButton = "MainPage/CentralVeskGame/WaitingState/StartGame";
constexpr const char* kOptionsButton = "MainPage/OptionsButton";
constexpr const char* kShareButton = "OptionsPopup/ShareButton";
constexpr const char* kQuitButton = "OptionsPopup/QuitButton";

}  // namespace

Bot::Bot(AppInstance& device, std::uint32_t seed, BotAccount account, bool createsRoom)
    : device_(device), random_(seed), account_(std::move(account)), createsRoom_(createsRoom) {}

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

Bot::Intent Bot::Look() {
  ProjectClient* client = device_.Client();
  if (client == nullptr) return {};
  ViewManager& views = client->GetManager<ViewManager>();
  Screen screen = Screen::NONE;
  Intent intent;
  if (GameRoomView* room = Room(); room != nullptr && room->Self() != nullptr) {
    screen = Screen::ROOM;
    intent = LookAtRoom(*room);
  } else if (auto* rooms = views.GetView<RoomOptionsView>(); rooms != nullptr && rooms->IsShown()) {
    screen = Screen::ROOM_SELECTION;
    intent = LookAtRoomSelection(*rooms);
  } else if (auto* login = views.GetView<LoginView>(); login != nullptr && login->IsShown()) {
    screen = Screen::LOGIN;
    intent = LookAtLogin(*login);
  }
  if (screen != screen_) {
    // Somewhere new: what it sent before got it further.
    screen_ = screen;
    submits_ = 0;
    if (screen == Screen::ROOM) shared_ = false;
  }
  if (intent.submit && submits_ >= kMostTries && !gaveUp_) {
    gaveUp_ = true;
    cannotAct_ = Who() + ": tried " + std::to_string(submits_) +
                 " times without getting further; it stops here";
    Platform().Log().Error(cannotAct_);
  }
  return gaveUp_ ? Intent{} : intent;
}

std::string Bot::Who() const {
  return account_.nickname.empty() ? "The bot of " + Platform().Settings().deviceTag
                                   : account_.nickname;
}

Bot::Intent Bot::LookAtRoom(GameRoomView& room) {
  engine::Element* self = room.Self();
  ProjectClient* client = device_.Client();
  // Popups and questions go first, the one on top first: the ones under it
  // cannot be reached before it is gone.
  std::vector<engine::Element*> answers;
  if (auto* question = client->GetManager<ViewManager>().GetView<StartGameQuestionView>()) {
    if (engine::Element* popup = question->Self()) {
      for (const char* path :
           {"FirstQuestion/ButtonsHolder/YesButton", "SecondQuestion/ButtonsHolder/OkButton"}) {
        if (engine::Element* button = popup->Find(path); Usable(button)) answers.push_back(button);
      }
    }
  }
  for (const char* name : kPopupsWithContinue) {
    engine::Element* popup = self->Find(name);
    if (!Shown(popup)) continue;
    if (engine::Element* button = popup->Find("ContinueButton"); Usable(button)) {
      answers.push_back(button);
    }
  }
  if (engine::Element* answer = OnTop(Platform(), answers)) return {Situation::TAP, answer};
  const bool waiting = room.CurrentState() == GameRoomView::State::WAITING;
  // From the waiting room: the owner of a new room shares its code first;
  // one that is done leaves through the options popup.
  const char* wanted = nullptr;
  if (waiting && leaves) {
    wanted = kQuitButton;
  } else if (waiting && createsRoom_ && !shared_) {
    wanted = kShareButton;
  }
  if (wanted != nullptr) {
    engine::Element* button = self->Find(wanted);
    if (Usable(button)) return {wanted == kShareButton ? Situation::SHARE : Situation::TAP, button};
    button = self->Find(kOptionsButton);
    if (Usable(button) && !Shown(self->Find("OptionsPopup"))) return {Situation::TAP, button};
    return {};
  }
  // The owner's options popup opens by itself in a new room.
  if (engine::Element* close = self->Find("OptionsPopup/CloseButton"); Usable(close)) {
    return {Situation::TAP, close};
  }
  switch (room.CurrentState()) {
    case GameRoomView::State::WAITING: {
      engine::Element* start = self->Find(kStartButton);
      if (startsGames && room.Session().listOfUsers.size() >= playersToStart && Usable(start)) {
        return {Situation::TAP, start};
      }
      return {};
    }
    case GameRoomView::State::PLAYING: {
      const RoomSession& session = room.Session();
      if (!session.IsLocalTurn()) return {};
      // A wild card waits for its colour after the card itself was played.
      if (Shown(self->Find("ChooseColorPopup"))) return {Situation::COLOUR};
      if (session.HasActedThisTurn()) return {};
      return {Situation::TURN};
    }
    default:
      return {};
  }
}

void Bot::Step() {
  const Intent intent = Look();
  if (intent.situation == Situation::NONE || !(intent == waitingFor_)) {
    waitingFor_ = intent;
    readyAt_.reset();
  }
  if (Blocked(intent)) {
    // It thinks once the tap can land.
    readyAt_.reset();
    NoteBlocked(intent);
    return;
  }
  // About to act, or nothing to do (the others' turn, an answer on its way):
  // either way it is not kept from acting.
  blockedSince_.reset();
  if (!gaveUp_) cannotAct_.clear();
  if (intent.situation == Situation::NONE) return;
  const double now = Platform().Time().time;
  if (!readyAt_) {
    readyAt_ = now + std::uniform_real_distribution<double>(kThinkMin, kThinkMax)(random_);
    return;
  }
  if (now < *readyAt_) return;
  readyAt_.reset();
  waitingFor_ = {};
  if (intent.submit) ++submits_;
  Act(intent);
}

bool Bot::Blocked(const Intent& intent) {
  const bool taps = intent.situation == Situation::TAP || intent.situation == Situation::SHARE;
  return taps && !Reachable(Platform(), intent.target);
}

void Bot::NoteBlocked(const Intent& intent) {
  const double now = Platform().Time().time;
  if (!blockedSince_) blockedSince_ = now;
  if (now - *blockedSince_ < kLongestBlock || !cannotAct_.empty()) return;
  // In the order of Screen.
  constexpr const char* kScreenNames[] = {"no", "the login", "the room selection", "the room"};
  cannotAct_ = Who() + " cannot act: for " + std::to_string(static_cast<int>(kLongestBlock)) +
               " s on " + kScreenNames[static_cast<int>(screen_)] + " screen it wanted to tap " +
               PathOf(*intent.target) +
               (intent.situation == Situation::SHARE ? " (to share the room's code)" : "") +
               ", which a tap could not reach: " + WhyUnreachable(Platform(), *intent.target);
  Platform().Log().Error(cannotAct_);
}

void Bot::Act(const Intent& intent) {
  switch (intent.situation) {
    case Situation::SHARE:
      shared_ = true;
      [[fallthrough]];
    case Situation::TAP:
      Tap(*intent.target);
      return;
    case Situation::TYPE:
      Type(intent);
      return;
    case Situation::COLOUR: {
      const char* colour = kColours[std::uniform_int_distribution<int>(0, 3)(random_)];
      if (engine::Element* choice =
              Room()->Self()->Find(std::string("ChooseColorPopup/Colors/") + colour)) {
        Tap(*choice);
      }
      return;
    }
    case Situation::TURN:
      PlayTurn(*Room());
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
  const RoomSession& session = room.Session();
  std::vector<engine::Element*> playable;
  if (engine::Element* hand = self->Find(kHandContent)) {
    for (const auto& card : hand->children()) {
      const auto* drag = card->GetComponent<DraggableCard>();
      if (drag != nullptr && card->activeInHierarchy() &&
          CanBePlayed(session.Table(), session.LocalSeat(), drag->Model.Id)) {
        playable.push_back(card.get());
      }
    }
  }
  engine::Element* deck = self->Find(kDeck);
  const bool deckUsable = Usable(deck);
  const double deckInstead =
      session.limitedToValue.empty() ? kDeckInsteadOfCard : kTakeStackInsteadOfAnswer;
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
  engine::InputQueue& input = platform.Input();
  const std::optional<engine::Vec2> visible = VisiblePoint(platform, card);
  if (!visible) {
    // Out of the hand's view: swipe the hand from a card that is in view.
    const engine::Vec2 wanted = platform.ScreenPositionOf(card);
    for (const auto& other : card.parent()->children()) {
      const std::optional<engine::Vec2> at = VisiblePoint(platform, *other);
      if (!at) continue;
      const float direction = wanted.x < at->x ? 1.0f : -1.0f;
      input.Drag(*at, {at->x + direction * kSwipePixels, at->y}, kDragSteps);
      return;
    }
    return;
  }
  const engine::Vec2 from = *visible;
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
