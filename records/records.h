#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "records/ordered_map.h"
#include "game/game_action.h"

namespace vesk {

// A player now in a room, stored under gameRooms/{code}/Players/{account id}.
struct PlayersData {
  std::string Id;
  std::string Name;
  // The video uid in decimal, "none" until the player's channel join succeeded.
  std::string AgoraID;
  // True while the player takes part in the game in progress.
  bool Active = false;

  PlayersData() = default;
  PlayersData(std::string id, std::string name, std::string agoraID, bool active)
      : Id(std::move(id)), Name(std::move(name)), AgoraID(std::move(agoraID)), Active(active) {}

  bool operator==(const PlayersData&) const = default;
};

// A score entry of a room, or the result of one finished game.
struct PlayerScoreData {
  std::int32_t Score = 0;
  std::string Name;

  PlayerScoreData() = default;
  PlayerScoreData(std::int32_t score, std::string name) : Score(score), Name(std::move(name)) {}

  bool operator==(const PlayerScoreData&) const = default;
};

// A room as stored under gameRooms/{code}. Player and score maps are keyed by
// account id and keep their insertion order.
struct RoomModel {
  std::string RoomName = "00000000";
  OrderedMap<PlayersData> Players;
  std::vector<GameAction> GameMoves;
  std::string RoomOwner;
  std::string RoomState = "waiting";
  OrderedMap<PlayerScoreData> Scores;
  std::int32_t GamesPlayed = 0;
  std::vector<PlayerScoreData> Games;
  // By account id: the game count ("GamesPlayed") after which the player
  // last pressed continue on the leaderboard.
  OrderedMap<std::int32_t> Continued;

  // A placeholder room: code "00000000", waiting, nobody in it.
  RoomModel() = default;
  RoomModel(std::string roomName, std::string roomOwner, std::string roomState,
            OrderedMap<PlayersData> players, OrderedMap<PlayerScoreData> scores,
            std::vector<PlayerScoreData> games, std::vector<GameAction> gameMoves,
            std::int32_t gamesPlayed)
      : RoomName(std::move(roomName)),
        Players(std::move(players)),
        GameMoves(std::move(gameMoves)),
        RoomOwner(std::move(roomOwner)),
        RoomState(std::move(roomState)),
        Scores(std::move(scores)),
        GamesPlayed(gamesPlayed),
        Games(std::move(games)) {}

  bool operator==(const RoomModel&) const = default;
};

// The local user profile as stored under usersdata/{account id}.
struct userProfile {
  std::string Username;
  std::int32_t GamesWon = 0;
  std::int32_t GamesLost = 0;

  userProfile() = default;
  userProfile(std::string username, std::int32_t gamesWon, std::int32_t gamesLost)
      : Username(std::move(username)), GamesWon(gamesWon), GamesLost(gamesLost) {}

  bool operator==(const userProfile&) const = default;
};

}  // namespace vesk
