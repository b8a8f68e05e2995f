/*
 * Builds and edits triangle meshes whose key frames share one list of texture coordinates and one
 * of indices. The constructor checks that the arrays fit together, and the editing methods then
 * rely on each frame having one position and one normal per texture coordinate. They change the
 * mesh in place and return it, so calls can be chained.
 */
#include "toolkit/mesh.h"

#include <algorithm>
#include <utility>

#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"
#include "util/source_file.h"

namespace KorvaneContent {

Mesh::Mesh(std::vector<Vec3f> positions, std::vector<Vec3f> normals, std::vector<Vec2f> texCoords,
           std::vector<uint32_t> indices)
    : texCoords(std::move(texCoords)), indices(std::move(indices)) {
  // The initialiser list has already moved texCoords and indices into the members, so the
  // parameters of those names are spent and the checks read them through this->.
  if (positions.size() != normals.size() || positions.size() != this->texCoords.size()) {
    KORVANE_THROW(
        " A mesh needs one normal and one texture coordinate per position: %zu "
        "positions, %zu normals, %zu texture coordinates",
        positions.size(), normals.size(), this->texCoords.size());
  }
  if (this->indices.size() % 3 != 0) {
    KORVANE_THROW(" A mesh's indices come three a triangle: %zu indices", this->indices.size());
  }
  for (const uint32_t index : this->indices) {
    if (index >= positions.size()) {
      KORVANE_THROW(" Index %u is not below the vertex count %zu", index, positions.size());
    }
  }
  frames.push_back(Frame{std::move(positions), std::move(normals)});
}

Mesh &Mesh::transform(const Transform &t) {
  const float determinant = t.determinant();
  if (determinant == 0) KORVANE_THROW(" A transform that flattens a mesh is refused");
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (std::size_t v = 0; v < frames[f].positions.size(); ++v) {
      frames[f].positions[v] = t.point(frames[f].positions[v]);
      frames[f].normals[v] = t.normal(frames[f].normals[v]);
    }
  }
  // The index list is shared, so one pass turns the triangles for all frames: (0, 1, 2) becomes
  // (0, 2, 1).
  if (determinant < 0) {
    for (std::size_t i = 0; i + 2 < indices.size(); i += 3)
      std::swap(indices[i + 1], indices[i + 2]);
  }
  return *this;
}

Mesh &Mesh::transformFrame(std::size_t frame, const Transform &t) {
  if (frame >= frames.size()) {
    KORVANE_THROW(" Frame %zu of a mesh of %zu frames", frame, frames.size());
  }
  // Written as a negation so that a NaN determinant is refused as well.
  if (!(t.determinant() > 0)) {
    KORVANE_THROW(
        " A frame takes no mirroring or flattening transform: all frames share one "
        "winding");
  }
  Frame &f = frames[frame];
  for (std::size_t v = 0; v < f.positions.size(); ++v) {
    f.positions[v] = t.point(f.positions[v]);
    f.normals[v] = t.normal(f.normals[v]);
  }
  return *this;
}

Mesh &Mesh::setFrameCount(std::size_t count) {
  if (count == 0) KORVANE_THROW(" A mesh has at least one frame");
  if (frames.size() == count) return *this;
  // A default-constructed mesh has no frame to repeat and is refused here too.
  if (frames.size() != 1) {
    KORVANE_THROW(" A mesh of %zu frames cannot become one of %zu", frames.size(), count);
  }
  frames.resize(count, frames.front());
  return *this;
}

Mesh &Mesh::animate(std::size_t count, const std::function<Transform(std::size_t frame)> &motion) {
  setFrameCount(count);
  // Each motion applies to frame f as it stands, not to the result of frame f - 1, so it must give
  // the whole movement up to f. If one is refused, the frames before it stay transformed.
  for (std::size_t f = 0; f < count; ++f) transformFrame(f, motion(f));
  return *this;
}

Mesh &Mesh::join(const Mesh &other) {
  if (frames.empty()) {
    // An empty mesh takes the other's geometry whole.
    frames = other.frames;
    texCoords = other.texCoords;
    indices = other.indices;
    return *this;
  }
  if (other.frames.empty()) return *this;
  const bool joinable =
      frames.size() == other.frames.size() || frames.size() == 1 || other.frames.size() == 1;
  if (!joinable) {
    KORVANE_THROW(" Meshes of %zu and %zu frames do not join", frames.size(), other.frames.size());
  }
  const std::size_t count = std::max(frames.size(), other.frames.size());
  setFrameCount(count);
  // Taken before the other's vertices are appended, since it shifts their indices: joined to a
  // mesh of 4 vertices, the other's index 2 becomes 6.
  const auto base = static_cast<uint32_t>(texCoords.size());
  for (std::size_t f = 0; f < count; ++f) {
    const Frame &from = other.frames[other.frames.size() == 1 ? 0 : f];
    frames[f].positions.insert(frames[f].positions.end(), from.positions.begin(),
                               from.positions.end());
    frames[f].normals.insert(frames[f].normals.end(), from.normals.begin(), from.normals.end());
  }
  texCoords.insert(texCoords.end(), other.texCoords.begin(), other.texCoords.end());
  for (const uint32_t index : other.indices) indices.push_back(base + index);
  return *this;
}

// Applies to all vertices the mesh holds now, so a part is mapped before it is joined to others.
// With origin (0.5, 0) and size (0.5, 0.5), the corner (1, 1) moves to (1, 0.5).
Mesh &Mesh::mapTexCoords(const Vec2f &origin, const Vec2f &size) {
  for (Vec2f &st : texCoords) st = Vec2f(origin.x + st.x * size.x, origin.y + st.y * size.y);
  return *this;
}

}  // namespace KorvaneContent
