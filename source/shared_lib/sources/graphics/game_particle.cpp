/*
 * Simulates the particle effects of units, projectiles and their splashes, and saves and restores
 * them. A system's update advances its own state, such as its place on a path or its emission
 * rate, and relies on ParticleSystem::update for the rest; initParticle gives a particle its start
 * values and updateParticle moves and fades it. A parent passes position, rotation and tween down
 * to its child unit systems. Parent and child, like projectile and splash, hold plain pointers to
 * each other, so both ends must change together. Loading reads a class's own values aside first
 * and assigns them last.
 */
#include "graphics/game_particle.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include "graphics/particle_renderer.h"
#include "graphics/particle_resources.h"
#include "graphics/particle_attributes.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/deterministic_math.h"
#include "xml/xml_node.h"

namespace Shared {
namespace Graphics {

using namespace ParticleAttributes;
using Shared::Platform::korvane_runtime_error;
using Shared::Xml::XmlNode;
namespace DetMath = Shared::Util::DetMath;

namespace {

// Children saved with a game come back with room for this many particles (the largest pool
// the particle types create); their saved count then sizes the pool.
constexpr int loadedChildParticleCount = 2000;
// Splashes saved with their projectile come back with the pool the particle types give them.
constexpr int loadedSplashParticleCount = 1000;
// Tweens and ratios are cut to this many decimals, as every float that may reach the
// simulation.
constexpr int tweenDecimals = 6;
// Below this an absolute animation time counts as the start of the cycle.
constexpr float tweenTimeEpsilon = 0.00001f;

// Clamped to [0, 1]; NaN (from a ratio of zeros) gives 0, so that it never reaches the model's
// interpolation.
float clampToUnit(float value) {
  // NaN fails the first comparison and so lands on 0; testing for value < 0 first would let it
  // through.
  return value > 0.0f ? (value < 1.0f ? value : 1.0f) : 0.0f;
}

// Energy above the maximum, which a random variation can give, counts as full: 130 of 100 yields
// 1.
float energyRatio(const Particle *p, int maxParticleEnergy) {
  return clampToUnit(static_cast<float>(p->energy) / static_cast<float>(maxParticleEnergy));
}

// Measured around the y axis from +z towards +x: (0, 0, 1) gives 0 degrees and (1, 0, 0) gives 90.
float headingDegrees(const Vec3f &direction) {
  return DetMath::atan2(direction.x, direction.z) * 360.0f / particleTwoPi;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// GameParticleSystem

GameParticleSystem::GameParticleSystem(int particleCount) : ParticleSystem(particleCount) {}

// Children are not deleted here but left to fade out alone. The parent pointer is cleared first
// because UnitParticleSystem::fade refuses while a parent is set and lifetime or fading emission
// remains, and because the child's destructor would otherwise call into a deleted parent.
GameParticleSystem::~GameParticleSystem() {
  for (UnitParticleSystem *child : children) {
    child->parent = nullptr;
    child->fade();
  }
}

void GameParticleSystem::render(ParticleRenderer *particleRenderer, ModelRenderer *modelRenderer) {
  if (!active) return;
  if (model != nullptr) particleRenderer->renderModel(this, modelRenderer);
  if (primitive == pQuad) {
    particleRenderer->renderSystem(this);
  } else if (primitive == pLine) {
    particleRenderer->renderSystemLine(this);
  }
}

// Children sit at the position without the offset: pos (10, 0, 5) and offset (0, 2, 0) put them at
// (10, -2, 5). setOffset repeats the step since either value moves them.
void GameParticleSystem::setPos(const Vec3f &pos) {
  this->pos = pos;
  for (int i = getChildCount() - 1; i >= 0; --i) {
    children[static_cast<std::size_t>(i)]->setPos(pos - offset);
  }
}

void GameParticleSystem::setOffset(const Vec3f &offset) {
  this->offset = offset;
  for (int i = getChildCount() - 1; i >= 0; --i) {
    children[static_cast<std::size_t>(i)]->setPos(pos - offset);
  }
}

ParticleSystem *GameParticleSystem::getChild(int i) {
  if (i < 0 || i >= getChildCount()) throw std::out_of_range("invalid vector<T> subscript");
  return children[static_cast<std::size_t>(i)];
}

// Only links the child; the list does not delete it. The child's destructor takes it off the list
// again.
void GameParticleSystem::addChild(UnitParticleSystem *child) {
  if (child == nullptr) return;
  // A child in two lists would leave a dangling pointer behind when it is deleted.
  if (child->parent != nullptr && child->parent != this) child->parent->removeChild(child);
  child->parent = this;
  children.push_back(child);
}

// A system that is not in the list is ignored and keeps the parent it has.
void GameParticleSystem::removeChild(UnitParticleSystem *child) {
  const auto found = std::find(children.begin(), children.end(), child);
  if (found == children.end()) return;
  children.erase(found);
  child->parent = nullptr;
}

// Without a model the system's own tween stays as it was. With a model cycle the relative value is
// ignored: cycle 2 and absolute 5 leave a remainder of 1, so the tween is 0.5. Children receive
// the arguments as given, since each has its own model and cycle to apply.
void GameParticleSystem::setTween(float relative, float absolute) {
  if (model != nullptr) {
    float value = relative;
    if (modelCycle != 0.0f) {
      value = std::fabs(absolute) <= tweenTimeEpsilon
                  ? 0.0f
                  : std::fmod(absolute, modelCycle) / modelCycle;
    }
    // Clamping first gives the same value for every tween in range and keeps huge or NaN
    // values out of the truncation.
    tween = Shared::Util::truncateToDecimals(clampToUnit(value), tweenDecimals);
  }
  for (UnitParticleSystem *child : children) child->setTween(relative, absolute);
}

int GameParticleSystem::strToPrimitive(const std::string &text) {
  if (text == "quad") return pQuad;
  if (text == "line") return pLine;
  throw korvane_runtime_error("Unknown particle primitive: " + text);
}

// Nests one node per class level, with the child systems inside this one, and loadGame walks the
// same nesting.
void GameParticleSystem::saveGame(XmlNode *rootNode) {
  XmlNode *node = rootNode->addChild("GameParticleSystem");
  ParticleSystem::saveGame(node);
  for (UnitParticleSystem *child : children) child->saveGame(node);
  addInt(node, "primitive", primitive);
  // A pointer means nothing in a later run, so the file name is saved; a missing attribute tells
  // loadGame that there was no model.
  if (model != nullptr) addText(node, "model", ParticleResourceQueries::modelFileName(model));
  addFloat(node, "modelCycle", modelCycle);
  addVec3(node, "offset", offset);
  addVec3(node, "direction", direction);
  addFloat(node, "tween", tween);
}

// Takes the node that holds the "GameParticleSystem" node, whereas the derived classes take their
// own node. The fields of this class are read into locals and assigned only after the last read,
// so a read that throws leaves them unchanged.
void GameParticleSystem::loadGame(const XmlNode *rootNode) {
  const XmlNode *node = rootNode->getChild("GameParticleSystem");
  ParticleSystem::loadGame(node);

  // Nobody owns a loaded child until this load succeeds, so a failure part-way deletes the
  // children read so far.
  std::vector<std::unique_ptr<UnitParticleSystem>> loadedChildren;
  for (const XmlNode *childNode : node->getChildList("UnitParticleSystem")) {
    auto child = std::make_unique<UnitParticleSystem>(loadedChildParticleCount);
    child->loadGame(childNode);
    loadedChildren.push_back(std::move(child));
  }
  const int loadedPrimitive = readInt(node, "primitive");
  const std::string loadedModel = node->hasAttribute("model") ? readText(node, "model") : "";
  const float loadedModelCycle = readFloat(node, "modelCycle");
  const Vec3f loadedOffset = readVec3(node, "offset");
  const Vec3f loadedDirection = readVec3(node, "direction");
  const float loadedTween = readFloat(node, "tween");

  // From here on the children are held only by plain pointers, like those added during play.
  for (std::unique_ptr<UnitParticleSystem> &child : loadedChildren) addChild(child.release());
  primitive = loadedPrimitive;
  // Only the name is kept here; model itself is not set by loading.
  if (!loadedModel.empty()) modelFileLoadDeferred = loadedModel;
  modelCycle = loadedModelCycle;
  offset = loadedOffset;
  direction = loadedDirection;
  tween = loadedTween;
}

// ---------------------------------------------------------------------------------------------
// UnitParticleSystem

bool UnitParticleSystem::isNight = false;
// Shared by all unit systems and multiplied into the colour of those affected by daylight; white
// leaves a colour as it is.
Vec3f UnitParticleSystem::lightColor{1.0f, 1.0f, 1.0f};

UnitParticleSystem::UnitParticleSystem(int particleCount) : GameParticleSystem(particleCount) {
  particleSize = 0.6f;
  speed = 0.01f;
  colorNoEnergy = Vec4f(1.0f, 0.5f, 0.0f, 1.0f);
  primitive = pQuad;
}

// Without this the parent would go on updating a deleted child through its list.
UnitParticleSystem::~UnitParticleSystem() {
  if (parent != nullptr) parent->removeChild(this);
}

bool UnitParticleSystem::getVisible() const {
  if (isNight) return isVisibleAtNight ? visible : false;
  return isVisibleAtDay ? visible : false;
}

void UnitParticleSystem::setRotation(float rotation) {
  this->rotation = rotation;
  for (UnitParticleSystem *child : children) child->setRotation(rotation);
}

// Delay and lifetime count only for systems with a parent. While the delay runs, nothing else
// happens, not even the base class update. A lifetime that starts at 0 or below sets no limit.
void UnitParticleSystem::update() {
  if (parent != nullptr) {
    if (delay > 0) {
      --delay;
      return;
    }
    if (lifetime > 0) {
      --lifetime;
      // The count has to reach 0 before this call, as fade ignores it while lifetime is positive.
      if (lifetime == 0) fade();
    }
  }
  if (state != sPause) {
    // With a rate of 1 and a fade of 0.25, the rate reaches 0 at the fourth update and -0.25 at
    // the fifth, where a child system asks to fade.
    emissionRate = emissionRate - emissionRateFade;
    if (parent != nullptr && emissionRate < 0.0f) fade();
  }
  // The shift since the last update is worked out before the base class update, so that
  // updateParticle can carry fixed particles along with the system.
  if (fixed) {
    fixedAddition = pos - oldPosition;
    oldPosition = pos;
  }
  ParticleSystem::update();
}

// A child system ignores the request while it has lifetime left, or while its emission is still
// fading and above 0. update asks again when either runs out; the later request is the one that
// takes effect.
void UnitParticleSystem::fade() {
  if (parent != nullptr && (lifetime > 0 || (emissionRateFade != 0.0f && emissionRate > 0.0f))) {
    return;
  }
  ParticleSystem::fade();
}

void UnitParticleSystem::initParticle(Particle *p, int particleIndex) {
  // Draws an energy variation that is overwritten below: the draw keeps the sequence.
  ParticleSystem::initParticle(p, particleIndex);

  // The order and number of random draws are part of the result: adding, dropping or swapping one
  // changes all the draws that follow it.
  const float ang = random.randRange(-particleTwoPi, particleTwoPi);
  const float mod = std::fabs(random.randRange(-radius, radius));
  // At no radius every particle is at the centre (the ratio would be 0 / 0).
  const float radRatio = radius == 0.0f ? 0.0f : DetMath::sqrt(mod / radius);

  p->color = color;
  if (isDaylightAffected) {
    p->color.x *= lightColor.x;
    p->color.y *= lightColor.y;
    p->color.z *= lightColor.z;
  }
  // With radius 4 and mod 1 the ratio is sqrt(0.25) = 0.5, so a maximum energy of 100 starts at 50
  // and a variation of 20 puts it between 30 and 70. Particles near the centre then live the
  // shortest.
  const int variation = random.randRange(-varParticleEnergy, varParticleEnergy);
  p->energy = variation + (radiusBasedStartenergy
                               ? static_cast<int>(static_cast<float>(maxParticleEnergy) * radRatio)
                               : maxParticleEnergy);
  p->lastPos = pos;
  oldPosition = pos;
  p->size = particleSize;
  p->accel = Vec3f(0.0f, -gravity, 0.0f);

  switch (shape) {
    case shapeLinear: {
      // a and b are a point at distance mod around the y axis; the height is drawn separately,
      // within half the radius either way.
      const float a = DetMath::sin(ang) * mod;
      const float b = DetMath::cos(ang) * mod;
      const float r = particleDegreesToRadians(rotation);
      const float sinR = DetMath::sin(r);
      const float cosR = DetMath::cos(r);
      if (!relative) {
        const float y = random.randRange(-radius / 2.0f, radius / 2.0f);
        p->pos = Vec3f(pos.x + a + offset.x, pos.y + y + offset.y, pos.z + b + offset.z);
      } else {
        // The offset is turned around the y axis by the rotation: at 90 degrees the offset (0, 0,
        // 2) becomes (2, 0, 0). Only the offset turns, not the random spread.
        const float x = offset.z * sinR + a + pos.x + offset.x * cosR;
        const float y = random.randRange(-radius / 2.0f, radius / 2.0f);
        const float z = offset.z * cosR - sinR * offset.x + pos.z + b;
        p->pos = Vec3f(x, pos.y + y + offset.y, z);
      }
      // Each axis is scaled by its own factor between 0.5 and 1.5: direction (0, 2, 0) gives a y
      // between 1 and 3, while x and z stay 0.
      const float sx = direction.x + direction.x * random.randRange(-0.5f, 0.5f);
      const float sy = direction.y + direction.y * random.randRange(-0.5f, 0.5f);
      const float sz = direction.z + direction.z * random.randRange(-0.5f, 0.5f);
      p->speed = Vec3f(sx, sy, sz) * speed;
      if (relative && relativeDirection) {
        // The copy is needed because x is overwritten before z is computed from the old x.
        const Vec3f s = p->speed;
        p->speed.x = s.z * sinR + s.x * cosR;
        p->speed.z = s.z * cosR - s.x * sinR;
      }
      break;
    }
    case shapeSpherical:
      // A spherical system is a conical one with a new angle for each particle. The drawn angle
      // stays in the field and is saved with it.
      angle = static_cast<float>(random.randRange(0, 360));
      [[fallthrough]];
    case shapeConical: {
      const float angleRadians = particleDegreesToRadians(angle);
      Vec3f u(DetMath::sin(angleRadians) * DetMath::cos(ang), DetMath::cos(angleRadians),
              DetMath::sin(ang));
      // The three parts do not form a unit vector by themselves: angle 0 with ang at a quarter
      // turn gives (0, 1, 1). Unscaled, it would distort both the speed and the start distance.
      u.normalize();
      p->speed = u * speed;
      // The start point lies along the flight direction, so with positive distance and speed
      // particles move away from the centre, and minRadius keeps a hollow around it.
      const float d = random.randRange(minRadius, radius);
      p->pos = offset + pos + u * d;
      break;
    }
    default:
      throw korvane_runtime_error("bad shape");
  }
}

void UnitParticleSystem::updateParticle(Particle *p) {
  float t = 0.0f;
  // Splits the energy range into pulses. With a maximum of 100 and 4 alternations the interval is
  // 25: energy 70 leaves m = 20 and t = 0.8, energy 60 leaves m = 10 and t = 0.6. So t swings
  // between about 0.5 and 1 and does not reach the no-energy look.
  const int interval = alternations > 0 ? maxParticleEnergy / alternations : 0;
  if (interval > 0) {
    const int m = p->energy % interval;
    t = m >= interval / 2 ? static_cast<float>(m) / static_cast<float>(interval)
                          : static_cast<float>(interval - m) / static_cast<float>(interval);
    t = clampToUnit(t);
  } else {
    // Also for more alternations than energy, which leave no interval to pulse in.
    t = energyRatio(p, maxParticleEnergy);
  }

  // Both points move by the same amount, so the gap between them set by initParticle is kept.
  p->lastPos = p->lastPos + p->speed;
  p->pos = p->pos + p->speed;
  if (fixed) {
    p->lastPos = p->lastPos + fixedAddition;
    p->pos = p->pos + fixedAddition;
  }
  // Applied after the move, so a change of speed shows from the next update on.
  p->speed = p->speed + p->accel;

  // The colour is mixed afresh from the system's colours at each update; the daylight factors
  // below therefore do not pile up.
  p->color = color * t + colorNoEnergy * (1.0f - t);
  if (isDaylightAffected) {
    p->color.x *= lightColor.x;
    p->color.y *= lightColor.y;
    p->color.z *= lightColor.z;
  }
  p->size = particleSize * t + sizeNoEnergy * (1.0f - t);

  // Ordinary particles lose one energy per update, and static ones do so once the system fades.
  // With a maximum of 2 or less, static particles keep their energy while playing.
  if (state == sFade || staticParticleCount < 1) {
    --p->energy;
  } else if (maxParticleEnergy > 2) {
    // Static particles pulse between 1 and the maximum while the system plays.
    if (energyUp) {
      ++p->energy;
    } else {
      --p->energy;
    }
    // The flag belongs to the system, not to the particle, so the first particle to reach a limit
    // turns the direction for the others too.
    if (p->energy == 1) energyUp = true;
    if (p->energy == maxParticleEnergy) energyUp = false;
  }
}

int UnitParticleSystem::strToShape(const std::string &text) {
  if (text == "linear") return shapeLinear;
  if (text == "spherical") return shapeSpherical;
  if (text == "conical") return shapeConical;
  throw korvane_runtime_error("Unknown particle shape: " + text);
}

// One list serves both saving and loading, so the two cannot drift apart. The names are the
// attribute names in saved games: renaming one makes existing saves unreadable for that value.
template <typename Visit>
void UnitParticleSystem::visitSavedValues(Visit &visit) {
  visit("radius", radius);
  visit("minRadius", minRadius);
  visit("windSpeed", windSpeed);
  visit("cRotation", cRotation);
  visit("fixedAddition", fixedAddition);
  visit("oldPosition", oldPosition);
  visit("energyUp", energyUp);
  visit("startTime", startTime);
  visit("endTime", endTime);
  visit("relative", relative);
  visit("relativeDirection", relativeDirection);
  visit("fixed", fixed);
  visit("shape", shape);
  visit("angle", angle);
  visit("sizeNoEnergy", sizeNoEnergy);
  visit("gravity", gravity);
  visit("rotation", rotation);
  visit("isVisibleAtNight", isVisibleAtNight);
  visit("isVisibleAtDay", isVisibleAtDay);
  visit("isDaylightAffected", isDaylightAffected);
  visit("radiusBasedStartenergy", radiusBasedStartenergy);
  visit("staticParticleCount", staticParticleCount);
  visit("delay", delay);
  visit("lifetime", lifetime);
  visit("emissionRateFade", emissionRateFade);
}

void UnitParticleSystem::saveGame(XmlNode *rootNode) {
  XmlNode *node = rootNode->addChild("UnitParticleSystem");
  GameParticleSystem::saveGame(node);
  SavedValues saved(node);
  visitSavedValues(saved);
}

void UnitParticleSystem::loadGame(const XmlNode *rootNode) {
  // The own attributes first: once the children are loaded, nothing may fail any more.
  StagedValues loaded(rootNode);
  visitSavedValues(loaded);
  // Gets the node itself, not a child of it, because GameParticleSystem::loadGame looks up its own
  // node inside.
  GameParticleSystem::loadGame(rootNode);
  loaded.commit();
}

// ---------------------------------------------------------------------------------------------
// AttackParticleSystem

AttackParticleSystem::AttackParticleSystem(int particleCount) : GameParticleSystem(particleCount) {}

// Blends from the no-energy look at t = 0 to the full look at t = 1: sizes 0.4 and 0.2 give 0.3 at
// t = 0.5.
void AttackParticleSystem::interpolate(Particle *p, float t) const {
  p->color = color * t + colorNoEnergy * (1.0f - t);
  p->size = particleSize * t + sizeNoEnergy * (1.0f - t);
}

template <typename Visit>
void AttackParticleSystem::visitSavedValues(Visit &visit) {
  visit("sizeNoEnergy", sizeNoEnergy);
  visit("gravity", gravity);
}

void AttackParticleSystem::saveGame(XmlNode *rootNode) {
  XmlNode *node = rootNode->addChild("AttackParticleSystem");
  GameParticleSystem::saveGame(node);
  SavedValues saved(node);
  visitSavedValues(saved);
}

// Here rootNode is the "AttackParticleSystem" node; derived classes have to look it up before they
// call this.
void AttackParticleSystem::loadGame(const XmlNode *rootNode) {
  StagedValues loaded(rootNode);
  visitSavedValues(loaded);
  GameParticleSystem::loadGame(rootNode);
  loaded.commit();
}

// ---------------------------------------------------------------------------------------------
// ProjectileParticleSystem

ProjectileParticleSystem::ProjectileParticleSystem(int particleCount)
    : AttackParticleSystem(particleCount) {
  emissionRate = 20.0f;
  color = Vec4f(1.0f, 0.3f, 0.0f, 0.5f);
  particleSize = 0.4f;
  maxParticleEnergy = 100;
  varParticleEnergy = 50;
  speed = 0.14f;
}

// The splash may outlive its projectile and must not keep a pointer to it.
ProjectileParticleSystem::~ProjectileParticleSystem() {
  if (splash != nullptr) splash->projectile = nullptr;
}

// Keeps the pairing one to one: the splash held so far and the new splash's former projectile both
// lose their pointers before the new pair is made. The splash then waits hidden and paused until
// update finds that the projectile has arrived. Null just unlinks.
void ProjectileParticleSystem::link(SplashParticleSystem *splash) {
  if (this->splash != nullptr && this->splash != splash) this->splash->projectile = nullptr;
  this->splash = splash;
  if (splash == nullptr) return;
  if (splash->projectile != nullptr && splash->projectile != this) {
    splash->projectile->splash = nullptr;
  }
  splash->setVisible(false);
  splash->setState(sPause);
  splash->projectile = this;
}

// Must run before the first update, which moves along the vectors set here. For a path from (0, 0,
// 0) to (0, 0, 10) and offset (1, 0, 2), x is (-1, 0, 0) and the start becomes (-1, 0, 2).
void ProjectileParticleSystem::setPath(const Vec3f &startPos, const Vec3f &endPos) {
  Vec3f z = endPos - startPos;
  z.normalize();
  const Vec3f y(0.0f, 1.0f, 0.0f);
  const Vec3f x(-z.z, 0.0f, z.x);  // z cross y

  // The offset is given in the path's frame.
  const Vec3f start = startPos + x * offset.x + y * offset.y + z * offset.z;
  pos = start;
  lastPos = start;
  flatPos = start;

  // The offset moved the start but not the end, so the frame is worked out again from the shifted
  // start; the first one would miss the end point.
  zVector = endPos - start;
  zVector.normalize();
  yVector = Vec3f(0.0f, 1.0f, 0.0f);
  xVector = Vec3f(-zVector.z, 0.0f, zVector.x);
  this->startPos = start;
  this->endPos = endPos;

  direction = endPos - lastPos;
  direction.normalize();
  turnChildren();
}

// Measured on flatPos, the point on the straight line, so the height of an arc or the turns of a
// spiral do not count: 4 units along a path of 10 give 0.4.
float ProjectileParticleSystem::relativeProgress() const {
  const float pathLength = (endPos - startPos).length();
  // A path of no length is done at once (0 / 0 would give a NaN tween).
  if (pathLength == 0.0f) return 1.0f;
  return clampToUnit((flatPos - startPos).length() / pathLength);
}

void ProjectileParticleSystem::turnChildren() {
  const float heading = headingDegrees(direction);
  for (UnitParticleSystem *child : children) child->setRotation(heading);
}

void ProjectileParticleSystem::update() {
  if (state == sPlay) {
    lastPos = pos;
    // flatPos advances along the straight line, and pos is derived from it anew each time, so the
    // curve's displacement does not build up.
    flatPos = flatPos + zVector * trajectorySpeed;
    const float relative = relativeProgress();
    setTween(relative, relative);

    switch (trajectory) {
      case trajectoryParabolic: {
        // s runs from -1 to 1 over the path, so the added height is 0 at both ends and greatest in
        // the middle. At a quarter of the way s is -0.5, and a scale of 4 adds 0.75 * 4 = 3.
        const float s = (relative - 0.5f) * 2.0f;
        pos = flatPos;
        pos.y = pos.y + (1.0f - s * s) * trajectoryScale;
        break;
      }
      case trajectorySpiral: {
        // Progress times length is the distance covered, so the spiral turns equally often per
        // unit on short and long paths. The angle k is in radians, and trajectoryScale is the
        // radius around flatPos.
        const float k = relative * trajectoryFrequency * (endPos - startPos).length();
        pos = flatPos + xVector * DetMath::cos(k) * trajectoryScale +
              yVector * DetMath::sin(k) * trajectoryScale;
        break;
      }
      default:
        pos = flatPos;
        break;
    }

    // Taken from the real step, curve included, so that the children turn with the arc rather than
    // with the straight line.
    direction = pos - lastPos;
    direction.normalize();
    for (int i = getChildCount() - 1; i >= 0; --i) {
      children[static_cast<std::size_t>(i)]->setPos(pos - offset);
    }
    turnChildren();

    // A step longer than the arrival window could jump over it; past the end point the
    // projectile has arrived too.
    const Vec3f toEnd = endPos - flatPos;
    if (toEnd.length() < arrivalDistance || toEnd.dot(zVector) < 0.0f) {
      fade();
      // The projectile's model vanishes at once, while the particles already emitted are left to
      // the base class update below.
      model = nullptr;
      if (splash != nullptr) {
        splash->setVisible(true);
        splash->setState(sPlay);
        // The end point is used rather than pos, which a spiral can leave beside the line.
        splash->setPos(endPos);
      }
    }
  }
  ParticleSystem::update();
}

void ProjectileParticleSystem::initParticle(Particle *p, int particleIndex) {
  ParticleSystem::initParticle(p, particleIndex);
  // The particles of one update are spread along its step.
  const float t = emissionRate != 0.0f ? static_cast<float>(particleIndex) / emissionRate : 0.0f;
  // With an emission rate of 20, index 5 gives t = 0.25, a quarter of the way back from pos to
  // lastPos. Without this, a fast projectile would leave clumps instead of a trail.
  p->pos = pos + (lastPos - pos) * t;
  p->lastPos = lastPos;
  const float sx = random.randRange(-0.1f, 0.1f);
  const float sy = random.randRange(-0.1f, 0.1f);
  const float sz = random.randRange(-0.1f, 0.1f);
  p->speed = Vec3f(sx, sy, sz) * speed;
  p->accel = Vec3f(0.0f, -gravity, 0.0f);
  // Sets the colour and size, which are not assigned above, and already takes one step and one
  // energy from the new particle.
  updateParticle(p);
}

void ProjectileParticleSystem::updateParticle(Particle *p) {
  // The ratio is taken before the energy drops, so the look belongs to the energy the particle had
  // on entry.
  const float t = energyRatio(p, maxParticleEnergy);
  p->lastPos = p->lastPos + p->speed;
  p->pos = p->pos + p->speed;
  p->speed = p->speed + p->accel;
  interpolate(p, t);
  --p->energy;
}

int ProjectileParticleSystem::strToTrajectory(const std::string &text) {
  if (text == "linear") return trajectoryLinear;
  if (text == "parabolic") return trajectoryParabolic;
  if (text == "spiral") return trajectorySpiral;
  throw korvane_runtime_error("Unknown particle system trajectory: " + text);
}

template <typename Visit>
void ProjectileParticleSystem::visitSavedValues(Visit &visit) {
  visit("lastPos", lastPos);
  visit("startPos", startPos);
  visit("endPos", endPos);
  visit("flatPos", flatPos);
  visit("xVector", xVector);
  visit("yVector", yVector);
  visit("zVector", zVector);
  visit("trajectory", trajectory);
  visit("trajectorySpeed", trajectorySpeed);
  visit("trajectoryScale", trajectoryScale);
  visit("trajectoryFrequency", trajectoryFrequency);
}

void ProjectileParticleSystem::saveGame(XmlNode *rootNode) {
  XmlNode *node = rootNode->addChild("ProjectileParticleSystem");
  AttackParticleSystem::saveGame(node);
  // The projectile writes its linked splash inside its own node, so loading can restore the pair
  // without a separate reference.
  if (splash != nullptr) splash->saveGame(node);
  SavedValues saved(node);
  visitSavedValues(saved);
}

void ProjectileParticleSystem::loadGame(const XmlNode *rootNode) {
  StagedValues loaded(rootNode);
  visitSavedValues(loaded);

  AttackParticleSystem::loadGame(rootNode->getChild("AttackParticleSystem"));
  // Owned here until the reads are done, so a failure deletes the half-loaded splash and leaves
  // the present link alone.
  std::unique_ptr<SplashParticleSystem> loadedSplash;
  if (rootNode->hasOwnChild("SplashParticleSystem")) {
    loadedSplash = std::make_unique<SplashParticleSystem>(loadedSplashParticleCount);
    loadedSplash->loadGame(rootNode->getChild("SplashParticleSystem"));
  }

  loaded.commit();
  if (loadedSplash != nullptr) {
    // Linked as saved: its state and visibility come from the file, not from link.
    if (splash != nullptr) splash->projectile = nullptr;
    // The splash is held by plain pointers from now on, as after link.
    splash = loadedSplash.release();
    splash->projectile = this;
  }
}

// ---------------------------------------------------------------------------------------------
// SplashParticleSystem

SplashParticleSystem::SplashParticleSystem(int particleCount)
    : AttackParticleSystem(particleCount) {
  color = Vec4f(1.0f, 0.3f, 0.0f, 0.8f);
  maxParticleEnergy = 100;
  varParticleEnergy = 50;
  particleSize = 1.0f;
  speed = 0.003f;
}

// Otherwise the projectile would start a deleted splash on arrival.
SplashParticleSystem::~SplashParticleSystem() {
  if (projectile != nullptr) projectile->splash = nullptr;
}

void SplashParticleSystem::update() {
  ParticleSystem::update();
  // A splash waiting for its projectile keeps its full emission rate, since the fading below
  // starts only after the pause.
  if (state == sPause) return;
  emissionRate = emissionRate - emissionRateFade;
  // From a start rate of 10, t is 0 at rate 10, 0.5 at rate 0 and 1 at rate -10, so the tween goes
  // on past the call to fade for as long as updates continue. A start rate of 0 gives infinity or
  // NaN, which clampToUnit turns into 0 or 1.
  const float t =
      clampToUnit(1.0f - (startEmissionRate + emissionRate) / (startEmissionRate * 2.0f));
  setTween(t, t);
  if (emissionRate < 0.0f) fade();
}

// Does not call the base class version, so all splash particles start at the centre with the same
// full energy.
void SplashParticleSystem::initParticle(Particle *p, int) {
  p->pos = pos;
  p->lastPos = pos;
  p->energy = maxParticleEnergy;
  p->size = particleSize;
  p->color = color;
  const float r1 = random.randRange(-1.0f, 1.0f);
  const float r2 = random.randRange(-1.0f, 1.0f);
  const float r3 = random.randRange(-1.0f, 1.0f);
  // A scales the random part and B shifts it: A = 0.5 and B = 0.5 give 0 to 1, while A = 1 and B =
  // 0 give -1 to 1. After normalising, only the direction remains, so the spreads do not change
  // the speed.
  Vec3f s(r1 * horizontalSpreadA + horizontalSpreadB, r2 * verticalSpreadA + verticalSpreadB,
          r3 * horizontalSpreadA + horizontalSpreadB);
  s.normalize();
  p->speed = s * speed;
  p->accel = Vec3f(0.0f, -gravity, 0.0f);
}

void SplashParticleSystem::updateParticle(Particle *p) {
  const float t = energyRatio(p, maxParticleEnergy);
  // Here lastPos becomes the position before the step, so the gap between the points is one step
  // long, unlike in the projectile's particles.
  p->lastPos = p->pos;
  p->pos = p->pos + p->speed;
  p->speed = p->speed + p->accel;
  --p->energy;
  interpolate(p, t);
}

template <typename Visit>
void SplashParticleSystem::visitSavedValues(Visit &visit) {
  visit("emissionRateFade", emissionRateFade);
  visit("verticalSpreadA", verticalSpreadA);
  visit("verticalSpreadB", verticalSpreadB);
  visit("horizontalSpreadA", horizontalSpreadA);
  visit("horizontalSpreadB", horizontalSpreadB);
  visit("startEmissionRate", startEmissionRate);
}

void SplashParticleSystem::saveGame(XmlNode *rootNode) {
  XmlNode *node = rootNode->addChild("SplashParticleSystem");
  AttackParticleSystem::saveGame(node);
  SavedValues saved(node);
  visitSavedValues(saved);
}

// Own values are read first and committed last, so a failure in the base class load leaves the
// fields listed above untouched.
void SplashParticleSystem::loadGame(const XmlNode *rootNode) {
  StagedValues loaded(rootNode);
  visitSavedValues(loaded);
  AttackParticleSystem::loadGame(rootNode->getChild("AttackParticleSystem"));
  loaded.commit();
}

}  // namespace Graphics
}  // namespace Shared
