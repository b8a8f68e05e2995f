// Affine transforms of mesh vertices: a 3 × 3 linear part and a translation, in single precision
// with the deterministic sine and cosine, so that a model comes out with the same bytes on every
// machine. Angles are in degrees; y is up, as in the game's world.
#pragma once

#include "graphics/vec.h"

namespace KorvaneContent {

using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec3f;

class Transform {
 public:
  // The identity.
  Transform();

  static Transform translation(const Vec3f &offset);
  static Transform scaling(const Vec3f &factors);
  static Transform scaling(float factor);
  // Right-handed turns about the axes through the origin.
  static Transform rotationX(float degrees);
  static Transform rotationY(float degrees);
  static Transform rotationZ(float degrees);

  // (a * b) applies b first, then a.
  Transform operator*(const Transform &other) const;

  Vec3f point(const Vec3f &p) const;
  // The normal of the transformed surface, unit length: the inverse transpose of the linear part,
  // which keeps normals perpendicular under uneven scaling and outward under mirroring.
  Vec3f normal(const Vec3f &n) const;
  // Of the linear part: negative for a mirroring transform, zero for a flattening one.
  float determinant() const;

 private:
  // A turn in the plane of axes a and b, taking a towards b.
  static Transform turn(int a, int b, float degrees);

  float m[3][3];
  Vec3f offset;
};

}  // namespace KorvaneContent
