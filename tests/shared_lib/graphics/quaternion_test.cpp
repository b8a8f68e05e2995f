/*
 * Checks quaternion arithmetic, its conversion to axes and matrices, the camera that uses it and
 * two integer bit helpers. Single turns with known results come first, then products, length and
 * interpolation, and the camera test relies on the same axis conventions. Each test keeps its
 * objects local, so the tests can run in any order. Results that pass through sines or products
 * are mostly compared within a tolerance, the rest exactly.
 */
#include "graphics/quaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "graphics/camera.h"
#include "graphics/math_util.h"

using namespace Shared::Graphics;

namespace {

constexpr float pi = 3.14159265f;
// Single-precision sines and cosines of the half angles carry about one unit in the last place.
constexpr float tolerance = 1e-6f;

void expectNear(const Vec3f &actual, const Vec3f &expected) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << actual.toString();
  EXPECT_NEAR(actual.y, expected.y, tolerance) << actual.toString();
  EXPECT_NEAR(actual.z, expected.z, tolerance) << actual.toString();
}

// Compares component by component, so the sign counts: q and −q describe the same rotation, yet
// this check tells them apart.
void expectNear(const Quaternion &actual, float w, const Vec3f &v) {
  EXPECT_NEAR(actual.getW(), w, tolerance);
  expectNear(actual.getV(), v);
}

TEST(Quaternion, NoTurnIsTheIdentityWithTheIdentityMatrix) {
  const Quaternion q(EulerAngles(0, 0, 0));
  EXPECT_EQ(q.getW(), 1.0f);
  EXPECT_EQ(q.getV(), Vec3f(0, 0, 0));
  EXPECT_EQ(q.toMatrix3(), Matrix3f());
  EXPECT_EQ(q.toMatrix4(), Matrix4f());
  EXPECT_EQ(Quaternion().getW(), 1.0f);
}

TEST(Quaternion, AQuarterTurnAboutXTurnsTheYAxisOntoZ) {
  const Quaternion q(EulerAngles(pi / 2, 0, 0));
  // A quaternion stores half the angle: a turn of π/2 gives w = cos(π/4) and x = sin(π/4), both
  // √0.5 ≈ 0.707.
  expectNear(q, std::sqrt(0.5f), Vec3f(std::sqrt(0.5f), 0, 0));
  expectNear(q.getLocalXAxis(), Vec3f(1, 0, 0));
  expectNear(q.getLocalYAxis(), Vec3f(0, 0, 1));
  expectNear(q.getLocalZAxis(), Vec3f(0, -1, 0));

  // Column-major: element (row 2, column 1) is index 1 × 3 + 2 and 1 × 4 + 2.
  EXPECT_NEAR(q.toMatrix3()[5], 1.0f, tolerance);
  const Matrix4f m = q.toMatrix4();
  EXPECT_NEAR(m[6], 1.0f, tolerance);
  EXPECT_EQ(m[15], 1.0f);
  // The bottom row and the translation column must be exactly 0, since a rotation neither moves
  // nor projects a point.
  for (const int index : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(m[index], 0.0f) << index;

  // The axis-angle form gives the same rotation.
  expectNear(Quaternion(AxisAngle(Vec3f(1, 0, 0), pi / 2)), q.getW(), q.getV());
}

TEST(Quaternion, EulerAnglesComposeInTheOrderXThenYThenZ) {
  const EulerAngles e(0.3f, -0.7f, 1.1f);
  const Quaternion x(EulerAngles(e.x, 0, 0)), y(EulerAngles(0, e.y, 0)), z(EulerAngles(0, 0, e.z));
  const Quaternion expected = x * y * z;
  expectNear(Quaternion(e), expected.getW(), expected.getV());
  // Rotations do not commute: another order gives another quaternion.
  const Quaternion other = z * y * x;
  EXPECT_GT(std::fabs(other.getV().x - expected.getV().x), 0.01f);
}

TEST(Quaternion, HamiltonProductConjugateAndLength) {
  const Quaternion q(0.5f, Vec3f(1.0f, -2.0f, 3.0f));
  const Quaternion r(-1.5f, Vec3f(0.25f, 4.0f, -1.0f));
  expectNear(Quaternion() * q, q.getW(), q.getV());
  expectNear(q * Quaternion(), q.getW(), q.getV());

  // (wa wb − va·vb, wa vb + wb va + va × vb), worked by hand.
  const Quaternion p = q * r;
  // Here w = −0.75 + 10.75 = 10, and the vector part below is (−11.375, 6.75, −0.5).
  EXPECT_FLOAT_EQ(p.getW(), -0.75f - (0.25f - 8.0f - 3.0f));
  expectNear(p.getV(), Vec3f(0.125f - 1.5f + (2.0f - 12.0f), 2.0f + 3.0f + (0.75f + 1.0f),
                             -0.5f - 4.5f + (4.0f + 0.5f)));
  Quaternion accumulated = q;
  accumulated *= r;
  expectNear(accumulated, p.getW(), p.getV());

  const float length = q.length();
  EXPECT_FLOAT_EQ(length, std::sqrt(0.25f + 1.0f + 4.0f + 9.0f));
  expectNear(q.conjugate(), 0.5f, Vec3f(-1.0f, 2.0f, -3.0f));
  const Quaternion product = q * q.conjugate();
  // The product is |q|² = 14.25, where neighbouring floats lie almost 1e-6 apart, so it gets a
  // wider margin than the shared one.
  EXPECT_NEAR(product.getW(), length * length, 1e-5f);
  expectNear(product.getV(), Vec3f(0, 0, 0));

  Quaternion unit = q;
  unit.normalize();
  EXPECT_NEAR(unit.length(), 1.0f, tolerance);
  expectNear(q + r, -1.0f, Vec3f(1.25f, 2.0f, 2.0f));
}

TEST(Quaternion, LerpIsComponentWiseAndNotNormalised) {
  const Quaternion a(1, Vec3f(0, 0, 0));
  const Quaternion b(0, Vec3f(1, 0, 0));
  expectNear(a.lerp(0.0f, b), 1, Vec3f(0, 0, 0));
  expectNear(a.lerp(1.0f, b), 0, Vec3f(1, 0, 0));
  // Halfway, the length has dropped to √(0.25 + 0.25) ≈ 0.707, so a caller who needs a unit
  // quaternion must normalise the result.
  const Quaternion half = a.lerp(0.5f, b);
  expectNear(half, 0.5f, Vec3f(0.5f, 0, 0));
  EXPECT_NEAR(half.length(), std::sqrt(0.5f), tolerance);
}

TEST(Camera, TurnsAboutItsOwnAxesAndMovesAlongThem) {
  Camera camera;
  EXPECT_EQ(camera.getPosition(), Vec3f(0, 0, 0));
  // Half a turn about Y points local Z along world −Z, so a step of 1 ends at z = −1.
  camera.rotateY(pi);
  camera.moveLocalZ(1.0f);
  expectNear(camera.getPosition(), Vec3f(0, 0, -1));

  // After a quarter turn about its own X axis the camera's Y axis points along world Z.
  Camera tilted;
  tilted.rotateX(pi / 2);
  tilted.moveLocalY(2.0f);
  tilted.moveLocalX(1.0f);
  expectNear(tilted.getPosition(), Vec3f(1, 0, 2));
  // A turn about its own Z axis then happens in its tilted frame: local X goes to world Z.
  tilted.rotateZ(pi / 2);
  expectNear(tilted.getOrientation().getLocalXAxis(), Vec3f(0, 0, 1));

  tilted.setPosition(Vec3f(4, 5, 6));
  tilted.setOrientation(Quaternion());
  EXPECT_EQ(tilted.getPosition(), Vec3f(4, 5, 6));
  EXPECT_EQ(tilted.getOrientation().getW(), 1.0f);
}

TEST(PowerOfTwo, NextPowerOfTwoAndSetBits) {
  // Zero stays 0, powers of two map to themselves, and a value above 0x80000000 gives 0 because
  // 2^32 does not fit in 32 bits.
  const struct {
    uint32_t n;
    uint32_t next;
  } powers[] = {{0, 0},          {1, 1},    {2, 2},     {3, 4},   {5, 8},
                {64, 64},        {65, 128}, {100, 128}, {60, 64}, {0x80000000u, 0x80000000u},
                {0x80000001u, 0}};
  for (const auto &c : powers) EXPECT_EQ(nextPowerOfTwo(c.n), c.next) << c.n;

  // Negative numbers count by their two's complement bits: −1 has all 32 set and INT32_MIN just
  // the sign bit.
  const struct {
    int32_t n;
    int bits;
  } counts[] = {{0, 0},   {1, 1},   {7, 3},         {64, 1},
                {100, 3}, {-1, 32}, {INT32_MIN, 1}, {0x55555555, 16}};
  for (const auto &c : counts) EXPECT_EQ(countSetBits(c.n), c.bits) << c.n;
}

}  // namespace
