#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/apply_move.h"
#include "game/card_catalogue.h"
#include "game/scoring.h"
#include "game/start_game.h"
#include "records/rules/room_rules.h"
#include "tests/services/backend/service_fixture.h"
#include "tests/support/legal_moves.h"

namespace vesk::testing {

// The app's rules on an embedded service, and rooms driven by writes of the
// test's accounts as the app's flows make them. Rooms are 10000001, ...; in
// each the owner sits with video uid 1001 and the member with 2002.
class RulesTest : public ServiceFixture {
 protected:
  static constexpr std::uint32_t kOwnerUid = 1001;
  static constexpr std::uint32_t kMemberUid = 2002;

  // door: how the test's accounts reach the service (none: directly).
  explicit RulesTest(RoomRulesSettings settings = {}, MakeDoor door = nullptr)
      : RulesTest(std::make_shared<RoomRules>(settings), door) {}
  explicit RulesTest(std::shared_ptr<RoomRules> rules, MakeDoor door = nullptr)
      : ServiceFixture(rules, door), rules_(rules) {
    owner = SignUp("owner@example.com");
    member = SignUp("member@example.com");
    outsider = SignUp("outsider@example.com");
  }

  static std::string RoomPath(const std::string& code) { return "gameRooms/" + code; }

  // A fresh waiting room of the owner's that the member has joined, both
  // with their video uids.
  std::string WaitingRoom() {
    const std::string code = std::to_string(10000000 + ++rooms_);
    Write(owner, RoomPath(code), NewRoom(code, owner.account.uid));
    Join(member, code);
    SetVideoUid(owner, code, kOwnerUid);
    SetVideoUid(member, code, kMemberUid);
    return code;
  }
  // As a joining client writes it: its score, then its entry.
  void Join(const Session& who, const std::string& code) {
    const std::string me = who.account.uid;
    Write(who, RoomPath(code) + "/Scores/" + me,
          Json{{"Score", 0}, {"Name", PlayerEntry(me)["Name"]}});
    Write(who, RoomPath(code) + "/Players/" + me, PlayerEntry(me));
  }
  void SetVideoUid(const Session& who, const std::string& code, std::uint32_t uid) {
    const std::string entry = RoomPath(code) + "/Players/" + who.account.uid;
    Json player = Read(who, entry);
    player["AgoraID"] = std::to_string(uid);
    Write(who, entry, player);
  }

  // The owner begins a game and deals it: its hand is dealt `ownerHand`, the
  // member's `memberHand`, then `firstCard` is turned.
  void Deal(const std::string& code, const std::vector<std::int32_t>& ownerHand,
            const std::vector<std::int32_t>& memberHand, std::int32_t firstCard) {
    Json players = Read(owner, RoomPath(code) + "/Players");
    for (auto& [id, player] : players.items()) player["Active"] = true;
    Write(owner, RoomPath(code) + "/Players", players);
    Write(owner, RoomPath(code) + "/RoomState", "playing");
    StartGameInfos infos;
    infos.seats = {kOwnerUid, kMemberUid};
    infos.deck = Stacked({ownerHand, memberHand, {firstCard}});
    table_ = GameTable();
    moves_ = 0;
    WriteMove(owner, code, GameAction(0, 0, "StartGame", BuildStartGameInfos(infos)));
  }
  // A game on its way: the owner holds blue 7, blue 1 to 4, red 1 and a
  // wild; the member green 1 to 4; a blue 9 lies on the table.
  std::string PlayingRoom() {
    const std::string code = WaitingRoom();
    Deal(code, {13, 1, 2, 3, 4, 51, 104}, {26, 27, 28, 29, 30, 31, 32}, 17);
    return code;
  }
  // Plain players play the game to its end.
  std::string WonRoom() {
    const std::string code = PlayingRoom();
    while (table_.InPlay()) WriteMove(TurnSession(), code, NextLegalMove(table_, moves_));
    return code;
  }

  // Writes the move as `who` and, when it is stored, plays it on the test's
  // own table.
  void WriteMove(const Session& who, const std::string& code, const GameAction& move,
                 const std::string& failure = "") {
    Write(who, RoomPath(code) + "/GameMoves/" + std::to_string(move.Id), MoveJson(move), failure);
    if (!failure.empty()) return;
    ApplyMove(table_, move, std::to_string(kOwnerUid));
    ++moves_;
  }
  static Json MoveJson(const GameAction& move) {
    return Json{{"Id", move.Id},
                {"CardId", move.CardId},
                {"Action", move.Action},
                {"Infos", move.Infos},
                {"InProgress", false}};
  }

  const Session& SessionOfSeat(int seat) const {
    return table_.usersOrder[seat].AgoraId == kOwnerUid ? owner : member;
  }
  const Session& TurnSession() const { return SessionOfSeat(table_.currentTurnIndex); }
  const Session& WaiterSession() const { return &TurnSession() == &owner ? member : owner; }
  const Session& Winner() const { return SessionOfSeat(table_.playerThatHasWonGameIndex); }
  const Session& Loser() const { return &Winner() == &owner ? member : owner; }
  // What the winner's count adds up: the points left in every hand.
  std::int32_t Prize() const {
    std::int32_t prize = 0;
    for (const GamePlayer& seat : table_.usersOrder) {
      prize += CalculateLocalPlayerHandScore(seat, table_.Cards(), BuildPointTable());
    }
    return prize;
  }

  // Ids 0..107 with `top` dealt first (each list in the order dealt) and the
  // rest below, lowest at the bottom.
  static std::vector<std::int32_t> Stacked(const std::vector<std::vector<std::int32_t>>& top) {
    std::vector<std::int32_t> dealt;
    for (const auto& cards : top) dealt.insert(dealt.end(), cards.begin(), cards.end());
    std::vector<std::int32_t> deck;
    for (std::int32_t id = 0; id < kDeckSize; ++id) {
      if (std::find(dealt.begin(), dealt.end(), id) == dealt.end()) deck.push_back(id);
    }
    deck.insert(deck.end(), dealt.rbegin(), dealt.rend());
    return deck;
  }

  std::shared_ptr<RoomRules> rules_;
  Session owner, member, outsider;
  // The game as the test has played it.
  GameTable table_;
  std::int32_t moves_ = 0;

 private:
  int rooms_ = 0;
};

}  // namespace vesk::testing
