#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "render/draw_list.h"
#include "render/glyph_cache.h"
#include "render/picture_library.h"

struct SDL_Renderer;
struct SDL_Texture;

namespace vesk::render {

// Submits draw lists to an SDL renderer (the software one, in a window or on
// a surface). A picture quad is drawn from a texture baked for exactly its
// size, turn and colour (see quad_baker.h), kept while frames keep drawing
// it, so a steady scene costs one plain blit per quad; glyphs are drawn at
// their own size, raw images (video) uploaded when their pixels change.
//
// In a frame loop (`spreadBakes`), a large quad is baked only once it stands
// still (the same size, turn and colour two frames running), and a frame
// bakes only so much: a quad that moves or waits its turn is drawn by SDL's
// scaler meanwhile, so a popup that grows or fades never bakes every frame.
// Otherwise (a single picture of the scene) every quad is baked at once.
class SdlBackend {
 public:
  SdlBackend(SDL_Renderer* renderer, PictureLibrary& pictures, GlyphCache& glyphs,
             bool spreadBakes = false);
  ~SdlBackend();
  SdlBackend(const SdlBackend&) = delete;
  SdlBackend& operator=(const SdlBackend&) = delete;

  // Draws a list with its top-left corner at the pane's, clipped to the pane.
  void Submit(const DrawList& list, const PixelRect& pane);
  // Ends a frame of the whole target: textures no frame has drawn for a
  // while are let go.
  void EndFrame();

 private:
  struct BakeKey {
    std::uint32_t texture;
    std::uint8_t kind;
    std::uint16_t u0, v0, u1, v1;
    std::int32_t originX, originY, exX, exY, eyX, eyY;
    std::uint32_t colour;
    friend bool operator==(const BakeKey&, const BakeKey&) = default;
  };
  struct BakeKeyHash {
    std::size_t operator()(const BakeKey& key) const;
  };
  struct Baked {
    SDL_Texture* texture = nullptr;
    bool made = false;
    int left = 0, top = 0, width = 0, height = 0;
    std::uint64_t lastFrame = 0;
  };
  struct RawTexture {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
    std::uint64_t revision = 0;
    bool opaque = false;
    bool used = false;
  };

  void DrawBaked(const Quad& quad, const DrawList& list, float dx, float dy);
  void Make(Baked& baked, const Quad& quad, const BakeKey& key);
  void DrawDirect(const Quad& quad, const DrawList& list, float dx, float dy);
  SDL_Texture* DirectTexture(const Quad& quad, const DrawList& list, int* width, int* height);
  SDL_Texture* Upload(const Picture& picture);

  SDL_Renderer* renderer_;
  PictureLibrary& pictures_;
  GlyphCache& glyphs_;
  bool spreadBakes_;
  std::uint64_t frame_ = 0;
  // Pixels baked this frame.
  std::int64_t bakedPixels_ = 0;
  std::unordered_map<BakeKey, Baked, BakeKeyHash> baked_;
  std::unordered_map<std::uint64_t, SDL_Texture*> levelTextures_;
  std::vector<SDL_Texture*> glyphTextures_;
  std::unordered_map<std::uintptr_t, RawTexture> rawTextures_;
};

}  // namespace vesk::render
