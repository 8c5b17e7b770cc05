/*
 * Builds, applies, inverts and composes affine transforms that map a column vector p to m * p + t.
 * FromTrs fills both parts, Point adds the translation to what Direction gives, and Inverse and
 * the product reuse those two, so all of them must keep the column convention.
 */
#include "platform/engine/math.h"

#include <numbers>

namespace vesk::engine {
namespace {

constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;

using Matrix = float[3][3];

// Writes out while still reading a and b, so out must not be the same array as either.
void Multiply(const Matrix& a, const Matrix& b, Matrix& out) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      out[r][c] = a[r][0] * b[0][c] + a[r][1] * b[1][c] + a[r][2] * b[2][c];
    }
  }
}

}  // namespace

Affine Affine::FromTrs(Vec3 position, Vec3 eulerDegrees, Vec3 scale) {
  const float cx = std::cos(eulerDegrees.x * kDegrees), sx = std::sin(eulerDegrees.x * kDegrees);
  const float cy = std::cos(eulerDegrees.y * kDegrees), sy = std::sin(eulerDegrees.y * kDegrees);
  const float cz = std::cos(eulerDegrees.z * kDegrees), sz = std::sin(eulerDegrees.z * kDegrees);
  const Matrix rx = {{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}};
  const Matrix ry = {{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}};
  const Matrix rz = {{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}};
  // z first, then x, then y: R = Ry * Rx * Rz.
  Matrix yx;
  Multiply(ry, rx, yx);
  Affine result;
  Multiply(yx, rz, result.m);
  const float s[3] = {scale.x, scale.y, scale.z};
  for (int r = 0; r < 3; ++r) {
    // Scaling column c is a diagonal matrix on the right, so scale acts before rotation: scale (2,
    // 1, 1) with a 90 degree z turn takes (1, 0, 0) to about (0, 2, 0).
    for (int c = 0; c < 3; ++c) result.m[r][c] *= s[c];
  }
  result.t = position;
  return result;
}

Vec3 Affine::Direction(Vec3 d) const {
  return {m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z,
          m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
          m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z};
}

Vec3 Affine::Point(Vec3 p) const {
  return Direction(p) + t;
}

Affine Affine::Inverse() const {
  const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                    m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Affine inv;
  // For a FromTrs result the determinant is the product of the scales: a uniform 1e-7 gives about
  // 1e-21 and counts as degenerate.
  if (std::fabs(det) < 1e-20f) {
    inv.t = Vec3{} - t;
    return inv;
  }
  const float k = 1.0f / det;
  inv.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * k;
  inv.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
  inv.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
  inv.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k;
  inv.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
  inv.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
  inv.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k;
  inv.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
  inv.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
  // Solving p = m * q + t for q gives inv.m * p - inv.m * t, so this needs the finished inv.m.
  inv.t = Vec3{} - inv.Direction(t);
  return inv;
}

Affine operator*(const Affine& a, const Affine& b) {
  Affine result;
  Multiply(a.m, b.m, result.m);
  result.t = a.Point(b.t);
  return result;
}

}  // namespace vesk::engine
