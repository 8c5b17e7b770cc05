#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace vesk::engine {

// Tells the size of a picture by resource path; the renderer provides one.
class SpriteSizeProvider {
 public:
  virtual ~SpriteSizeProvider() = default;
  virtual std::optional<Vec2> SpriteSize(const std::string& resourcePath) = 0;
};

// A picture drawn over the element's rectangle.
class Image final : public Component {
 public:
  Image() { SetPassive(); }
  // Resource path of the picture ("Cards/Red_5"); empty draws a plain panel.
  std::string sprite;
  Color color;
  bool raycastTarget = true;
  // The picture's own size when known (from the template or the renderer).
  std::optional<Vec2> nativeSize;

  // Sizes the rectangle to the picture: the sprite size provider's answer,
  // else nativeSize, else the rectangle stays as it is.
  void SetNativeSize();
};

// An RGBA pixel buffer drawn over the rectangle (video surfaces).
class RawImage final : public Component {
 public:
  RawImage() { SetPassive(); }
  Color color;
  bool raycastTarget = true;

  // Replaces the texture. Refused (false, nothing changes) unless the buffer
  // holds width * height * 4 bytes.
  bool SetPixels(int width, int height, std::vector<std::uint8_t> rgba);
  // No texture: nothing is drawn.
  void ClearTexture();

  bool HasTexture() const { return width_ > 0 && height_ > 0; }
  int textureWidth() const { return width_; }
  int textureHeight() const { return height_; }
  const std::vector<std::uint8_t>& pixels() const { return pixels_; }
  // Increases with every change, so a renderer uploads only new textures.
  std::uint64_t revision() const { return revision_; }

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> pixels_;
  std::uint64_t revision_ = 0;
};

}  // namespace vesk::engine
