#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/image.h"
#include "platform/engine/log.h"
#include "render/card_bakery.h"
#include "render/font_library.h"
#include "render/picture.h"

namespace vesk::render {

using PictureId = std::uint32_t;

// Where a picture came from.
enum class PictureOrigin {
  File,      // <assets>/<path>.png
  Card,      // a painted card face
  CardBack,  // the painted card back
  Ui,        // a painted panel, button or shape
  Fallback,  // a path that names nothing: a plain panel (logged once)
};

// The pictures of images by resource path: the PNG file under the assets
// folder when there is one, else a painted picture. Each is made once, on
// first use, with its smaller copies for drawing at small sizes; the card
// pictures are painted beforehand, from the library's making on (CardBakery).
class PictureLibrary : public engine::SpriteSizeProvider {
 public:
  PictureLibrary(std::filesystem::path assetsFolder, FontLibrary& fonts, engine::Log& log);

  // The picture for an image: its sprite path (empty for a plain panel);
  // asButton gives a picture-less image the button look.
  PictureId Find(std::string_view path, bool asButton = false);
  const Picture& Get(PictureId id) const { return entries_[id]->levels.front(); }
  PictureOrigin Origin(PictureId id) const { return entries_[id]->origin; }
  // The picture and its halves down to a few pixels: level k is 2^k smaller.
  const std::vector<Picture>& Levels(PictureId id) const { return entries_[id]->levels; }

  std::optional<engine::Vec2> SpriteSize(const std::string& resourcePath) override;

 private:
  struct Entry {
    PictureOrigin origin;
    std::vector<Picture> levels;
  };
  PictureId Add(std::string key, PictureOrigin origin, Picture picture);
  std::optional<std::filesystem::path> FileOf(std::string_view path) const;

  std::filesystem::path assets_;
  CardBakery cards_;
  engine::Log& log_;
  std::unordered_map<std::string, PictureId> ids_;
  std::vector<std::unique_ptr<Entry>> entries_;
};

}  // namespace vesk::render
