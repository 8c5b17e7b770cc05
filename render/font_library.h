#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <utility>

typedef struct _TTF_Font TTF_Font;

namespace vesk::render {

enum class FontStyle { Regular, Bold };

// The fonts that ship with the game (resources/fonts), opened once per pixel
// size. Owns SDL_ttf's initialisation for as long as it lives.
class FontLibrary {
 public:
  explicit FontLibrary(std::filesystem::path fontsFolder);
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;

  // The font at a pixel size (clamped to 1..400); null when the font file
  // cannot be opened (see error()).
  TTF_Font* Get(int pixelSize, FontStyle style);
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path folder_;
  bool initialised_ = false;
  std::map<std::pair<int, FontStyle>, TTF_Font*> fonts_;
  std::string error_;
};

}  // namespace vesk::render
