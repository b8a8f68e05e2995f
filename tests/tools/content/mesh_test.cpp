#include "toolkit/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "toolkit/primitives.h"

using namespace KorvaneContent;
using KorvaneTest::errorOf;

namespace {

constexpr float tolerance = 1e-5f;

Vec3f cornerOf(const Mesh &mesh, std::size_t frame, bool highest) {
  const std::vector<Vec3f> &p = mesh.getFrame(frame).positions;
  Vec3f c = p.front();
  for (const Vec3f &v : p) {
    c = highest ? Vec3f(std::max(c.x, v.x), std::max(c.y, v.y), std::max(c.z, v.z))
                : Vec3f(std::min(c.x, v.x), std::min(c.y, v.y), std::min(c.z, v.z));
  }
  return c;
}

void expectNear(const Vec3f &actual, const Vec3f &expected, const std::string &what) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Every triangle of frame 0 winds counter-clockwise seen from where its vertices' normals point,
// and (for a closed shape around the origin) faces away from the origin; every normal has unit
// length. Degenerate triangles are faults too.
void expectOutwardTriangles(const Mesh &mesh, const std::string &what, bool closed) {
  const Frame &f = mesh.getFrame(0);
  for (const Vec3f &n : f.normals) ASSERT_NEAR(n.length(), 1.0f, tolerance) << what;
  const std::vector<uint32_t> &idx = mesh.getIndices();
  for (std::size_t i = 0; i < idx.size(); i += 3) {
    const Vec3f &a = f.positions[idx[i]], &b = f.positions[idx[i + 1]],
                &c = f.positions[idx[i + 2]];
    const Vec3f face = (b - a).cross(c - a);
    ASSERT_GT(face.length(), 1e-6f) << what << ": triangle " << i / 3 << " has no area";
    for (int k = 0; k < 3; ++k) {
      ASSERT_GT(face.dot(f.normals[idx[i + k]]), 0.0f)
          << what << ": triangle " << i / 3 << " winds against its normals";
    }
    if (closed) {
      const Vec3f centre = (a + b + c) / 3.0f;
      ASSERT_GT(face.dot(centre), 0.0f) << what << ": triangle " << i / 3 << " faces inwards";
    }
  }
}

TEST(Primitives, ShapesHaveTheirSizeCountsAndOutwardFaces) {
  const struct {
    const char *what;
    std::function<Mesh()> make;
    std::size_t vertices, triangles;
    Vec3f low, high;
    bool closed;
  } cases[] = {
      {"box", [] { return box(Vec3f(2, 4, 6)); }, 24, 12, Vec3f(-1, -2, -3), Vec3f(1, 2, 3), true},
      {"plane", [] { return plane(4, 2); }, 4, 2, Vec3f(-2, 0, -1), Vec3f(2, 0, 1), false},
      // Side columns (segments + 1, twice) and two caps of a centre and a ring.
      {"cylinder", [] { return cylinder(1, 2, 8); }, 18 + 18, 16 + 16, Vec3f(-1, -1, -1),
       Vec3f(1, 1, 1), true},
      // No top cap and one triangle a segment on the side.
      {"cone", [] { return cone(1, 3, 4); }, 10 + 5, 4 + 4, Vec3f(-1, -1.5f, -1), Vec3f(1, 1.5f, 1),
       true},
      {"frustum", [] { return frustum(2, 1, 1, 4); }, 10 + 10, 8 + 8, Vec3f(-2, -0.5f, -2),
       Vec3f(2, 0.5f, 2), true},
      // (rings + 1) rows of (segments + 1); the pole bands have one triangle a segment.
      {"sphere", [] { return sphere(2, 4, 4); }, 5 * 5, 4 * 2 + 4 * 2 * 2, Vec3f(-2, -2, -2),
       Vec3f(2, 2, 2), true},
  };
  for (const auto &c : cases) {
    const Mesh mesh = c.make();
    EXPECT_EQ(mesh.getFrameCount(), 1u) << c.what;
    EXPECT_EQ(mesh.getVertexCount(), c.vertices) << c.what;
    EXPECT_EQ(mesh.getTriangleCount(), c.triangles) << c.what;
    expectNear(cornerOf(mesh, 0, false), c.low, std::string(c.what) + " low corner");
    expectNear(cornerOf(mesh, 0, true), c.high, std::string(c.what) + " high corner");
    for (const Vec2f &st : mesh.getTexCoords()) {
      EXPECT_TRUE(st.x >= 0 && st.x <= 1 && st.y >= 0 && st.y <= 1) << c.what;
    }
    expectOutwardTriangles(mesh, c.what, c.closed);
  }
  EXPECT_NEAR(plane(1, 1).getFrame(0).normals[0].y, 1.0f, tolerance);
}

TEST(Primitives, RefuseShapesThatCannotBeMade) {
  EXPECT_NE(errorOf([] { cylinder(1, 1, 2); }).find("Segments of a round mesh: 2, at least 3"),
            std::string::npos);
  EXPECT_NE(errorOf([] { frustum(0, 0, 1, 5); }).find("Radii of a round mesh"), std::string::npos);
  EXPECT_NE(errorOf([] { sphere(1, 1, 5); }).find("Rings of a sphere: 1, at least 2"),
            std::string::npos);
}

TEST(MeshTransform, MovesPointsAndKeepsNormalsPerpendicularAndOutward) {
  // A quarter turn about y takes +x to -z; about x, +y to +z; about z, +x to +y.
  expectNear(Transform::rotationY(90).point(Vec3f(1, 0, 0)), Vec3f(0, 0, -1), "rotation y");
  expectNear(Transform::rotationX(90).point(Vec3f(0, 1, 0)), Vec3f(0, 0, 1), "rotation x");
  expectNear(Transform::rotationZ(90).point(Vec3f(1, 0, 0)), Vec3f(0, 1, 0), "rotation z");
  // Composition applies the right-hand side first.
  const Transform moveThenTurn = Transform::rotationY(90) * Transform::translation(Vec3f(2, 0, 0));
  expectNear(moveThenTurn.point(Vec3f(0, 1, 0)), Vec3f(0, 1, -2), "composition");

  // Stretching a slope keeps its normal perpendicular to it: the normal of the plane x + y = 0,
  // stretched twice along x, is (1, 2, 0) normalised.
  Vec3f expected(1, 2, 0);
  expected.normalize();
  expectNear(Transform::scaling(Vec3f(2, 1, 1)).normal(Vec3f(1, 1, 0) / std::sqrt(2.0f)), expected,
             "stretched normal");

  const struct {
    const char *what;
    Transform t;
  } shapes[] = {
      {"turned twice", Transform::rotationZ(30) * Transform::rotationX(-70)},
      {"stretched", Transform::scaling(Vec3f(3, 0.5f, 1))},
      {"mirrored", Transform::scaling(Vec3f(-1, 1, 1))},
      {"mirrored twice", Transform::scaling(Vec3f(-1, -2, 1))},
  };
  for (const auto &c : shapes) {
    Mesh mesh = sphere(1, 5, 7);
    mesh.join(box(Vec3f(0.5f, 3, 0.5f)));
    mesh.transform(c.t);
    expectOutwardTriangles(mesh, c.what, true);
  }
  EXPECT_NE(errorOf([] {
              box(Vec3f(1, 1, 1)).transform(Transform::scaling(Vec3f(1, 0, 1)));
            }).find("A transform that flattens a mesh is refused"),
            std::string::npos);
}

TEST(MeshFrames, AnimateJoinAndMapCoordinates) {
  // A bar swinging over four frames, joined to a still base that repeats its one frame.
  Mesh bar = box(Vec3f(0.2f, 2, 0.2f));
  bar.transform(Transform::translation(Vec3f(0, 1, 0)));
  bar.animate(4,
              [](std::size_t f) { return Transform::rotationZ(-30.0f * static_cast<float>(f)); });
  Mesh base = cylinder(1, 0.5f, 6);
  const std::size_t baseVertices = base.getVertexCount();
  base.join(bar);

  ASSERT_EQ(base.getFrameCount(), 4u);
  ASSERT_EQ(base.getVertexCount(), baseVertices + 24);
  for (std::size_t f = 0; f < 4; ++f) {
    const Frame &frame = base.getFrame(f);
    ASSERT_EQ(frame.positions.size(), base.getVertexCount());
    ASSERT_EQ(frame.normals.size(), base.getVertexCount());
    // The base is the same in every frame; the bar's tip turns by 30 degrees a frame.
    EXPECT_EQ(frame.positions[0], base.getFrame(0).positions[0]);
    const float angle = 30.0f * static_cast<float>(f) * 3.14159265f / 180.0f;
    const Vec3f tip = cornerOf(bar, f, true);
    EXPECT_NEAR(tip.y, 0.1f * std::sin(angle) + 2 * std::cos(angle), 1e-4f) << f;
  }
  // The bar's triangles follow the base's vertices.
  for (std::size_t i = 0; i < bar.getIndices().size(); ++i) {
    EXPECT_EQ(base.getIndices()[base.getIndices().size() - bar.getIndices().size() + i],
              bar.getIndices()[i] + baseVertices);
  }

  Mesh threeFrames = box(Vec3f(1, 1, 1));
  threeFrames.setFrameCount(3);
  EXPECT_NE(errorOf([&] { base.join(threeFrames); }).find("Meshes of 4 and 3 frames do not join"),
            std::string::npos);
  EXPECT_NE(errorOf([&] {
              threeFrames.setFrameCount(2);
            }).find("A mesh of 3 frames cannot become one of 2"),
            std::string::npos);
  EXPECT_NE(errorOf([&] {
              threeFrames.transformFrame(1, Transform::scaling(Vec3f(-1, 1, 1)));
            }).find("A frame takes no mirroring"),
            std::string::npos);

  Mesh quad = plane(1, 1);
  quad.mapTexCoords(Vec2f(0.5f, 0.25f), Vec2f(0.5f, 0.25f));
  for (const Vec2f &st : quad.getTexCoords()) {
    EXPECT_TRUE(st.x == 0.5f || st.x == 1.0f) << st.x;
    EXPECT_TRUE(st.y == 0.25f || st.y == 0.5f) << st.y;
  }
}

TEST(MeshFrames, RefusesInconsistentArrays) {
  EXPECT_NE(errorOf([] {
              Mesh({Vec3f()}, {}, {Vec2f()}, {});
            }).find("one normal and one texture coordinate per position"),
            std::string::npos);
  EXPECT_NE(errorOf([] {
              Mesh({Vec3f(), Vec3f()}, {Vec3f(), Vec3f()}, {Vec2f(), Vec2f()}, {0, 1});
            }).find("three a triangle: 2 indices"),
            std::string::npos);
  EXPECT_NE(errorOf([] {
              Mesh({Vec3f(), Vec3f()}, {Vec3f(), Vec3f()}, {Vec2f(), Vec2f()}, {0, 1, 2});
            }).find("Index 2 is not below the vertex count 2"),
            std::string::npos);
}

}  // namespace
