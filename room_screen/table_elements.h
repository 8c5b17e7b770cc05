#pragma once

#include "platform/engine/element.h"

namespace vesk {

// The elements of the room screen's template that the table is shown with.
// The room screen looks them up with all its elements (and refuses a template
// that lacks one); they are references, so a presentation outliving the
// template instance finds them gone instead of dangling.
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

  // The hand's container: three levels above the hand's content.
  engine::Element* HandContainer() const;
  // The hand's scroll view element: two levels above the content.
  engine::Element* HandScrollView() const;
};

}  // namespace vesk
