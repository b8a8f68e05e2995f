// The terrain in view grouped by terrain texture: one batch of vertices and indices per texture,
// drawn with one indexed call each from client memory. The batches are rebuilt only when the map
// or the visible quad changes, so that a camera standing still draws the same data every frame
// while the world advances. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/view_contents.h"

namespace Vrell {
namespace Game {

class Map;

class SurfaceBatch {
 public:
  explicit SurfaceBatch(unsigned int textureHandle) : textureHandle(textureHandle) {}

  // Three floats per vertex.
  std::vector<float> vertices;
  std::vector<float> normals;
  // Two floats per vertex.
  std::vector<float> fowTexCoords;
  std::vector<float> surfaceTexCoords;
  // Six per cell: two triangles.
  std::vector<uint32_t> indices;
  int indexCount = 0;
  // The terrain texture's OpenGL name, which identifies the batch.
  unsigned int textureHandle;

  int getVertexCount() const { return static_cast<int>(vertices.size() / 3); }
  // Nothing headless.
  void draw() const;
};

class SurfaceBatchCache {
 public:
  SurfaceBatchCache() = default;
  ~SurfaceBatchCache() { clear(); }
  SurfaceBatchCache(const SurfaceBatchCache &) = delete;
  SurfaceBatchCache &operator=(const SurfaceBatchCache &) = delete;

  // Rebuilds the batches when the map or the quad differs from the stored ones, then draws them.
  // step is the surface atlas's texture-coordinate step.
  void renderVisible(const Map *map, float step, const ViewContentsCache &cache,
                     const ViewQuad &visibleQuad);
  // One batch per terrain texture of the cells in view, in the order the textures are first met.
  // Raises the surface grid's errors for a cell outside it, and "tc00 == NULL" and its family.
  void build(float step, const ViewContentsCache &cache);
  // Deletes the batches, last first, and forgets the map.
  void clear();

  const Map *getMap() const { return map; }
  void setMap(const Map *value) { map = value; }
  const std::vector<std::unique_ptr<SurfaceBatch>> &getBatches() const { return batches; }
  // How often the batches were built, for the tests and the benchmark.
  int64_t getBuildCount() const { return buildCount; }

 private:
  const Map *map = nullptr;  // not owned
  std::vector<std::unique_ptr<SurfaceBatch>> batches;
  ViewQuad quad;
  int64_t buildCount = 0;
};

}  // namespace Game
}  // namespace Vrell
