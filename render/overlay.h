#pragma once

#include <string>

#include "render/draw_list.h"
#include "render/render_resources.h"

namespace vesk::render {

// A small card the desktop lays over a pane (what was shared, the rate
// prompt): a dark rounded panel across the lower part of the pane with a
// title and a body text.
struct Overlay {
  std::string title;
  std::string body;
  // Seconds left before it goes by itself; negative stays until clicked.
  double secondsLeft = -1;
};

// Appends the overlay to a pane's list (drawn over the scene).
void DrawOverlay(RenderResources& resources, const Overlay& overlay, DrawList& list);
// The overlay's rectangle in pane pixels; a click inside it dismisses it.
PixelRect OverlayRect(int paneWidth, int paneHeight);

}  // namespace vesk::render
