// The end of a game: the winner or the reason, the points count, the
// recording of the win and the leaderboard.
#include "app/delay_task.h"
#include "platform/engine/main_thread_queue.h"
#include "app/profile_manager.h"
#include "backend/current_room.h"
#include "backend/network_controller.h"
#include "game/scoring.h"
#include "platform/engine/platform.h"
#include "platform/engine/scroll_view.h"
#include "platform/engine/text.h"
#include "platform/tween/tweener.h"
#include "room_screen/card_game.h"
#include "room_screen/card_game_room.h"

namespace vesk {

namespace {

constexpr int kPointsSound = 9;
constexpr float kLeaderboardScrollSeconds = 0.1f;
constexpr const char* kLeaderboardEntryTemplate = "Prefabs/LeaderboardEntryObject";

// A null element, or one with no Text beneath it, is passed over silently, so callers hand in
// Get() and GetChild() results unchecked.
void SetText(engine::Element* element, const std::string& text) {
  if (element == nullptr) return;
  if (auto* label = element->GetComponentInChildren<engine::Text>()) label->text = text;
}

void SetActive(const engine::ElementRef& ref, bool active) {
  if (engine::Element* element = ref.Get()) element->SetActive(active);
}

}  // namespace

// Ends a game that has a winner. An index outside usersOrder, or a winner with no PlayerEntry,
// leaves the win text as it stands, and the ending is shown all the same.
void CardGame::ActivateEndingGame(int winnerIndex) {
  NewEpoch();
  skipEndingSoundAndConfetti = false;
  if (const GamePlayer* winner =
          winnerIndex >= 0 && winnerIndex < static_cast<int>(table.usersOrder.size())
              ? &table.usersOrder[winnerIndex]
              : nullptr) {
    if (const std::optional<PlayersData> entry = PlayerEntry(winner->AgoraId)) {
      SetText(Elements().winText.Get(), entry->Name + " has WON!");
    }
  }
  // One device writes the room's ending to the network, the owner's; the others only change their
  // own screen.
  if (room_.IsOwner()) room_.Network().SetRoomToEnding(RoomRecord()->RoomName);
  room_.ShowEnding();
}

// Ends a game without a points count. Clearing endingState drops whatever stage an earlier ending
// left there, and the skip flag is set, where ActivateEndingGame clears it.
void CardGame::ActivateEndingGameWithReason(const std::string& reason) {
  NewEpoch();
  skipEndingSoundAndConfetti = true;
  endingState.clear();
  SetText(Elements().winText.Get(), reason);
  if (room_.IsOwner()) room_.Network().SetRoomToEnding(RoomRecord()->RoomName);
  room_.ShowEnding();
}

// Stores the stage of the ending and starts the points count when that stage is "showingPoints".
// Other values are only stored, which is why IncreaseIndexOfPlayerShowingTotalScore can call back
// in here with "finalizingEnding" without starting the count again.
void CardGame::SetEndingState(const std::string& state) {
  endingState = state;
  if (state != "showingPoints") return;
  // Counting starts on the winner's seat because the step below moves on before it scores. With
  // four seats and winner 2 it scores 3, 0 and 1, then meets 2 again and stops.
  indexOfPlayerToShowTotalScore = table.playerThatHasWonGameIndex;
  const TableElements& elements = Elements();
  SetActive(elements.winState, false);
  SetActive(elements.pointsState, true);
  // The total has to be zero before the first step, which adds a hand straight away.
  totalFinalScoreForWinner = 0;
  SetText(elements.pointsText.Get(), PointsGainText(0));
  IncreaseIndexOfPlayerShowingTotalScore();
}

// Used for each seat the count visits, not just the local one. The vesk:: prefix is needed: inside
// the class this member hides the free function of the same name.
std::int32_t CardGame::CalculateLocalPlayerHandScore(const GamePlayer& player) const {
  return vesk::CalculateLocalPlayerHandScore(player, listOfCards_, valueOfCards_);
}

// One step of the count: it moves to the next seat, adds that hand to the winner's total, plays
// the effect on that player's tile and schedules itself again. Back at the winner's seat it closes
// the count instead.
void CardGame::IncreaseIndexOfPlayerShowingTotalScore() {
  const int seats = static_cast<int>(table.usersOrder.size());
  // An empty table would make the modulo below divide by zero.
  if (seats == 0) return;
  indexOfPlayerToShowTotalScore = (indexOfPlayerToShowTotalScore + 1) % seats;
  if (indexOfPlayerToShowTotalScore == table.playerThatHasWonGameIndex) {
    SetEndingState("finalizingEnding");
    // The others stay on the ending until the room is waiting again.
    if (table.playerThatHasWonGameIndex == table.localPlayerIndex) RecordWin();
    return;
  }
  const int seat = indexOfPlayerToShowTotalScore;
  const std::int32_t points = CalculateLocalPlayerHandScore(table.usersOrder[seat]);
  totalFinalScoreForWinner += points;
  // Slot 4 is the local tile's effect; remote players use the index of their tile, and a negative
  // index falls back to tile 0.
  const int slot = seat == table.localPlayerIndex
                       ? 4
                       : std::max(0, presentation_.TileIndexOf(table.usersOrder[seat].AgoraId));
  // Runs once the tile's effect is done, so the total changes after the hand's own points were
  // seen. Hands of 20 and 35 show 20 and 35 on the tiles while the total reads 0, 20, 55. The
  // timer does not take the next step itself but queues it on the main thread.
  auto nextStep = Guard([this] {
    SetText(Elements().pointsText.Get(), PointsGainText(totalFinalScoreForWinner));
    engine::MainThreadQueue& mainThread = room_.MainThread();
    Platform().Timers().After(
        kPointsStepSeconds, Guard([this, &mainThread] {
          mainThread.Enqueue(Guard([this] { IncreaseIndexOfPlayerShowingTotalScore(); }));
        }));
  });
  engine::Element* effect = presentation_.ChatAnimation(slot);
  // With no effect to wait for, the step is continued by hand; otherwise the count would stop here
  // and the win would not be recorded.
  if (effect == nullptr) {
    nextStep();
    return;
  }
  effect->SetActive(true);
  for (const auto& child : effect->children()) {
    // The points borrow the label of the "draw2" picture, so its siblings are hidden for the time
    // being.
    if (child->name() == "draw2") {
      child->SetActive(true);
      SetText(child.get(), PointsGainText(points));
    } else if (child->name() == "draw4" || child->name() == "skip") {
      child->SetActive(false);
    }
  }
  presentation_.StartEffectAnimation(*effect, kPointsSound, std::move(nextStep));
}

// Records the game and then the score, one after the other, and after a pause takes the winner's
// device to the waiting room and the leaderboard.
Task<void> CardGame::RecordWin() {
  co_await ResumeOn(room_.MainThread(), alive_);
  // Epoch, room name and prize are copied before the first network wait, because the members may
  // belong to another game by the time it ends.
  const std::uint64_t epoch = epoch_;
  const std::string code = RoomRecord()->RoomName;
  const std::int32_t prize = totalFinalScoreForWinner;
  NetworkController& network = room_.Network();
  Task<void> game = network.UpdateRoomGames(
      code, PlayerScoreData(prize, room_.Profiles().MainProfile().Username), nullptr);
  co_await game;
  Task<void> score = network.UpdateRoomScore(code, prize, nullptr);
  co_await score;
  Task<void> pause = DelayTask(Platform(), kLeaderboardDelaySeconds);
  co_await pause;
  // A changed epoch means another ending or game has taken over. The win is already recorded by
  // then; only the screen change, the room reset and the popup are dropped.
  if (epoch != epoch_) co_return;
  room_.ShowWaiting();
  room_.AdaptVideoStreamingToViews();
  network.ResetGameRoom(code, nullptr, true);
  ShowLeaderboardPopup();
}

void CardGame::ShowLeaderboardPopup() {
  const std::shared_ptr<RoomModel> room = RoomRecord();
  const TableElements& elements = Elements();
  std::vector<std::int32_t> scores;
  // Runs parallel to scores, so an index from RankScores fits both. The pointers lead into
  // room->Scores, which the local shared_ptr keeps alive.
  std::vector<const PlayerScoreData*> entries;
  for (const auto& [id, entry] : room->Scores) {
    scores.push_back(entry.Score);
    entries.push_back(&entry);
  }
  const std::vector<std::size_t> ranked = RankScores(scores);
  for (std::size_t row = 0; row < elements.leaderboardNamesAndPoints.size(); ++row) {
    engine::Element* element = elements.leaderboardNamesAndPoints[row].Get();
    if (element == nullptr) continue;
    // Rows beyond the ranking are hidden: with five rows and three scores, rows 3 and 4 go
    // inactive. Scores beyond the last row are not shown.
    element->SetActive(row < ranked.size());
    if (row >= ranked.size()) continue;
    const PlayerScoreData& entry = *entries[ranked[row]];
    SetText(element->GetChild(0), LeaderboardNameText(entry.Name));
    SetText(element->GetChild(1), LeaderboardPointsText(entry.Score));
  }

  if (engine::Element* list = elements.leaderboardScrollView.Get()) {
    auto* scroll = list->GetComponent<engine::ScrollView>();
    engine::Element* content = scroll != nullptr ? scroll->content.Get() : nullptr;
    if (content != nullptr) {
      // Rows already there stay as they are.
      for (std::size_t position = content->ChildCount(); position < room->Games.size();
           ++position) {
        const engine::InstantiateResult made =
            Platform().Instantiate(kLeaderboardEntryTemplate, content, false);
        if (!made) {
          Log().Error("Card game: " + made.error);
          // Going on would put a later game in this one's place, since a row's child position is
          // taken as its game's index. Stopping lets the next opening resume at the same game.
          break;
        }
        const PlayerScoreData& game = room->Games[position];
        SetText(made.element->GetChild(0), GameListLabelText(position));
        SetText(made.element->GetChild(1), LeaderboardNameText(game.Name));
        SetText(made.element->GetChild(2), LeaderboardPointsText(game.Score));
      }
      tween::Tweener::Of(Platform())
          .Value(*list, scroll->verticalNormalizedPosition(), 0, kLeaderboardScrollSeconds,
                 [scroll](float value) { scroll->SetVerticalNormalizedPosition(value); });
    }
  }
  SetText(elements.leaderboardGamesCounter.Get(), GamesCounterText(room->GamesPlayed));
  SetActive(elements.leaderboardPopup, true);
}

}  // namespace vesk
