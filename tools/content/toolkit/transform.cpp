/*
 * Builds, combines and applies affine maps, with m multiplying column vectors and offset added
 * afterwards. The factories start from the identity and replace just the entries they need. A
 * chain folded by operator* can then be applied to each vertex through point and normal; normal
 * and determinant ignore the offset.
 */
#include "toolkit/transform.h"

#include "toolkit/maths.h"
#include "util/deterministic_math.h"

namespace KorvaneContent {

using Shared::Util::DetMath::cos;
using Shared::Util::DetMath::sin;

Transform::Transform() : m{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}} {}

Transform Transform::translation(const Vec3f &offset) {
  Transform t;
  t.offset = offset;
  return t;
}

Transform Transform::scaling(const Vec3f &factors) {
  Transform t;
  t.m[0][0] = factors.x;
  t.m[1][1] = factors.y;
  t.m[2][2] = factors.z;
  return t;
}

Transform Transform::scaling(float factor) {
  return scaling(Vec3f(factor, factor, factor));
}

Transform Transform::rotationX(float degrees) {
  return turn(1, 2, degrees);
}

Transform Transform::rotationY(float degrees) {
  // The axes go in cyclic order, z towards x, so 90 degrees takes +z to +x. Swapping them would
  // reverse the turn.
  return turn(2, 0, degrees);
}

Transform Transform::rotationZ(float degrees) {
  return turn(0, 1, degrees);
}

Transform Transform::turn(int a, int b, float degrees) {
  const float c = cos(radians(degrees)), s = sin(radians(degrees));
  Transform t;
  // Column a is where axis a lands: rotationZ(90) has c = 0 and s = 1, so x goes to y.
  t.m[a][a] = c;
  t.m[a][b] = -s;
  t.m[b][a] = s;
  t.m[b][b] = c;
  return t;
}

Transform Transform::operator*(const Transform &other) const {
  Transform result;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      result.m[r][c] = m[r][0] * other.m[0][c] + m[r][1] * other.m[1][c] + m[r][2] * other.m[2][c];
    }
  }
  // The other offset passes through this linear part before this offset is added: scaling(2) *
  // translation of (1, 0, 0) ends with offset (2, 0, 0).
  result.offset = point(other.offset);
  return result;
}

Vec3f Transform::point(const Vec3f &p) const {
  return Vec3f(m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + offset.x,
               m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + offset.y,
               m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + offset.z);
}

Vec3f Transform::normal(const Vec3f &n) const {
  // The cofactor matrix is the inverse transpose times the determinant; its sign is taken out
  // again so that a mirrored normal still points out of the mirrored surface.
  const float cof[3][3] = {
      {m[1][1] * m[2][2] - m[1][2] * m[2][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
       m[1][0] * m[2][1] - m[1][1] * m[2][0]},
      {m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][0] * m[2][2] - m[0][2] * m[2][0],
       m[0][1] * m[2][0] - m[0][0] * m[2][1]},
      {m[0][1] * m[1][2] - m[0][2] * m[1][1], m[0][2] * m[1][0] - m[0][0] * m[1][2],
       m[0][0] * m[1][1] - m[0][1] * m[1][0]},
  };
  const float sign = determinant() < 0 ? -1.0f : 1.0f;
  // No division by the determinant is needed, so a flattening transform does not divide by zero
  // here. Scaling by (2, 1, 1) has cofactors 1, 2, 2 on the diagonal and turns the direction (1,
  // 1, 0) into (1, 2, 0).
  Vec3f result(sign * (cof[0][0] * n.x + cof[0][1] * n.y + cof[0][2] * n.z),
               sign * (cof[1][0] * n.x + cof[1][1] * n.y + cof[1][2] * n.z),
               sign * (cof[2][0] * n.x + cof[2][1] * n.y + cof[2][2] * n.z));
  // Cofactors change the length too: scaling(2) multiplies a normal by 4.
  result.normalize();
  return result;
}

float Transform::determinant() const {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

}  // namespace KorvaneContent
