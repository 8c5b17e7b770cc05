// The room selection screen's flows: create a room, join one, and the
// hand-over to the game room screen.
#include "app/project_client.h"
#include "app/view_manager.h"
#include "backend/network_controller.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/input_field.h"
#include "platform/engine/main_thread_queue.h"
#include "platform/engine/platform.h"
#include "platform/engine/text.h"
#include "screens/failure_messages.h"
#include "screens/input_rules.h"
#include "screens/room_options_view.h"

namespace vesk {

namespace {

constexpr std::string_view kNoConnectionMessage =
    "An error occured. Please check your internet connection.";
constexpr std::string_view kCodeTakenMessage =
    "The provided Room Code already exists. Please input a different one.";
// The service holds an account back for a minute after too many codes that
// found no room (a create looks its fresh code up too).
constexpr FailureRow kTooManyAttempts = {"Too many attempts to find a room.",
                                         "Too many attempts, wait a minute"};

constexpr FailureRow kCreateTable[] = {
    {"This Room Code is already in use.", kCodeTakenMessage},
    kTooManyAttempts,
    {"", kNoConnectionMessage},
};

constexpr FailureRow kJoinTable[] = {
    {"Wrong Room Code", "Input a valid Room Code of exactly 8 numbers."},
    {"User already in this room",
     "Your account has already joined this room from another device. Please create a new account "
     "on your second device."},
    {"This room is currently busy playing.",
     "This room is currently playing. Ask the owner to let you know once their game is finished, "
     "and try joining again then."},
    {"We couldn't find a room with that name.",
     "We couldn't find a room with that code. Are you sure it's correct?"},
    {"This room is currently full.",
     "This room is full. Only up to 5 players can be in a room at the same time."},
    kTooManyAttempts,
    {"", kNoConnectionMessage},
};

}  // namespace

void RoomOptionsView::BuildJoinForm() {
  joinForm_ = FormCheck(*_joinErrorText, {{_joinCodeInputField, RoomCodeRule, "Wrong Room Code"}},
                        kJoinTable);
}

void RoomOptionsView::SetLoading(bool on) {
  if (_self != nullptr) _loadingGroup->SetActive(on);
}

void RoomOptionsView::OnCreateButtonClick() {
  CreateFlow();
}

// The create and join flows do not end with the screen: the hand-over may
// hide it before their last steps (the first-room event, lastOptionPressed),
// which touch no element and must still happen. What touches elements checks
// that the screen is shown.
Task<void> RoomOptionsView::CreateFlow() {
  co_await ResumeOn(client_.MainThread());
  Task<void> steps = CreateSteps();
  Task<void> done = co_await Try(steps);
  if (!done.Failed()) co_return;
  SetLoading(false);
  const std::string_view message =
      ReportFailure(client_.Platform().Log(), "Room creation", done.Error(), kCreateTable);
  if (_self == nullptr) co_return;
  // A drawn code that is taken: draw another one, as often as it takes.
  if (message == kCodeTakenMessage) CreateFlow();
  _createErrorText->text = message;
}

Task<void> RoomOptionsView::CreateSteps() {
  co_await ResumeOn(client_.MainThread());
  SetLoading(true);
  const std::string code = _networkController->GenerateSixDigitsCode();
  Task<void> check = _networkController->CreateRoomnInitialCheck(code);
  co_await check;
  Task<void> create = _networkController->CreateRoomFinalize(
      code,
      [this](bool success, RoomSnapshot room) { OnRoomCreatedSuccess(success, std::move(room)); });
  co_await create;
  engine::Preferences& preferences = client_.Platform().Preferences();
  if (preferences.GetInt("FirstGamePlayed", 0) == 0) {
    preferences.SetInt("FirstGamePlayed", 1);
    client_.Backend().LogEvent("FirstGameCreated");
  }
  lastOptionPressed = "create";
}

void RoomOptionsView::OnJoinButtonClick() {
  // The code is taken as typed, not trimmed; only its length is checked here.
  if (_self == nullptr || !joinForm_.Passes(client_.Platform().Log(), "Joining a room")) return;
  JoinFlow(_joinCodeInputField->text());
}

Task<void> RoomOptionsView::JoinFlow(std::string code) {
  co_await ResumeOn(client_.MainThread());
  Task<void> steps = JoinSteps(std::move(code));
  Task<void> done = co_await Try(steps);
  if (!done.Failed()) co_return;
  SetLoading(false);
  const std::string_view message =
      ReportFailure(client_.Platform().Log(), "Joining a room", done.Error(), kJoinTable);
  if (_self != nullptr) joinForm_.ShowFlowMessage(message);
}

Task<void> RoomOptionsView::JoinSteps(std::string code) {
  co_await ResumeOn(client_.MainThread());
  SetLoading(true);
  Task<void> check = _networkController->JoinRoomInitialCheck(code);
  co_await check;
  Task<void> join = _networkController->JoinRoomFinal(
      code,
      [this](bool success, RoomSnapshot room) { OnRoomJoinedSuccess(success, std::move(room)); });
  co_await join;
  lastOptionPressed = "join";
  engine::Preferences& preferences = client_.Platform().Preferences();
  if (preferences.GetInt("FirstGamePlayed", 0) == 0) {
    preferences.SetInt("FirstGamePlayed", 1);
    client_.Backend().LogEvent("FirstGameJoined");
  }
}

void RoomOptionsView::OnRoomCreatedSuccess(bool success, RoomSnapshot room) {
  HandOverToGameRoom(success, std::move(room));
}

void RoomOptionsView::OnRoomJoinedSuccess(bool success, RoomSnapshot room) {
  HandOverToGameRoom(success, std::move(room));
}

void RoomOptionsView::HandOverToGameRoom(bool success, RoomSnapshot room) {
  if (!success) return;
  // Called on a worker thread: only the main thread touches the screens.
  client_.MainThread().Enqueue([this, room = std::move(room)] {
    IView* game = client_.GetManager<ViewManager>().View(ViewManager::Screen::GAME_ROOM);
    if (game == nullptr) return;
    client_.Room().Set(room);
    Hide();
    game->Show();
  });
}

}  // namespace vesk
