// The engine's small renderer of map previews: a flat 2D grid of coloured cells with heights,
// cliffs, objects, resources and start locations. The game's renderer derives from it.
#pragma once

namespace Shared {
namespace Graphics {

class MapPreviewView;

class RendererMapInterface {
 public:
  // The arguments are not used: the surface needs no size.
  virtual void initMapSurface(int clientW, int clientH) = 0;
  // Draws the map in window pixels, its top-left cell at the top left of the client area moved by
  // (x, y); cellSize pixels per cell; grid draws every cell's left and upper edge.
  virtual void renderMap(const MapPreviewView *map, int x, int y, int clientW, int clientH,
                         int cellSize, bool grid) = 0;
  virtual ~RendererMapInterface() = default;
};

class BaseRenderer : public RendererMapInterface {
 public:
  void initMapSurface(int clientW, int clientH) override;
  // Leaves the projection orthographic over the client area and the viewport on it.
  void renderMap(const MapPreviewView *map, int x, int y, int clientW, int clientH, int cellSize,
                 bool grid) override;
};

}  // namespace Graphics
}  // namespace Shared
