// Meshes as the V3D files hold them: key frames of vertex positions and normals over one set of
// texture coordinates and one triangle list, with a material and up to five texture names.
// Primitives start with one frame; transforms, key frames and joins build models from them.
//
// Triangles wind counter-clockwise seen from the side their normals point to (the model renderer
// culls the other side unless the mesh is two-sided). Texture coordinate t = 0 is the image's
// first pixmap row, which is its bottom row.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/model.h"
#include "toolkit/transform.h"

namespace KorvaneContent {

struct Frame {
  std::vector<Vec3f> positions;
  std::vector<Vec3f> normals;
};

struct Material {
  Vec3f diffuse{1, 1, 1};
  Vec3f specular{0, 0, 0};
  float specularPower = 0;
  // Above 0 and at most 1: the reader takes 0 for 1.
  float opacity = 1;
  // The team colour shows where the diffuse texture's alpha is below 1.
  bool customColor = false;
  bool twoSided = false;
  // Left out when the scene is drawn for picking.
  bool noSelect = false;
};

class Mesh {
 public:
  Mesh() = default;
  // One frame. normals and texCoords have one entry per position; indices come three a triangle.
  Mesh(std::vector<Vec3f> positions, std::vector<Vec3f> normals, std::vector<Vec2f> texCoords,
       std::vector<uint32_t> indices);

  std::size_t getFrameCount() const { return frames.size(); }
  std::size_t getVertexCount() const { return texCoords.size(); }
  std::size_t getTriangleCount() const { return indices.size() / 3; }
  const Frame &getFrame(std::size_t i) const { return frames.at(i); }
  const std::vector<Vec2f> &getTexCoords() const { return texCoords; }
  const std::vector<uint32_t> &getIndices() const { return indices; }

  // Every frame. A mirroring transform also reverses each triangle, so that its front stays
  // outside; a flattening one (determinant 0) is refused.
  Mesh &transform(const Transform &t);
  // One frame; mirroring is refused here, since all frames share one winding.
  Mesh &transformFrame(std::size_t frame, const Transform &t);
  // count frames: a one-frame mesh repeats its frame, a mesh of count frames stays, any other
  // count is refused.
  Mesh &setFrameCount(std::size_t count);
  // setFrameCount(count), then frame f is transformed by motion(f).
  Mesh &animate(std::size_t count, const std::function<Transform(std::size_t frame)> &motion);
  // Appends the other mesh's vertices and triangles. The frame counts must agree, except that a
  // one-frame mesh joins any other by repeating its frame. The material and names stay this
  // mesh's.
  Mesh &join(const Mesh &other);
  // Maps the texture coordinates from the unit square into the rectangle at origin of size size:
  // how parts that share one texture take their own region of it.
  Mesh &mapTexCoords(const Vec2f &origin, const Vec2f &size);

  // At most 64 bytes.
  std::string name;
  Material material;
  // The file name of each texture kind beside the model (kind 0 the diffuse texture, kind 2 the
  // normal map), lower case; empty for none. A mesh with any texture writes its coordinates.
  std::array<std::string, Shared::Graphics::meshTextureCount> textures;

 private:
  std::vector<Frame> frames;
  std::vector<Vec2f> texCoords;
  std::vector<uint32_t> indices;
};

}  // namespace KorvaneContent
