#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>

namespace vesk {

class AppInstance;
class GameRoomView;
namespace engine {
class Element;
class Platform;
}  // namespace engine

namespace tools {

// Plays one device by itself, only through the input a person gives: taps on
// buttons and drags of hand cards at the elements' places on the screen. It
// starts the game when it owns the room, plays a card or presses the deck on
// its turn, picks a colour, and presses the popups' continue buttons. It
// thinks a moment before each action; its choices and pauses come from its
// own seeded generator.
class Bot {
 public:
  Bot(AppInstance& device, std::uint32_t seed);

  // Looks at the screen and queues the input for the device's next frame.
  void Step();

  // Whether it starts games when it owns the room, and once it knows how
  // many players.
  bool startsGames = true;
  std::size_t playersToStart = 2;

 private:
  enum class Situation { NONE, QUESTION, POPUP, START, COLOUR, TURN };

  GameRoomView* Room() const;
  engine::Platform& Platform() const;
  Situation Look(GameRoomView& room, engine::Element** button) const;
  void Act(GameRoomView& room, Situation situation, engine::Element* button);
  void PlayTurn(GameRoomView& room);
  void Tap(const engine::Element& element);
  // Picks a hand card up and drops it on the table; or, when the card lies
  // outside the hand's view, swipes the hand towards it.
  void DragCardToTable(GameRoomView& room, engine::Element& card);
  bool Chance(double probability);

  AppInstance& device_;
  std::mt19937 random_;
  std::optional<double> readyAt_;
  Situation waitingFor_ = Situation::NONE;
};

}  // namespace tools
}  // namespace vesk
