#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/platform.h"
#include "render/picture.h"
#include "render/render_resources.h"

struct SDL_Renderer;
struct SDL_Surface;

namespace vesk::render {

class SdlBackend;

// Draws devices' scenes without any display: SDL's software renderer on a
// surface of the device's pane size.
class OffscreenRenderer {
 public:
  // Pictures from assetsFolder, fonts from its fonts/ folder unless named.
  explicit OffscreenRenderer(const std::filesystem::path& assetsFolder,
                             const std::filesystem::path& fontsFolder = {});
  ~OffscreenRenderer();
  OffscreenRenderer(const OffscreenRenderer&) = delete;
  OffscreenRenderer& operator=(const OffscreenRenderer&) = delete;

  // The scene as it stands (the last frame run).
  Picture Render(const engine::Platform& platform);
  // Render() into a PNG file; false and the reason in *error when it fails.
  bool WritePng(const engine::Platform& platform, const std::filesystem::path& file,
                std::string* error = nullptr);

  RenderResources& resources() { return resources_; }

 private:
  void Resize(int width, int height);

  RenderResources resources_;
  DrawList list_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<SdlBackend> backend_;
};

// `vesk --screenshot FILE`: the device's scene as a PNG, drawn with the
// device's own assets.
bool WriteScreenshot(const engine::Platform& platform, const std::filesystem::path& file,
                     std::string* error = nullptr);

}  // namespace vesk::render
