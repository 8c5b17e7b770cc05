/*
 * Renders text to a white picture cropped to its visible pixels, so that StampInk can centre the
 * strokes themselves, not the font's padding, and lay them down in one colour.
 */
#include "render/ink.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "render/sdl_picture.h"

namespace vesk::render {
namespace {

Picture Crop(const Picture& picture) {
  int left = picture.width, top = picture.height, right = -1, bottom = -1;
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      if (picture.At(x, y).a == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  Picture cropped(right - left + 1, bottom - top + 1);
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) cropped.Set(x - left, y - top, picture.At(x, y));
  }
  return cropped;
}

}  // namespace

Picture TextInk(TTF_Font* font, std::string_view utf8, int outline) {
  if (font == nullptr || utf8.empty()) return {};
  // SDL_ttf reads up to a zero byte, which a string_view need not have.
  const std::string text(utf8);
  TTF_SetFontOutline(font, outline);
  SDL_Surface* surface = TTF_RenderUTF8_Blended(font, text.c_str(), SDL_Color{255, 255, 255, 255});
  // The font belongs to the caller and may be used elsewhere, so the outline goes back to 0 or
  // later text would come out grown.
  TTF_SetFontOutline(font, 0);
  Picture ink = FromSurface(surface);
  SDL_FreeSurface(surface);
  return Crop(ink);
}

void StampInk(Picture& onto, const Picture& ink, Point centre, Rgba colour) {
  // With centre.x at 50, ink 10 wide starts at 45; 11 wide gives 44.5, which also rounds to 45.
  const int left = static_cast<int>(std::lround(centre.x - ink.width / 2.0f));
  const int top = static_cast<int>(std::lround(centre.y - ink.height / 2.0f));
  for (int y = 0; y < ink.height; ++y) {
    for (int x = 0; x < ink.width; ++x) {
      const std::uint8_t a = ink.At(x, y).a;
      if (a != 0) onto.Blend(left + x, top + y, colour, a / 255.0f);
    }
  }
}

}  // namespace vesk::render
