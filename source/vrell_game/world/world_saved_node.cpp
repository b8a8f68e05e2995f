// The world's node in a saved game, and the unit updater's beneath it. Hosts send saved games to
// players who join a running match, so a loaded node is untrusted: the world's own values are
// read and checked whole before any faction restores itself from the node.
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ai/path_finder.h"
#include "game/game_settings.h"
#include "graphics/game_particle.h"
#include "graphics/renderer.h"
#include "type_instances/faction.h"
#include "types/tech_tree.h"
#include "util/conversion.h"
#include "util/random_gen.h"
#include "world/particle_damager.h"
#include "world/unit_updater.h"
#include "world/world.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Platform::ScopedMutexLock;
using Shared::Util::formatInt64;
using Shared::Xml::savedFlagAttribute;
using Shared::Xml::savedFloatAttributeInRange;
using Shared::Xml::savedIntAttribute;
using Shared::Xml::savedIntAttributeInRange;
using Shared::Xml::savedUIntAttribute;
using Shared::Xml::XmlNode;

namespace {

// Decimals of the saved floats.
constexpr int savedFloatDecimals = 16;
// Particles of a projectile made from a saved game, as a launched one has.
constexpr int loadedProjectileParticleCount = 1000;
// Slots of a match: the keys of the next-unit-id table.
constexpr int maxFactionIndex = GameSettings::maxSlots - 1;
// The latest frame a saved match may be at: 310 days of play at 40 frames a second, and far
// enough from the end of int that the frames still to come and the frame-stamped timers counted
// from it do not wrap.
constexpr int maxSavedFrameCount = 1 << 30;

void saveInt(XmlNode *node, const char *name, int64_t value) {
  node->addAttribute(name, formatInt64(value));
}

// Everything the world itself restores from its node, read before anything changes.
struct SavedWorldValues {
  int random = 0;
  int thisFactionIndex = 0;
  int thisTeamIndex = 0;
  int frameCount = 0;
  std::map<int, int> factionNextUnitId;
  bool fogOfWarOverride = false;
  bool fogOfWar = false;
  int fogOfWarSmoothingFrameSkip = 0;
  bool fogOfWarSmoothing = false;
  bool unitParticlesEnabled = false;
  bool staggeredFactionUpdates = false;
  unsigned int nextCommandGroupId = 0;
  std::string queuedScenarioName;
  bool queuedScenarioKeepFactions = false;
  bool hasDisableAttackEffects = false;
  bool disableAttackEffects = false;
};

SavedWorldValues readSavedWorldValues(const XmlNode *worldNode, int factionCount) {
  SavedWorldValues values;
  // Only a state inside the generator's cycle keeps its draws inside their ranges.
  values.random =
      savedIntAttributeInRange(worldNode, "random", 0, Shared::Util::RandomGen::modulus - 1);
  values.thisFactionIndex =
      savedIntAttributeInRange(worldNode, "thisFactionIndex", 0, factionCount - 1);
  values.thisTeamIndex = savedIntAttributeInRange(worldNode, "thisTeamIndex", 0, observerTeamIndex);
  values.frameCount = savedIntAttributeInRange(worldNode, "frameCount", 0, maxSavedFrameCount);
  for (const XmlNode *entry : worldNode->getChildList("FactionNextUnitId")) {
    const int key = savedIntAttributeInRange(entry, "key", 0, maxFactionIndex);
    values.factionNextUnitId[key] = savedIntAttributeInRange(entry, "value", 0, INT32_MAX);
  }
  values.fogOfWarOverride = savedFlagAttribute(worldNode, "fogOfWarOverride");
  values.fogOfWar = savedFlagAttribute(worldNode, "fogOfWar");
  // Any skip is safe: one below 0 blends every frame, as the setting does.
  values.fogOfWarSmoothingFrameSkip = savedIntAttribute(worldNode, "fogOfWarSmoothingFrameSkip");
  values.fogOfWarSmoothing = savedFlagAttribute(worldNode, "fogOfWarSmoothing");
  values.unitParticlesEnabled = savedFlagAttribute(worldNode, "unitParticlesEnabled");
  values.staggeredFactionUpdates = savedFlagAttribute(worldNode, "staggeredFactionUpdates");
  values.nextCommandGroupId = savedUIntAttribute(worldNode, "nextCommandGroupId");
  values.queuedScenarioName = worldNode->getAttribute("queuedScenarioName")->getValue();
  values.queuedScenarioKeepFactions = savedFlagAttribute(worldNode, "queuedScenarioKeepFactions");
  values.hasDisableAttackEffects = worldNode->hasAttribute("disableAttackEffects");
  if (values.hasDisableAttackEffects) {
    values.disableAttackEffects = savedFlagAttribute(worldNode, "disableAttackEffects");
  }
  return values;
}

}  // namespace

void World::saveGame(XmlNode *parent) {
  XmlNode *worldNode = parent->addChild("World");
  map.saveGame(worldNode);
  worldNode->addAttribute("tileset", tileset->getName());
  if (techTree != nullptr) techTree->saveGame(worldNode);
  worldNode->addAttribute("techTree", techTree != nullptr ? techTree->getName() : "");
  timeFlow.saveGame(worldNode);
  if (unitUpdater != nullptr) unitUpdater->saveGame(worldNode);
  minimap.saveGame(worldNode);
  stats.saveGame(worldNode);
  for (const Faction *faction : factions) faction->saveGame(worldNode);

  saveInt(worldNode, "random", random.getLastNumber());
  saveInt(worldNode, "thisFactionIndex", thisFactionIndex);
  saveInt(worldNode, "thisTeamIndex", thisTeamIndex);
  saveInt(worldNode, "frameCount", frameCount);
  {
    ScopedMutexLock lock(mutexFactionNextUnitId.get(), KORVANE_MUTEX_OWNER_ID);
    for (const auto &[key, value] : FactionNextUnitId) {
      XmlNode *entry = worldNode->addChild("FactionNextUnitId");
      saveInt(entry, "key", key);
      saveInt(entry, "value", value);
    }
  }
  saveInt(worldNode, "fogOfWarOverride", fogOfWarOverride ? 1 : 0);
  saveInt(worldNode, "fogOfWar", fogOfWar ? 1 : 0);
  saveInt(worldNode, "fogOfWarSmoothingFrameSkip", fogOfWarSmoothingFrameSkip);
  saveInt(worldNode, "fogOfWarSmoothing", fogOfWarSmoothing ? 1 : 0);
  saveInt(worldNode, "unitParticlesEnabled", unitParticlesEnabled ? 1 : 0);
  saveInt(worldNode, "staggeredFactionUpdates", staggeredFactionUpdates ? 1 : 0);
  worldNode->addAttribute("nextCommandGroupId", std::to_string(nextCommandGroupId));
  worldNode->addAttribute("queuedScenarioName", queuedScenarioName);
  saveInt(worldNode, "queuedScenarioKeepFactions", queuedScenarioKeepFactions ? 1 : 0);
  saveInt(worldNode, "disableAttackEffects", disableAttackEffects ? 1 : 0);
}

void World::checkLoadWorldNode(const GameSettings *gs) const {
  if (loadWorldNode == nullptr) return;
  const int factionCount = gs != nullptr ? gs->getFactionCount() : getFactionCount();
  readSavedWorldValues(loadWorldNode, factionCount);
}

void World::restoreSavedWorldValues() {
  stats.loadGame(loadWorldNode);
  const SavedWorldValues values = readSavedWorldValues(loadWorldNode, getFactionCount());
  random.setLastNumber(values.random);
  thisFactionIndex = values.thisFactionIndex;
  thisTeamIndex = values.thisTeamIndex;
  frameCount = values.frameCount;
  {
    ScopedMutexLock lock(mutexFactionNextUnitId.get(), KORVANE_MUTEX_OWNER_ID);
    for (const auto &[key, value] : values.factionNextUnitId) FactionNextUnitId[key] = value;
  }
  fogOfWarOverride = values.fogOfWarOverride;
  fogOfWar = values.fogOfWar;
  fogOfWarSmoothingFrameSkip = values.fogOfWarSmoothingFrameSkip;
  fogOfWarSmoothing = values.fogOfWarSmoothing;
  unitParticlesEnabled = values.unitParticlesEnabled;
  staggeredFactionUpdates = values.staggeredFactionUpdates;
  nextCommandGroupId = values.nextCommandGroupId;
  queuedScenarioName = values.queuedScenarioName;
  queuedScenarioKeepFactions = values.queuedScenarioKeepFactions;
  if (values.hasDisableAttackEffects) disableAttackEffects = values.disableAttackEffects;
}

void World::restoreMinimapFog() {
  const int surfaceW = map.getSurfaceW();
  const int surfaceH = map.getSurfaceH();
  for (int x = 0; x < surfaceW; ++x) {
    for (int y = 0; y < surfaceH; ++y) {
      if (!map.getSurfaceCell(x, y)->isExplored(thisTeamIndex)) continue;
      minimap.raiseFowAlpha(Shared::Graphics::Vec2i(x, y), borderAlpha(x, y, surfaceW, surfaceH),
                            false);
    }
  }
}

namespace {

// A projectile whose attack is still to land: it carries its damage dealer until it arrives.
Shared::Graphics::ProjectileParticleSystem *inFlight(Shared::Graphics::ParticleSystem *system) {
  auto *projectile = dynamic_cast<Shared::Graphics::ProjectileParticleSystem *>(system);
  if (projectile == nullptr) return nullptr;
  return dynamic_cast<const ParticleDamager *>(projectile->getObserver()) != nullptr ? projectile
                                                                                     : nullptr;
}

}  // namespace

void UnitUpdater::saveGame(XmlNode *worldNode) const {
  XmlNode *updaterNode = worldNode->addChild("UnitUpdater");
  if (pathFinder != nullptr) pathFinder->saveGame(updaterNode);
  // The attacks in flight, in the order the game's particles step them, so that a resumed game
  // lands them in the same frames and order.
  for (Shared::Graphics::ParticleSystem *system :
       Renderer::getInstance().getManagedParticleSystems(Shared::Graphics::rsGame)) {
    if (Shared::Graphics::ProjectileParticleSystem *projectile = inFlight(system)) {
      projectile->saveGame(updaterNode);
    }
  }
  updaterNode->addAttribute("attackWarnRange",
                            Shared::Util::formatFloat(attackWarnRange, savedFloatDecimals));
}

void UnitUpdater::loadGame(const XmlNode *worldNode) {
  const XmlNode *updaterNode = worldNode->getChild("UnitUpdater");
  const float loadedRange = savedFloatAttributeInRange(updaterNode, "attackWarnRange", 0.0f,
                                                       std::numeric_limits<float>::max());
  // Every projectile is read before any is handed to the game: a damaged one leaves none.
  // Their splashes are held too until then, so that a later fault frees them with the rest.
  std::vector<std::unique_ptr<Shared::Graphics::ProjectileParticleSystem>> projectiles;
  std::vector<std::unique_ptr<Shared::Graphics::SplashParticleSystem>> splashes;
  for (const XmlNode *node : updaterNode->getChildList("ProjectileParticleSystem")) {
    auto projectile =
        std::make_unique<Shared::Graphics::ProjectileParticleSystem>(loadedProjectileParticleCount);
    projectile->loadGame(node);
    splashes.emplace_back(projectile->getSplash());
    projectiles.push_back(std::move(projectile));
  }
  if (pathFinder != nullptr) pathFinder->loadGame(updaterNode);
  attackWarnRange = loadedRange;
  Renderer &renderer = Renderer::getInstance();
  for (std::size_t i = 0; i < projectiles.size(); ++i) {
    renderer.manageParticleSystem(projectiles[i].release(), Shared::Graphics::rsGame);
    if (splashes[i] != nullptr) {
      renderer.manageParticleSystem(splashes[i].release(), Shared::Graphics::rsGame);
    }
  }
}

}  // namespace Game
}  // namespace Vrell
