/*
 * Draws a platform's scene into a memory surface through SDL's software renderer and returns it as
 * a picture or saves it as a PNG. Render fits the surface to the camera's pixel size, has the
 * walker build the draw list and submits that list to the backend. The renderer draws on the
 * surface and the backend on the renderer, so they are made in that order and torn down in
 * reverse.
 */
#include "render/offscreen.h"

#include <SDL.h>

#include "render/sdl_backend.h"
#include "render/sdl_picture.h"

namespace vesk::render {

OffscreenRenderer::OffscreenRenderer(const std::filesystem::path& assetsFolder,
                                     const std::filesystem::path& fontsFolder)
    : resources_(assetsFolder, fontsFolder) {}

OffscreenRenderer::~OffscreenRenderer() {
  backend_.reset();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (surface_ != nullptr) SDL_FreeSurface(surface_);
}

void OffscreenRenderer::Resize(int width, int height) {
  if (surface_ != nullptr && surface_->w == width && surface_->h == height) return;
  backend_.reset();
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (surface_ != nullptr) SDL_FreeSurface(surface_);
  // Cleared before the early returns below, so a failed surface cannot leave the destructor a
  // renderer that is already destroyed.
  renderer_ = nullptr;
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface_ == nullptr) {
    resources_.log().Error(std::string("offscreen surface: ") + SDL_GetError());
    return;
  }
  renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (renderer_ == nullptr) {
    resources_.log().Error(std::string("software renderer: ") + SDL_GetError());
    return;
  }
  backend_ = std::make_unique<SdlBackend>(renderer_, resources_.pictures(), resources_.glyphs());
}

Picture OffscreenRenderer::Render(const engine::Platform& platform) {
  const engine::Camera& camera = platform.MainCamera();
  Resize(camera.pixelWidth(), camera.pixelHeight());
  // The backend exists only once both surface and renderer do, so this one test covers either
  // failure.
  if (backend_ == nullptr) return {};
  resources_.walker().Build(platform, list_);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  backend_->Submit(list_, {0, 0, surface_->w, surface_->h});
  backend_->EndFrame();
  // SDL may hold draw commands back in a batch; flushing puts them on the surface before its
  // pixels are read.
  SDL_RenderFlush(renderer_);
  return FromSurface(surface_);
}

bool OffscreenRenderer::WritePng(const engine::Platform& platform,
                                 const std::filesystem::path& file, std::string* error) {
  const Picture picture = Render(platform);
  if (picture.Empty()) {
    if (error != nullptr) *error = "nothing was drawn (see the render log)";
    return false;
  }
  return SavePng(picture, file, error);
}

bool WriteScreenshot(const engine::Platform& platform, const std::filesystem::path& file,
                     std::string* error) {
  OffscreenRenderer renderer(platform.AssetsFolder());
  return renderer.WritePng(platform, file, error);
}

}  // namespace vesk::render
