// Rotations for the free cameras of the intro and the menus: a rotation quaternion with its
// conversions from Euler angles and an axis-angle pair, and to rotation matrices. Single-precision
// floats throughout (sine, cosine and square root included); angles are in radians. These never
// feed the simulation, so the platform's float maths is used.
#pragma once

#include "graphics/matrix.h"
#include "graphics/vec.h"

namespace Shared {
namespace Graphics {

// Rotation angles about the x, y and z axes, in radians.
class EulerAngles {
 public:
  EulerAngles(float x, float y, float z) : x(x), y(y), z(z) {}

  float x;
  float y;
  float z;
};

class AxisAngle {
 public:
  AxisAngle() = default;
  AxisAngle(const Vec3f &axis, float angle) : axis(axis), angle(angle) {}

  Vec3f axis;
  // Radians.
  float angle = 0.0f;
};

class Quaternion {
 public:
  // The identity: w = 1, v = (0, 0, 0).
  Quaternion() = default;
  Quaternion(float w, const Vec3f &v) : w(w), v(v) {}
  // qx × qy × qz, each the half-angle rotation about its own axis.
  explicit Quaternion(const EulerAngles &eulerAngles);
  // w = cos(angle / 2), v = axis × sin(angle / 2); the axis is taken as it is, not normalised.
  explicit Quaternion(const AxisAngle &axisAngle);

  void setAxisAngle(const AxisAngle &axisAngle);

  float getW() const { return w; }
  const Vec3f &getV() const { return v; }

  float length() const;
  void normalize();
  Quaternion conjugate() const;

  Quaternion operator+(const Quaternion &q) const;
  Quaternion &operator+=(const Quaternion &q);
  // The Hamilton product this × q.
  Quaternion operator*(const Quaternion &q) const;
  Quaternion &operator*=(const Quaternion &q);

  // this × (1 − t) + q × t component by component, not normalised.
  Quaternion lerp(float t, const Quaternion &q) const;

  Matrix3f toMatrix3() const;
  // The rotation in the upper 3 × 3 block; the fourth row and column are (0, 0, 0, 1).
  Matrix4f toMatrix4() const;

  // The columns of the rotation matrix.
  Vec3f getLocalXAxis() const;
  Vec3f getLocalYAxis() const;
  Vec3f getLocalZAxis() const;

 private:
  float w = 1.0f;
  Vec3f v;
};

}  // namespace Graphics
}  // namespace Shared
