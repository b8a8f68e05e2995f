/*
 * Moves an eye over the map by easing: most inputs and setters change a destination, and each
 * update closes a fixed share of the remaining gap in position and angles before it clamps. Eye
 * and destination are stored separately, so a jump has to write both, or the camera glides there
 * instead. Two flags, clampDisabled and clampBounds, decide which clamps apply. The visible quad
 * depends on the eye's position, the heading and the field of view, and is memoised under exactly
 * these three.
 */
#include "game/game_camera.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "global/config.h"
#include "global/game_constants.h"
#include "util/conversion.h"
#include "util/deterministic_math.h"
#include "util/format.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Util::formatFloat;
using Shared::Util::formatInt64;
using Shared::Xml::XmlNode;
namespace DetMath = Shared::Util::DetMath;

namespace {

// Degrees to radians in single precision, with pi rounded to a float.
constexpr float pi = 3.14159265358979f;

float radians(float degrees) {
  return degrees * 2.0f * pi / 360.0f;
}

float sinDegrees(float degrees) {
  return DetMath::sin(radians(degrees));
}

float cosDegrees(float degrees) {
  return DetMath::cos(radians(degrees));
}

// The reset angles: looking down at 60 degrees, heading north.
constexpr float resetPitch = -60.0f;
constexpr float resetHeading = 0.0f;
constexpr float fullTurn = 360.0f;
constexpr float halfTurn = 180.0f;
// Gaps at or below this are left as they are: the glide would never end.
constexpr float glideThreshold = 0.01f;
// The share of the remaining gap covered per camera step.
constexpr float angleGlide = 0.125f;
constexpr float positionGlide = 0.03125f;
// The share of a forward or sideways move that the eye takes at once.
constexpr float moveResponse = 0.9f;
// Heading degrees per speed unit of rotation input, and pitch degrees per unit of climb.
constexpr float rotationPerSpeed = 5.0f;
constexpr float pitchPerClimb = 1.7f;
// World units travelled in one second of camera steps at full input.
constexpr float unitsPerSecond = 15.0f;
// centerOnXZ puts the eye this far south of the point, which then lies in the middle of the view.
constexpr float centreOffset = 8.0f;
// The visible wedge: its near edge 15 units ahead, its far edge 90, both growing with the height
// above 15.
constexpr float nearDistance = 15.0f;
constexpr float farDistance = 90.0f;
constexpr float baseHeight = 15.0f;
constexpr float nearOffsetPerHeight = 1.2f;

const char *const defaultMaxHeight = "20";
const char *const defaultMinHeight = "7";
const char *const defaultMaxYaw = "77.5";
const char *const defaultMinYaw = "20";
const char *const defaultFov = "45";

// A unit direction on the map plane for an angle in degrees.
Vec2f direction(float degrees) {
  // Sine first: 0 degrees gives (0, 1), towards +z, and 90 degrees gives (1, 0), towards +x.
  Vec2f value(sinDegrees(degrees), cosDegrees(degrees));
  value.normalize();
  return value;
}

Vec2i truncated(const Vec2f &value) {
  return Vec2i(Shared::Util::truncateToInt(value.x), Shared::Util::truncateToInt(value.y));
}

void clampInto(float &value, float min, float max) {
  // The maximum is applied last and wins if the bounds cross. While the map limits are still 0, x
  // and z are pinned to 0, so setLimits has to come before the first clamped step.
  if (value < min) value = min;
  if (value > max) value = max;
}

}  // namespace

GameCamera::GameCamera() {
  const Config &config = Config::getInstance();
  clampBounds = !config.getBool("PhotoMode");
  maxHeight = config.getFloat("CameraMaxDistance", defaultMaxHeight);
  minHeight = config.getFloat("CameraMinDistance", defaultMinHeight);
  // Stored negated and crosswise: the largest yaw is the lowest pitch.
  minVAng = -config.getFloat("CameraMaxYaw", defaultMaxYaw);
  // With the defaults the pitch band runs from -77.5 to -20, which contains the reset pitch of
  // -60.
  maxVAng = -config.getFloat("CameraMinYaw", defaultMinYaw);
  fov = config.getFloat("CameraFov", defaultFov);
  // Dividing by the step rate keeps full input at 15 units a second, whatever the rate is.
  speed = unitsPerSecond / static_cast<float>(GameConstants::cameraFps);
}

void GameCamera::setState(State value) {
  switch (value) {
    case csGame:
    case csFree:
      state = value;
      // Ends the suspension that following a unit began. The reset below touches only the
      // destination, so the eye glides back instead of jumping.
      clampDisabled = false;
      resetPosition();
      return;
    case csFollowUnit:
      state = value;
      // This lifts the position clamps; clampAngles checks the state as well and keeps limiting
      // the pitch while following.
      clampDisabled = true;
      return;
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  std::fprintf(stderr, "GameCamera::setState: unknown state %d\n", static_cast<int>(value));
  std::abort();
}

void GameCamera::resetPosition() {
  destAng = Vec2f(resetPitch, resetHeading);
  destPos.y = calculatedDefault;
}

void GameCamera::setLimits(const Vec2i &limits) {
  limitX = limits.x;
  limitY = limits.y;
}

void GameCamera::setCalculatedDefault(float height) {
  calculatedDefault = height;
  // The maximum is raised before the reset, or the next clamped update would pull the new
  // destination height down again. With a maximum of 20, a default of 26 makes it 26; a maximum of
  // 0 is left alone.
  if (maxHeight > 0 && height > maxHeight) setMaxHeight(height);
  resetPosition();
}

void GameCamera::setMaxHeight(float value) {
  if (value >= 0) {
    maxHeight = value;
  } else {
    maxHeight = Config::getInstance().getFloat("CameraMaxDistance", defaultMaxHeight);
  }
}

void GameCamera::setPos(const Vec2f &value) {
  pos.x = value.x;
  pos.z = value.y;
  clampPosXZ(0.0f, static_cast<float>(limitX), 0.0f, static_cast<float>(limitY));
  // Written after the clamp, which also alters destPos. On a map 64 wide, x = 70 puts the eye at
  // 64 and the destination at 70, until a clamping update brings that to 64 too.
  destPos.x = value.x;
  destPos.z = value.y;
}

void GameCamera::setPos(const Vec3f &value) {
  pos = value;
  destPos = value;
}

void GameCamera::centerOnXZ(float x, float z) {
  pos.x = x;
  destPos.x = x;
  pos.z = z + centreOffset;
  destPos.z = z + centreOffset;
}

void GameCamera::stopTransition() {
  destPos = pos;
  // The vector holds pitch, then heading, hence vAng first.
  destAng = Vec2f(vAng, hAng);
}

void GameCamera::moveForward(float distance, float response) {
  // Heading 0 moves towards -z and heading 90 towards +x. The destination takes the full distance
  // and the eye the response's share, 0.9 of it from update; the glide covers the rest.
  const float dx = sinDegrees(hAng) * distance;
  const float dz = -cosDegrees(hAng) * distance;
  destPos.x += dx;
  destPos.z += dz;
  pos.x += dx * response;
  pos.z += dz * response;
}

void GameCamera::moveSideways(float distance, float response) {
  const float heading = hAng + 90.0f;
  destPos.x += sinDegrees(heading) * distance;
  destPos.z += -cosDegrees(heading) * distance;
  // Unlike moveForward, the share is taken of the whole gap, including what earlier moves left.
  // With 1 unit still open in x and 1 more added, a response of 0.9 moves the eye by 1.8.
  pos.x += (destPos.x - pos.x) * response;
  pos.z += (destPos.z - pos.z) * response;
}

void GameCamera::moveUp(float distance) {
  destPos.y += distance;
}

void GameCamera::moveDestination(const Vec3f &offset) {
  destPos += offset;
  // Limits eye and destination alike, and only clampDisabled lifts it: clampBounds is not
  // consulted here.
  clampPosXYZ(0.0f, static_cast<float>(limitX), minHeight, maxHeight, 0.0f,
              static_cast<float>(limitY));
}

void GameCamera::zoom(float distance) {
  // Travels along the line of sight, using the eye's present angles and not the destination's. At
  // pitch -60 and heading 0, a distance of 1 lowers the destination by about 0.87 and moves it 0.5
  // towards -z.
  const float cosPitch = cosDegrees(vAng);
  destPos.x += sinDegrees(hAng) * cosPitch * distance;
  destPos.y += sinDegrees(vAng) * distance;
  destPos.z += -cosDegrees(hAng) * cosPitch * distance;
}

void GameCamera::turnAngles(float headingDelta, float pitchDelta) {
  // The turn takes effect at once: the destination is set to the eye's new angles. That ends any
  // glide in progress on both angles, even on one whose delta is 0.
  vAng += pitchDelta;
  destAng.x = vAng;
  hAng += headingDelta;
  destAng.y = hAng;
  clampAngles();
}

void GameCamera::shiftDestAngles(float pitchDelta, float headingDelta) {
  // Takes the pitch first and subtracts, while turnAngles takes the heading first and adds.
  destAng.x -= pitchDelta;
  destAng.y -= headingDelta;
  clampAngles();
}

void GameCamera::setDestAngles(float pitch, float heading) {
  destAng = Vec2f(pitch, heading);
  clampAngles();
}

void GameCamera::clampAngles() {
  if (clampDisabled && state != csFollowUnit) return;
  clampInto(vAng, minVAng, maxVAng);
  clampInto(destAng.x, minVAng, maxVAng);
  // At most one turn comes off per call: 370 becomes 10.
  if (hAng > fullTurn) hAng -= fullTurn;
  if (destAng.y > fullTurn) destAng.y -= fullTurn;
  if (hAng < 0) hAng += fullTurn;
  // Set, not turned: the glide takes 360 the short way to whatever heading the eye has.
  if (destAng.y < 0) destAng.y = fullTurn;
}

void GameCamera::clampPosXZ(float xMin, float xMax, float zMin, float zMax) {
  if (clampDisabled) return;
  // Both are held: with the eye alone clamped, a destination outside the map would keep pulling it
  // against the edge.
  clampInto(pos.x, xMin, xMax);
  clampInto(destPos.x, xMin, xMax);
  clampInto(pos.z, zMin, zMax);
  clampInto(destPos.z, zMin, zMax);
}

void GameCamera::clampPosXYZ(float xMin, float xMax, float yMin, float yMax, float zMin,
                             float zMax) {
  if (clampDisabled) return;
  clampPosXZ(xMin, xMax, zMin, zMax);
  clampInto(pos.y, yMin, yMax);
  clampInto(destPos.y, yMin, yMax);
}

void GameCamera::update() {
  // The inputs act first, then the glide, then the clamps, so that the clamps see the final values
  // of the step.
  if (move.z != 0) moveForward(speed * move.z, moveResponse);
  if (move.x != 0) moveSideways(speed * move.x, moveResponse);

  if (state == csFree) {
    // Only exactly 1 or -1 turns the view; other values are ignored.
    if (rotate == 1.0f || rotate == -1.0f) turnAngles(speed * rotationPerSpeed * rotate, 0.0f);
    // Climbing tilts the view further down, descending lifts it, inside the height band only.
    const bool bounded = !clampDisabled && clampBounds;
    if (move.y > 0) {
      destPos.y += speed * move.y;
      // The band is tested against the eye's height, not the destination's, so the tilt goes on
      // until the eye itself has reached the limit.
      if (bounded && maxHeight > pos.y) turnAngles(0.0f, -speed * pitchPerClimb * move.y);
    }
    if (move.y < 0) {
      destPos.y += speed * move.y;
      if (bounded && pos.y > minHeight) turnAngles(0.0f, -speed * pitchPerClimb * move.y);
    }
  }

  // A gap of 8 degrees closes by 1 in this step and by 0.875 in the next, slowing as it nears the
  // target.
  if (std::fabs(destAng.x - vAng) > glideThreshold) vAng += (destAng.x - vAng) * angleGlide;
  if (std::fabs(destAng.y - hAng) > glideThreshold) {
    float gap = destAng.y - hAng;
    // Takes the short way round through north: from 350 to 10 the raw gap is -340, which becomes
    // 20, and the heading moves to 352.5.
    if (std::fabs(gap) > halfTurn) gap += destAng.y > hAng ? -fullTurn : fullTurn;
    hAng += gap * angleGlide;
  }

  float *const eye[] = {&pos.x, &pos.y, &pos.z};
  const float *const target[] = {&destPos.x, &destPos.y, &destPos.z};
  for (int axis = 0; axis < 3; ++axis) {
    // Each axis eases on its own; a gap of 3.2 units closes by 0.1.
    const float gap = *target[axis] - *eye[axis];
    if (std::fabs(gap) > glideThreshold) *eye[axis] += gap * positionGlide;
  }

  clampAngles();
  // In photo mode only the position is set free; the angle limits above still hold.
  if (!clampDisabled && clampBounds) {
    clampPosXYZ(0.0f, static_cast<float>(limitX), minHeight, maxHeight, 0.0f,
                static_cast<float>(limitY));
  }
}

Quad2i GameCamera::computeVisibleQuad() const {
  // Looked up with find at each level, because operator[] would leave empty inner maps behind on a
  // miss.
  if (maxVisibleQuadItemCache != 0) {
    const auto byFov = visibleQuadCache.find(fov);
    if (byFov != visibleQuadCache.end()) {
      const auto byHeading = byFov->second.find(hAng);
      if (byHeading != byFov->second.end()) {
        const auto byPos = byHeading->second.find(pos);
        if (byPos != byHeading->second.end()) return byPos->second;
      }
    }
  }

  const float height = pos.y;
  // Up to height 15 the offset is 15 and the far edge 90; at height 30 they are 36 and 180.
  const float offset = height > baseHeight ? height * nearOffsetPerHeight : nearDistance;
  const float far = height > baseHeight ? farDistance * (height / baseHeight) : farDistance;
  const float centreAngle = halfTurn - hAng;
  const Vec2f centre = direction(centreAngle);
  const Vec2f leftEdge = direction(centreAngle - fov);
  const Vec2f rightEdge = direction(centreAngle + fov);
  // The wedge starts behind the eye. At heading 0 and height 15, an eye at (50, 50) gives the
  // starting point (50, 65), with the view opening towards -z.
  const Vec2f base = Vec2f(pos.x, pos.z) - centre * offset;
  const Vec2i p1 = truncated(base + leftEdge * nearDistance);
  const Vec2i p2 = truncated(base + leftEdge * far);
  const Vec2i p3 = truncated(base + rightEdge * nearDistance);
  const Vec2i p4 = truncated(base + rightEdge * far);

  // The corners in the renderer's order for the quarter the heading points into.
  Quad2i quad;
  // The ranges share their bounds and the first match wins: 135 and 225 belong here, 45 to the
  // second branch and 315 to the third. The last branch takes what lies below 45 or above 315.
  if (hAng >= 135.0f && hAng <= 225.0f) {
    quad.p = {p1, p2, p3, p4};
  } else if (hAng >= 45.0f && hAng <= 135.0f) {
    quad.p = {p3, p1, p4, p2};
  } else if (hAng >= 225.0f && hAng <= 315.0f) {
    quad.p = {p2, p4, p1, p3};
  } else {
    quad.p = {p4, p3, p2, p1};
  }

  if (maxVisibleQuadItemCache == 0) return quad;
  // The count spans all the nested maps, so it has to be reset together with them.
  if (visibleQuadCacheCount >= maxCachedVisibleQuads) {
    visibleQuadCache.clear();
    visibleQuadCacheCount = 0;
  }
  PositionQuads &positions = visibleQuadCache[fov][hAng];
  if (maxVisibleQuadItemCache < 0 ||
      positions.size() <= static_cast<std::size_t>(maxVisibleQuadItemCache)) {
    // Reached only after the lookup has missed, so this adds a new key and the count grows by
    // exactly one.
    positions[pos] = quad;
    ++visibleQuadCacheCount;
  }
  return quad;
}

std::string GameCamera::getViewKey() const {
  // The inputs are part of the key, so pressing or releasing one changes it even before the eye
  // moves.
  return Shared::Util::formatText("%s_%f_%f_%f_%s,%f", pos.toString().c_str(), hAng, vAng, rotate,
                                  move.toString().c_str(), fov);
}

std::string GameCamera::getDescription() const {
  return Shared::Util::formatText("Camera pos: %f,%f,%f hAng: %f vAng: %f", pos.x, pos.y, pos.z,
                                  hAng, vAng);
}

namespace {

// Floats other than the vectors' components keep every digit a saved game may need.
constexpr int savedFloatDecimals = 16;

std::string savedFloat(float value) {
  return formatFloat(value, savedFloatDecimals);
}

float loadedFloat(const XmlNode *node, const char *name) {
  return node->getAttribute(name)->getFloatValue();
}

int loadedInt(const XmlNode *node, const char *name) {
  return node->getAttribute(name)->getIntValue();
}

}  // namespace

void GameCamera::saveGame(XmlNode *node) const {
  // The attribute names are the saved format, and loadGame reads the same ones: a renamed or
  // dropped attribute has to change in both. Note the capital M of the last one.
  XmlNode *out = node->addChild("GameCamera");
  out->addAttribute("pos", pos.toString());
  out->addAttribute("destPos", destPos.toString());
  out->addAttribute("hAng", savedFloat(hAng));
  out->addAttribute("vAng", savedFloat(vAng));
  out->addAttribute("lastHAng", savedFloat(lastHAng));
  out->addAttribute("lastVAng", savedFloat(lastVAng));
  out->addAttribute("destAng", destAng.toString());
  out->addAttribute("rotate", savedFloat(rotate));
  out->addAttribute("move", move.toString());
  out->addAttribute("state", formatInt64(state));
  out->addAttribute("limitX", formatInt64(limitX));
  out->addAttribute("limitY", formatInt64(limitY));
  out->addAttribute("speed", savedFloat(speed));
  out->addAttribute("clampBounds", formatInt64(clampBounds ? 1 : 0));
  out->addAttribute("maxHeight", savedFloat(maxHeight));
  out->addAttribute("minHeight", savedFloat(minHeight));
  out->addAttribute("minVAng", savedFloat(minVAng));
  out->addAttribute("maxVAng", savedFloat(maxVAng));
  out->addAttribute("fov", savedFloat(fov));
  out->addAttribute("calculatedDefault", savedFloat(calculatedDefault));
  out->addAttribute("MaxVisibleQuadItemCache", formatInt64(maxVisibleQuadItemCache));
}

void GameCamera::loadGame(const XmlNode *node) {
  // The saved speed, limits and field of view replace what the constructor took from the settings.
  // Quads memoised earlier stay valid, since their keys hold everything a quad is computed from.
  const XmlNode *in = node->getChild("GameCamera");
  pos = Vec3f::fromString(in->getAttribute("pos")->getValue());
  destPos = Vec3f::fromString(in->getAttribute("destPos")->getValue());
  hAng = loadedFloat(in, "hAng");
  vAng = loadedFloat(in, "vAng");
  lastHAng = loadedFloat(in, "lastHAng");
  lastVAng = loadedFloat(in, "lastVAng");
  destAng = Vec2f::fromString(in->getAttribute("destAng")->getValue());
  rotate = loadedFloat(in, "rotate");
  move = Vec3f::fromString(in->getAttribute("move")->getValue());
  // Assigned directly: setState would, for csGame and csFree, overwrite the destination read above
  // with the reset one.
  state = static_cast<State>(loadedInt(in, "state"));
  limitX = loadedInt(in, "limitX");
  limitY = loadedInt(in, "limitY");
  speed = loadedFloat(in, "speed");
  clampBounds = loadedInt(in, "clampBounds") != 0;
  maxHeight = loadedFloat(in, "maxHeight");
  minHeight = loadedFloat(in, "minHeight");
  minVAng = loadedFloat(in, "minVAng");
  maxVAng = loadedFloat(in, "maxVAng");
  fov = loadedFloat(in, "fov");
  calculatedDefault = loadedFloat(in, "calculatedDefault");
  maxVisibleQuadItemCache = loadedInt(in, "MaxVisibleQuadItemCache");
}

}  // namespace Game
}  // namespace Vrell
