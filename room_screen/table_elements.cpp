/*
 * Finds the elements around the hand by climbing a fixed number of parents from its content,
 * giving null when the climb runs out.
 */
#include "room_screen/table_elements.h"

namespace vesk {

namespace {

engine::Element* Up(engine::Element* element, int levels) {
  for (int i = 0; i < levels && element != nullptr; ++i) element = element->parent();
  return element;
}

}  // namespace

engine::Element* TableElements::HandContainer() const {
  return Up(contentOfPlayerCards.Get(), 3);
}

engine::Element* TableElements::HandScrollView() const {
  return Up(contentOfPlayerCards.Get(), 2);
}

}  // namespace vesk
