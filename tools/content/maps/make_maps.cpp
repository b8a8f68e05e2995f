// make_maps <data root>: writes the game's four maps under <data root>/maps/ through the engine's
// map model (its editing operations and saveToFile), and a loading-screen picture of its map into
// each scenario folder under <data root>/scenarios/.
//
// Every map is symmetric: each shape is drawn at all its images under the map's symmetry group
// (a mirror, a half turn, the quarter turns, or all eight of the square's), so every start sees
// the same ground, wood and ore around it.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "map/map_preview.h"
#include "toolkit/content_file.h"
#include "toolkit/image.h"
#include "toolkit/maths.h"
#include "toolkit/random.h"
#include "util/deterministic_math.h"

namespace {

using KorvaneContent::Image;
using KorvaneContent::Random;
using KorvaneContent::Rgba;
using Shared::Map::MapPreview;
namespace DetMath = Shared::Util::DetMath;

constexpr int32_t mapsSeed = 6151;

// File height units, with the height factor 3 and water level 4 of every map: land lies at 6 to
// 12, a ford at 3 stands under the water but above the deep-water depth (1.5 / 3 below the
// surface), and deep water at 1 stops land units.
constexpr int heightFactor = 3;
constexpr int waterLevel = 4;
constexpr float landHeight = 8;
constexpr float hillHeight = 12;
constexpr float lowLandHeight = 6;
constexpr float fordHeight = 3;
constexpr float deepHeight = 1;
// Cells: half the side of the flat, free square kept around each start.
constexpr int startClearance = 6;
// Cells from a start within which the wood and the ore of its player lie.
constexpr int resourceReach = 16;

// Surface bytes: the tileset's kinds 0 to 4.
enum Surface : int { grass = 1, sand = 2, boardwalk = 3, shingle = 4, heather = 5 };
// Object bytes: the tileset's classes 0 to 9.
enum Object : int {
  none = 0,
  tree = 1,
  bush = 2,
  boulder = 3,
  reeds = 4,
  ruin = 5,
  driftwood = 6,
  standingStone = 7,
  mushrooms = 8,
  fence = 9
};
// The tech tree's resource number of ore.
constexpr int ore = 1;

using Cell = std::pair<int, int>;
using Cells = std::vector<Cell>;

Cells disc(int cx, int cy, int radius) {
  Cells cells;
  for (int x = cx - radius; x <= cx + radius; ++x) {
    for (int y = cy - radius; y <= cy + radius; ++y) {
      const int dx = x - cx, dy = y - cy;
      if (dx * dx + dy * dy <= radius * radius) cells.emplace_back(x, y);
    }
  }
  return cells;
}

Cells rectangle(int x0, int y0, int x1, int y1) {
  Cells cells;
  for (int x = x0; x <= x1; ++x) {
    for (int y = y0; y <= y1; ++y) cells.emplace_back(x, y);
  }
  return cells;
}

// The cells within radius of the segment from a to b (integer arithmetic only).
Cells band(Cell a, Cell b, int radius) {
  Cells cells;
  const int64_t ex = b.first - a.first, ey = b.second - a.second;
  const int64_t length2 = ex * ex + ey * ey;
  for (int x = std::min(a.first, b.first) - radius; x <= std::max(a.first, b.first) + radius; ++x) {
    for (int y = std::min(a.second, b.second) - radius; y <= std::max(a.second, b.second) + radius;
         ++y) {
      const int64_t px = x - a.first, py = y - a.second;
      const int64_t dot = px * ex + py * ey;
      int64_t d2;
      if (dot <= 0) {
        d2 = px * px + py * py;
      } else if (dot >= length2) {
        const int64_t qx = x - b.first, qy = y - b.second;
        d2 = qx * qx + qy * qy;
      } else {
        const int64_t cross = px * ey - py * ex;
        // cross² / length² <= radius², kept exact.
        if (cross * cross <= static_cast<int64_t>(radius) * radius * length2)
          cells.emplace_back(x, y);
        continue;
      }
      if (d2 <= static_cast<int64_t>(radius) * radius) cells.emplace_back(x, y);
    }
  }
  return cells;
}

// A map under construction with its symmetry group.
class SymmetricMap {
 public:
  using Symmetry = std::function<Cell(Cell)>;

  SymmetricMap(int size, std::vector<Symmetry> group) : size(size), group(std::move(group)) {
    map.reset(size, size, landHeight, grass);
    map.setHeightSettings(heightFactor, waterLevel, 0, 0);
    map.setAuthor("Korvane");
  }

  // The symmetries of a square map of side n about its centre.
  static Cell turn(int n, Cell c) { return {n - 1 - c.second, c.first}; }
  static Cell mirror(int n, Cell c) { return {n - 1 - c.first, c.second}; }

  // Applies paint to every image of every cell of shape that lies inside the map.
  void draw(const Cells &shape, const std::function<void(int, int)> &paint) {
    for (const Symmetry &g : group) {
      for (const Cell &c : shape) {
        const Cell image = g(c);
        if (map.isInside(image.first, image.second)) paint(image.first, image.second);
      }
    }
  }
  void height(const Cells &shape, float value) {
    draw(shape, [&](int x, int y) { map.setHeight(x, y, value); });
  }
  void surface(const Cells &shape, int value) {
    draw(shape, [&](int x, int y) { map.setSurface(x, y, value); });
  }
  void object(const Cells &shape, int value) {
    draw(shape, [&](int x, int y) { map.setObject(x, y, value); });
  }
  void resource(const Cells &shape, int value) {
    draw(shape, [&](int x, int y) { map.setResource(x, y, value); });
  }

  // The starts are the images of one cell, one player each in the group's order; the ground
  // around each is levelled, cleared and kept from the decoration.
  void starts(Cell start) {
    map.resetFactions(static_cast<int>(group.size()));
    for (std::size_t i = 0; i < group.size(); ++i) {
      const Cell c = group[i](start);
      map.setStartLocation(c.first, c.second, static_cast<int>(i));
      startCells.push_back(c);
    }
    const Cells square = disc(start.first, start.second, startClearance + 2);
    height(square, landHeight);
    object(square, none);
  }

  // count cells drawn from the area where x and y lie in [lo, hi], on dry land away from the
  // starts and free, each given the object at all its images.
  void scatter(Random &random, int count, int lo, int hi, int value, float minHeight) {
    for (int placed = 0, tries = 0; placed < count && tries < count * 50; ++tries) {
      const int x = random.integer(lo, hi), y = random.integer(lo, hi);
      if (!map.isInside(x, y) || map.getHeight(x, y) < minHeight) continue;
      if (map.getObject(x, y) != none || map.getResource(x, y) != 0) continue;
      if (nearStart(x, y, startClearance + 3)) continue;
      object({{x, y}}, value);
      ++placed;
    }
  }

  bool nearStart(int x, int y, int distance) const {
    for (const Cell &s : startCells) {
      if (std::abs(s.first - x) <= distance && std::abs(s.second - y) <= distance) return true;
    }
    return false;
  }

  MapPreview &model() { return map; }
  int getSize() const { return size; }

 private:
  int size;
  std::vector<Symmetry> group;
  MapPreview map;
  std::vector<Cell> startCells;
};

// One player's wood and ore beside a start: a clump of trees and a patch of ore, both within
// resourceReach cells of it.
void homeResources(SymmetricMap &map, Cell start, Cell woodOffset, Cell oreOffset) {
  const Cell wood{start.first + woodOffset.first, start.second + woodOffset.second};
  const Cell vein{start.first + oreOffset.first, start.second + oreOffset.second};
  map.object(disc(wood.first, wood.second, 3), tree);
  map.resource(disc(vein.first, vein.second, 1), ore);
}

void drillSquare(SymmetricMap &map) {
  map.model().setTitle("Drill Square");
  map.model().setDescription("A small flat field for two: one ore patch and one wood each.");
  const int n = map.getSize();
  map.starts({10, 10});
  homeResources(map, {10, 10}, {-1, 10}, {9, -3});
  map.surface(rectangle(14, 14, n - 15, n - 15), heather);
}

void splitEstuary(SymmetricMap &map, Random random) {
  MapPreview &m = map.model();
  m.setTitle("Split Estuary");
  m.setDescription("Two coves face each other across the estuary; one ford joins them.");
  const int n = map.getSize();
  // The estuary runs down the middle: deep water with shallow banks, a wide ford across.
  map.height(rectangle(24, 0, n / 2 - 1, n - 1), fordHeight);
  map.surface(rectangle(22, 0, n / 2 - 1, n - 1), sand);
  map.height(rectangle(27, 0, n / 2 - 1, n - 1), deepHeight);
  map.height(rectangle(24, 25, n / 2 - 1, 38), fordHeight);
  map.surface(rectangle(24, 25, n / 2 - 1, 38), shingle);
  // Each side's cove: a round bay of shallows in the bank, with reeds.
  map.height(disc(24, 10, 5), fordHeight);
  map.height(disc(24, 53, 5), fordHeight);
  map.surface(disc(24, 10, 7), sand);
  map.surface(disc(24, 53, 7), sand);
  map.starts({12, 32});
  homeResources(map, {12, 32}, {-4, 14}, {2, -12});
  map.object(band({21, 20}, {21, 24}, 0), reeds);
  map.object(band({21, 39}, {21, 43}, 0), reeds);
  map.object({{25, 24}, {25, 39}}, driftwood);
  map.scatter(random, 10, 1, 20, bush, landHeight);
  map.scatter(random, 6, 1, 20, mushrooms, landHeight);
  map.scatter(random, 4, 1, 20, boulder, landHeight);
}

void stoneRing(SymmetricMap &map, Random random) {
  MapPreview &m = map.model();
  m.setTitle("Stone Ring");
  m.setDescription("Four bases around a hill of ore, ringed by old standing stones.");
  const int n = map.getSize();
  const int c = n / 2;
  // Gentle low ground between the bases, ponds in the corners' diagonals.
  map.height(disc(c, 14, 8), lowLandHeight);
  map.surface(disc(c, 14, 9), sand);
  map.height(disc(c, 14, 4), fordHeight);
  map.height(disc(c, c, 16), 10);
  map.surface(disc(c, c, 17), heather);
  map.height(disc(c, c, 10), hillHeight);
  map.surface(disc(c, c, 10), shingle);
  // The ring: standing stones on a circle around the hill, every third place left open.
  constexpr int ringRadius = 20;
  for (int i = 0; i < 9; ++i) {
    if (i % 3 == 2) continue;
    const float angle = KorvaneContent::radians(5.0f + 10.0f * static_cast<float>(i));
    const int dx = static_cast<int>(DetMath::floor(ringRadius * DetMath::cos(angle) + 0.5f));
    const int dy = static_cast<int>(DetMath::floor(ringRadius * DetMath::sin(angle) + 0.5f));
    map.object({{c + dx, c + dy}}, standingStone);
  }
  map.resource(disc(c - 4, c - 4, 2), ore);
  map.starts({22, 22});
  homeResources(map, {22, 22}, {-10, 8}, {9, -9});
  map.object({{c - 1, 6}, {c + 1, 6}}, ruin);
  map.surface(band({22, 22}, {c, 22}, 1), boardwalk);
  map.surface(disc(22, 22, 4), boardwalk);
  map.scatter(random, 40, 2, n / 2, bush, lowLandHeight);
  map.scatter(random, 20, 2, n / 2, boulder, landHeight);
  map.scatter(random, 16, 2, n / 2, mushrooms, landHeight);
  map.scatter(random, 10, 2, n / 2, fence, landHeight);
}

void eightShoals(SymmetricMap &map, Random random) {
  MapPreview &m = map.model();
  m.setTitle("Eight Shoals");
  m.setDescription("Eight islands in deep water, each joined to its neighbours by fords.");
  const int n = map.getSize();
  m.setAllHeights(static_cast<int>(deepHeight));
  // One island and its two fords; the group makes the other seven.
  const Cell island{209, 161};
  const int radius = 24;
  const Cell mirrored{island.first, n - 1 - island.second};
  const Cell transposed{island.second, island.first};
  map.height(band(island, mirrored, 4), fordHeight);
  map.height(band(island, transposed, 4), fordHeight);
  map.surface(band(island, mirrored, 4), shingle);
  map.surface(band(island, transposed, 4), shingle);
  map.height(disc(island.first, island.second, radius + 3), fordHeight);
  map.surface(disc(island.first, island.second, radius + 3), sand);
  map.height(disc(island.first, island.second, radius), landHeight);
  map.surface(disc(island.first, island.second, radius - 2), grass);
  map.height(disc(island.first + 12, island.second + 8, 5), 10);
  map.surface(disc(island.first + 12, island.second + 8, 5), heather);
  map.starts(island);
  homeResources(map, island, {-6, 12}, {11, -4});
  map.object({{island.first + 18, island.second - 14}}, ruin);
  map.object({{island.first - 20, island.second - 10}, {island.first + 4, island.second + 25}},
             driftwood);
  map.object(
      band({island.first - 24, island.second + 4}, {island.first - 24, island.second + 9}, 0),
      reeds);
  const int lo = island.first - radius, hi = island.first + radius;
  for (auto [value, count] :
       {std::pair{bush, 14}, {boulder, 8}, {mushrooms, 6}, {standingStone, 3}}) {
    for (int placed = 0, tries = 0; placed < count && tries < 400; ++tries) {
      const int x = random.integer(lo, hi),
                y = random.integer(island.second - radius, island.second + radius);
      const int dx = x - island.first, dy = y - island.second;
      if (dx * dx + dy * dy > (radius - 3) * (radius - 3)) continue;
      if (m.getObject(x, y) != none || m.getResource(x, y) != 0) continue;
      if (map.nearStart(x, y, startClearance + 3)) continue;
      map.object({{x, y}}, value);
      ++placed;
    }
  }
}

// A top view of the map for the loading screen: water blue by depth, land by surface and height,
// objects as dots.
Image picture(const MapPreview &m, int side) {
  Image image(side, side, 3);
  const Rgba surfaces[] = {Rgba{70, 112, 52}, Rgba{206, 186, 132}, Rgba{140, 104, 70},
                           Rgba{130, 126, 118}, Rgba{110, 84, 104}};
  for (int py = 0; py < side; ++py) {
    for (int px = 0; px < side; ++px) {
      const int x = px * m.getW() / side;
      // The first pixmap row is the picture's bottom row.
      const int y = (side - 1 - py) * m.getH() / side;
      const float h = m.getHeight(x, y);
      Rgba colour;
      if (h < static_cast<float>(waterLevel)) {
        colour = h <= deepHeight ? Rgba{24, 60, 110} : Rgba{50, 100, 140};
      } else {
        colour = surfaces[m.getSurface(x, y) - 1];
        const int lift = static_cast<int>(h - landHeight) * 8;
        colour.r = static_cast<uint8_t>(std::clamp(colour.r + lift, 0, 255));
        colour.g = static_cast<uint8_t>(std::clamp(colour.g + lift, 0, 255));
        colour.b = static_cast<uint8_t>(std::clamp(colour.b + lift, 0, 255));
      }
      if (m.getResource(x, y) != 0) colour = Rgba{220, 150, 70};
      if (m.getObject(x, y) == tree) colour = Rgba{30, 70, 34};
      image.setPixel(px, py, colour);
    }
  }
  return image;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_maps <data root>\n");
    return 2;
  }
  const std::string root = argv[1];
  try {
    const Random seed(mapsSeed);
    KorvaneContent::createParentFolders(root + "/maps/drill_square.kvq");
    const auto square = [](int n) {
      using M = SymmetricMap;
      const M::Symmetry id = [](Cell c) { return c; };
      const M::Symmetry t1 = [n](Cell c) { return M::turn(n, c); };
      const M::Symmetry t2 = [n](Cell c) { return M::turn(n, M::turn(n, c)); };
      const M::Symmetry t3 = [n](Cell c) { return M::turn(n, M::turn(n, M::turn(n, c))); };
      const M::Symmetry mx = [n](Cell c) { return M::mirror(n, c); };
      return std::vector<std::vector<M::Symmetry>>{
          {id, t2},
          {id, mx},
          {id, t1, t2, t3},
          {id, [n, t1](Cell c) { return M::mirror(n, t1(c)); }, t1,
           [n, t2](Cell c) { return M::mirror(n, t2(c)); }, t2,
           [n, t3](Cell c) { return M::mirror(n, t3(c)); }, t3, mx}};
    };

    SymmetricMap drill(32, square(32)[0]);
    drillSquare(drill);
    drill.model().saveToFile(root + "/maps/drill_square.kvq");

    SymmetricMap estuary(64, square(64)[1]);
    splitEstuary(estuary, seed.derive("split_estuary"));
    estuary.model().saveToFile(root + "/maps/split_estuary.kvq");
    picture(estuary.model(), 256).save(root + "/scenarios/hold_the_ford/loading_screen.png");

    SymmetricMap ring(128, square(128)[2]);
    stoneRing(ring, seed.derive("stone_ring"));
    ring.model().saveToFile(root + "/maps/stone_ring.kvq");
    picture(ring.model(), 256).save(root + "/scenarios/salvage_run/loading_screen.png");

    SymmetricMap shoals(256, square(256)[3]);
    eightShoals(shoals, seed.derive("eight_shoals"));
    shoals.model().saveToFile(root + "/maps/eight_shoals.kvq");
  } catch (const std::exception &e) {
    std::fprintf(stderr, "make_maps: %s\n", e.what());
    return 1;
  }
  std::printf("make_maps: wrote maps and scenario pictures under %s\n", root.c_str());
  return 0;
}
