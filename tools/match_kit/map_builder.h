// Sizes a map in memory, as a map file would: the grids, their sizes, the water and the start
// locations. The surface grid may be given apart from the cell grid, for the tests of positions
// that fit one grid but not the other.
#pragma once

#include <memory>
#include <vector>

#include "graphics/vec.h"
#include "world/map.h"

namespace KorvaneTest {

class MapBuilder {
 public:
  explicit MapBuilder(Vrell::Game::Map &map) : map(map) {}

  // surfaceW x surfaceH surface cells and twice as many cells along each axis.
  MapBuilder &surface(int surfaceW, int surfaceH) {
    return grids(surfaceW * Vrell::Game::cellsPerSurfaceCell,
                 surfaceH * Vrell::Game::cellsPerSurfaceCell, surfaceW, surfaceH);
  }
  MapBuilder &grids(int w, int h, int surfaceW, int surfaceH) {
    map.w = w;
    map.h = h;
    map.surfaceW = surfaceW;
    map.surfaceH = surfaceH;
    map.surfaceSize = surfaceW * surfaceH;
    map.takeCells(std::make_unique<Vrell::Game::Cell[]>(static_cast<std::size_t>(w) * h),
                  static_cast<std::size_t>(w) * h);
    map.takeSurfaceCells(
        std::make_unique<Vrell::Game::SurfaceCell[]>(static_cast<std::size_t>(surfaceW) * surfaceH),
        static_cast<std::size_t>(surfaceW) * surfaceH);
    return *this;
  }
  MapBuilder &water(float waterLevel, float heightFactor) {
    map.setWater(waterLevel, heightFactor);
    return *this;
  }
  // In cell coordinates; their number is the map's player count.
  MapBuilder &startLocations(const std::vector<Shared::Graphics::Vec2i> &locations) {
    map.maxPlayers = static_cast<int>(locations.size());
    map.startLocations = std::make_unique<Shared::Graphics::Vec2i[]>(locations.size());
    for (std::size_t i = 0; i < locations.size(); ++i) map.startLocations[i] = locations[i];
    return *this;
  }
  // A player count without the array, as a map whose start locations were never read.
  MapBuilder &playerCountOnly(int maxPlayers) {
    map.maxPlayers = maxPlayers;
    map.startLocations.reset();
    return *this;
  }

 private:
  Vrell::Game::Map &map;
};

}  // namespace KorvaneTest
