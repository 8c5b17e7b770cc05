#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/interfaces.h"
#include "app/message_panel.h"
#include "records/current_room.h"
#include "game/card_catalogue.h"
#include "async/task.h"
#include "platform/backend/change_event.h"
#include "platform/engine/element.h"
#include "platform/engine/event.h"
#include "platform/engine/math.h"
#include "platform/video/video_engine.h"
#include "room/room_session.h"
#include "room/room_view.h"
#include "room_screen/card_presentation.h"
#include "room_screen/table_elements.h"
#include "video/video_tiles.h"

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
class NetworkController;
class ProfileManager;
class ProjectClient;
class ViewManager;

// The screen a room is played on: the video tiles, the table (waiting room,
// playing table, winner and points), the hand, the options popup and the
// small popups. It presents the device's room session (the record, the game
// and its table) and hands the player's input to it; it also holds the
// room's video channel. Everything here runs on the device's main thread.
class GameRoomView final : public IView, public RoomView {
 public:
  using GameOptionsNavigationState = RoomScreenState;
  using State = GameOptionsNavigationState;

  static constexpr std::size_t kSoundCount = 11;

  explicit GameRoomView(ProjectClient& client);
  ~GameRoomView() override;

  // Opens the screen for RoomData and starts joining the room's video channel.
  void Show() override;
  void Hide() override;
  void Update() override;

  // The live template instance, or null while the screen is closed.
  engine::Element* Self() const { return _self.Get(); }

  // --- RoomView ---
  bool IsLive() const override { return Self() != nullptr; }
  State CurrentState() const override { return _currentState; }
  void ChangeNavigationState(State state) override;
  void UpdateWaitingStateGame() override;
  void OnExitButtonClick() override;
  void ShowHostChange(const std::string& text) override;
  void ShowLeaderboardPopup() override;
  void PopulateChatsVariables(std::int32_t numberOfPlayers) override;
  void AdaptVideoStreamingToViews() override;
  // Plays entry soundNumber of soundPaths; -1 plays nothing.
  void PlaySound(std::int32_t soundNumber) override;
  void SetStartButtonsInteractable(bool interactable) override;
  void ShowMoveCaption(const std::string& caption) override;

  void UpdateViewState();
  void ShowMessage(std::string title, std::string description, bool needsButton,
                   State previousState);

  // --- buttons ---
  void OnMessageConfirmButtonClick();
  void OnOptionsButtonClick();
  void OnCloseButtonClick();
  void OnEndButtonClick();
  void OnRestartButtonClick();
  void OnAudioButtonClick();
  // The local tile's call buttons: the microphone and the camera, each off
  // and on again (a camera that is off shows the player's name to the
  // others).
  void OnMicrophoneButtonClick();
  void OnCameraButtonClick();
  // The options popup's "LEAVE ROOM": while a game runs it asks first, since
  // the game ends for everybody; otherwise it leaves.
  void OnQuitButtonClick();
  void OnLeaveQuestionAnswered(bool leave);
  // Hides the leaderboard and tells the room this player has seen it.
  void OnLeaderboardContinueButtonClick();

  // --- waiting room ---
  void OnStartGameButtonClick();
  void OnShareButtonClick();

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

  // --- where the card game plugs in ---
  void OnWaitingStartGameClick();
  void ActivateEndingGameWithReason(std::string reason);
  void SetEndingState(std::string state);
  void OnColorClick(const std::string& color);
  void OnDeckPressed();

  // The device's room session: the room record, the game and its table.
  RoomSession& Session() { return session_; }
  const RoomSession& Session() const { return session_; }
  VideoTiles& Tiles() { return tiles_; }
  const VideoTiles& Tiles() const { return tiles_; }

  // The current room, shared by the backend operations, the game and the
  // screen; replaced whole, never half-written.
  CurrentRoom& RoomData;

  const std::vector<CardModel> listOfCards;
  const PointTable valueOfCards;
  const float maxStackRotation;

  std::shared_ptr<video_client::VideoEngine> mRtcEngine;

  bool showedStartGameWarningPopup = false;
  float timeBeforeReset = 0;
  float quitGameTimer = 0;

  std::int32_t currentAudioSelection = 0;
  const std::array<std::string, kSoundCount> soundPaths;
  std::int32_t currentSoundID = 0;

  // The hand container's design position.
  engine::Vec3 _playerCardsInitialPosition;

 private:
  // Builds the template instance and looks its elements up; false (nothing
  // left behind) when the template lacks one.
  bool BuildInstance();
  bool FindElements(engine::Element& root, std::string& missing);
  void WireButtons();
  void SubscribeToHandler();

  engine::Platform& Platform() const;
  engine::Log& Log() const;
  // The nickname of the player entry showing this uid, as the table shows
  // names; empty when no entry does.
  std::string PlayerName(std::uint32_t uid) const;
  AgoraHandler* Agora() const;

  // Leaving, in its three forms.
  void ShowRoomSelection(const std::string& error);
  void LeaveAfterFailedJoin(const std::string& why);
  Task<void> RecordJoin(std::uint32_t uid);

  void ShowTablePart(engine::Element* part);
  void ClearTilesGameData();
  void ClearTurnMarks();
  void DestroyHandCards();
  void DestroyTableCards();
  void ApplyAudioSelection();
  // The call buttons' looks, from the engine's state.
  void ShowCallButtons();
  void UpdateOptionsPopup();
  void PinTopButtons();
  void StepState(float dt);

  ProjectClient& client_;
  ViewManager* _viewManager = nullptr;
  ProfileManager* _profileManager = nullptr;
  NetworkController* _networkController = nullptr;

  VideoTiles tiles_;
  TableElements tableElements_;
  CardPresentation presentation_;
  RoomSession session_;

  engine::ElementRef _self;
  // Lives as long as the template instance: flows that waited across a
  // closing of the screen end instead of resuming into it.
  std::shared_ptr<int> instanceAlive_;
  State _currentState = State::WAITING;
  MessagePanel<State> _message;

  engine::ListenerId quitSubscription_ = 0;
  engine::ListenerId pauseSubscription_ = 0;
  engine::ListenerId engineSubscription_ = 0;
  AgoraHandler* subscribedHandler_ = nullptr;

  // --- elements of the template instance ---
  engine::Element* _mainGroup = nullptr;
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
  engine::Button* _microphoneButton = nullptr;
  engine::Button* _cameraButton = nullptr;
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
  // What the last move did, under the table.
  engine::Text* _moveCaption = nullptr;
  // "3/5 players" and who they are, in the waiting room.
  engine::Text* _centralWaitingPlayers = nullptr;
  // The question before leaving a running game.
  engine::Element* _leaveQuestionPopup = nullptr;
  engine::Button* _leaveQuestionYesButton = nullptr;
  engine::Button* _leaveQuestionNoButton = nullptr;
};

}  // namespace vesk
