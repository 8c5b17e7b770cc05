#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tests/room_screen/room_fixture.h"
#include "tests/support/replication_check.h"
#include "tools/bot.h"

namespace vesk {

class RoomSession;
struct GameTable;

namespace testing {

// A deck whose top cards are dealt as `hands` (one hand per seat, from the
// owner round the table, each in the order dealt), then `firstCard` turned
// up, then `draws` drawn in that order; every other id lies below, lowest
// at the bottom.
std::vector<std::int32_t> StackedDeck(const std::vector<std::vector<std::int32_t>>& hands,
                                      std::int32_t firstCard,
                                      const std::vector<std::int32_t>& draws = {});

// Phones playing the card game in one room, every table checked against the
// others after each move.
class GameTest : public RoomTest {
 protected:
  using RoomTest::RoomTest;
  ~GameTest() override;
  void TearDown() override;

  // n phones in one room, in seat order from the owner; with pictures, their
  // cameras publish as in a real room.
  std::vector<Phone*> Party(int n, bool pictures = false);
  static RoomSession& Game(Phone& phone);
  static const GameTable& Table(Phone& phone);

  // The owner starts a game (yes to the one-time question), with `deck` when
  // given; runs until every phone has dealt it.
  void StartGame(Phone& owner, const std::vector<std::int32_t>& deck = {});
  // What a person does: drags the hand card showing cardId onto the table
  // (false when the hand has no such card), presses the deck, picks a colour.
  bool DragCard(Phone& phone, std::int32_t cardId);
  // The hand card showing cardId, or null.
  static engine::Element* HandCard(Phone& phone, std::int32_t cardId);
  void PressDeck(Phone& phone);
  void ChooseColour(Phone& phone, const std::string& colour);
  // Runs until every queued move is replayed and every flight has landed.
  bool Settle();
  // Bots for these phones, stepped before every frame.
  void AddBots(const std::vector<Phone*>& phones);
  // One frame on every phone, bots first.
  void Frame();
  bool PlayUntil(const std::function<bool()>& done, double gameSeconds = 1800);

  static std::uint32_t Uid(Phone& phone);
  // The uid whose turn it is as this phone's game has reached it; 0 for none.
  static std::uint32_t TurnUid(Phone& phone);
  // How many cards `player` holds as `viewer`'s table counts them.
  static std::int32_t CardsOf(Phone& viewer, Phone& player);
  // The cards that have arrived in the phone's hand.
  static int HandCards(Phone& phone);
  // How often the phone has played this sound file.
  static int SoundsPlayed(Phone& phone, const std::string& file);
  static bool DeckInteractable(Phone& phone);
  // Taps the continue button of the draw-stack hint when it shows.
  static void DismissAnswerHint(Phone& phone);
  // The moves of the room's log.
  nlohmann::ordered_json LoggedMoves() { return StoredRoom()["GameMoves"]; }

  // What each phone shows and holds, for failure messages.
  std::string Describe();
  // The moves in the room's log, by action name.
  std::vector<std::string> LoggedActions();
  nlohmann::ordered_json StoredRoom() { return Stored("gameRooms/" + code_); }

  ReplicationCheck check_;
  std::string code_;
  std::vector<Phone*> party_;
  std::vector<std::unique_ptr<tools::Bot>> bots_;
};

}  // namespace testing
}  // namespace vesk
