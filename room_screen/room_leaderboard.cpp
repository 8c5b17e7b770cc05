// The leaderboard popup: the room's scores on the podium and its games in a
// list.
#include "game/scoring.h"
#include "platform/engine/platform.h"
#include "platform/engine/scroll_view.h"
#include "platform/engine/text.h"
#include "platform/tween/tweener.h"
#include "room_screen/game_room_view.h"

namespace vesk {

namespace {

constexpr float kLeaderboardScrollSeconds = 0.1f;
constexpr const char* kLeaderboardEntryTemplate = "Prefabs/LeaderboardEntryObject";

// Does nothing when the element is null or has no Text under it, so a row lacking one of its
// labels still shows the others.
void SetText(engine::Element* element, const std::string& text) {
  if (element == nullptr) return;
  if (auto* label = element->GetComponentInChildren<engine::Text>()) label->text = text;
}

}  // namespace

void GameRoomView::ShowLeaderboardPopup() {
  if (Self() == nullptr) return;
  const RoomSnapshot room = RoomData.Get();
  std::vector<std::int32_t> scores;
  // Runs parallel to scores, so an index from ranked picks the matching player here. The pointers
  // reach into the snapshot, which the local room keeps for the whole call.
  std::vector<const PlayerScoreData*> entries;
  for (const auto& [id, entry] : room->Scores) {
    scores.push_back(entry.Score);
    entries.push_back(&entry);
  }
  const std::vector<std::size_t> ranked = RankScores(scores);
  // The number of rows is fixed by the view, not by the scores. With three rows and two scores the
  // third row is hidden; with five scores the last two ranks are not shown.
  for (std::size_t row = 0; row < _leaderboardNamesAndPoints.size(); ++row) {
    engine::Element* element = _leaderboardNamesAndPoints[row];
    element->SetActive(row < ranked.size());
    if (row >= ranked.size()) continue;
    const PlayerScoreData& entry = *entries[ranked[row]];
    SetText(element->GetChild(0), LeaderboardNameText(entry.Name));
    SetText(element->GetChild(1), LeaderboardPointsText(entry.Score));
  }

  // One child stands for one game, so the child count is also the index of the first game not
  // listed yet: with 3 rows and 5 games, only positions 3 and 4 are added.
  if (engine::Element* content = _leaderboardScrollView->content.Get()) {
    // Rows already there stay as they are.
    for (std::size_t position = content->ChildCount(); position < room->Games.size(); ++position) {
      const engine::InstantiateResult made =
          Platform().Instantiate(kLeaderboardEntryTemplate, content, false);
      if (!made) {
        Log().Error("GameRoomView: " + made.error);
        // Going on would put later games in the wrong position. Stopping keeps rows and games
        // aligned, and the next opening resumes at this same game.
        break;
      }
      const PlayerScoreData& game = room->Games[position];
      SetText(made.element->GetChild(0), GameListLabelText(position));
      SetText(made.element->GetChild(1), LeaderboardNameText(game.Name));
      SetText(made.element->GetChild(2), LeaderboardPointsText(game.Score));
    }
    engine::ScrollView* scroll = _leaderboardScrollView;
    tween::Tweener::Of(Platform())
        .Value(scroll->element(), scroll->verticalNormalizedPosition(), 0,
               kLeaderboardScrollSeconds,
               [scroll](float value) { scroll->SetVerticalNormalizedPosition(value); });
  }
  _leaderboardGamesCounter->text = GamesCounterText(room->GamesPlayed);
  _leaderboardPopup->SetActive(true);
}

}  // namespace vesk
