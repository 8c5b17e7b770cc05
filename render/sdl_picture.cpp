/*
 * Moves pixels between SDL surfaces and pictures, and on to image files. Both copies go through
 * RGBA32, whose bytes lie in R, G, B, A order on any machine, so rows can be copied as they are.
 * Loading decodes to a surface and then copies it; saving copies to a surface and then encodes it,
 * and each frees its temporary surface.
 */
#include "render/sdl_picture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>

namespace vesk::render {

Picture FromSurface(SDL_Surface* surface) {
  if (surface == nullptr) return {};
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_RGBA32, 0);
  if (rgba == nullptr) return {};
  Picture picture(rgba->w, rgba->h);
  SDL_LockSurface(rgba);
  // Row by row, because SDL may pad a surface's rows: pitch is the step in its memory, while the
  // picture's rows are packed at width * 4 bytes.
  for (int y = 0; y < rgba->h; ++y) {
    std::memcpy(
        &picture.rgba[static_cast<std::size_t>(y) * rgba->w * 4],
        static_cast<const std::uint8_t*>(rgba->pixels) + static_cast<std::size_t>(y) * rgba->pitch,
        static_cast<std::size_t>(rgba->w) * 4);
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return picture;
}

SDL_Surface* ToSurface(const Picture& picture) {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, picture.width, picture.height, 32, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return nullptr;
  SDL_LockSurface(surface);
  for (int y = 0; y < picture.height; ++y) {
    std::memcpy(
        static_cast<std::uint8_t*>(surface->pixels) + static_cast<std::size_t>(y) * surface->pitch,
        &picture.rgba[static_cast<std::size_t>(y) * picture.width * 4],
        static_cast<std::size_t>(picture.width) * 4);
  }
  SDL_UnlockSurface(surface);
  return surface;
}

Picture LoadPicture(const std::filesystem::path& file, std::string* error) {
  SDL_Surface* surface = IMG_Load(file.c_str());
  if (surface == nullptr) {
    if (error != nullptr) *error = "cannot read " + file.string() + ": " + IMG_GetError();
    return {};
  }
  Picture picture = FromSurface(surface);
  SDL_FreeSurface(surface);
  return picture;
}

bool SavePng(const Picture& picture, const std::filesystem::path& file, std::string* error) {
  SDL_Surface* surface = picture.Empty() ? nullptr : ToSurface(picture);
  const bool ok = surface != nullptr && IMG_SavePNG(surface, file.c_str()) == 0;
  if (!ok && error != nullptr) {
    *error = "cannot write " + file.string() + ": " + (surface ? IMG_GetError() : "empty picture");
  }
  // An empty picture leaves surface null here, which SDL_FreeSurface ignores.
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace vesk::render
