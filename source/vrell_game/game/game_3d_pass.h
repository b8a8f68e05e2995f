// The match's 3D pass, in the order in which its parts cover one another. The match draws its
// frame with it, and the renderer's tests and benchmarks draw theirs with it too, so that what
// they measure is what the match draws.
#pragma once

#include <map>

namespace Vrell {
namespace Game {

class Renderer;
struct UnitHighlightInfo;

// What the pass takes of the match; the rest the renderer reads through the game it was given.
struct Game3dPass {
  // Bit 1 the team rings under the units, bit 2 the team plates above them.
  int teamColorMarkerMode = 0;
  // The scenario's rings, by unit id; none when null.
  const std::map<int, UnitHighlightInfo> *unitHighlights = nullptr;
  // The frames of the last whole second, which the renderer's shadows follow.
  int lastRenderFps = -1;
  // The frames so far in this second, named in the performance log's lines.
  int renderFps = 0;

  // The camera and the visible quad, the lighting and the shadow texture, then the cleared
  // buffers, the surface, the selection effects, the team rings, the scenario's and the morphs'
  // rings, the units, the team plates, the map objects, the water and its splashes, the
  // particles, the 3D cursor and the buildings being placed; last the frame rate goes to the
  // renderer. Each step is timed under the performance log. Defined beside the match's other
  // drawing, in game_render.cpp.
  void render3d(Renderer &renderer) const;
};

}  // namespace Game
}  // namespace Vrell
