// The camera of a running match: an eye position above the terrain with a horizontal and a
// vertical viewing angle, a state, and the quadrilateral of the map that it sees. The match owns
// one for its length. Here the pose and the quad are set from outside (the match's input and
// movement code fills them in); the renderer reads them.
#pragma once

#include <string>

#include "graphics/vec.h"
#include "graphics/view_contents.h"

namespace Vrell {
namespace Game {

// The map quadrilateral in view, as the camera computes it.
using Quad2i = ViewQuad;

class GameCamera {
 public:
  enum State : int {
    csGame = 0,
    csFree = 1,
    csFollowUnit = 2,
  };

  GameCamera() = default;
  virtual ~GameCamera() = default;

  // World units; x and z on the map plane, y the height.
  const Shared::Graphics::Vec3f &getPos() const { return pos; }
  void setPos(const Shared::Graphics::Vec3f &value) { pos = value; }
  // Degrees.
  float getHAng() const { return hAng; }
  float getVAng() const { return vAng; }
  void setHAng(float value) { hAng = value; }
  void setVAng(float value) { vAng = value; }
  State getState() const { return state; }
  void setState(State value) { state = value; }

  // The ground in view; the quad last set.
  virtual Quad2i computeVisibleQuad() const { return visibleQuad; }
  void setVisibleQuad(const Quad2i &value) { visibleQuad = value; }

  // The position and angles, for the debug display.
  std::string getDescription() const;

 private:
  Shared::Graphics::Vec3f pos{0.0f, 20.0f, 0.0f};
  float hAng = 0.0f;
  float vAng = -60.0f;
  State state = csGame;
  Quad2i visibleQuad;
};

}  // namespace Game
}  // namespace Vrell
