/*
 * Blends the key frames of a mesh into one pose for a given time. keyFramesAt turns a time from 0
 * to 1 into two frame numbers and a fraction, and the update methods use them to fill the position
 * and normal arrays that InterpolationData owns. Those arrays exist only for a mesh with several
 * frames; otherwise the getters hand out the mesh's own arrays. The time is range-checked before a
 * frame number is computed from it. The mesh is held by plain pointer, so it must outlive the
 * object.
 */
#include "graphics/interpolation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graphics/model.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/conversion.h"

namespace Shared {
namespace Graphics {

namespace {

// The frame at or before f, at most last. Near 2^32 frames the product f rounds up to 2^32, the
// first float past uint32_t's range, where the conversion itself would be undefined.
uint32_t frameAtOrBefore(float f, uint32_t last) {
  constexpr float beyondFrameIndices = 4294967296.0f;
  return f >= beyondFrameIndices ? last : std::min(last, static_cast<uint32_t>(f));
}

// out = a + (b - a) × local, component by component, over whole frames of vertexCount vectors.
void lerpFrames(Vec3f *out, const Vec3f *source, uint32_t frameCount, uint32_t vertexCount, float t,
                bool cycle) {
  // A frame count of 0 must not go further: the cyclic branch of keyFramesAt takes a remainder by
  // it.
  if (frameCount <= 1 || out == nullptr || source == nullptr) return;
  const KeyFramePair pair = keyFramesAt(frameCount, t, cycle);
  // Widened before the multiplication, so that frame times vertex count is not cut to 32 bits on a
  // 64-bit build.
  const Vec3f *a = &source[static_cast<std::size_t>(pair.prev) * vertexCount];
  const Vec3f *b = &source[static_cast<std::size_t>(pair.next) * vertexCount];
  const float local = pair.local;
  for (uint32_t j = 0; j < vertexCount; ++j) {
    out[j].x = a[j].x + (b[j].x - a[j].x) * local;
    out[j].y = a[j].y + (b[j].y - a[j].y) * local;
    out[j].z = a[j].z + (b[j].z - a[j].z) * local;
  }
}

}  // namespace

KeyFramePair keyFramesAt(uint32_t frameCount, float t, bool cycle) {
  KeyFramePair pair{};
  if (cycle) {
    // A cycle has as many intervals as frames, the last leading back to frame 0. With 4 frames, t
    // = 0.875 gives f = 3.5, so prev 3, next 0, local 0.5.
    const float f = static_cast<float>(frameCount) * t;
    pair.prev = frameAtOrBefore(f, frameCount - 1);
    pair.next = (pair.prev + 1) % frameCount;
    pair.local = f - static_cast<float>(pair.prev);
  } else {
    // Without a cycle there is one interval fewer. With 5 frames, t = 1 gives f = 4; prev is held
    // at 3, so next is 4 and local 1, which is exactly the last frame.
    const float f = static_cast<float>(frameCount - 1) * t;
    pair.prev = frameAtOrBefore(f, frameCount - 2);
    pair.next = std::min(frameCount - 1, pair.prev + 1);
    pair.local = f - static_cast<float>(pair.prev);
  }
  return pair;
}

InterpolationData::InterpolationData(const Mesh *mesh) : mesh(mesh) {
  // Both arrays are made together or not at all. Once made, the getters return them even before an
  // update has filled them.
  if (mesh->getFrameCount() > 1) {
    vertices = std::make_unique<Vec3f[]>(mesh->getVertexCount());
    normals = std::make_unique<Vec3f[]>(mesh->getVertexCount());
  }
}

InterpolationData::~InterpolationData() = default;

const Vec3f *InterpolationData::getVertices() const {
  return vertices != nullptr ? vertices.get() : mesh->getVertices();
}

const Vec3f *InterpolationData::getNormals() const {
  return normals != nullptr ? normals.get() : mesh->getNormals();
}

void InterpolationData::checkRange(float t, bool cycle) const {
  // Written so that NaN fails too: it would reach the unsigned frame index.
  if (t >= 0.0f && t <= 1.0f) return;
  std::printf("ERROR t = [%f] for cycle [%d] f [%d] v [%d]\n", static_cast<double>(t),
              cycle ? 1 : 0, static_cast<int>(mesh->getFrameCount()),
              static_cast<int>(mesh->getVertexCount()));
  throw Platform::korvane_runtime_error("t < 0.0f || t > 1.0f t = [" + Util::formatFloat(t, 16) +
                                        "]");
}

void InterpolationData::update(float t, bool cycle) {
  checkRange(t, cycle);
  // Both arrays in one pass: the same frames and fraction, and twice the streams in flight.
  const uint32_t frameCount = mesh->getFrameCount();
  const uint32_t vertexCount = mesh->getVertexCount();
  // Testing vertices alone covers normals too, since the constructor allocates them as a pair.
  if (frameCount <= 1 || vertices == nullptr || mesh->getVertices() == nullptr ||
      mesh->getNormals() == nullptr) {
    return;
  }
  const KeyFramePair pair = keyFramesAt(frameCount, t, cycle);
  const std::size_t prev = static_cast<std::size_t>(pair.prev) * vertexCount;
  const std::size_t next = static_cast<std::size_t>(pair.next) * vertexCount;
  const Vec3f *va = mesh->getVertices() + prev;
  const Vec3f *vb = mesh->getVertices() + next;
  const Vec3f *na = mesh->getNormals() + prev;
  const Vec3f *nb = mesh->getNormals() + next;
  Vec3f *vo = vertices.get();
  Vec3f *no = normals.get();
  const float local = pair.local;
  for (uint32_t j = 0; j < vertexCount; ++j) {
    vo[j].x = va[j].x + (vb[j].x - va[j].x) * local;
    vo[j].y = va[j].y + (vb[j].y - va[j].y) * local;
    vo[j].z = va[j].z + (vb[j].z - va[j].z) * local;
    no[j].x = na[j].x + (nb[j].x - na[j].x) * local;
    no[j].y = na[j].y + (nb[j].y - na[j].y) * local;
    no[j].z = na[j].z + (nb[j].z - na[j].z) * local;
  }
}

// Moves the positions only; the normals keep what the last update of them left.
void InterpolationData::updateVertices(float t, bool cycle) {
  checkRange(t, cycle);
  lerpFrames(vertices.get(), mesh->getVertices(), mesh->getFrameCount(), mesh->getVertexCount(), t,
             cycle);
}

void InterpolationData::updateNormals(float t, bool cycle) {
  checkRange(t, cycle);
  lerpFrames(normals.get(), mesh->getNormals(), mesh->getFrameCount(), mesh->getVertexCount(), t,
             cycle);
}

}  // namespace Graphics
}  // namespace Shared
