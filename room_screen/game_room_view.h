#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/interfaces.h"
#include "backend/current_room.h"
#include "backend/records.h"
#include "game/card_catalogue.h"
#include "game/game_table.h"
#include "platform/async/task.h"
#include "platform/backend/change_event.h"
#include "platform/backend/database_reference.h"
#include "platform/backend/subscription_token.h"
#include "platform/engine/element.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/video/video_engine.h"

namespace vesk {

namespace engine {
class Button;
class Image;
class Log;
class Platform;
class ScrollView;
class Text;
}  // namespace engine

class AgoraHandler;
class CardGame;
class CardGameRoom;
class NetworkController;
class ProfileManager;
class ProjectClient;
class ViewManager;

// The screen a room is played on: the video tiles, the table (waiting room,
// playing table, winner and points), the hand, the options popup and the
// small popups. It also holds the card game's table and the room's video
// channel. Everything here runs on the device's main thread.
class GameRoomView final : public IView {
 public:
  enum class GameOptionsNavigationState : std::int32_t {
    WAITING = 0,
    PLAYING = 1,
    ENDING = 2,
    MESSAGE = 3,
  };
  using State = GameOptionsNavigationState;

  static constexpr std::size_t kSoundCount = 11;
  static constexpr std::size_t kRemoteTiles = 4;

  explicit GameRoomView(ProjectClient& client);
  ~GameRoomView() override;

  // Opens the screen for RoomData and starts joining the room's video channel.
  void Show() override;
  void Hide() override;
  void Update() override;

  // The live template instance, or null while the screen is closed.
  engine::Element* Self() const { return _self.Get(); }
  State CurrentState() const { return _currentState; }

  void ChangeNavigationState(State state);
  void UpdateViewState();
  void ShowMessage(std::string title, std::string description, bool needsButton,
                   State previousState);

  // --- buttons ---
  void OnMessageConfirmButtonClick();
  void OnOptionsButtonClick();
  void OnCloseButtonClick();
  void OnExitButtonClick();
  void OnEndButtonClick();
  void OnRestartButtonClick();
  void OnAudioButtonClick();

  // Plays entry soundNumber of soundPaths; -1 plays nothing.
  void PlaySound(std::int32_t soundNumber);

  // --- waiting room ---
  void UpdateWaitingStateGame();
  void OnStartGameButtonClick();
  void OnShareButtonClick();

  // --- the room record's change notifications ---
  void OnRoomChanged(const backend_client::ChangeEvent& change);

  // --- video channel ---
  void LoadEngine(const std::string& appId);
  // False when the engine could not start the join.
  bool Join(const std::string& channel);
  void OnJoinChannelSuccess(const std::string& channelName, std::uint32_t uid, int elapsed);
  void OnUserJoined(std::uint32_t uid, int elapsed);
  void OnUserOffline(std::uint32_t uid, video_client::UserOfflineReason reason);
  void OnConnectionLost();
  // Leaves the channel and, unless skipRemoval, the room record; the steps
  // before the first wait have run when it returns.
  Task<void> Leave(bool skipRemoval);
  Task<void> UnloadEngine();
  void EnableVideo(bool pauseVideo);

  // --- video tiles ---
  void PopulateChatsVariables(std::int32_t numberOfPlayers);
  void AdaptVideoStreamingToViews();

  // --- where the card game plugs in (card_game_hooks.cpp) ---
  CardGame& Game() { return *cardGame_; }
  const CardGame& Game() const { return *cardGame_; }
  void OnWaitingStartGameClick();
  void PlayGameAction(const GameAction& action);
  void ActivateEndingGameWithReason(std::string reason);
  void SetEndingState(std::string state);
  void ShowLeaderboardPopup();
  void OnColorClick(const std::string& color);
  void OnDeckPressed();

  // The current room, shared by the backend operations, the game and the
  // screen; replaced whole, never half-written.
  CurrentRoom RoomData;

  const std::vector<CardModel> listOfCards;
  const PointTable valueOfCards;
  const float maxStackRotation;
  // The card game's table: seats, hands, pile, direction and turn.
  GameTable table;
  // Moves from the log not yet replayed, oldest first.
  std::deque<GameAction> gameQueue;
  // Everybody seen in the room's player entries since the screen opened.
  std::map<std::string, std::string> playersWhomParticipated;

  // The video uids this device knows, the local one included, in the order
  // they were learnt.
  std::vector<std::uint32_t> listOfUsers;
  std::uint32_t userUid = 0;
  std::shared_ptr<video_client::VideoEngine> mRtcEngine;

  bool showedStartGameWarningPopup = false;
  std::string endingState;
  bool skipEndingSoundAndConfetti = false;
  float timeBeforeReset = 0;
  float quitGameTimer = 0;

  std::int32_t currentAudioSelection = 0;
  const std::array<std::string, kSoundCount> soundPaths;
  std::int32_t currentSoundID = 0;

  // The remote tiles in filling order, their game data and effect elements
  // (the local tile's effect last), and the local picture.
  std::vector<engine::Element*> _chatViews;
  std::vector<engine::Element*> _chatViewsGameData;
  std::vector<engine::Element*> _chatAnimations;
  std::vector<engine::Vec3> cardsUIInitialPosition;
  engine::Element* _localVideoChat = nullptr;
  engine::Vec3 _playerCardsInitialPosition;

 private:
  // Builds the template instance and looks its elements up; false (nothing
  // left behind) when the template lacks one.
  bool BuildInstance();
  bool FindElements(engine::Element& root, std::string& missing);
  void WireButtons();
  void SubscribeToHandler();

  bool IsOwner() const;
  std::optional<std::string> AccountId() const;
  engine::Platform& Platform() const;
  engine::Log& Log() const;
  AgoraHandler* Agora() const;

  // Leaving, in its three forms.
  void ShowRoomSelection(const std::string& error);
  void LeaveAfterFailedJoin(const std::string& why);
  Task<void> RecordJoin(std::uint32_t uid);
  void SubscribeToRoom();
  void UnsubscribeFromRoom();

  void ShowTablePart(engine::Element* part);
  void ClearTilesGameData();
  void DestroyHandCards();
  void DestroyTableCards();
  void ApplyAudioSelection();
  void UpdateOptionsPopup();
  void PinTopButtons();
  void StepState(float dt);
  void ReleaseTilePicture(engine::Element& tile);

  ProjectClient& client_;
  // The card game played on this screen, and the screen as it sees it.
  std::unique_ptr<CardGameRoom> cardGameSeams_;
  std::unique_ptr<CardGame> cardGame_;
  ViewManager* _viewManager = nullptr;
  ProfileManager* _profileManager = nullptr;
  NetworkController* _networkController = nullptr;

  engine::ElementRef _self;
  // Lives as long as the template instance: flows that waited across a
  // closing of the screen end instead of resuming into it.
  std::shared_ptr<int> instanceAlive_;
  State _currentState = State::WAITING;
  std::string _messageNewTitle;
  std::string _messageNewDescription;
  bool _messageButtonActive = false;
  State _messageButtonNextState = State::WAITING;

  backend_client::SubscriptionToken roomSubscription_;
  std::optional<backend_client::DatabaseReference> subscribedRoom_;
  engine::ListenerId quitSubscription_ = 0;
  engine::ListenerId pauseSubscription_ = 0;
  AgoraHandler* subscribedHandler_ = nullptr;

  // --- elements of the template instance ---
  engine::Element* _mainGroup = nullptr;
  engine::Element* _messageGroup = nullptr;
  engine::Element* _veskGameGroup = nullptr;
  engine::Element* _optionsGroup = nullptr;
  engine::Element* _chooseColorPopup = nullptr;
  engine::Element* _loadingGroup = nullptr;
  engine::Element* _endGameOption = nullptr;
  engine::Element* _answerWith4Or2Popup = nullptr;
  engine::Element* _hostChangePopup = nullptr;
  engine::Element* _leaderboardPopup = nullptr;
  engine::Text* _leaderboardGamesCounter = nullptr;
  engine::Button* _leaderboardContinueButton = nullptr;
  std::array<engine::Element*, 5> _leaderboardNamesAndPoints{};
  engine::ScrollView* _leaderboardScrollView = nullptr;
  engine::Element* _answerWith4Or2Description4 = nullptr;
  engine::Element* _answerWith4Or2Description2 = nullptr;
  engine::Button* _answerWith4Or2ContinueButton = nullptr;
  engine::Text* _hostChangeDescriptionText = nullptr;
  engine::Button* _hostChangeContinueButton = nullptr;
  engine::Text* _endGameCountdownText = nullptr;
  engine::Button* _endGameContinueButton = nullptr;
  engine::Button* _endGameQuitButton = nullptr;
  engine::Element* _loadingWheel = nullptr;
  engine::Element* _colorButtons = nullptr;
  engine::Image* _playerIcon = nullptr;
  engine::Element* _playerTurnImage = nullptr;
  engine::Button* _mainOptionsButton = nullptr;
  engine::Button* _audioButton = nullptr;
  engine::Element* _noAudioImage = nullptr;
  engine::Element* _noSFXImage = nullptr;
  engine::Text* _optionsCodeText = nullptr;
  engine::Button* _optionsShareButton = nullptr;
  engine::Button* _optionsQuitButton = nullptr;
  engine::Button* _optionsRestartButton = nullptr;
  engine::Button* _optionsEndButton = nullptr;
  engine::Button* _optionsCloseButton = nullptr;
  engine::Element* _optionsRoomClosedText = nullptr;
  engine::Element* _centralWaitingState = nullptr;
  engine::Element* _centralWaitingAwaitingPlayers = nullptr;
  engine::Button* _centralWaitingStartGameButton = nullptr;
  engine::Element* _centralWaitingRoomOwner = nullptr;
  engine::Element* _centralPlayingState = nullptr;
  engine::Element* _centralPlayingVeskDeckImage = nullptr;
  engine::Button* _centralPlayingVeskDeckButton = nullptr;
  engine::Image* _centralPlayingActiveCardImage = nullptr;
  engine::Element* _centralPlayingTurnRotation = nullptr;
  engine::Element* _reverseAnimation = nullptr;
  engine::Element* _centralPointsState = nullptr;
  engine::Text* _centralPointsStateText = nullptr;
  engine::Element* _centralWinState = nullptr;
  engine::Text* _centralWinWonText = nullptr;
  engine::Element* _contentOfPlayerCards = nullptr;
  engine::Text* _messageTitle = nullptr;
  engine::Text* _messageDescription = nullptr;
  engine::Button* _messageConfirmButton = nullptr;
};

}  // namespace vesk
