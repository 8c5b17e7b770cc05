/*
 * Turns a resource path into an id for a picture and its smaller copies. Find first looks for the
 * key among the pictures already made, then tries a PNG file, the card back, a card face and a
 * painted shape, and ends with a plain panel. Each outcome goes through Add, which records it
 * under the key, so a path that failed is not tried or logged again.
 */
#include "render/picture_library.h"

#include <system_error>
#include <utility>

#include "render/card_face.h"
#include "render/sdl_picture.h"
#include "render/ui_painter.h"

namespace vesk::render {
namespace {

// Halving stops before a side would fall below this: 64 x 40 gets copies of 32 x 20 and 16 x 10,
// then ends because 10 is less than twice 8.
constexpr int kSmallestLevel = 8;

// Keys of the two pictures a sprite-less image may take.
constexpr std::string_view kPlainPanelKey = "\x01panel";
constexpr std::string_view kPlainButtonKey = "\x01button";

}  // namespace

PictureLibrary::PictureLibrary(std::filesystem::path assetsFolder, FontLibrary& fonts,
                               engine::Log& log)
    : assets_(std::move(assetsFolder)), cards_(fonts), log_(log) {}

PictureId PictureLibrary::Find(std::string_view path, bool asButton) {
  // The button flag counts only for an empty path; a named path shares one entry whatever the
  // flag.
  const std::string_view key = path.empty() ? (asButton ? kPlainButtonKey : kPlainPanelKey) : path;
  if (auto it = ids_.find(std::string(key)); it != ids_.end()) return it->second;

  if (path.empty()) {
    return Add(std::string(key), PictureOrigin::Ui, asButton ? PaintButton() : PaintPanel());
  }
  // A file comes before the painted pictures, so it can replace a card or a shape; one that fails
  // to load is logged and the search goes on.
  if (auto file = FileOf(path)) {
    std::string error;
    Picture picture = LoadPicture(*file, &error);
    if (!picture.Empty()) return Add(std::string(key), PictureOrigin::File, std::move(picture));
    log_.Warning(error);
  }
  if (path == kCardBackPath)
    return Add(std::string(key), PictureOrigin::CardBack, cards_.Take(std::nullopt));
  if (auto face = ParseCardPath(path)) {
    return Add(std::string(key), PictureOrigin::Card, cards_.Take(face));
  }
  if (auto shape = PaintUiPicture(path)) {
    return Add(std::string(key), PictureOrigin::Ui, std::move(*shape));
  }
  log_.Warning("no picture \"" + std::string(path) + "\": drawn as a plain panel");
  return Add(std::string(key), PictureOrigin::Fallback, PaintPanel());
}

std::optional<engine::Vec2> PictureLibrary::SpriteSize(const std::string& resourcePath) {
  if (resourcePath.empty()) return std::nullopt;
  const Picture& picture = Get(Find(resourcePath));
  return engine::Vec2{static_cast<float>(picture.width), static_cast<float>(picture.height)};
}

PictureId PictureLibrary::Add(std::string key, PictureOrigin origin, Picture picture) {
  // Entries are held by pointer, so references from Get and Levels stay good when entries_ grows.
  auto entry = std::make_unique<Entry>();
  entry->origin = origin;
  entry->levels.push_back(std::move(picture));
  while (entry->levels.back().width >= 2 * kSmallestLevel &&
         entry->levels.back().height >= 2 * kSmallestLevel) {
    entry->levels.push_back(Halve(entry->levels.back()));
  }
  // The id is the entry's index, so it is taken before the entry is pushed.
  const auto id = static_cast<PictureId>(entries_.size());
  entries_.push_back(std::move(entry));
  ids_.emplace(std::move(key), id);
  return id;
}

std::optional<std::filesystem::path> PictureLibrary::FileOf(std::string_view path) const {
  // A resource path stays inside the assets folder.
  const std::filesystem::path relative(std::string(path) + ".png");
  if (relative.is_absolute()) return std::nullopt;
  for (const auto& part : relative) {
    if (part == "..") return std::nullopt;
  }
  // With an error code the file test reports trouble as "no file" and does not throw.
  std::error_code error;
  auto file = assets_ / relative;
  if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
  return file;
}

}  // namespace vesk::render
