/*
 * Builds the room screen from its template, ties buttons and app events to handlers, and passes
 * game input on to the room session. Show resets the per-visit state, subscribes to the app's
 * video handler, opens the session, builds an instance unless one is alive, and then starts
 * joining the video channel. BuildInstance publishes the instance in _self only after FindElements
 * has filled the element pointers and found nothing missing. Those pointers are raw and are not
 * cleared by Hide, so a non-null Self() is what tells later calls that they may be used.
 */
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
#include "app/element_lookup.h"
#include "room/player_names.h"
#include "room_screen/card_input_components.h"
#include "room_screen/room_components.h"
#include "video/agora_handler.h"

namespace vesk {

namespace {

constexpr const char* kTemplate = "Prefabs/GameRoomPage";
// How far below its design place the hand waits until the first turn.
constexpr float kHandLowered = 200;

// Does not test for null, so it may be called only with elements that FindElements has already
// required.
void Deactivate(engine::Element* element) {
  element->SetActive(false);
}

// A remote tile: child 0 a raw image for the video, child 1 the cover image,
// child 2 the turn highlight, and its game data (pile icon, count text) and
// effect element by name.
bool IsTile(const engine::Element& tile) {
  // GameData and EffectAnimation are found by name, so their place among the children is free; the
  // picture, cover and highlight are taken by index, so reordering those three in the template
  // breaks the tile.
  const engine::Element* gameData = tile.Find("GameData");
  // The order of the tests matters: the child counts come first so that GetChild is not asked for
  // an index that does not exist, and gameData is tested for null before it is used.
  return tile.ChildCount() >= 3 && tile.GetChild(0)->GetComponent<engine::RawImage>() &&
         tile.GetChild(1)->GetComponent<engine::Image>() && gameData != nullptr &&
         gameData->ChildCount() >= 2 && gameData->GetChild(1)->GetComponent<engine::Text>() &&
         tile.Find("EffectAnimation") != nullptr;
}

// Climbs three parents from the hand's content. With the path VideoChats/PlayerCards/Scroll
// View/Viewport/Content it passes Viewport and Scroll View and returns PlayerCards. Returns null
// when the chain ends early.
engine::Element* HandContainer(const engine::Element& content) {
  engine::Element* viewport = content.parent();
  engine::Element* scrollView = viewport != nullptr ? viewport->parent() : nullptr;
  return scrollView != nullptr ? scrollView->parent() : nullptr;
}

// Adds a listener and replaces none, so wiring the same button twice would run its handler twice
// per click.
void OnClick(engine::Button* button, std::function<void()> handler) {
  button->onClick.AddListener(std::move(handler));
}

}  // namespace

// Members are built in the order the header declares them, not the order written here.
// presentation_ therefore receives session_ before session_ is constructed, and its constructor
// must not call into it. The position of a name in soundPaths is the number passed to PlaySound,
// so inserting or reordering entries changes which sound the callers get.
GameRoomView::GameRoomView(ProjectClient& client)
    : RoomData(client.Room()),
      listOfCards(BuildCardCatalogue()),
      valueOfCards(BuildPointTable()),
      maxStackRotation(kMaxStackRotation),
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
      client_(client),
      presentation_(client.Platform(), session_, tiles_, tableElements_,
                    [this](int sound) { PlaySound(sound); }, _playerCardsInitialPosition),
      session_(client.Platform(), client.Backend(), client.GetManager<ProfileManager>(),
               client.Room(), *this, presentation_, valueOfCards) {
  // Registration belongs in the constructor because BuildInstance instantiates the template later,
  // from Show; by then both sets of components are known to the platform.
  RegisterRoomComponents(client_.Platform().Components());
  RegisterCardInputComponents(client_.Platform().Components());
}

GameRoomView::~GameRoomView() = default;

engine::Platform& GameRoomView::Platform() const {
  return client_.Platform();
}

engine::Log& GameRoomView::Log() const {
  return client_.Platform().Log();
}

// Looked up afresh on each call instead of being cached. The result is null when there is no "App"
// root or it carries no handler, so callers have to test it.
AgoraHandler* GameRoomView::Agora() const {
  engine::Element* app = client_.Platform().FindRoot("App");
  return app != nullptr ? app->GetComponent<AgoraHandler>() : nullptr;
}

// Also works while an instance is still alive: the state, timers and session start again, but the
// elements and their button listeners are kept. SubscribeToHandler runs before StartLoadingEngine
// so that an engine request raised during loading, however early, already finds LoadEngine
// listening.
void GameRoomView::Show() {
  currentAudioSelection = 0;
  showedStartGameWarningPopup = false;
  _viewManager = &client_.GetManager<ViewManager>();
  SubscribeToHandler();
  if (AgoraHandler* agora = Agora()) agora->StartLoadingEngine();
  _profileManager = &client_.GetManager<ProfileManager>();
  _networkController = client_.GetManager<ControllerManager>().GetController<NetworkController>();

  session_.Open(*_networkController);
  _currentState = State::WAITING;
  timeBeforeReset = 0;
  quitGameTimer = 0;

  // BuildInstance runs only when no instance is alive. The return after a failure is essential:
  // the lines below use elements such as _loadingGroup, which are usable only after a successful
  // build.
  if (Self() == nullptr && !BuildInstance()) {
    LeaveAfterFailedJoin("the room screen could not be built");
    return;
  }
  // The selection starts at everything on, and the engine is told so: it
  // keeps the volumes of an earlier room.
  ApplyAudioSelection();
  _loadingGroup->SetActive(true);
  // A true result means only that the join has started; its success is reported separately,
  // through OnJoinChannelSuccess. Only a join that could not start is handled here.
  if (!Join(RoomData.Get()->RoomName)) {
    LeaveAfterFailedJoin("the video channel of room " + RoomData.Get()->RoomName +
                         " could not be joined");
  }
}

// Destroys the instance and empties _self, so Self() is null from here on and the next Show builds
// a new one. The element members keep their old addresses and must not be used until then.
void GameRoomView::Hide() {
  if (engine::Element* self = Self()) self->Destroy();
  _self = {};
  instanceAlive_.reset();
  tiles_.Clear();
  Platform().Review().RequestReview();
}

// On either failure the reason is logged and _self is left unset, so IsLive stays false and no
// half-checked instance can be reached through it.
bool GameRoomView::BuildInstance() {
  engine::InstantiateResult built = Platform().Instantiate(kTemplate, _viewManager->MainCanvas);
  if (!built) {
    Log().Error("GameRoomView: " + built.error);
    return false;
  }
  std::string missing;
  if (!FindElements(*built.element, missing)) {
    Log().Error(std::string("GameRoomView: ") + kTemplate + " lacks " + missing);
    // The instance already exists under the main canvas at this point, so it has to be destroyed
    // or it would stay there with nothing referring to it.
    built.element->Destroy();
    return false;
  }
  // Set only now, after the lookup succeeded: from this line on, methods that check Self() will
  // use the element pointers.
  _self = built.element;
  // The number stored is irrelevant; only the lifetime of the shared object counts. A new one is
  // made for each instance, so a flow tied to an earlier instance cannot mistake this one for its
  // own.
  instanceAlive_ = std::make_shared<int>(0);
  // The tiles need their root before PopulateChatsVariables is called on them further down.
  tiles_.Attach(_mainGroup);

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
  Deactivate(_leaveQuestionPopup);
  Deactivate(&_moveCaption->element());
  // Called once per instance, because each call adds another set of listeners.
  WireButtons();

  PopulateChatsVariables(0);
  ShowCallButtons();
  _optionsCodeText->text = RoomData.Get()->RoomName;
  engine::Element* hand = HandContainer(*_contentOfPlayerCards);
  // The design position has to be stored before the hand is moved; read afterwards, it would
  // already include the lowering. A design y of 50, for example, is kept as 50 while the hand is
  // placed at -150.
  _playerCardsInitialPosition = hand->localPosition();
  hand->SetLocalPosition(_playerCardsInitialPosition - engine::Vec3{0, kHandLowered, 0});
  return true;
}

// Does not stop at the first gap: a parent that was not found is passed on as null and the search
// continues, so that one log line can name everything the template lacks. The members are
// overwritten even when the result is false, so the caller must discard the instance then.
bool GameRoomView::FindElements(engine::Element& root, std::string& missing) {
  ElementLookup find(root);
  engine::Element* self = &root;
  _mainGroup = find.Element("MainPage");
  _message.Find(find);
  _veskGameGroup = find.Element(_mainGroup, "CentralVeskGame");
  _optionsGroup = find.Element("OptionsPopup");
  _chooseColorPopup = find.Element("ChooseColorPopup");
  _loadingGroup = find.Element("LoadingStep");
  _endGameOption = find.Element("KeepPlaying");
  _answerWith4Or2Popup = find.Element("AnswerWith4or2Popup");
  _hostChangePopup = find.Element("HostChangePopup");
  _leaderboardPopup = find.Element("LeaderboardPopup");
  _leaderboardGamesCounter = find.Get<engine::Text>(_leaderboardPopup, "Header/Label", "Text");
  _leaderboardContinueButton =
      find.Get<engine::Button>(_leaderboardPopup, "ContinueButton", "Button");
  // The template numbers its rows from 1: index 0 takes "LeaderboardBG/1" and index 4 takes
  // "LeaderboardBG/5".
  for (std::size_t i = 0; i < _leaderboardNamesAndPoints.size(); ++i) {
    _leaderboardNamesAndPoints[i] =
        find.Element(_leaderboardPopup, "LeaderboardBG/" + std::to_string(i + 1));
  }
  _leaderboardScrollView =
      find.Get<engine::ScrollView>(_leaderboardPopup, "Leaderboard2BG/Scroll View", "ScrollView");
  _answerWith4Or2Description4 = find.Element(_answerWith4Or2Popup, "Description4");
  _answerWith4Or2Description2 = find.Element(_answerWith4Or2Popup, "Description2");
  _answerWith4Or2ContinueButton =
      find.Get<engine::Button>(_answerWith4Or2Popup, "ContinueButton", "Button");
  _hostChangeDescriptionText = find.Get<engine::Text>(_hostChangePopup, "Description", "Text");
  _hostChangeContinueButton =
      find.Get<engine::Button>(_hostChangePopup, "ContinueButton", "Button");
  _endGameCountdownText = find.Get<engine::Text>(_endGameOption, "CountDownText", "Text");
  _endGameContinueButton = find.Get<engine::Button>(_endGameOption, "ContinueButton", "Button");
  _endGameQuitButton = find.Get<engine::Button>(_endGameOption, "QuitButton", "Button");
  _loadingWheel = find.Element(_loadingGroup, "Wheel");
  _colorButtons = find.Element(_chooseColorPopup, "Colors");
  _playerIcon = find.Get<engine::Image>(_mainGroup,
                                        "VideoChats/Layout5Players/PlayerActivatedBorder", "Image");
  _playerTurnImage =
      find.Element(_mainGroup, "VideoChats/Layout5Players/PlayerActivatedBorder/YourTurn");
  _mainOptionsButton = find.Get<engine::Button>(_mainGroup, "OptionsButton", "Button");
  _microphoneButton = find.Get<engine::Button>(
      _mainGroup, "VideoChats/Layout5Players/PlayerActivatedBorder/MicrophoneButton", "Button");
  _cameraButton = find.Get<engine::Button>(
      _mainGroup, "VideoChats/Layout5Players/PlayerActivatedBorder/CameraButton", "Button");
  // Fetched as an element first because it is needed in three ways: for its Button, for its Image,
  // and as the parent of the two "off" marks.
  engine::Element* audio = find.Element(_mainGroup, "AudioButton");
  _audioButton = audio != nullptr ? audio->GetComponent<engine::Button>() : nullptr;
  // Passes when the element itself was not found, so this entry speaks only of an AudioButton that
  // exists but lacks one of its two components.
  find.Require(audio == nullptr || (_audioButton && audio->GetComponent<engine::Image>()),
               "AudioButton (Button, Image)");
  _noAudioImage = find.Element(audio, "NoAudio");
  _noSFXImage = find.Element(audio, "NoSFX");
  _optionsCodeText = find.Get<engine::Text>(_optionsGroup, "CodeText", "Text");
  _optionsShareButton = find.Get<engine::Button>(_optionsGroup, "ShareButton", "Button");
  _optionsQuitButton = find.Get<engine::Button>(_optionsGroup, "QuitButton", "Button");
  _optionsRestartButton = find.Get<engine::Button>(_optionsGroup, "RestartButton", "Button");
  _optionsEndButton = find.Get<engine::Button>(_optionsGroup, "EndButton", "Button");
  _optionsCloseButton = find.Get<engine::Button>(_optionsGroup, "CloseButton", "Button");
  _optionsRoomClosedText = find.Element(_optionsGroup, "RoomClosedText");
  _centralWaitingState = find.Element(_veskGameGroup, "WaitingState");
  _centralWaitingAwaitingPlayers = find.Element(_centralWaitingState, "AwaitingPlayersInfo");
  _centralWaitingStartGameButton =
      find.Get<engine::Button>(_centralWaitingState, "StartGame", "Button");
  _centralWaitingRoomOwner = find.Element(_centralWaitingState, "WaitingForRoomOwnerToStart");
  _centralPlayingState = find.Element(_veskGameGroup, "PlayingState");
  _centralPlayingVeskDeckImage = find.Element(_centralPlayingState, "VeskDeck");
  _centralPlayingVeskDeckButton =
      find.Get<engine::Button>(_centralPlayingState, "VeskDeck", "Button");
  _centralPlayingActiveCardImage =
      find.Get<engine::Image>(_centralPlayingState, "ActiveCard", "Image");
  _centralPlayingTurnRotation = find.Element(_centralPlayingState, "TurnCircle");
  _reverseAnimation = find.Element(_centralPlayingState, "ReverseAnimation");
  _centralPointsState = find.Element(_veskGameGroup, "PointsState");
  _centralPointsStateText = find.Get<engine::Text>(_centralPointsState, "WonText", "Text");
  _centralWinState = find.Element(_veskGameGroup, "WinState");
  _centralWinWonText = find.Get<engine::Text>(_centralWinState, "WonText", "Text");
  _contentOfPlayerCards =
      find.Element(_mainGroup, "VideoChats/PlayerCards/Scroll View/Viewport/Content");
  _moveCaption = find.Get<engine::Text>(_veskGameGroup, "MoveCaption", "Text");
  _centralWaitingPlayers = find.Get<engine::Text>(_centralWaitingState, "PlayersInfo", "Text");
  _leaveQuestionPopup = find.Element("LeaveQuestionPopup");
  _leaveQuestionYesButton = find.Get<engine::Button>(_leaveQuestionPopup, "YesButton", "Button");
  _leaveQuestionNoButton = find.Get<engine::Button>(_leaveQuestionPopup, "NoButton", "Button");

  // What the tiles, the hand and the winner display rely on by position.
  engine::Element* layout = find.Element(_mainGroup, "VideoChats/Layout5Players");
  // Tile names count from 1 up to and including kRemoteTiles. The layout of a tile is examined
  // only if the tile was found, since IsTile needs a real element.
  for (std::size_t i = 1; i <= VideoTiles::kRemoteTiles; ++i) {
    const std::string name = "Video" + std::to_string(i);
    if (engine::Element* tile = find.Element(layout, name)) {
      find.Require(IsTile(*tile), name + " (picture, cover, highlight, GameData, EffectAnimation)");
    }
  }
  // The results of this lookup and the next are dropped on purpose; they are made only so that a
  // missing element counts against the template.
  find.Get<engine::RawImage>(layout, "PlayerActivatedBorder/PlayerVideoMask/PlayerVideo",
                             "RawImage");
  find.Element(layout, "PlayerActivatedBorder/PlayerVideoMask/EffectAnimation");
  find.Require(_centralWinState == nullptr || _centralWinState->ChildCount() > 0,
               "WinState's confetti (child 0)");
  // BuildInstance uses HandContainer's result without a null test and relies on this check having
  // passed.
  find.Require(_contentOfPlayerCards == nullptr || HandContainer(*_contentOfPlayerCards),
               "the hand container three levels above Content");
  missing = find.MissingList();
  // Must stay above the code that follows: elementOf dereferences its argument, which would be
  // null for a part that was not found.
  if (!find.Complete()) return false;

  // The table is shown with the same elements.
  auto elementOf = [](auto* part) -> engine::Element* { return &part->element(); };
  // Filled by position, and the entries are all plain element pointers, so two swapped lines would
  // still compile and show the wrong part. Keep this order in step with the fields of
  // TableElements.
  tableElements_ = TableElements{self,
                                 _centralPlayingState,
                                 elementOf(_centralPlayingActiveCardImage),
                                 _centralPlayingVeskDeckImage,
                                 _centralPlayingTurnRotation,
                                 _reverseAnimation,
                                 _chooseColorPopup,
                                 _answerWith4Or2Popup,
                                 _answerWith4Or2Description2,
                                 _answerWith4Or2Description4,
                                 _centralWinState,
                                 elementOf(_centralWinWonText),
                                 _centralPointsState,
                                 elementOf(_centralPointsStateText),
                                 _contentOfPlayerCards,
                                 elementOf(_playerIcon),
                                 _playerTurnImage};
  return true;
}

// The handlers capture this view, so it has to outlive the buttons they are attached to. Buttons
// are used without null tests, which is why this runs only after FindElements has succeeded.
void GameRoomView::WireButtons() {
  OnClick(_leaderboardContinueButton, [this] { OnLeaderboardContinueButtonClick(); });
  OnClick(_answerWith4Or2ContinueButton, [this] { _answerWith4Or2Popup->SetActive(false); });
  OnClick(_hostChangeContinueButton, [this] { _hostChangePopup->SetActive(false); });
  OnClick(_endGameContinueButton, [this] { _endGameOption->SetActive(false); });
  // Leaves directly through OnExitButtonClick, whereas the quit button in the options popup goes
  // through OnQuitButtonClick, which may ask first.
  OnClick(_endGameQuitButton, [this] { OnExitButtonClick(); });
  // The name of each child is what the session receives as the chosen colour, so renaming one in
  // the template changes the game's input. The name is copied into the handler, and children
  // without a Button are skipped.
  for (const auto& child : _colorButtons->children()) {
    if (auto* button = child->GetComponent<engine::Button>()) {
      OnClick(button, [this, color = child->name()] { OnColorClick(color); });
    }
  }
  OnClick(_centralPlayingVeskDeckButton, [this] { OnDeckPressed(); });
  OnClick(_mainOptionsButton, [this] { OnOptionsButtonClick(); });
  OnClick(_audioButton, [this] { OnAudioButtonClick(); });
  OnClick(_microphoneButton, [this] { OnMicrophoneButtonClick(); });
  OnClick(_cameraButton, [this] { OnCameraButtonClick(); });
  OnClick(_optionsShareButton, [this] { OnShareButtonClick(); });
  OnClick(_optionsQuitButton, [this] { OnQuitButtonClick(); });
  OnClick(_leaveQuestionYesButton, [this] { OnLeaveQuestionAnswered(true); });
  OnClick(_leaveQuestionNoButton, [this] { OnLeaveQuestionAnswered(false); });
  OnClick(_optionsRestartButton, [this] { OnRestartButtonClick(); });
  OnClick(_optionsEndButton, [this] { OnEndButtonClick(); });
  OnClick(_optionsCloseButton, [this] { OnCloseButtonClick(); });
  OnClick(_centralWaitingStartGameButton, [this] { OnStartGameButtonClick(); });
  OnClick(_message.ConfirmButton(), [this] { OnMessageConfirmButtonClick(); });
}

// Without a handler, nothing is added or removed and the remembered subscriptions stay as they
// were.
void GameRoomView::SubscribeToHandler() {
  AgoraHandler* agora = Agora();
  if (agora == nullptr) return;
  // Removed first, so that opening the screen again leaves one of each.
  if (subscribedHandler_ == agora) {
    agora->ApplicationQuit.RemoveListener(quitSubscription_);
    agora->ApplicationPaused.RemoveListener(pauseSubscription_);
    agora->EngineRequested.RemoveListener(engineSubscription_);
  }
  quitSubscription_ = agora->ApplicationQuit.AddListener([this] { UnloadEngine(); });
  // The flag is passed on unchanged although the method's name suggests the opposite: EnableVideo
  // takes true to mean that the video should pause.
  pauseSubscription_ =
      agora->ApplicationPaused.AddListener([this](bool paused) { EnableVideo(paused); });
  engineSubscription_ =
      agora->EngineRequested.AddListener([this](const std::string& appId) { LoadEngine(appId); });
  subscribedHandler_ = agora;
}

// The message panel holds the state to go to, so this handler serves whatever message is being
// shown.
void GameRoomView::OnMessageConfirmButtonClick() {
  ChangeNavigationState(_message.NextState());
}

void GameRoomView::OnOptionsButtonClick() {
  if (Self() != nullptr) _optionsGroup->SetActive(true);
}

void GameRoomView::OnCloseButtonClick() {
  if (Self() != nullptr) _optionsGroup->SetActive(false);
}

}  // namespace vesk

namespace vesk {

// A text that arrives while the screen is closed is dropped, not kept for the next opening.
void GameRoomView::ShowHostChange(const std::string& text) {
  if (Self() == nullptr) return;
  _hostChangeDescriptionText->text = text;
  _hostChangePopup->SetActive(true);
}

// Covers the close button of the options popup as well as the start button, so while this is false
// the popup cannot be closed with that button either.
void GameRoomView::SetStartButtonsInteractable(bool interactable) {
  if (Self() == nullptr) return;
  _centralWaitingStartGameButton->interactable = interactable;
  _optionsCloseButton->interactable = interactable;
}

void GameRoomView::PopulateChatsVariables(std::int32_t numberOfPlayers) {
  tiles_.PopulateChatsVariables(numberOfPlayers);
}

// Hands the tiles a null engine while mRtcEngine is empty. Names are supplied through a callback,
// so the tiles can ask for one by uid without knowing the session.
void GameRoomView::AdaptVideoStreamingToViews() {
  tiles_.AdaptVideoStreamingToViews(session_.listOfUsers, session_.userUid, mRtcEngine.get(),
                                    [this](std::uint32_t uid) { return PlayerName(uid); });
}

std::string GameRoomView::PlayerName(std::uint32_t uid) const {
  // The entry is optional: a uid without a player entry gives an empty name, not an error.
  const std::optional<PlayersData> entry = session_.PlayerEntry(uid);
  return entry ? ShownName(entry->Name) : std::string();
}

void GameRoomView::ShowMoveCaption(const std::string& caption) {
  if (Self() == nullptr) return;
  _moveCaption->text = caption;
  // An empty caption hides the whole element, so passing "" is the way to clear the line; any
  // other text shows it again.
  _moveCaption->element().SetActive(!caption.empty());
}

// This and the other session calls below do not check Self(): they act on the session, not on
// elements, so they reach it even while the screen is closed.
void GameRoomView::OnWaitingStartGameClick() {
  session_.OnWaitingStartGameClick();
}

void GameRoomView::ActivateEndingGameWithReason(std::string reason) {
  session_.ActivateEndingGameWithReason(reason);
}

void GameRoomView::SetEndingState(std::string state) {
  session_.SetEndingState(state);
}

void GameRoomView::OnColorClick(const std::string& color) {
  session_.OnColorClick(color);
}

void GameRoomView::OnDeckPressed() {
  session_.OnDeckPressed();
}

}  // namespace vesk
