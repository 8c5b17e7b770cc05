/*
 * Opens font files on first use and keeps them by pixel size and style until the library is
 * destroyed.
 */
#include "render/font_library.h"

#include <SDL_ttf.h>

#include <algorithm>

namespace vesk::render {

FontLibrary::FontLibrary(std::filesystem::path fontsFolder) : folder_(std::move(fontsFolder)) {
  // SDL_ttf counts its initialisations, so several libraries may live at once.
  initialised_ = TTF_Init() == 0;
  if (!initialised_) error_ = std::string("font engine: ") + TTF_GetError();
}

FontLibrary::~FontLibrary() {
  // Fonts must close before TTF_Quit; null entries in the map stand for files that did not open.
  for (auto& [key, font] : fonts_) {
    if (font != nullptr) TTF_CloseFont(font);
  }
  if (initialised_) TTF_Quit();
}

TTF_Font* FontLibrary::Get(int pixelSize, FontStyle style) {
  if (!initialised_) return nullptr;
  pixelSize = std::clamp(pixelSize, 1, 400);
  const auto key = std::make_pair(pixelSize, style);
  if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
  const auto file = folder_ / (style == FontStyle::Bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
  TTF_Font* font = TTF_OpenFont(file.c_str(), pixelSize);
  if (font == nullptr) error_ = "cannot open font " + file.string() + ": " + TTF_GetError();
  // A failed open is stored as null too, so the same size and style is not tried on disk again.
  fonts_[key] = font;
  return font;
}

}  // namespace vesk::render
