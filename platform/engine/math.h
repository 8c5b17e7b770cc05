#pragma once

#include <cmath>

namespace vesk::engine {

struct Vec2 {
  float x = 0;
  float y = 0;

  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vec2 a, Vec2 b) = default;
};

struct Vec3 {
  float x = 0;
  float y = 0;
  float z = 0;

  friend Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend bool operator==(Vec3 a, Vec3 b) = default;
};

inline Vec3 Lerp(Vec3 a, Vec3 b, float t) {
  return a + (b - a) * t;
}
inline float Lerp(float a, float b, float t) {
  return a + (b - a) * t;
}

// RGBA, each channel 0..1.
struct Color {
  float r = 1;
  float g = 1;
  float b = 1;
  float a = 1;

  friend bool operator==(Color, Color) = default;
};

// An affine transform: a 3x3 linear part (rows) and a translation.
struct Affine {
  float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Vec3 t;

  // Translation * rotation (Euler degrees, applied z, then x, then y) * scale.
  static Affine FromTrs(Vec3 position, Vec3 eulerDegrees, Vec3 scale);

  Vec3 Point(Vec3 p) const;
  Vec3 Direction(Vec3 d) const;
  // The inverse; a degenerate (zero-scale) transform inverts to the undoing
  // of its translation alone, so callers never see NaN.
  Affine Inverse() const;

  friend Affine operator*(const Affine& a, const Affine& b);
};

}  // namespace vesk::engine
