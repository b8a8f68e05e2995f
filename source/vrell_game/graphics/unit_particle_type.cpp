/*
 * Reads a unit particle effect's settings from XML, applies them to particle systems and writes
 * them to saved games. The load that takes a path passes the file's node to the other load, which
 * runs the base class's load and then checks and stores its own settings. setValues copies the
 * stored values to a system and overrides some of them for static effects, leaving the template
 * itself unchanged. The object variant at the end adds only verbose messages about its creation,
 * copying and deletion.
 */
#include "graphics/unit_particle_type.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "global/game_constants.h"
#include "graphics/game_particle.h"
#include "graphics/particle_attributes.h"
#include "graphics/particle_type_reading.h"
#include "graphics/texture.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::GameParticleSystem;
using Shared::Graphics::ParticleSystem;
using Shared::Graphics::UnitParticleSystem;
using Shared::Graphics::Vec3f;
using Shared::Graphics::ParticleAttributes::addBool;
using Shared::Graphics::ParticleAttributes::addFloat;
using Shared::Graphics::ParticleAttributes::addInt;
using Shared::Platform::korvane_runtime_error;
using Shared::Xml::XmlNode;
using namespace ParticleTypeReading;

namespace {

// A file's "lifetime" of -1 second means the child lives as long as its parent.
constexpr float inheritedLifetimeSeconds = -1.0f;
// Conical emitters need an inner radius; a cone without one starts from this.
constexpr float minimumConeRadius = 0.001f;

// Whole seconds (the fraction dropped) as world updates. Numbers whose update count no integer
// holds (or that are no number) are refused rather than converted.
int secondsToUpdates(float seconds, const char *what) {
  // The product is formed in double so that it can be compared with the limits of int before the
  // cast, which would be undefined outside them. The finite test is needed because NaN compares
  // false with both limits. A value of 2.9 counts as 2 seconds and 0.9 as none; -1 becomes minus
  // updateFps.
  const double updates = std::trunc(static_cast<double>(seconds)) * GameConstants::updateFps;
  if (!std::isfinite(updates) || updates > std::numeric_limits<int>::max() ||
      updates < std::numeric_limits<int>::min()) {
    throw korvane_runtime_error(std::string("particle effect ") + what + " is out of range");
  }
  return static_cast<int>(updates);
}

}  // namespace

void UnitParticleSystemType::load(XmlNode *referringNode, const std::string &dir,
                                  const std::string &path,
                                  Shared::Graphics::RendererInterface *renderer,
                                  LoadedFileList &loadedFileList, const std::string &parentLoader,
                                  const std::string &techTreePath) {
  // The lambda holds references to this method's parameters, so it may run only while this call is
  // still active.
  loadParticleFile(referringNode, path, loadedFileList, parentLoader, techTreePath,
                   [&](const XmlNode *node) {
                     load(node, dir, renderer, loadedFileList, parentLoader, techTreePath);
                   });
}

void UnitParticleSystemType::load(const XmlNode *particleSystemNode, const std::string &dir,
                                  Shared::Graphics::RendererInterface *renderer,
                                  LoadedFileList &loadedFileList, const std::string &parentLoader,
                                  const std::string &techTreePath) {
  ParticleSystemType::load(particleSystemNode, dir, renderer, loadedFileList, parentLoader,
                           techTreePath);

  // Optional settings get their default before the node is asked, so loading into a used object
  // does not keep an old value. The angle is read for cones only and stays 0 for other shapes,
  // even if the node has one.
  angle = 0.0f;
  shape = UnitParticleSystem::shapeLinear;
  if (particleSystemNode->hasChild("shape")) {
    shape = UnitParticleSystem::strToShape(restrictedValue(particleSystemNode, "shape"));
    if (shape == UnitParticleSystem::shapeConical) angle = floatValue(particleSystemNode, "angle");
  }

  // A spherical emitter needs no direction, so none is read for it.
  if (shape != UnitParticleSystem::shapeSpherical) {
    direction = vectorValue(particleSystemNode, "direction");
    if (shape == UnitParticleSystem::shapeConical) {
      // A cone opens around its direction, so a zero vector would leave it without an axis; a
      // linear emitter may have one. The sum is narrowed to float before the root, so tiny vectors
      // count as zero too: a length of 1e-30 squares to 1e-60, which is 0 as a float, and is
      // refused.
      const double squares = static_cast<double>(direction.x) * direction.x +
                             static_cast<double>(direction.y) * direction.y +
                             static_cast<double>(direction.z) * direction.z;
      if (std::sqrt(static_cast<float>(squares)) == 0.0f) {
        throw korvane_runtime_error("direction cannot be zero");
      }
    }
  }

  emissionRateFade = particleSystemNode->hasChild("emission-rate-fade")
                         ? floatValue(particleSystemNode, "emission-rate-fade")
                         : 0.0f;

  radius = floatValue(particleSystemNode, "radius");
  minRadius = 0.0f;
  if (particleSystemNode->hasChild("min-radius")) {
    minRadius = floatValue(particleSystemNode, "min-radius");
    if (minRadius > radius) throw korvane_runtime_error("min-radius cannot be bigger than radius");
  }
  // Covers a missing min-radius as well as one given as 0. The outer radius is raised too, so that
  // it never ends up below the inner one: a cone of radius 0 gets 0.001 for both, a cone of radius
  // 5 keeps 5 and gets 0.001 inside.
  if (minRadius == 0.0f && shape == UnitParticleSystem::shapeConical) {
    minRadius = minimumConeRadius;
    if (radius < minimumConeRadius) radius = minimumConeRadius;
  }

  // These strings are the spelling used in the effect files, some hyphenated and some in camel
  // case. Changing one would make the setting go unfound in existing files.
  relative = boolValue(particleSystemNode, "relative");
  relativeDirection = boolValue(particleSystemNode, "relativeDirection", true);
  staticParticleCount = particleSystemNode->hasChild("static-particle-count")
                            ? intValue(particleSystemNode, "static-particle-count")
                            : 0;
  isVisibleAtNight = boolValue(particleSystemNode, "isVisibleAtNight", true);
  isVisibleAtDay = boolValue(particleSystemNode, "isVisibleAtDay", true);
  isDaylightAffected = boolValue(particleSystemNode, "isDaylightAffected", false);
  radiusBasedStartenergy = boolValue(particleSystemNode, "radiusBasedStartenergy", true);
  fixed = boolValue(particleSystemNode, "fixed");

  delay = 0;
  if (particleSystemNode->hasChild("delay")) {
    const float seconds = floatValue(particleSystemNode, "delay");
    // The sign is tested on the seconds, because truncation would turn -0.5 into 0 and hide it.
    if (seconds < 0.0f) throw korvane_runtime_error("particle effect delay cannot be negative");
    delay = secondsToUpdates(seconds, "delay");
  }

  // Without a lifetime element the value stays at -1, counted in updates. A -1 in the file is in
  // seconds and goes through the conversion, so it is stored as minus updateFps.
  lifetime = -1;
  if (particleSystemNode->hasChild("lifetime")) {
    const float seconds = floatValue(particleSystemNode, "lifetime");
    // Only exactly -1 passes among the negative numbers; -0.5 is refused here, before truncation
    // could make it 0. NaN gets past this test but is refused by secondsToUpdates.
    if (seconds < 0.0f && seconds != inheritedLifetimeSeconds) {
      throw korvane_runtime_error(
          "particle effect lifetime cannot be negative (-1 means inherited from parent particle)");
    }
    lifetime = secondsToUpdates(seconds, "lifetime");
  }
}

// The child systems are added first, so if a later step throws they are deleted again and the
// exception goes on to the caller. The system passed in is not deleted here and remains the
// caller's concern.
void UnitParticleSystemType::setValues(UnitParticleSystem *uts) const {
  const std::vector<UnitParticleSystem *> added = addChildSystems(uts);
  try {
    uts->setModel(model);
    uts->setModelCycle(modelCycle);
    uts->setTexture(texture);
    // The primitive, like the blend mode below, is kept as text and translated at each call, so a
    // name that is refused shows up here, inside the try block.
    uts->setPrimitive(GameParticleSystem::strToPrimitive(primitive));
    uts->setOffset(offset);
    uts->setShape(shape);
    uts->setAngle(angle);
    uts->setDirection(direction);
    uts->setColor(color);
    uts->setColorNoEnergy(colorNoEnergy);
    uts->setSpeed(speed);
    uts->setGravity(gravity);
    uts->setParticleSize(size);
    uts->setSizeNoEnergy(sizeNoEnergy);
    uts->setEmissionRate(emissionRate);
    uts->setMaxParticleEnergy(energyMax);
    uts->setVarParticleEnergy(energyVar);
    uts->setFixed(fixed);
    uts->setRelative(relative);
    uts->setRelativeDirection(relativeDirection);
    uts->setDelay(delay);
    uts->setLifetime(lifetime);
    uts->setEmissionRateFade(emissionRateFade);
    uts->setTeamcolorNoEnergy(teamcolorNoEnergy);
    uts->setTeamcolorEnergy(teamcolorEnergy);
    uts->setAlternations(alternations);
    uts->setParticleSystemStartDelay(particleSystemStartDelay);
    uts->setIsVisibleAtNight(isVisibleAtNight);
    uts->setIsVisibleAtDay(isVisibleAtDay);
    uts->setIsDaylightAffected(isDaylightAffected);
    uts->setStaticParticleCount(staticParticleCount);
    uts->setRadius(radius);
    uts->setMinRadius(minRadius);
    uts->setBlendMode(ParticleSystem::strToBlendMode(mode));
    uts->setRadiusBasedStartenergy(radiusBasedStartenergy);
  } catch (...) {
    deleteSystems(added);
    throw;
  }
  // A static system neither emits nor moves, whatever its file says.
  if (staticParticleCount > 0) {
    // This has to follow the general setters, which would otherwise put the template's rate, speed
    // and direction back.
    uts->setEmissionRate(0.0f);
    uts->setSpeed(0.0f);
    uts->setDirection(Vec3f(0.0f, 0.0f, 0.0f));
  }
  uts->setStartTime(startTime);
  uts->setEndTime(endTime);
}

// The base class writes to the root node, and this class adds a child node of its own. Attribute
// names differ from those in the effect files, as in minRadius against min-radius, so the two
// formats are not interchangeable.
void UnitParticleSystemType::saveGame(XmlNode *rootNode) const {
  ParticleSystemType::saveGame(rootNode);
  XmlNode *node = rootNode->addChild("UnitParticleSystemType");
  // The shape is saved as its number, so renumbering the shape constants would change the meaning
  // of existing saved games.
  addInt(node, "shape", shape);
  addFloat(node, "angle", angle);
  addFloat(node, "radius", radius);
  addFloat(node, "minRadius", minRadius);
  addFloat(node, "emissionRateFade", emissionRateFade);
  node->addAttribute("direction", direction.toString());
  addBool(node, "relative", relative);
  addBool(node, "relativeDirection", relativeDirection);
  addBool(node, "fixed", fixed);
  addInt(node, "staticParticleCount", staticParticleCount);
  addBool(node, "isVisibleAtNight", isVisibleAtNight);
  addBool(node, "isVisibleAtDay", isVisibleAtDay);
  addBool(node, "isDaylightAffected", isDaylightAffected);
  addBool(node, "radiusBasedStartenergy", radiusBasedStartenergy);
  // Delay and lifetime are saved in world updates, not seconds, so a reader must not convert them
  // again.
  addInt(node, "delay", delay);
  addInt(node, "lifetime", lifetime);
  addFloat(node, "startTime", startTime);
  addFloat(node, "endTime", endTime);
}

namespace {

// Creations and deletions of object templates, "In [<qualified function> Line: n] NEW [address]".
#define KORVANE_ANNOUNCE_OBJECT_TEMPLATE()                                                        \
  do {                                                                                            \
    if (Shared::Platform::RuntimeFlags::verbose) {                                                \
      std::printf(KORVANE_FUNCTION_LOCATION_FORMAT " NEW [%p]\n", KORVANE_FUNCTION_LOCATION_ARGS, \
                  static_cast<const void *>(this));                                               \
    }                                                                                             \
  } while (false)

}  // namespace

ObjectParticleSystemType::ObjectParticleSystemType() {
  KORVANE_ANNOUNCE_OBJECT_TEMPLATE();
}

// The base is named explicitly, since a handwritten copy constructor would otherwise
// default-construct it and lose the loaded settings.
ObjectParticleSystemType::ObjectParticleSystemType(const ObjectParticleSystemType &source)
    : UnitParticleSystemType(source) {
  KORVANE_ANNOUNCE_OBJECT_TEMPLATE();
}

// Deletion prints the same NEW form as creation; the function name in the message tells them
// apart.
ObjectParticleSystemType::~ObjectParticleSystemType() {
  KORVANE_ANNOUNCE_OBJECT_TEMPLATE();
}

}  // namespace Game
}  // namespace Vrell
