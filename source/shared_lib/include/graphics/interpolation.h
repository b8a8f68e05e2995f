// The key frames of a mesh interpolated for one point of its animation: t from 0 to 1 and whether
// the animation cycles. The renderer draws from getVertices and getNormals, which fall back to the
// mesh's own arrays when it has a single frame.
#pragma once

#include <cstdint>
#include <memory>

#include "graphics/vec.h"

namespace Shared {
namespace Graphics {

class Mesh;

// The key frames around t of a mesh of frameCount frames (two or more) and how far t lies between
// them: a cycle runs from frame 0 back round to frame 0, otherwise t = 1 is the last frame.
struct KeyFramePair {
  uint32_t prev;
  uint32_t next;
  float local;
};
KeyFramePair keyFramesAt(uint32_t frameCount, float t, bool cycle);

class InterpolationData {
 public:
  explicit InterpolationData(const Mesh *mesh);
  ~InterpolationData();
  InterpolationData(const InterpolationData &) = delete;
  InterpolationData &operator=(const InterpolationData &) = delete;

  const Vec3f *getVertices() const;
  const Vec3f *getNormals() const;

  // Positions, then normals. A t outside [0, 1] (or NaN) is printed and thrown before either
  // array changes.
  void update(float t, bool cycle);
  void updateVertices(float t, bool cycle);
  void updateNormals(float t, bool cycle);

 private:
  void checkRange(float t, bool cycle) const;

  const Mesh *mesh;
  // Only for meshes of more than one frame; filled by the first update.
  std::unique_ptr<Vec3f[]> vertices;
  std::unique_ptr<Vec3f[]> normals;
};

}  // namespace Graphics
}  // namespace Shared
