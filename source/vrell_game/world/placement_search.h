// The order in which a placement tries the sites around a position, and where a search in that
// order stopped. Ring r holds the offsets of the square from -r to r - 1 on both axes that the
// ring before did not hold, taken by x, then by y; ring 1 is the four offsets around the
// position, from (-1, -1).
//
// Handed to every placement of a batch, a search goes on from the site that the last one found
// instead of starting again at ring 1. While the map only fills between the searches (units are
// placed, none moves or leaves), every site before that one is still taken, so the batch finds
// the very sites that searches from the start would, and tries each site once.
#pragma once

#include "graphics/vec.h"

namespace Vrell {
namespace Game {

class PlacementSearch {
 public:
  // Starts again at ring 1 unless the search stands where one for the same position, footprint
  // size, field and spacing stopped.
  void aimAt(const Shared::Graphics::Vec2i &pos, int size, int field, bool spaced) {
    if (pos == aimedPos && size == aimedSize && field == aimedField && spaced == aimedSpaced) {
      return;
    }
    aimedPos = pos;
    aimedSize = size;
    aimedField = field;
    aimedSpaced = spaced;
    ring = 1;
    offset = Shared::Graphics::Vec2i(-1, -1);
  }
  int getRing() const { return ring; }
  const Shared::Graphics::Vec2i &getOffset() const { return offset; }
  // The next site of the ring, or the first of the next ring.
  void advance() {
    // The first and last columns of a ring are whole; between them only the top and bottom.
    const bool wholeColumn = offset.x == -ring || offset.x == ring - 1;
    if (wholeColumn && offset.y < ring - 1) {
      ++offset.y;
    } else if (!wholeColumn && offset.y == -ring) {
      offset.y = ring - 1;
    } else if (offset.x < ring - 1) {
      ++offset.x;
      offset.y = -ring;
    } else {
      ++ring;
      offset = Shared::Graphics::Vec2i(-ring, -ring);
    }
  }

 private:
  Shared::Graphics::Vec2i aimedPos;
  int aimedSize = -1;
  int aimedField = -1;
  bool aimedSpaced = false;
  int ring = 1;
  Shared::Graphics::Vec2i offset{-1, -1};
};

}  // namespace Game
}  // namespace Vrell
