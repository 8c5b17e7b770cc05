#pragma once

#include <filesystem>
#include <string>

#include "render/picture.h"

struct SDL_Surface;

namespace vesk::render {

// Copies any SDL surface into a picture (converted to RGBA).
Picture FromSurface(SDL_Surface* surface);
// A new RGBA surface holding a copy of the picture; the caller frees it.
SDL_Surface* ToSurface(const Picture& picture);

// Reads a PNG (or any format SDL_image knows); an empty picture and the
// reason in *error when it cannot.
Picture LoadPicture(const std::filesystem::path& file, std::string* error);
// Writes a PNG; false and the reason in *error when it cannot.
bool SavePng(const Picture& picture, const std::filesystem::path& file, std::string* error);

}  // namespace vesk::render
