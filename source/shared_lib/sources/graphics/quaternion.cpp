/*
 * Represents rotations as a scalar w and a vector v, built from Euler angles or from an axis and
 * angle in radians. Products combine rotations, and the matrix conversions turn the result into a
 * form that can be applied to vectors. The matrix formula assumes unit length, which sums and
 * interpolation do not preserve, so normalize belongs between them and a conversion.
 */
#include "graphics/quaternion.h"

#include <cmath>

namespace Shared {
namespace Graphics {

// Builds one half-angle quaternion per axis and multiplies them. With column vectors the rightmost
// factor acts first: z, then y, then x.
Quaternion::Quaternion(const EulerAngles &eulerAngles) {
  const Quaternion qx(std::cos(eulerAngles.x / 2.0f),
                      Vec3f(std::sin(eulerAngles.x / 2.0f), 0.0f, 0.0f));
  const Quaternion qy(std::cos(eulerAngles.y / 2.0f),
                      Vec3f(0.0f, std::sin(eulerAngles.y / 2.0f), 0.0f));
  const Quaternion qz(std::cos(eulerAngles.z / 2.0f),
                      Vec3f(0.0f, 0.0f, std::sin(eulerAngles.z / 2.0f)));
  *this = qx * qy * qz;
}

Quaternion::Quaternion(const AxisAngle &axisAngle) {
  setAxisAngle(axisAngle);
}

// The axis must have unit length for the result to have it too. Half a turn about z gives w near 0
// and v near (0, 0, 1).
void Quaternion::setAxisAngle(const AxisAngle &axisAngle) {
  w = std::cos(axisAngle.angle / 2.0f);
  v = axisAngle.axis * std::sin(axisAngle.angle / 2.0f);
}

float Quaternion::length() const {
  return std::sqrt(w * w + v.x * v.x + v.y * v.y + v.z * v.z);
}

// Needs a non-zero length, because the factor is its reciprocal.
void Quaternion::normalize() {
  const float factor = 1.0f / length();
  w *= factor;
  v *= factor;
}

// For a unit quaternion this is the inverse, the same rotation turned backwards.
Quaternion Quaternion::conjugate() const {
  return Quaternion(w, -v);
}

Quaternion Quaternion::operator+(const Quaternion &q) const {
  return Quaternion(w + q.w, v + q.v);
}

Quaternion &Quaternion::operator+=(const Quaternion &q) {
  return *this = *this + q;
}

// The cross product makes the order of the operands matter: a * b applies b first, then a.
Quaternion Quaternion::operator*(const Quaternion &q) const {
  return Quaternion(w * q.w - v.dot(q.v), q.v * w + v * q.w + v.cross(q.v));
}

Quaternion &Quaternion::operator*=(const Quaternion &q) {
  return *this = *this * q;
}

// Blends each component linearly, without clamping t or restoring unit length. Halfway between w =
// 1 and v = (0, 0, 1) lies w = 0.5, v = (0, 0, 0.5), of length about 0.707.
Quaternion Quaternion::lerp(float t, const Quaternion &q) const {
  return Quaternion(w * (1.0f - t) + q.w * t, v * (1.0f - t) + q.v * t);
}

// For a quarter turn about z, w and z are both about 0.7071, so m(0, 0) is 0, m(0, 1) is -1 and
// m(1, 0) is 1: the x axis lands on y.
Matrix3f Quaternion::toMatrix3() const {
  const float x = v.x, y = v.y, z = v.z;
  Matrix3f m;
  m(0, 0) = 1.0f - 2.0f * y * y - 2.0f * z * z;
  m(0, 1) = 2.0f * x * y - 2.0f * w * z;
  m(0, 2) = 2.0f * x * z + 2.0f * w * y;
  m(1, 0) = 2.0f * x * y + 2.0f * w * z;
  m(1, 1) = 1.0f - 2.0f * x * x - 2.0f * z * z;
  m(1, 2) = 2.0f * y * z - 2.0f * w * x;
  m(2, 0) = 2.0f * x * z - 2.0f * w * y;
  m(2, 1) = 2.0f * y * z + 2.0f * w * x;
  m(2, 2) = 1.0f - 2.0f * x * x - 2.0f * y * y;
  return m;
}

Matrix4f Quaternion::toMatrix4() const {
  const Matrix3f rotation = toMatrix3();
  // Only the upper 3 x 3 part is filled below; the fourth row and column keep what the default
  // constructor gives them.
  Matrix4f m;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) m(row, column) = rotation(row, column);
  }
  return m;
}

namespace {
// Column c is where the rotation sends unit axis c, which is why the local axes are read from
// columns.
Vec3f column(const Matrix3f &m, int c) {
  return Vec3f(m(0, c), m(1, c), m(2, c));
}
}  // namespace

Vec3f Quaternion::getLocalXAxis() const {
  return column(toMatrix3(), 0);
}

Vec3f Quaternion::getLocalYAxis() const {
  return column(toMatrix3(), 1);
}

Vec3f Quaternion::getLocalZAxis() const {
  return column(toMatrix3(), 2);
}

}  // namespace Graphics
}  // namespace Shared
