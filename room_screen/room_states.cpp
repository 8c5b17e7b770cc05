// The screen's navigation states and how each one is shown.
#include <array>
#include <string_view>

#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/text.h"
#include "room_screen/game_room_view.h"

namespace vesk {

namespace {

// The table's own children; everything else under "PlayingState" is a card
// placed during a game.
constexpr std::array<std::string_view, 5> kPermanentTableChildren = {
    "Circle", "TurnCircle", "VeskDeck", "ActiveCard", "ReverseAnimation"};

bool IsPermanent(const std::string& name) {
  for (std::string_view permanent : kPermanentTableChildren) {
    if (permanent == name) return true;
  }
  return false;
}

// Children are destroyed from the last to the first.
template <class Keep>
void DestroyChildren(engine::Element& parent, Keep keep) {
  // Counting down keeps the remaining indices valid while children go away. With three children it
  // visits 2, 1 and 0; with none the test fails before the body runs.
  for (std::size_t i = parent.ChildCount(); i-- > 0;) {
    engine::Element* child = parent.GetChild(i);
    if (!keep(*child)) child->Destroy();
  }
}

}  // namespace

void GameRoomView::ChangeNavigationState(State state) {
  // Must be stored first, because UpdateViewState takes the state to show from this field.
  _currentState = state;
  UpdateViewState();
}

void GameRoomView::ShowMessage(std::string title, std::string description, bool needsButton,
                               State previousState) {
  // The content has to be in place before the state changes, since the MESSAGE case applies it at
  // once.
  _message.Set(std::move(title), std::move(description), needsButton, previousState);
  ChangeNavigationState(State::MESSAGE);
}

// Brings the main group back and shows exactly one of the three central parts. This also undoes
// what the MESSAGE state hid, so the table states need no cleanup of their own after a message.
void GameRoomView::ShowTablePart(engine::Element* part) {
  _mainGroup->SetActive(true);
  _message.Apply(false);
  _veskGameGroup->SetActive(true);
  for (engine::Element* candidate :
       {_centralWaitingState, _centralPlayingState, _centralWinState}) {
    candidate->SetActive(candidate == part);
  }
  _centralPointsState->SetActive(false);
}

void GameRoomView::ClearTilesGameData() {
  for (engine::Element* tile : tiles_._chatViews) {
    // Relies on the tile's child order: the element at index 2 is switched off by position, the
    // other by name.
    tile->GetChild(2)->SetActive(false);
    tile->Find("GameData")->SetActive(false);
  }
}

void GameRoomView::ClearTurnMarks() {
  _playerIcon->SetEnabled(false);
  _playerTurnImage->SetActive(false);
}

void GameRoomView::DestroyHandCards() {
  DestroyChildren(*_contentOfPlayerCards, [](const engine::Element&) { return false; });
}

// Cards are told from the table's own parts by name alone. A new permanent child has to be added
// to kPermanentTableChildren, or it is destroyed the next time the room waits.
void GameRoomView::DestroyTableCards() {
  DestroyChildren(*_centralPlayingState,
                  [](const engine::Element& child) { return IsPermanent(child.name()); });
}

// Runs the entry steps of the current state, not just a repaint: calling it again in the same
// state repeats the session call, the clearing or the winner sound.
void GameRoomView::UpdateViewState() {
  if (Self() == nullptr) return;
  // The question is about leaving a running game; any other state answers it.
  _leaveQuestionPopup->SetActive(false);
  switch (_currentState) {
    case State::WAITING:
      session_.EnterWaiting();
      ShowTablePart(_centralWaitingState);
      // The waiting room update below corrects these three.
      _centralWaitingAwaitingPlayers->SetActive(true);
      _centralWaitingRoomOwner->SetActive(false);
      _centralWaitingStartGameButton->element().SetActive(true);
      ClearTilesGameData();
      DestroyHandCards();
      DestroyTableCards();
      ClearTurnMarks();
      ShowMoveCaption("");
      UpdateWaitingStateGame();
      break;
    // Hand and table cards are not destroyed here; that happens on entering WAITING, and for the
    // hand also on ENDING.
    case State::PLAYING:
      session_.EnterPlaying();
      _centralPlayingTurnRotation->SetLocalScale({1, 1, 1});
      _centralPlayingActiveCardImage->sprite.clear();
      _centralPlayingActiveCardImage->SetEnabled(false);
      ShowTablePart(_centralPlayingState);
      _leaderboardPopup->SetActive(false);
      ClearTilesGameData();
      ClearTurnMarks();
      ShowMoveCaption("");
      break;
    case State::ENDING: {
      engine::Element* confetti = _centralWinState->GetChild(0);
      // When skipped, the ending state is left as it was as well, not only the sound and confetti.
      if (session_.skipEndingSoundAndConfetti) {
        confetti->SetActive(false);
      } else {
        PlaySound(10);
        confetti->SetActive(true);
        SetEndingState("showingWinner");
      }
      timeBeforeReset = 0;
      // Landed cards stay under the playing part, which this hides; they are destroyed on the next
      // WAITING.
      ShowTablePart(_centralWinState);
      ClearTilesGameData();
      // Nobody has the turn while the game's end is shown, the winner included.
      ClearTurnMarks();
      DestroyHandCards();
      break;
    }
    case State::MESSAGE:
      // Only visibility changes. The session, hand and table are left alone, so the game can be
      // shown again after the message.
      _mainGroup->SetActive(false);
      _message.Apply(true);
      break;
  }
}

}  // namespace vesk
