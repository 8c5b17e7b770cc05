#pragma once

#include <array>
#include <string>

#include "platform/engine/element.h"

namespace vesk {

// The elements of the room screen's template that the card game shows the
// table with, looked up once per template instance by their fixed names.
struct TableElements {
  engine::ElementRef self;
  engine::ElementRef playingState;      // the table: landed and flying cards live here
  engine::ElementRef activeCard;        // _centralPlayingActiveCardImage
  engine::ElementRef veskDeck;          // _centralPlayingVeskDeckImage, with its button
  engine::ElementRef turnCircle;        // _centralPlayingTurnRotation
  engine::ElementRef reverseAnimation;  // _reverseAnimation
  engine::ElementRef chooseColorPopup;
  engine::ElementRef answerWith4Or2Popup;
  engine::ElementRef answerWith4Or2Description2;
  engine::ElementRef answerWith4Or2Description4;
  engine::ElementRef winState;
  engine::ElementRef winText;
  engine::ElementRef pointsState;
  engine::ElementRef pointsText;
  engine::ElementRef contentOfPlayerCards;
  engine::ElementRef playerIcon;       // the local tile's frame
  engine::ElementRef playerTurnImage;  // "YourTurn"
  engine::ElementRef startGameButton;
  engine::ElementRef optionsCloseButton;
  engine::ElementRef leaderboardPopup;
  engine::ElementRef leaderboardGamesCounter;
  std::array<engine::ElementRef, 5> leaderboardNamesAndPoints;
  engine::ElementRef leaderboardScrollView;

  // Looks everything up below `self`. A missing element is logged once and
  // stays empty; the game then goes on without showing that part.
  static TableElements Find(engine::Element& self);

  // Whether these were found below this template instance.
  bool For(const engine::Element* root) const { return root != nullptr && self.Get() == root; }

  // The hand's container: three levels above the hand's content.
  engine::Element* HandContainer() const;
  // The hand's scroll view element: two levels above the content.
  engine::Element* HandScrollView() const;
};

}  // namespace vesk
