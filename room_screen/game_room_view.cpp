#include "room_screen/game_room_view.h"

#include "app/controller_manager.h"
#include "app/profile_manager.h"
#include "app/project_client.h"
#include "app/view_manager.h"
#include "backend/network_controller.h"
#include "platform/engine/button.h"
#include "platform/engine/image.h"
#include "platform/engine/platform.h"
#include "platform/engine/scroll_view.h"
#include "platform/engine/text.h"
#include "room_screen/card_game.h"
#include "room_screen/card_game_seams.h"
#include "room_screen/element_lookup.h"
#include "room_screen/room_components.h"
#include "video/agora_handler.h"

namespace vesk {

namespace {

constexpr const char* kTemplate = "Prefabs/GameRoomPage";
// How far below its design place the hand waits until the first turn.
constexpr float kHandLowered = 200;

void Deactivate(engine::Element* element) {
  element->SetActive(false);
}

// A remote tile: child 0 a raw image for the video, child 1 the cover image,
// child 2 the turn highlight, and its game data (pile icon, count text) and
// effect element by name.
bool IsTile(const engine::Element& tile) {
  const engine::Element* gameData = tile.Find("GameData");
  return tile.ChildCount() >= 3 && tile.GetChild(0)->GetComponent<engine::RawImage>() &&
         tile.GetChild(1)->GetComponent<engine::Image>() && gameData != nullptr &&
         gameData->ChildCount() >= 2 && gameData->GetChild(1)->GetComponent<engine::Text>() &&
         tile.Find("EffectAnimation") != nullptr;
}

engine::Element* HandContainer(const engine::Element& content) {
  engine::Element* viewport = content.parent();
  engine::Element* scrollView = viewport != nullptr ? viewport->parent() : nullptr;
  return scrollView != nullptr ? scrollView->parent() : nullptr;
}

void OnClick(engine::Button* button, std::function<void()> handler) {
  button->onClick.AddListener(std::move(handler));
}

}  // namespace

GameRoomView::GameRoomView(ProjectClient& client)
    : listOfCards(BuildCardCatalogue()),
      valueOfCards(BuildPointTable()),
      maxStackRotation(kMaxStackRotation),
      table(listOfCards),
      soundPaths{"Ball Bouncing.mp3",
                 "card dealing.mp3",
                 "Hahaha- sound-effect-cartoon.mp3",
                 "Ha-sound-effect-cartoon.mp3",
                 "Kids Yeah.mp3",
                 "Negative Game Impact 05.mp3",
                 "Party Horn #1.mp3",
                 "Petard 2.mp3",
                 "Whoosh 1.mp3",
                 "Win.mp3",
                 "FinalSound.mp3"},
      client_(client) {
  RegisterRoomComponents(client_.Platform().Components());
  cardGameSeams_ = std::make_unique<RoomScreenSeams>(*this, client_);
  cardGame_ = std::make_unique<CardGame>(*cardGameSeams_, listOfCards, valueOfCards);
}

GameRoomView::~GameRoomView() = default;

engine::Platform& GameRoomView::Platform() const {
  return client_.Platform();
}

engine::Log& GameRoomView::Log() const {
  return client_.Platform().Log();
}

AgoraHandler* GameRoomView::Agora() const {
  engine::Element* app = client_.Platform().FindRoot("App");
  return app != nullptr ? app->GetComponent<AgoraHandler>() : nullptr;
}

std::optional<std::string> GameRoomView::AccountId() const {
  if (_profileManager == nullptr) return std::nullopt;
  if (auto user = _profileManager->signedInUser()) return user->uid;
  return std::nullopt;
}

bool GameRoomView::IsOwner() const {
  const std::optional<std::string> account = AccountId();
  return account && RoomData.Get()->RoomOwner == *account;
}

void GameRoomView::Show() {
  currentAudioSelection = 0;
  showedStartGameWarningPopup = false;
  _viewManager = &client_.GetManager<ViewManager>();
  if (AgoraHandler* agora = Agora()) agora->StartLoadingEngine();
  _profileManager = &client_.GetManager<ProfileManager>();
  _networkController = client_.GetManager<ControllerManager>().GetController<NetworkController>();

  listOfUsers.clear();
  playersWhomParticipated.clear();
  // A new room starts clean: nothing of the last room's game, state or queue
  // may run in it.
  table = GameTable(listOfCards);
  gameQueue.clear();
  _currentState = State::WAITING;
  endingState.clear();
  skipEndingSoundAndConfetti = false;
  timeBeforeReset = 0;
  quitGameTimer = 0;

  if (Self() == nullptr && !BuildInstance()) {
    LeaveAfterFailedJoin("the room screen could not be built");
    return;
  }
  // The selection starts at everything on, and the engine is told so: it
  // keeps the volumes of an earlier room.
  ApplyAudioSelection();
  SubscribeToHandler();
  _loadingGroup->SetActive(true);
  if (!Join(RoomData.Get()->RoomName)) {
    LeaveAfterFailedJoin("the video channel of room " + RoomData.Get()->RoomName +
                         " could not be joined");
  }
}

void GameRoomView::Hide() {
  if (engine::Element* self = Self()) self->Destroy();
  _self = {};
  instanceAlive_.reset();
  _chatViews.clear();
  _chatViewsGameData.clear();
  _chatAnimations.clear();
  _localVideoChat = nullptr;
  Platform().Review().RequestReview();
}

bool GameRoomView::BuildInstance() {
  engine::InstantiateResult built = Platform().Instantiate(kTemplate, _viewManager->MainCanvas);
  if (!built) {
    Log().Error("GameRoomView: " + built.error);
    return false;
  }
  std::string missing;
  if (!FindElements(*built.element, missing)) {
    Log().Error(std::string("GameRoomView: ") + kTemplate + " lacks " + missing);
    built.element->Destroy();
    return false;
  }
  _self = built.element;
  instanceAlive_ = std::make_shared<int>(0);

  Deactivate(_optionsGroup);
  Deactivate(_loadingGroup);
  Deactivate(_endGameOption);
  Deactivate(_answerWith4Or2Popup);
  Deactivate(_hostChangePopup);
  Deactivate(_leaderboardPopup);
  Deactivate(_noAudioImage);
  Deactivate(_noSFXImage);
  Deactivate(_optionsRoomClosedText);
  Deactivate(_reverseAnimation);
  WireButtons();

  PopulateChatsVariables(0);
  _optionsCodeText->text = RoomData.Get()->RoomName;
  engine::Element* hand = HandContainer(*_contentOfPlayerCards);
  _playerCardsInitialPosition = hand->localPosition();
  hand->SetLocalPosition(_playerCardsInitialPosition - engine::Vec3{0, kHandLowered, 0});
  return true;
}

bool GameRoomView::FindElements(engine::Element& root, std::string& missing) {
  ElementLookup find;
  engine::Element* self = &root;
  _mainGroup = find.Find(self, "MainPage");
  _messageGroup = find.Find(self, "MessageStep");
  _veskGameGroup = find.Find(_mainGroup, "CentralVeskGame");
  _optionsGroup = find.Find(self, "OptionsPopup");
  _chooseColorPopup = find.Find(self, "ChooseColorPopup");
  _loadingGroup = find.Find(self, "LoadingStep");
  _endGameOption = find.Find(self, "KeepPlaying");
  _answerWith4Or2Popup = find.Find(self, "AnswerWith4or2Popup");
  _hostChangePopup = find.Find(self, "HostChangePopup");
  _leaderboardPopup = find.Find(self, "LeaderboardPopup");
  _leaderboardGamesCounter = find.Get<engine::Text>(_leaderboardPopup, "Header/Label", "Text");
  _leaderboardContinueButton =
      find.Get<engine::Button>(_leaderboardPopup, "ContinueButton", "Button");
  for (std::size_t i = 0; i < _leaderboardNamesAndPoints.size(); ++i) {
    _leaderboardNamesAndPoints[i] =
        find.Find(_leaderboardPopup, "LeaderboardBG/" + std::to_string(i + 1));
  }
  _leaderboardScrollView =
      find.Get<engine::ScrollView>(_leaderboardPopup, "Leaderboard2BG/Scroll View", "ScrollView");
  _answerWith4Or2Description4 = find.Find(_answerWith4Or2Popup, "Description4");
  _answerWith4Or2Description2 = find.Find(_answerWith4Or2Popup, "Description2");
  _answerWith4Or2ContinueButton =
      find.Get<engine::Button>(_answerWith4Or2Popup, "ContinueButton", "Button");
  _hostChangeDescriptionText = find.Get<engine::Text>(_hostChangePopup, "Description", "Text");
  _hostChangeContinueButton =
      find.Get<engine::Button>(_hostChangePopup, "ContinueButton", "Button");
  _endGameCountdownText = find.Get<engine::Text>(_endGameOption, "CountDownText", "Text");
  _endGameContinueButton = find.Get<engine::Button>(_endGameOption, "ContinueButton", "Button");
  _endGameQuitButton = find.Get<engine::Button>(_endGameOption, "QuitButton", "Button");
  _loadingWheel = find.Find(_loadingGroup, "Wheel");
  _colorButtons = find.Find(_chooseColorPopup, "Colors");
  _playerIcon = find.Get<engine::Image>(_mainGroup,
                                        "VideoChats/Layout5Players/PlayerActivatedBorder", "Image");
  _playerTurnImage =
      find.Find(_mainGroup, "VideoChats/Layout5Players/PlayerActivatedBorder/YourTurn");
  _mainOptionsButton = find.Get<engine::Button>(_mainGroup, "OptionsButton", "Button");
  engine::Element* audio = find.Find(_mainGroup, "AudioButton");
  _audioButton = audio != nullptr ? audio->GetComponent<engine::Button>() : nullptr;
  find.Require(audio == nullptr || (_audioButton && audio->GetComponent<engine::Image>()),
               "AudioButton (Button, Image)");
  _noAudioImage = find.Find(audio, "NoAudio");
  _noSFXImage = find.Find(audio, "NoSFX");
  _optionsCodeText = find.Get<engine::Text>(_optionsGroup, "CodeText", "Text");
  _optionsShareButton = find.Get<engine::Button>(_optionsGroup, "ShareButton", "Button");
  _optionsQuitButton = find.Get<engine::Button>(_optionsGroup, "QuitButton", "Button");
  _optionsRestartButton = find.Get<engine::Button>(_optionsGroup, "RestartButton", "Button");
  _optionsEndButton = find.Get<engine::Button>(_optionsGroup, "EndButton", "Button");
  _optionsCloseButton = find.Get<engine::Button>(_optionsGroup, "CloseButton", "Button");
  _optionsRoomClosedText = find.Find(_optionsGroup, "RoomClosedText");
  _centralWaitingState = find.Find(_veskGameGroup, "WaitingState");
  _centralWaitingAwaitingPlayers = find.Find(_centralWaitingState, "AwaitingPlayersInfo");
  _centralWaitingStartGameButton =
      find.Get<engine::Button>(_centralWaitingState, "StartGame", "Button");
  _centralWaitingRoomOwner = find.Find(_centralWaitingState, "WaitingForRoomOwnerToStart");
  _centralPlayingState = find.Find(_veskGameGroup, "PlayingState");
  _centralPlayingVeskDeckImage = find.Find(_centralPlayingState, "VeskDeck");
  _centralPlayingVeskDeckButton =
      find.Get<engine::Button>(_centralPlayingState, "VeskDeck", "Button");
  _centralPlayingActiveCardImage =
      find.Get<engine::Image>(_centralPlayingState, "ActiveCard", "Image");
  _centralPlayingTurnRotation = find.Find(_centralPlayingState, "TurnCircle");
  _reverseAnimation = find.Find(_centralPlayingState, "ReverseAnimation");
  _centralPointsState = find.Find(_veskGameGroup, "PointsState");
  _centralPointsStateText = find.Get<engine::Text>(_centralPointsState, "WonText", "Text");
  _centralWinState = find.Find(_veskGameGroup, "WinState");
  _centralWinWonText = find.Get<engine::Text>(_centralWinState, "WonText", "Text");
  _contentOfPlayerCards =
      find.Find(_mainGroup, "VideoChats/PlayerCards/Scroll View/Viewport/Content");
  _messageTitle = find.Get<engine::Text>(_messageGroup, "TitleText", "Text");
  _messageDescription = find.Get<engine::Text>(_messageGroup, "Description", "Text");
  _messageConfirmButton = find.Get<engine::Button>(_messageGroup, "ConfirmButton", "Button");

  // What the tiles, the hand and the winner display rely on by position.
  engine::Element* layout = find.Find(_mainGroup, "VideoChats/Layout5Players");
  for (std::size_t i = 1; i <= kRemoteTiles; ++i) {
    const std::string name = "Video" + std::to_string(i);
    if (engine::Element* tile = find.Find(layout, name)) {
      find.Require(IsTile(*tile), name + " (picture, cover, highlight, GameData, EffectAnimation)");
    }
  }
  find.Get<engine::RawImage>(layout, "PlayerActivatedBorder/PlayerVideoMask/PlayerVideo",
                             "RawImage");
  find.Find(layout, "PlayerActivatedBorder/PlayerVideoMask/EffectAnimation");
  find.Require(_centralWinState == nullptr || _centralWinState->ChildCount() > 0,
               "WinState's confetti (child 0)");
  find.Require(_contentOfPlayerCards == nullptr || HandContainer(*_contentOfPlayerCards),
               "the hand container three levels above Content");
  missing = find.Missing();
  return find.Complete();
}

void GameRoomView::WireButtons() {
  OnClick(_leaderboardContinueButton, [this] { _leaderboardPopup->SetActive(false); });
  OnClick(_answerWith4Or2ContinueButton, [this] { _answerWith4Or2Popup->SetActive(false); });
  OnClick(_hostChangeContinueButton, [this] { _hostChangePopup->SetActive(false); });
  OnClick(_endGameContinueButton, [this] { _endGameOption->SetActive(false); });
  OnClick(_endGameQuitButton, [this] { OnExitButtonClick(); });
  for (const auto& child : _colorButtons->children()) {
    if (auto* button = child->GetComponent<engine::Button>()) {
      OnClick(button, [this, color = child->name()] { OnColorClick(color); });
    }
  }
  OnClick(_centralPlayingVeskDeckButton, [this] { OnDeckPressed(); });
  OnClick(_mainOptionsButton, [this] { OnOptionsButtonClick(); });
  OnClick(_audioButton, [this] { OnAudioButtonClick(); });
  OnClick(_optionsShareButton, [this] { OnShareButtonClick(); });
  OnClick(_optionsQuitButton, [this] { OnExitButtonClick(); });
  OnClick(_optionsRestartButton, [this] { OnRestartButtonClick(); });
  OnClick(_optionsEndButton, [this] { OnEndButtonClick(); });
  OnClick(_optionsCloseButton, [this] { OnCloseButtonClick(); });
  OnClick(_centralWaitingStartGameButton, [this] { OnStartGameButtonClick(); });
  OnClick(_messageConfirmButton, [this] { OnMessageConfirmButtonClick(); });
}

void GameRoomView::SubscribeToHandler() {
  AgoraHandler* agora = Agora();
  if (agora == nullptr) return;
  // Removed first, so that opening the screen again leaves one of each.
  if (subscribedHandler_ == agora) {
    agora->ApplicationQuit.RemoveListener(quitSubscription_);
    agora->ApplicationPaused.RemoveListener(pauseSubscription_);
  }
  quitSubscription_ = agora->ApplicationQuit.AddListener([this] { UnloadEngine(); });
  pauseSubscription_ =
      agora->ApplicationPaused.AddListener([this](bool paused) { EnableVideo(paused); });
  subscribedHandler_ = agora;
}

void GameRoomView::OnMessageConfirmButtonClick() {
  ChangeNavigationState(_messageButtonNextState);
}

void GameRoomView::OnOptionsButtonClick() {
  if (Self() != nullptr) _optionsGroup->SetActive(true);
}

void GameRoomView::OnCloseButtonClick() {
  if (Self() != nullptr) _optionsGroup->SetActive(false);
}

}  // namespace vesk
