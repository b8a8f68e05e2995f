/*
 * Places a map object, runs its effects and animation, and saves and restores it. The constructor
 * draws the offset, rotation and model variation from a generator seeded with the position;
 * initParticles() and setResource() then start effects, which the renderer owns while the object
 * keeps plain pointers to them. Because the renderer may end an effect on its own, the code asks
 * it about a pointer before using it. update() moves only the highlight and the animation.
 */
#include "type_instances/object.h"

#include <cmath>
#include <cstdint>

#include "global/config.h"
#include "global/game_constants.h"
#include "graphics/game_particle.h"
#include "graphics/renderer.h"
#include "graphics/unit_particle_type.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "type_instances/resource.h"
#include "types/resource_type.h"
#include "types/type_loading.h"
#include "util/format.h"
#include "util/random_gen.h"
#include "world/object_type.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::rsGame;
using Shared::Graphics::UnitParticleSystem;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;

namespace {
// An object lies at most this far from its vertex along x and along z, in world units.
constexpr float maxPlacementOffset = 0.6f;
// Degrees.
constexpr float fullTurn = 360.0f;
// A highlight fades from 1 to 0 in this many seconds.
constexpr float highlightFadeSeconds = 0.5f;
// Animation speeds are in hundredths of a cycle per second.
constexpr int animSpeedPerCycle = 100;
// The smoothed two-frame animation slows near its frames: |sin(2 p 3.16)| + 0.4.
constexpr double smoothAnimFrequency = 3.16;
constexpr double smoothAnimFloor = 0.4;
}  // namespace

Object::Object(const ObjectType *objectType, const Vec3f &pos, const Vec2i &mapPos)
    : objectType(objectType), pos(pos), mapPos(mapPos) {
  try {
    // Seeded with the position alone, so every peer and every load places the object alike. The
    // draws come in a fixed order: x offset, z offset, rotation, variation.
    Shared::Util::RandomGen random;
    // The product is formed in double and cut to a whole number: x 2.5 and z 3.5 give 8.75 and so
    // seed 8. The height takes no part, so a later setHeight() has no bearing on the placement.
    random.init(static_cast<int32_t>(static_cast<double>(pos.z) * static_cast<double>(pos.x)));
    this->pos.x += random.randRange(-maxPlacementOffset, maxPlacementOffset);
    this->pos.z += random.randRange(-maxPlacementOffset, maxPlacementOffset);
    rotation = random.randRange(0.0f, fullTurn);
    if (objectType != nullptr) {
      variation = random.randRange(0, objectType->getModelCount() - 1);
      const ObjectType::ModelEntry *entry = objectType->getModelEntry(variation);
      // The rotation was drawn all the same, so the draws after it stay where they are.
      if (!entry->getRotationAllowed()) rotation = 0.0f;
      animated = entry->getAnimSpeed() > 0;
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the picking colour
    // has to be given back here.
    recycleUniqueColor();
    throw;
  }
}

// The effects are faded while the list still names them, and the renderer drops its pointer to the
// object before the memory goes, so that it cannot draw a deleted object.
Object::~Object() {
  fadeParticleSystems();
  Renderer::getInstance().forgetObject(this);
  resource.reset();
  recycleUniqueColor();
}

void Object::fadeParticleSystems() {
  Renderer &renderer = Renderer::getInstance();
  while (!unitParticleSystems.empty()) {
    UnitParticleSystem *particleSystem = unitParticleSystems.back();
    // An effect that the renderer has already ended is a dangling pointer: it is only taken off
    // the list, not touched.
    if (renderer.validateParticleSystemStillExists(particleSystem, rsGame)) particleSystem->fade();
    unitParticleSystems.pop_back();
  }
}

void Object::initParticles() {
  if (objectType == nullptr) return;
  const std::vector<ObjectParticleSystemType *> &particleTypes =
      objectType->getModelEntry(variation)->getParticleTypes();
  if (!particleTypes.empty()) initParticlesFromTypes(particleTypes);
}

// A list that is not empty ends the call, so an object carries one set of effects. An object that
// already shows those of its model variation gets none from a resource set later.
void Object::initParticlesFromTypes(const std::vector<ObjectParticleSystemType *> &particleTypes) {
  if (!Config::getInstance().getBool("TilesetParticles", "true") ||
      Shared::Platform::RuntimeFlags::headless || particleTypes.empty() ||
      !unitParticleSystems.empty()) {
    return;
  }
  Renderer &renderer = Renderer::getInstance();
  for (const ObjectParticleSystemType *particleType : particleTypes) {
    auto particleSystem = std::make_unique<UnitParticleSystem>(objectParticleSystemParticleCount);
    particleType->setValues(particleSystem.get());
    particleSystem->setPos(pos);
    particleSystem->setRotation(rotation);
    particleSystem->setFactionColor(Vec3f(0.0f, 0.0f, 0.0f));
    particleSystem->setVisible(false);
    unitParticleSystems.push_back(particleSystem.get());
    // release() hands the effect to the renderer, which deletes it from then on. Until that call
    // the unique_ptr still frees the effect if a step before it throws.
    renderer.manageParticleSystem(particleSystem.release(), rsGame);
  }
}

// The parameter hides the member of the same name: the cell goes to the resource alone, and the
// object's own mapPos stays as it was.
void Object::setResource(const ResourceType *resourceType, const Vec2i &mapPos) {
  resource = std::make_unique<Resource>();
  resource->init(resourceType, mapPos);
  initParticlesFromTypes(resourceType->getObjectParticleSystemTypes());
}

void Object::update() {
  if (highlight > 0.0f) {
    // At 40 updates a second each call takes off 1 / 20, so a highlight of 1 is gone after about
    // twenty calls. It may end slightly below 0, where the test above stops it.
    highlight -= 1.0f / (static_cast<float>(GameConstants::updateFps) * highlightFadeSeconds);
  }
  if (objectType == nullptr) return;
  const ObjectType::ModelEntry *entry = objectType->getModelEntry(variation);
  if (entry->getAnimSpeed() == 0) return;

  float factor = 1.0f;
  if (entry->getSmoothTwoFrameAnim()) {
    // The factor runs between 0.4 and 1.4. The floor keeps the animation moving where the sine is
    // 0; without it a progress of 0 would stay at 0 for good.
    factor = static_cast<float>(
        std::fabs(std::sin(2.0 * static_cast<double>(animProgress) * smoothAnimFrequency)) +
        smoothAnimFloor);
  }
  // A speed of 50 at 40 updates a second adds 50 / 4000 = 0.0125, so a cycle takes about 80
  // updates before the factor is applied.
  animProgress += static_cast<float>(entry->getAnimSpeed()) /
                  static_cast<float>(GameConstants::updateFps * animSpeedPerCycle) * factor;
  // The part above 1 is dropped, not carried into the next cycle.
  if (animProgress > 1.0f) animProgress = 0.0f;
}

std::vector<UnitParticleSystem *> Object::heldParticleSystems() const {
  const Renderer &renderer = Renderer::getInstance();
  std::vector<UnitParticleSystem *> held;
  for (UnitParticleSystem *particleSystem : unitParticleSystems) {
    if (renderer.validateParticleSystemStillExists(particleSystem, rsGame)) {
      held.push_back(particleSystem);
    }
  }
  return held;
}

void Object::setHeight(float height) {
  pos.y = height;
  for (UnitParticleSystem *particleSystem : heldParticleSystems()) particleSystem->setPos(pos);
}

void Object::setVisible(bool value) {
  visible = value;
  for (UnitParticleSystem *particleSystem : heldParticleSystems()) {
    particleSystem->setVisible(value);
  }
}

void Object::end() {
  fadeParticleSystems();
}

bool Object::getWalkable() const {
  return objectType != nullptr && objectType->getWalkable();
}

const Shared::Graphics::Model *Object::getModel() const {
  // Scenery comes before the resource: an object that has both is drawn with the model of its
  // variation.
  if (objectType != nullptr) return objectType->getModelEntry(variation)->getModel();
  if (resource != nullptr) return resource->getType()->getModel();
  return nullptr;
}

std::string Object::getUniquePickName() const {
  std::string result;
  if (resource != nullptr) result = resource->getDescription() + " : ";
  return result + mapPos.toString();
}

void Object::saveGame(Shared::Xml::XmlNode *rootNode) const {
  Shared::Xml::XmlNode *objectNode = rootNode->addChild("Object");
  if (objectType != nullptr) addInt(objectNode, "objectType", objectType->getClass());
  // Ended effects are left out, as their pointers can no longer be read.
  for (UnitParticleSystem *particleSystem : heldParticleSystems()) {
    particleSystem->saveGame(objectNode);
  }
  if (resource != nullptr) resource->saveGame(objectNode);
  objectNode->addAttribute("pos", pos.toString());
  addFloat(objectNode, "rotation", rotation);
  addInt(objectNode, "variation", variation);
  addInt(objectNode, "lastRenderFrame", lastRenderFrame);
  objectNode->addAttribute("mapPos", mapPos.toString());
  addBool(objectNode, "visible", visible);
}

void Object::loadGame(const Shared::Xml::XmlNode *rootNode, const TechTree *techTree) {
  const Shared::Xml::XmlNode *objectNode = rootNode->getChild("Object");
  // Read and checked before anything changes: saved games come from peers as well.
  const Vec3f loadedPos = Vec3f::fromString(objectNode->getAttribute("pos")->getValue());
  const float loadedRotation = Shared::Xml::savedFloatAttribute(objectNode, "rotation");
  const int loadedVariation = Shared::Xml::savedIntAttribute(objectNode, "variation");
  const int loadedLastRenderFrame = Shared::Xml::savedIntAttribute(objectNode, "lastRenderFrame");
  const Vec2i loadedMapPos = Vec2i::fromString(objectNode->getAttribute("mapPos")->getValue());
  const bool loadedVisible = Shared::Xml::savedFlagAttribute(objectNode, "visible");
  if (objectType != nullptr &&
      (loadedVariation < 0 || loadedVariation >= objectType->getModelCount())) {
    throw Shared::Platform::korvane_runtime_error(Shared::Util::formatText(
        "Saved object variation %d does not exist: its object class has %d models", loadedVariation,
        objectType->getModelCount()));
  }

  // The resource is read before the placement is assigned because its own loading can still throw,
  // for example on an unknown type name. Index 0 stands for the first "Resource" child of this
  // object's node.
  if (resource != nullptr) resource->loadGame(objectNode, 0, techTree);
  pos = loadedPos;
  rotation = loadedRotation;
  variation = loadedVariation;
  lastRenderFrame = loadedLastRenderFrame;
  mapPos = loadedMapPos;
  visible = loadedVisible;
}

}  // namespace Game
}  // namespace Vrell
