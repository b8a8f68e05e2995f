// The camera of a running match: an eye above the terrain with a heading and a pitch, which
// glides towards a destination position and destination angles, is held to the map and to a
// band of heights, can fly freely or ride behind a unit, and tells the renderer which
// quadrilateral of the map it sees. The match owns one for its length and drives it; the
// camera knows nothing of units, input or drawing. Main thread only.
#pragma once

#include <cstddef>
#include <map>
#include <string>

#include "graphics/vec.h"
#include "graphics/view_contents.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

// The map quadrilateral in view, as the camera computes it.
using Quad2i = ViewQuad;

class GameCamera {
 public:
  enum State : int {
    // The strategy camera: a fixed reset pitch and heading, moving on the map plane.
    csGame = 0,
    // Rotation input turns the heading, up and down input the height and pitch.
    csFree = 1,
    // Rides behind a followed unit; position clamping is suspended.
    csFollowUnit = 2,
  };

  // The memo of visible quads holds at most this many entries and starts afresh when full: a
  // camera that glides gains an exact-float key on every step.
  static constexpr std::size_t maxCachedVisibleQuads = 4096;

  // Reads "PhotoMode" (no default: the settings files must have it), "CameraMaxDistance",
  // "CameraMinDistance", "CameraMaxYaw", "CameraMinYaw" and "CameraFov".
  GameCamera();
  virtual ~GameCamera() = default;

  // csGame and csFree clear clampDisabled and reset the destination; csFollowUnit sets
  // clampDisabled. Any other value stops the program.
  void setState(State value);
  State getState() const { return state; }
  // The destination pitch and heading back to (-60, 0), the destination height to the default.
  void resetPosition();
  // The map size in cells: the upper bounds of x and z.
  void setLimits(const Shared::Graphics::Vec2i &limits);
  // The height a reset returns to; raises the maximum height to it when it lies above.
  void setCalculatedDefault(float height);
  float getCalculatedDefault() const { return calculatedDefault; }
  // A negative value restores the configured maximum ("CameraMaxDistance").
  void setMaxHeight(float value);
  // On the map plane (x, z): clamped to the map unless clampDisabled; the destination takes
  // the point unclamped.
  void setPos(const Shared::Graphics::Vec2f &value);
  // The eye and the destination, unclamped.
  void setPos(const Shared::Graphics::Vec3f &value);
  // The eye and destination over (x, z + 8), at the same height.
  void centerOnXZ(float x, float z);
  // The destination becomes where the camera is: it stays put.
  void stopTransition();

  // Inputs, each -1, 0 or +1: rotate and move.y act in csFree only.
  void setRotate(float value) { rotate = value; }
  void setMoveX(float value) { move.x = value; }
  void setMoveY(float value) { move.y = value; }
  void setMoveZ(float value) { move.z = value; }
  void stopMove() { move = Shared::Graphics::Vec3f(0.0f, 0.0f, 0.0f); }
  void setHAng(float value) { hAng = value; }
  void setVAng(float value) { vAng = value; }

  // World units; x and z on the map plane, y the height.
  const Shared::Graphics::Vec3f &getPos() const { return pos; }
  const Shared::Graphics::Vec3f &getDestPos() const { return destPos; }
  // Degrees.
  float getHAng() const { return hAng; }
  float getVAng() const { return vAng; }
  // Carried by saved games only.
  float getLastHAng() const { return lastHAng; }
  float getLastVAng() const { return lastVAng; }
  // x the pitch, y the heading.
  const Shared::Graphics::Vec2f &getDestAng() const { return destAng; }
  float getRotate() const { return rotate; }
  const Shared::Graphics::Vec3f &getMove() const { return move; }
  int getLimitX() const { return limitX; }
  int getLimitY() const { return limitY; }
  float getSpeed() const { return speed; }
  bool getClampBounds() const { return clampBounds; }
  bool getClampDisabled() const { return clampDisabled; }
  float getMaxHeight() const { return maxHeight; }
  float getMinHeight() const { return minHeight; }
  float getMinVAng() const { return minVAng; }
  float getMaxVAng() const { return maxVAng; }
  float getFov() const { return fov; }
  int getMaxVisibleQuadItemCache() const { return maxVisibleQuadItemCache; }

  // The building blocks of update and of the input handlers. None clamps but moveDestination
  // and the angle operations.
  void moveForward(float distance, float response);
  void moveSideways(float distance, float response);
  void moveUp(float distance);
  void moveDestination(const Shared::Graphics::Vec3f &offset);
  void zoom(float distance);
  void turnAngles(float headingDelta, float pitchDelta);
  void shiftDestAngles(float pitchDelta, float headingDelta);
  void setDestAngles(float pitch, float heading);
  // The pitch into minVAng..maxVAng and the heading into 0..360; skipped while clampDisabled
  // outside csFollowUnit.
  void clampAngles();
  void clampPosXZ(float xMin, float xMax, float zMin, float zMax);
  void clampPosXYZ(float xMin, float xMax, float yMin, float yMax, float zMin, float zMax);

  // One camera step (cameraFps a second): the inputs, the glide towards the destination and
  // the clamps.
  void update();

  // The ground in view. Virtual so that the renderer's tests can place a quad of their own.
  virtual Quad2i computeVisibleQuad() const;
  // Entries of the visible-quad memo.
  std::size_t getVisibleQuadCacheCount() const { return visibleQuadCacheCount; }

  // A text that changes whenever the view does.
  std::string getViewKey() const;
  // The position and angles, for the debug display.
  std::string getDescription() const;

  // Saved games: a "GameCamera" child under node, and back from the first one. Neither
  // clampDisabled nor the memo of visible quads is saved.
  void saveGame(Shared::Xml::XmlNode *node) const;
  void loadGame(const Shared::Xml::XmlNode *node);

 private:
  // Exact float keys: a memo, it may only answer for the very same view.
  using PositionQuads = std::map<Shared::Graphics::Vec3f, Quad2i>;
  using HeadingQuads = std::map<float, PositionQuads>;
  using VisibleQuadCache = std::map<float, HeadingQuads>;

  Shared::Graphics::Vec3f pos{0.0f, 20.0f, 0.0f};
  Shared::Graphics::Vec3f destPos{0.0f, 20.0f, 0.0f};
  // Degrees; the heading is kept in 0..360, a negative pitch looks down.
  float hAng = 0.0f;
  float vAng = -60.0f;
  float lastHAng = 0.0f;
  float lastVAng = 0.0f;
  Shared::Graphics::Vec2f destAng{-60.0f, 0.0f};
  float rotate = 0.0f;
  // x sideways, y up and down, z forward.
  Shared::Graphics::Vec3f move{0.0f, 0.0f, 0.0f};
  State state = csGame;
  // Map cells.
  int limitX = 0;
  int limitY = 0;
  // World units per camera step for a unit input.
  float speed;
  // False in photo mode: update leaves position and height free.
  bool clampBounds;
  // While a unit is followed: no position clamp, and no angle clamp outside csFollowUnit.
  bool clampDisabled = false;
  float maxHeight;
  float minHeight;
  float minVAng;
  float maxVAng;
  // Degrees; also the half-angle of the visible wedge.
  float fov;
  float calculatedDefault = 20.0f;
  mutable VisibleQuadCache visibleQuadCache;
  mutable std::size_t visibleQuadCacheCount = 0;
  // 0: no memo; negative: no limit of its own; positive: entries per field of view and heading.
  int maxVisibleQuadItemCache = -1;
};

}  // namespace Game
}  // namespace Vrell
