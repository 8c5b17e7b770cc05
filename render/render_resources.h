#pragma once

#include <filesystem>

#include "platform/engine/log.h"
#include "render/font_library.h"
#include "render/glyph_cache.h"
#include "render/picture_library.h"
#include "render/scene_walker.h"

namespace vesk::render {

// What drawing needs, made once and shared by every pane: fonts, glyphs,
// pictures and the scene walker. Pictures come from an assets folder, fonts
// from its fonts/ folder unless another is named. Its picture library tells
// the engine picture sizes (Platform::SetSpriteSizeProvider).
class RenderResources {
 public:
  explicit RenderResources(const std::filesystem::path& assetsFolder,
                           const std::filesystem::path& fontsFolder = {})
      : log_("render"),
        fonts_(fontsFolder.empty() ? assetsFolder / "fonts" : fontsFolder),
        glyphs_(fonts_),
        pictures_(assetsFolder, fonts_, log_),
        walker_(pictures_, glyphs_) {
    if (!fonts_.error().empty()) log_.Error(fonts_.error());
  }

  engine::Log& log() { return log_; }
  GlyphCache& glyphs() { return glyphs_; }
  PictureLibrary& pictures() { return pictures_; }
  SceneWalker& walker() { return walker_; }

 private:
  engine::Log log_;
  FontLibrary fonts_;
  GlyphCache glyphs_;
  PictureLibrary pictures_;
  SceneWalker walker_;
};

}  // namespace vesk::render
