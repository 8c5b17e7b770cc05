/*
 * Paints a synthetic camera picture from the request alone, with no state between calls. Capture
 * lays down the background, ball, digits and mark in that order, each over the last; the shapes
 * are drawn through a small canvas that clips to the picture, and the mark is stamped directly
 * into the same buffer.
 */
#include "platform/video/generated_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "platform/video/digit_font.h"
#include "platform/video/frame_mark.h"

namespace vesk::video_client {
namespace {

constexpr Rgb kBall{255, 255, 255};
constexpr Rgb kInk{24, 24, 28};
constexpr int kDigitsPerLine = 5;
// Seconds per turn of the ball.
constexpr double kBallPeriod = 4;

// Borrows the caller's buffer, which must already hold width * height * 4 bytes; nothing here
// resizes it.
struct Canvas {
  std::vector<std::uint8_t>& rgba;
  int width;
  int height;

  // Paints the columns x0..x1-1 of row y, clipped to the picture.
  void Span(int y, int x0, int x1, Rgb colour) {
    if (y < 0 || y >= height) return;
    x0 = std::max(x0, 0);
    x1 = std::min(x1, width);
    std::uint8_t* p = rgba.data() + (static_cast<std::size_t>(y) * width + x0) * 4;
    for (int x = x0; x < x1; ++x, p += 4) {
      p[0] = colour.r;
      p[1] = colour.g;
      p[2] = colour.b;
      p[3] = 255;
    }
  }

  void Fill(Rgb colour) {
    Span(0, 0, width, colour);
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    // Row 0 serves as the pattern for all the others.
    for (int y = 1; y < height; ++y) std::copy_n(rgba.data(), row, rgba.data() + y * row);
  }

  void Disc(double cx, double cy, double radius, Rgb colour) {
    for (int y = static_cast<int>(cy - radius); y <= static_cast<int>(cy + radius) + 1; ++y) {
      const double dy = y + 0.5 - cy;
      // Rows are measured at their pixel centres. Skipping those beyond the radius also keeps the
      // square root's argument from going negative.
      if (std::abs(dy) > radius) continue;
      const double half = std::sqrt(radius * radius - dy * dy);
      Span(y, static_cast<int>(std::lround(cx - half)), static_cast<int>(std::lround(cx + half)),
           colour);
    }
  }

  // Lines of digits, centred, as large as fits the middle of the picture.
  void Digits(const std::string& text, Rgb colour) {
    // The text must not be empty, since the line count is a divisor. Seven digits make 2 lines of
    // at most 4, so 4 + 3, which is 23 x 16 glyph cells. In a 240 x 320 picture the scale is
    // min(204 / 23, 160 / 16) = 8, and the text starts at y = 96, below the mark.
    const int count = static_cast<int>(text.size());
    const int lines = (count + kDigitsPerLine - 1) / kDigitsPerLine;
    const int perLine = (count + lines - 1) / lines;
    const int columns = perLine * (kGlyphWidth + 1) - 1;
    const int rows = lines * (kGlyphHeight + 2) - 2;
    const int scale = std::max(1, std::min(width * 85 / 100 / columns, height / 2 / rows));
    const int top = (height - rows * scale) / 2;
    for (int line = 0; line < lines; ++line) {
      const std::string part = text.substr(line * perLine, perLine);
      const int partColumns = static_cast<int>(part.size()) * (kGlyphWidth + 1) - 1;
      const int left = (width - partColumns * scale) / 2;
      const int lineTop = top + line * (kGlyphHeight + 2) * scale;
      for (std::size_t i = 0; i < part.size(); ++i) {
        const int glyphLeft = left + static_cast<int>(i) * (kGlyphWidth + 1) * scale;
        for (int gy = 0; gy < kGlyphHeight; ++gy) {
          for (int gx = 0; gx < kGlyphWidth; ++gx) {
            if (!DigitPixel(part[i] - '0', gx, gy)) continue;
            for (int y = 0; y < scale; ++y) {
              Span(lineTop + gy * scale + y, glyphLeft + gx * scale, glyphLeft + (gx + 1) * scale,
                   colour);
            }
          }
        }
      }
    }
  }
};

}  // namespace

// The mark comes last because the ball's path crosses its band: at 240 x 320 the ball reaches up
// to about y = 59, while the mark covers 35 to 90.
bool GeneratedCamera::Capture(const CaptureRequest& request, std::vector<std::uint8_t>& rgba) {
  if (request.width <= 0 || request.height <= 0) return false;
  Canvas canvas{rgba, request.width, request.height};
  canvas.Fill(ColourOf(request.uid));

  // The ball's circle stays clear of the corners for any centred crop.
  const double shorter = std::min(request.width, request.height);
  // Taking the fraction of a turn keeps the angle below one circle however large the time is. At 5
  // seconds it is a quarter turn, which puts the ball at the bottom, as y grows downwards.
  const double angle = 2 * std::numbers::pi * std::fmod(request.time / kBallPeriod, 1.0);
  canvas.Disc(request.width / 2.0 + 0.35 * shorter * std::cos(angle),
              request.height / 2.0 + 0.35 * shorter * std::sin(angle), 0.07 * shorter, kBall);
  canvas.Digits(std::to_string(request.uid), kInk);
  PaintFrameMark(rgba, request.width, request.height, {request.uid, request.frame});
  return true;
}

// Converts a hue in 0..6 to RGB, the whole part choosing the sector and the fraction f blending
// within it. Uid 1 gives hue 3.708, so sector 3 with f = 0.708, and the colour 65, 109, 217. It
// depends on the uid alone, so any device computes the same one.
Rgb GeneratedCamera::ColourOf(Uid uid) {
  // The golden ratio spreads neighbouring uids far apart on the colour wheel.
  const double hue = std::fmod(uid * 0.6180339887498949, 1.0) * 6;
  const double saturation = 0.7;
  const double value = 0.85;
  const int sector = static_cast<int>(hue) % 6;
  const double f = hue - std::floor(hue);
  const double p = value * (1 - saturation);
  const double q = value * (1 - saturation * f);
  const double t = value * (1 - saturation * (1 - f));
  // These are the values of sector 0; the cases below replace them for the other five.
  double r = value, g = t, b = p;
  switch (sector) {
    case 1:
      r = q, g = value, b = p;
      break;
    case 2:
      r = p, g = value, b = t;
      break;
    case 3:
      r = p, g = q, b = value;
      break;
    case 4:
      r = t, g = p, b = value;
      break;
    case 5:
      r = value, g = p, b = q;
      break;
    default:
      break;
  }
  auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(v * 255)); };
  return {byte(r), byte(g), byte(b)};
}

}  // namespace vesk::video_client
