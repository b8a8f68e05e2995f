/*
 * Simulates pools of particles and saves and restores them. Each update() moves the live
 * particles, which fill the front of the pool, removes those that deathTest() rejects, and then
 * emits new ones through createParticle() and initParticle(). The fire, rain and snow kinds
 * override some of these steps to change the starting values, the motion or the death rule.
 * Setters and fade() pass their change on to child systems. Base saving and loading run one shared
 * list of fields through a visitor, and base loading reads and checks its values before it changes
 * the system.
 */
#include "graphics/particle.h"

#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include "graphics/particle_attributes.h"
#include "graphics/particle_renderer.h"
#include "graphics/particle_resources.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/deterministic_math.h"
#include "util/format.h"
#include "util/system_flags.h"
#include "xml/xml_node.h"

namespace Shared {
namespace Graphics {

using namespace ParticleAttributes;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;
using Shared::Xml::XmlNode;
namespace DetMath = Shared::Util::DetMath;

// The angle is measured from the z axis towards the x axis: 0 degrees gives (0, 0, windSpeed) and
// 90 degrees gives about (windSpeed, 0, 0). The wind has no vertical part.
Vec3f particleWindVector(float angleDegrees, float windSpeed) {
  const float a = particleDegreesToRadians(angleDegrees);
  return Vec3f(DetMath::sin(a) * windSpeed, 0.0f, DetMath::cos(a) * windSpeed);
}

// ---------------------------------------------------------------------------------------------
// ParticleSystem

namespace {

// The map is built on the first call, so a loader can be registered during static initialisation
// in any order of files. Its name order is also the order in which loadGame() tries the loaders.
std::map<std::string, ParticleObserverLoader> &observerLoaders() {
  static std::map<std::string, ParticleObserverLoader> loaders;
  return loaders;
}

}  // namespace

// A second loader for the same name replaces the first, and an empty one removes the entry, so
// loadGame() can call what it finds without testing it.
void ParticleSystem::setObserverLoader(const std::string &nodeName, ParticleObserverLoader loader) {
  if (loader) {
    observerLoaders()[nodeName] = std::move(loader);
  } else {
    observerLoaders().erase(nodeName);
  }
}

ParticleSystem::ParticleSystem(int particleCount) {
  // Tested before the conversion to std::size_t, which would turn -1 into an enormous size.
  if (particleCount < 0) {
    throw korvane_runtime_error(
        formatText("A particle system cannot hold %d particles", particleCount));
  }
  particles.resize(static_cast<std::size_t>(particleCount));
  this->particleCount = particleCount;
}

ParticleSystem::~ParticleSystem() = default;

void ParticleSystem::update() {
  // A full pool passes, since the last live index is one less than the count. Beyond that the loop
  // below would index outside the vector.
  if (aliveParticleCount > static_cast<int>(particles.size())) {
    throw korvane_runtime_error("aliveParticleCount >= particles.size()");
  }
  // A delay of 3 skips three updates and the fourth one runs. The delay is tested before the
  // pause, so it runs down in a paused system too.
  if (particleSystemStartDelay > 0) {
    --particleSystemStartDelay;
    return;
  }
  if (state == sPause) return;

  // Every live particle moves once per pass: a dead one's slot takes the last live particle,
  // which has not moved yet in this pass, and the slot is visited again for it.
  int i = 0;
  while (i < aliveParticleCount) {
    Particle *p = &particles[static_cast<std::size_t>(i)];
    updateParticle(p);
    // With five live particles and a death in slot 1, the count drops to 4, slot 4 is copied into
    // slot 1, and slot 1 is visited again. If the dead particle was the last one, lowering the
    // count is enough. The order of the particles is not kept.
    if (deathTest(p)) {
      --aliveParticleCount;
      if (aliveParticleCount > 0 && i != aliveParticleCount) {
        particles[static_cast<std::size_t>(i)] =
            particles[static_cast<std::size_t>(aliveParticleCount)];
        continue;
      }
    }
    ++i;
  }

  // A fading system moves its remaining particles but emits none, so its live count can only fall
  // in update().
  if (state == sFade) return;

  // The fraction left over is carried to the next update, so rates that are not whole numbers hold
  // on average. From 0 with a rate of 2.5, the first update emits 2 and keeps 0.5, and the second
  // reaches 3.0 and emits 3.
  emissionState = emissionRate + emissionState;
  const int emitted = static_cast<int>(emissionState);
  for (int i = 0; i < emitted; ++i) {
    Particle *p = createParticle();
    if (p == nullptr) break;
    // The index passed is the place within this update's batch, not the slot in the pool.
    initParticle(p, i);
  }
  emissionState = emissionState - static_cast<float>(emitted);
}

// Hands out the slot just past the live particles and counts it as live at once. When the pool is
// full, the particle with the least energy gives up its slot, the lowest index winning a tie:
// energies 3, 1, 1 yield slot 1. The slot still holds its old values, so the caller must run
// initParticle() on it.
Particle *ParticleSystem::createParticle() {
  if (aliveParticleCount < particleCount) {
    return &particles[static_cast<std::size_t>(aliveParticleCount++)];
  }
  // A pool of no particles has no slot to reuse.
  if (particleCount <= 0) return nullptr;
  int weakest = 0;
  for (int i = 1; i < particleCount; ++i) {
    if (particles[static_cast<std::size_t>(i)].energy <
        particles[static_cast<std::size_t>(weakest)].energy) {
      weakest = i;
    }
  }
  return &particles[static_cast<std::size_t>(weakest)];
}

// Only the active flag is tested here; ParticleManager::render() tests visibility before it calls.
void ParticleSystem::render(ParticleRenderer *particleRenderer, ModelRenderer *) {
  if (active) particleRenderer->renderSystem(this);
}

// Setting sFade this way does not tell the observer; only fade() does that.
void ParticleSystem::setState(State state) {
  this->state = state;
  for (int i = getChildCount() - 1; i >= 0; --i) getChild(i)->setState(state);
}

// Live particles stay where they are, because pos is read only when a particle is set up.
void ParticleSystem::setPos(const Vec3f &pos) {
  this->pos = pos;
  for (int i = getChildCount() - 1; i >= 0; --i) getChild(i)->setPos(pos);
}

void ParticleSystem::setActive(bool active) {
  this->active = active;
  for (int i = getChildCount() - 1; i >= 0; --i) getChild(i)->setActive(active);
}

void ParticleSystem::setVisible(bool visible) {
  this->visible = visible;
  for (int i = getChildCount() - 1; i >= 0; --i) getChild(i)->setVisible(visible);
}

// The colour is stored whatever the flags say, but it tints color and colorNoEnergy only where the
// matching flag is set. Their alpha is left alone.
void ParticleSystem::setFactionColor(const Vec3f &factionColor) {
  this->factionColor = factionColor;
  if (teamcolorEnergy) {
    color.x = factionColor.x;
    color.y = factionColor.y;
    color.z = factionColor.z;
  }
  if (teamcolorNoEnergy) {
    colorNoEnergy.x = factionColor.x;
    colorNoEnergy.y = factionColor.y;
    colorNoEnergy.z = factionColor.z;
  }
  for (int i = getChildCount() - 1; i >= 0; --i) getChild(i)->setFactionColor(factionColor);
}

void ParticleSystem::fade() {
  if (observer != nullptr && state != sPlay) {
    SystemFlags::handleDebug(SystemFlags::debugError, "state != sPlay, state = [%d]\n",
                             static_cast<int>(state));
  }
  // The state changes before the observer is told, so the observer already sees a fading system.
  // Releasing the pointer first leaves observer null, so a repeated fade(), even one made from
  // within update(), does not tell it twice.
  state = sFade;
  if (observer != nullptr) {
    // From here on the observer owns itself.
    ParticleObserver *told = observer.release();
    told->update(this);
  }
  for (int i = getChildCount() - 1; i >= 0; --i) getChild(i)->fade();
}

// Throws for any index, so a kind whose getChildCount() is above zero needs a getChild() to match,
// or the loops above will throw.
ParticleSystem *ParticleSystem::getChild(int) {
  throw std::out_of_range("ParticleSystem::getChild bad");
}

// A paused system without live particles is not empty, since it can emit again once it resumes.
bool ParticleSystem::isEmpty() const {
  return aliveParticleCount == 0 && state != sPause;
}

// Sets every particle up at the system's position and at rest; the derived kinds call this first
// and then overwrite what differs. With a maximum energy of 250 and a variation of 50, the energy
// lies between 200 and 300.
void ParticleSystem::initParticle(Particle *p, int) {
  p->pos = pos;
  p->lastPos = pos;
  p->speed = Vec3f();
  p->accel = Vec3f();
  p->color = Vec4f(1.0f, 1.0f, 1.0f, 1.0f);
  p->size = particleSize;
  p->energy = maxParticleEnergy + random.randRange(-varParticleEnergy, varParticleEnergy);
}

// The position moves by the speed held before this step's acceleration. With speed 1 and
// acceleration 0.5, the particle travels 1, then 1.5, then 2. lastPos must be taken before the
// move.
void ParticleSystem::updateParticle(Particle *p) {
  p->lastPos = p->pos;
  p->pos = p->pos + p->speed;
  p->speed = p->speed + p->accel;
  --p->energy;
}

// Energy counts updates: updateParticle() lowers it before this test, so a particle that starts
// with 3 is removed in its third update.
bool ParticleSystem::deathTest(Particle *p) {
  return p->energy <= 0;
}

int ParticleSystem::strToBlendMode(const std::string &text) {
  if (text == "normal") return bmNormal;
  if (text == "black") return bmBlack;
  throw korvane_runtime_error("Unknown particle mode: " + text);
}

// One list serves both saveGame() and loadGame(), so a field added here is written and read alike.
// The strings are the attribute names in saved games, and renaming one breaks the reading of
// existing saves.
template <typename Visit>
void ParticleSystem::visitSavedValues(Visit &visit) {
  visit("pos", pos);
  visit("color", color);
  visit("colorNoEnergy", colorNoEnergy);
  visit("emissionRate", emissionRate);
  visit("emissionState", emissionState);
  visit("maxParticleEnergy", maxParticleEnergy);
  visit("varParticleEnergy", varParticleEnergy);
  visit("particleSize", particleSize);
  visit("speed", speed);
  visit("factionColor", factionColor);
  visit("teamcolorNoEnergy", teamcolorNoEnergy);
  visit("teamcolorEnergy", teamcolorEnergy);
  visit("alternations", alternations);
  visit("particleSystemStartDelay", particleSystemStartDelay);
}

// Writes the counts and settings but not the individual particles. The observer saves itself
// beneath this node, which is where loadGame() looks for it by name.
void ParticleSystem::saveGame(XmlNode *rootNode) {
  XmlNode *node = rootNode->addChild("ParticleSystem");
  addInt(node, "random", random.getLastNumber());
  addInt(node, "blendMode", blendMode);
  addInt(node, "state", static_cast<int>(state));
  addBool(node, "active", active);
  addBool(node, "visible", visible);
  addInt(node, "aliveParticleCount", aliveParticleCount);
  addInt(node, "particleCount", particleCount);
  if (texture != nullptr) {
    // Throws when no texture query is installed, so ParticleResourceQueries::install() must come
    // before the saving of a textured system.
    const ParticleTextureInfo info = ParticleResourceQueries::textureInfo(texture);
    addText(node, "texture", info.path);
    addInt(node, "textureid", info.textureId);
    addInt(node, "textureFormat", info.format);
    if (info.hasComponents) addInt(node, "textureComponents", info.components);
  }
  SavedValues saved(node);
  visitSavedValues(saved);
  if (observer != nullptr) observer->saveGame(node);
}

void ParticleSystem::loadGame(const XmlNode *rootNode) {
  const XmlNode *node = rootNode->getChild("ParticleSystem");

  // The counts size the pool: a damaged saved game must not make it allocate without bound or
  // leave live particles outside it. Everything is read before anything changes.
  const int loadedParticleCount = readInt(node, "particleCount");
  if (loadedParticleCount < 0 || loadedParticleCount > maxLoadedParticleCount) {
    throw korvane_runtime_error(
        formatText("Saved particle system has an invalid particleCount [%d]: it must lie "
                   "between 0 and %d",
                   loadedParticleCount, maxLoadedParticleCount));
  }
  // Checked against the count just read, not the field, which still describes the old pool. With a
  // particleCount of 100, 100 live particles pass and 101 are refused.
  const int loadedAliveCount = readInt(node, "aliveParticleCount");
  if (loadedAliveCount < 0 || loadedAliveCount > loadedParticleCount) {
    throw korvane_runtime_error(
        formatText("Saved particle system has an invalid aliveParticleCount [%d]: it must lie "
                   "between 0 and its particleCount %d",
                   loadedAliveCount, loadedParticleCount));
  }
  const int loadedRandom = readInt(node, "random");
  const int loadedBlendMode = readInt(node, "blendMode");
  const int loadedState = readInt(node, "state");
  const bool loadedActive = readBool(node, "active");
  const bool loadedVisible = readBool(node, "visible");
  std::string loadedTexture;
  int loadedTextureId = 0;
  int loadedTextureFormat = 0;
  int loadedTextureComponents = 0;
  const bool hasTexture = node->hasAttribute("texture");
  if (hasTexture) {
    loadedTexture = readText(node, "texture");
    loadedTextureId = readInt(node, "textureid");
    loadedTextureFormat = readInt(node, "textureFormat");
    if (node->hasAttribute("textureComponents")) {
      loadedTextureComponents = readInt(node, "textureComponents");
    }
  }
  // The values are held here until commit(), so a read that throws leaves the fields as they were.
  StagedValues loaded(node);
  visitSavedValues(loaded);
  std::unique_ptr<ParticleObserver> loadedObserver;
  // The first registered name, in map order, that is a direct child of the node wins. The loader
  // receives the system's node rather than that child, and the object it returns is owned here
  // from then on.
  for (const auto &[nodeName, loader] : observerLoaders()) {
    if (node->hasOwnChild(nodeName)) {
      loadedObserver.reset(loader(node));
      break;
    }
  }

  particleCount = loadedParticleCount;
  // Clearing first makes resize() build every slot anew; otherwise old particles would stay in the
  // slots both pools have in common.
  particles.clear();
  particles.resize(static_cast<std::size_t>(particleCount));
  aliveParticleCount = loadedAliveCount;
  random.setLastNumber(loadedRandom);
  blendMode = loadedBlendMode;
  state = static_cast<State>(loadedState);
  active = loadedActive;
  visible = loadedVisible;
  // Only the description of the texture is noted here; the texture itself is not loaded. Without a
  // saved texture these fields keep their values.
  if (hasTexture) {
    textureFileLoadDeferred = loadedTexture;
    textureFileLoadDeferredId = loadedTextureId;
    textureFileLoadDeferredFormat = loadedTextureFormat;
    textureFileLoadDeferredComponents = loadedTextureComponents;
  }
  loaded.commit();
  // A saved game without a known observer leaves the present one in place.
  if (loadedObserver != nullptr) observer = std::move(loadedObserver);
}

// ---------------------------------------------------------------------------------------------
// WindParticleSystem

namespace {

// The radii the kinds start with, in world units.
constexpr float fireRadius = 0.5f;
constexpr float rainRadius = 20.0f;
constexpr float snowRadius = 30.0f;

}  // namespace

// Spreads particles evenly over a square around the system, at its height: with radius 20 and
// pos.x 100, x lies between 80 and 120. It replaces the colour, energy and position set by the
// base initParticle(), so it must run after that call.
void WindParticleSystem::placeWeatherParticle(Particle *p) {
  const float x = random.randRange(-radius, radius);
  const float z = random.randRange(-radius, radius);
  p->color = color;
  p->energy = weatherParticleEnergy;
  p->pos = Vec3f(pos.x + x, pos.y, pos.z + z);
  p->lastPos = p->pos;
}

// ---------------------------------------------------------------------------------------------
// FireParticleSystem

FireParticleSystem::FireParticleSystem(int particleCount)
    : WindParticleSystem(particleCount, fireRadius) {
  speed = 0.01f;
  particleSize = 0.6f;
  colorNoEnergy = Vec4f(1.0f, 0.5f, 0.0f, 1.0f);
}

void FireParticleSystem::initParticle(Particle *p, int particleIndex) {
  ParticleSystem::initParticle(p, particleIndex);

  // Angle and distance place the particle within a circle around the centre; the sign of the
  // distance is dropped because the angle already covers every direction.
  const float ang = random.randRange(-particleTwoPi, particleTwoPi);
  const float mod = std::fabs(random.randRange(-radius, radius));
  // At no radius every particle is at the centre (the ratio would be 0 / 0).
  const float radRatio = radius == 0.0f ? 0.0f : DetMath::sqrt(mod / radius);

  // The colour rises from half of colorNoEnergy at the centre to all of it at the rim. At a
  // quarter of the radius the ratio is sqrt(0.25) = 0.5, which gives 0.75 of the colour and half
  // of the maximum energy.
  p->color = colorNoEnergy * 0.5f + colorNoEnergy * 0.5f * radRatio;
  // Near the centre the variation can bring the energy to zero or below; deathTest() then removes
  // the particle at its first update.
  p->energy = random.randRange(-varParticleEnergy, varParticleEnergy) +
              static_cast<int>(static_cast<float>(maxParticleEnergy) * radRatio);
  const float y = random.randRange(-radius / 2.0f, radius / 2.0f);
  p->pos = Vec3f(pos.x + DetMath::sin(ang) * mod, pos.y + y, pos.z + DetMath::cos(ang) * mod);
  p->lastPos = pos;
  p->size = particleSize;
  // The rise varies between half and one and a half times speed: 0.005 to 0.015 for the starting
  // 0.01, plus the wind's vertical part.
  const float variation = random.randRange(-0.5f, 0.5f);
  p->speed = Vec3f(windSpeed.x, windSpeed.y + speed + speed * variation, windSpeed.z);
}

// Replaces the base step instead of extending it, so accel has no effect on flames.
void FireParticleSystem::updateParticle(Particle *p) {
  p->lastPos = p->pos;
  --p->energy;
  p->pos = p->pos + p->speed;
  // Red, green and alpha burn away; blue stays, which keeps the flame's core bright.
  if (p->color.x > 0.0f) p->color.x *= 0.98f;
  // At 0.98 per update about half of the value is left after 35 updates.
  if (p->color.y > 0.0f) p->color.y *= 0.98f;
  if (p->color.w > 0.0f) p->color.w *= 0.98f;
  p->speed.x *= 1.001f;
}

// The base class nests its own node inside this one, while the radius and wind are attributes of
// this one.
void FireParticleSystem::saveGame(XmlNode *rootNode) {
  XmlNode *node = rootNode->addChild("FireParticleSystem");
  ParticleSystem::saveGame(node);
  addFloat(node, "radius", radius);
  addVec3(node, "windSpeed", windSpeed);
}

// Expects the FireParticleSystem node itself, whereas saveGame() is given that node's parent.
void FireParticleSystem::loadGame(const XmlNode *rootNode) {
  ParticleSystem::loadGame(rootNode);
  radius = readFloat(rootNode, "radius");
  windSpeed = readVec3(rootNode, "windSpeed");
}

// ---------------------------------------------------------------------------------------------
// RainParticleSystem

RainParticleSystem::RainParticleSystem(int particleCount)
    : WindParticleSystem(particleCount, rainRadius) {
  emissionRate = 25.0f;
  particleSize = 3.0f;
  color = Vec4f(0.5f, 0.5f, 0.5f, 0.3f);
  speed = 0.2f;
}

void RainParticleSystem::render(ParticleRenderer *particleRenderer, ModelRenderer *) {
  particleRenderer->renderSystemLineAlpha(this);
}

void RainParticleSystem::initParticle(Particle *p, int particleIndex) {
  ParticleSystem::initParticle(p, particleIndex);
  placeWeatherParticle(p);
  // The sideways scatter is a tenth of the falling speed: up to 0.02 either way for the starting
  // 0.2.
  const float speedX = random.randRange(-speed / 10.0f, speed / 10.0f);
  const float speedZ = random.randRange(-speed / 10.0f, speed / 10.0f);
  p->speed = Vec3f(speedX + windSpeed.x, windSpeed.y - speed, windSpeed.z + speedZ);
}

// A drop ends at height 0 or when its energy runs out, whichever comes first.
bool RainParticleSystem::deathTest(Particle *p) {
  return p->pos.y < 0.0f || ParticleSystem::deathTest(p);
}

// ---------------------------------------------------------------------------------------------
// SnowParticleSystem

SnowParticleSystem::SnowParticleSystem(int particleCount)
    : WindParticleSystem(particleCount, snowRadius) {
  emissionRate = 2.0f;
  particleSize = 0.2f;
  color = Vec4f(0.8f, 0.8f, 0.8f, 0.8f);
  speed = 0.05f;
}

void SnowParticleSystem::initParticle(Particle *p, int particleIndex) {
  ParticleSystem::initParticle(p, particleIndex);
  placeWeatherParticle(p);
  p->speed = Vec3f(windSpeed.x, windSpeed.y - speed, windSpeed.z);
  // A slight scatter keeps flakes from falling in step: with the starting speed of 0.05 and no
  // wind they sink by 0.045 to 0.055 per update.
  p->speed.x += random.randRange(-0.005f, 0.005f);
  p->speed.y += random.randRange(-0.005f, 0.005f);
}

bool SnowParticleSystem::deathTest(Particle *p) {
  return p->pos.y < 0.0f || ParticleSystem::deathTest(p);
}

}  // namespace Graphics
}  // namespace Shared
