#include "toolkit/primitives.h"

#include <utility>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "toolkit/maths.h"
#include "util/deterministic_math.h"
#include "util/format.h"
#include "util/source_file.h"

namespace KorvaneContent {

using Shared::Util::DetMath::cos;
using Shared::Util::DetMath::sin;

namespace {

// Vertices and triangles being gathered for one mesh.
struct Builder {
  std::vector<Vec3f> positions;
  std::vector<Vec3f> normals;
  std::vector<Vec2f> texCoords;
  std::vector<uint32_t> indices;

  uint32_t vertex(const Vec3f &p, const Vec3f &n, const Vec2f &st) {
    positions.push_back(p);
    normals.push_back(n);
    texCoords.push_back(st);
    return static_cast<uint32_t>(positions.size() - 1);
  }
  void triangle(uint32_t a, uint32_t b, uint32_t c) { indices.insert(indices.end(), {a, b, c}); }
  // Corners in counter-clockwise order seen from the front.
  void quad(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    triangle(a, b, c);
    triangle(a, c, d);
  }
  Mesh mesh() {
    return Mesh(std::move(positions), std::move(normals), std::move(texCoords), std::move(indices));
  }
};

// A flat rectangle facing n, spanned by the unit axes u and v (u × v = n) scaled by the half
// extents hu and hv, centred at centre.
void face(Builder &b, const Vec3f &centre, const Vec3f &n, const Vec3f &u, const Vec3f &v, float hu,
          float hv) {
  const Vec3f du = u * hu, dv = v * hv;
  const uint32_t a = b.vertex(centre - du - dv, n, Vec2f(0, 0));
  const uint32_t c = b.vertex(centre + du - dv, n, Vec2f(1, 0));
  const uint32_t d = b.vertex(centre + du + dv, n, Vec2f(1, 1));
  const uint32_t e = b.vertex(centre - du + dv, n, Vec2f(0, 1));
  b.quad(a, c, d, e);
}

void checkSegments(int segments, int least, const char *what) {
  if (segments < least) KORVANE_THROW(" %s: %d, at least %d", what, segments, least);
}

float angleOf(int i, int segments) {
  return 2.0f * pi * static_cast<float>(i) / static_cast<float>(segments);
}

// A flat disc of the given radius at height y facing up (+1) or down (-1).
void cap(Builder &b, float radius, float y, float facing, int segments) {
  const Vec3f n(0, facing, 0);
  const uint32_t centre = b.vertex(Vec3f(0, y, 0), n, Vec2f(0.5f, 0.5f));
  std::vector<uint32_t> ring;
  for (int i = 0; i < segments; ++i) {
    const float a = angleOf(i, segments);
    const float c = cos(a), s = sin(a);
    ring.push_back(b.vertex(Vec3f(radius * c, y, radius * s), n,
                            Vec2f(0.5f + 0.5f * c, 0.5f - 0.5f * facing * s)));
  }
  for (int i = 0; i < segments; ++i) {
    const uint32_t here = ring[i], next = ring[(i + 1) % segments];
    // Angles grow from +x towards +z, which turns clockwise seen from above.
    if (facing > 0) {
      b.triangle(centre, next, here);
    } else {
      b.triangle(centre, here, next);
    }
  }
}

}  // namespace

Mesh box(const Vec3f &size) {
  Builder b;
  const Vec3f h = size * 0.5f;
  const Vec3f x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  face(b, x * h.x, x, -z, y, h.z, h.y);
  face(b, -x * h.x, -x, z, y, h.z, h.y);
  face(b, y * h.y, y, x, -z, h.x, h.z);
  face(b, -y * h.y, -y, x, z, h.x, h.z);
  face(b, z * h.z, z, x, y, h.x, h.y);
  face(b, -z * h.z, -z, -x, y, h.x, h.y);
  return b.mesh();
}

Mesh plane(float width, float depth) {
  Builder b;
  face(b, Vec3f(0, 0, 0), Vec3f(0, 1, 0), Vec3f(1, 0, 0), Vec3f(0, 0, -1), width * 0.5f,
       depth * 0.5f);
  return b.mesh();
}

Mesh frustum(float bottomRadius, float topRadius, float height, int segments) {
  checkSegments(segments, 3, "Segments of a round mesh");
  if (bottomRadius < 0 || topRadius < 0 || (bottomRadius == 0 && topRadius == 0)) {
    KORVANE_THROW(" Radii of a round mesh: %g below, %g above", static_cast<double>(bottomRadius),
                  static_cast<double>(topRadius));
  }
  Builder b;
  const float y0 = -height * 0.5f, y1 = height * 0.5f;
  // The side's slope tilts its normals: up when the top is narrower.
  const float slope = bottomRadius - topRadius;
  std::vector<uint32_t> below, above;
  for (int i = 0; i <= segments; ++i) {
    // The last column repeats the first at s = 1, so the texture wraps without a jump.
    const float a = angleOf(i % segments, segments);
    const float c = cos(a), s = sin(a);
    Vec3f n(c * height, slope, s * height);
    n.normalize();
    const float u = static_cast<float>(i) / static_cast<float>(segments);
    below.push_back(b.vertex(Vec3f(bottomRadius * c, y0, bottomRadius * s), n, Vec2f(u, 0)));
    above.push_back(b.vertex(Vec3f(topRadius * c, y1, topRadius * s), n, Vec2f(u, 1)));
  }
  for (int i = 0; i < segments; ++i) {
    // Seen from outside, growing angles run to the left, so bottom, top, next bottom turns
    // counter-clockwise. A side that ends in a point keeps only the triangle with area.
    if (bottomRadius > 0) b.triangle(below[i], above[i], below[i + 1]);
    if (topRadius > 0) b.triangle(below[i + 1], above[i], above[i + 1]);
  }
  if (topRadius > 0) cap(b, topRadius, y1, 1, segments);
  if (bottomRadius > 0) cap(b, bottomRadius, y0, -1, segments);
  return b.mesh();
}

Mesh cylinder(float radius, float height, int segments) {
  return frustum(radius, radius, height, segments);
}

Mesh cone(float radius, float height, int segments) {
  return frustum(radius, 0, height, segments);
}

Mesh sphere(float radius, int rings, int segments) {
  checkSegments(rings, 2, "Rings of a sphere");
  checkSegments(segments, 3, "Segments of a sphere");
  if (!(radius > 0)) KORVANE_THROW(" Radius of a sphere: %g", static_cast<double>(radius));
  Builder b;
  std::vector<std::vector<uint32_t>> grid;
  for (int j = 0; j <= rings; ++j) {
    const float latitude = -0.5f * pi + pi * static_cast<float>(j) / static_cast<float>(rings);
    // The poles are exact, so that the triangles there keep a clean point.
    const float ringRadius = j == 0 || j == rings ? 0.0f : cos(latitude);
    const float height = j == 0 ? -1.0f : j == rings ? 1.0f : sin(latitude);
    std::vector<uint32_t> row;
    for (int i = 0; i <= segments; ++i) {
      const float a = angleOf(i % segments, segments);
      Vec3f n(ringRadius * cos(a), height, ringRadius * sin(a));
      n.normalize();
      row.push_back(b.vertex(n * radius, n,
                             Vec2f(static_cast<float>(i) / static_cast<float>(segments),
                                   static_cast<float>(j) / static_cast<float>(rings))));
    }
    grid.push_back(std::move(row));
  }
  for (int j = 0; j < rings; ++j) {
    const std::vector<uint32_t> &below = grid[j], &above = grid[j + 1];
    for (int i = 0; i < segments; ++i) {
      if (j > 0) b.triangle(below[i], above[i], below[i + 1]);
      if (j + 1 < rings) b.triangle(below[i + 1], above[i], above[i + 1]);
    }
  }
  return b.mesh();
}

}  // namespace KorvaneContent
