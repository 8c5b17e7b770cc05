/*
 * Sizes an image to its picture and swaps the pixel buffer of a raw image, raising the revision
 * with each accepted change.
 */
#include "platform/engine/image.h"

#include "platform/engine/element.h"
#include "platform/engine/platform.h"

namespace vesk::engine {

void Image::SetNativeSize() {
  if (SpriteSizeProvider* sizes = platform().SpriteSizes(); sizes != nullptr && !sprite.empty()) {
    if (auto size = sizes->SpriteSize(sprite)) nativeSize = size;
  }
  if (nativeSize) element().SetSize(*nativeSize);
}

bool RawImage::SetPixels(int width, int height, std::vector<std::uint8_t> rgba) {
  // The factors are widened before multiplying, so large sizes do not overflow int; a 2 by 2
  // texture needs 16 bytes.
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return false;
  }
  width_ = width;
  height_ = height;
  pixels_ = std::move(rgba);
  ++revision_;
  return true;
}

void RawImage::ClearTexture() {
  width_ = 0;
  height_ = 0;
  pixels_.clear();
  ++revision_;
}

}  // namespace vesk::engine
