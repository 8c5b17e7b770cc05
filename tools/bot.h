#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {

class AppInstance;
class GameRoomView;
class LoginView;
class RoomOptionsView;
namespace engine {
class Element;
class Platform;
}  // namespace engine

namespace tools {

// The account a bot registers, or logs in with when it exists already.
struct BotAccount {
  std::string email;
  std::string password;
  std::string nickname;
};

// Plays one device by itself, only through the input a person gives: taps on
// buttons, text typed into the focused field and keys, drags of hand cards, at
// the elements' places on the screen. On the login screen it registers its
// account (or logs in when the account exists); on the room selection screen
// it creates a room, or joins the room whose code it was told by typing the
// code into the join field. In the room it shares the code of the room it
// created, starts the game when it owns the room, plays a card or presses the
// deck on its turn, picks a colour and presses the popups' continue buttons.
// It thinks a moment before each action; its choices and pauses come from its
// own seeded generator.
class Bot {
 public:
  // A bot for a device already in its room needs no account.
  Bot(AppInstance& device, std::uint32_t seed, BotAccount account = {}, bool createsRoom = false);

  // Looks at the screen and queues the input for the device's next frame.
  void Step();

  // Whether it starts games when it owns the room, and once it knows how
  // many players.
  bool startsGames = true;
  std::size_t playersToStart = 2;
  // The code of the room to join, once somebody shared it.
  std::string roomCode;
  // Leave the room from its waiting room and enter no other.
  bool leaves = false;

  const BotAccount& Account() const { return account_; }
  // Whether it gave up on a screen (a form it sent too often without
  // getting further); it then waits for a person.
  bool GaveUp() const { return gaveUp_; }
  // Why it cannot act, the line it logged: it gave up, or for kLongestBlock
  // of game time it kept wanting to tap elements that a tap could not reach
  // (covered, or moving). Empty while it can act, also while it waits with
  // nothing to do (another player's turn, a backend answer).
  const std::string& CannotAct() const { return cannotAct_; }
  static constexpr double kLongestBlock = 30;

 private:
  enum class Screen { NONE, LOGIN, ROOM_SELECTION, ROOM };
  enum class Situation { NONE, TAP, SHARE, TYPE, COLOUR, TURN };
  // What the bot is about to do: tap `target` (SHARE: the share button of
  // the room it created); type `text` into the focused field `target`, then
  // Enter when `submit` or Tab to the next field; pick a colour; play its
  // turn. `submit`: the action sends a form (or turns to another panel after
  // a form's answer), which counts as one try.
  struct Intent {
    Intent() = default;
    Intent(Situation situation, engine::Element* target = nullptr, std::string text = {},
           bool submit = false)
        : situation(situation), target(target), text(std::move(text)), submit(submit) {}
    Situation situation = Situation::NONE;
    engine::Element* target = nullptr;
    std::string text;
    bool submit = false;
    bool operator==(const Intent&) const = default;
  };
  using FormField = std::pair<std::string_view, std::string_view>;

  GameRoomView* Room() const;
  // Its nickname, or its device for a bot without an account.
  std::string Who() const;
  engine::Platform& Platform() const;
  Intent Look();
  void Act(const Intent& intent);
  // Whether the intent is a tap that cannot land on its target now.
  bool Blocked(const Intent& intent);
  // Counts the time it has been blocked; says once why, at kLongestBlock.
  void NoteBlocked(const Intent& intent);

  // The room screen (bot.cpp).
  Intent LookAtRoom(GameRoomView& room);
  void PlayTurn(GameRoomView& room);
  // Picks a hand card up and drops it on the table; or, when the card lies
  // outside the hand's view, swipes the hand towards it.
  void DragCardToTable(GameRoomView& room, engine::Element& card);

  // The login and room selection screens (bot_front_screens.cpp).
  Intent LookAtLogin(LoginView& login);
  Intent LookAtRoomSelection(RoomOptionsView& rooms);
  // Fills the fields in order, then presses submit.
  Intent FillForm(engine::Element& screen, const std::vector<FormField>& fields,
                  std::string_view submit);
  // The intent, counted as a try.
  static Intent Try(Intent intent);
  // A tap on the element at path below screen, when it is shown; Step
  // waits until the tap can land.
  Intent TapAt(engine::Element& screen, std::string_view path) const;
  void Type(const Intent& intent);

  void Tap(const engine::Element& element);
  bool Chance(double probability);

  AppInstance& device_;
  std::mt19937 random_;
  BotAccount account_;
  bool createsRoom_;
  // Whether it expects its account to exist: it logs in instead of registering.
  bool registered_ = false;
  // Whether it shared the code of the room it is in.
  bool shared_ = false;
  // The screen it looked at last, and the forms it sent since it got there.
  Screen screen_ = Screen::NONE;
  int submits_ = 0;
  bool gaveUp_ = false;
  std::optional<double> readyAt_;
  Intent waitingFor_;
  // Since when it has wanted to act without being able to.
  std::optional<double> blockedSince_;
  std::string cannotAct_;
};

}  // namespace tools
}  // namespace vesk
