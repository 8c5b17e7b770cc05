#include "room_screen/table_elements.h"

#include "platform/engine/platform.h"

namespace vesk {

namespace {

constexpr const char* kTable = "MainPage/CentralVeskGame/";
constexpr const char* kPlaying = "MainPage/CentralVeskGame/PlayingState/";

engine::Element* Up(engine::Element* element, int levels) {
  for (int i = 0; i < levels && element != nullptr; ++i) element = element->parent();
  return element;
}

}  // namespace

TableElements TableElements::Find(engine::Element& self) {
  TableElements found;
  auto find = [&self](const std::string& path) {
    engine::Element* element = self.Find(path);
    if (element == nullptr) {
      self.platform().Log().Warning("Card game: the room screen has no element \"" + path + "\"");
    }
    return engine::ElementRef(element);
  };
  found.self = &self;
  found.playingState = find(std::string(kTable) + "PlayingState");
  found.activeCard = find(std::string(kPlaying) + "ActiveCard");
  found.veskDeck = find(std::string(kPlaying) + "VeskDeck");
  found.turnCircle = find(std::string(kPlaying) + "TurnCircle");
  found.reverseAnimation = find(std::string(kPlaying) + "ReverseAnimation");
  found.chooseColorPopup = find("ChooseColorPopup");
  found.answerWith4Or2Popup = find("AnswerWith4or2Popup");
  found.answerWith4Or2Description2 = find("AnswerWith4or2Popup/Description2");
  found.answerWith4Or2Description4 = find("AnswerWith4or2Popup/Description4");
  found.winState = find(std::string(kTable) + "WinState");
  found.winText = find(std::string(kTable) + "WinState/WonText");
  found.pointsState = find(std::string(kTable) + "PointsState");
  found.pointsText = find(std::string(kTable) + "PointsState/WonText");
  found.contentOfPlayerCards = find("MainPage/VideoChats/PlayerCards/Scroll View/Viewport/Content");
  found.playerIcon = find("MainPage/VideoChats/Layout5Players/PlayerActivatedBorder");
  found.playerTurnImage = find("MainPage/VideoChats/Layout5Players/PlayerActivatedBorder/YourTurn");
  found.startGameButton = find(std::string(kTable) + "WaitingState/StartGame");
  found.optionsCloseButton = find("OptionsPopup/CloseButton");
  found.leaderboardPopup = find("LeaderboardPopup");
  found.leaderboardGamesCounter = find("LeaderboardPopup/Header/Label");
  for (std::size_t i = 0; i < found.leaderboardNamesAndPoints.size(); ++i) {
    found.leaderboardNamesAndPoints[i] =
        find("LeaderboardPopup/LeaderboardBG/" + std::to_string(i + 1));
  }
  found.leaderboardScrollView = find("LeaderboardPopup/Leaderboard2BG/Scroll View");
  return found;
}

engine::Element* TableElements::HandContainer() const {
  return Up(contentOfPlayerCards.Get(), 3);
}

engine::Element* TableElements::HandScrollView() const {
  return Up(contentOfPlayerCards.Get(), 2);
}

}  // namespace vesk
