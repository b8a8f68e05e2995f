// A unit's node in a saved game, the nodes of its boosts, and the unit built back from it. Saves
// travel to peers that join a running game, so the loader takes the node as untrusted: every
// value it keeps is one that play itself can produce.
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/game_settings.h"
#include "graphics/game_particle.h"
#include "graphics/particle.h"
#include "graphics/particle_attributes.h"
#include "graphics/renderer.h"
#include "graphics/unit_particle_type.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/attack_boost.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "util/conversion.h"
#include "util/random_gen.h"
#include "world/map.h"
#include "world/world.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::FireParticleSystem;
using Shared::Graphics::ParticleSystem;
using Shared::Graphics::rsGame;
using Shared::Graphics::UnitParticleSystem;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::formatInt64;
using Shared::Xml::savedFlagAttribute;
using Shared::Xml::savedFloatAttribute;
using Shared::Xml::savedIntAttribute;
using Shared::Xml::savedIntAttributeInRange;
using Shared::Xml::throwSavedAttributeOutOfRange;
using Shared::Xml::XmlNode;

namespace {

// A loaded effect cannot tell how many particles it was made for: room for the largest.
constexpr int loadedParticleCount = 2000;
// The only path finder whose units can be saved and loaded.
constexpr int basicPathFinderType = 0;
// Model facings are quarter turns.
constexpr int maxFacing = 3;
static_assert(fLand == 0 && fAir == 1, "a saved field is one of the two");

bool isLive(ParticleSystem *particleSystem) {
  return particleSystem != nullptr &&
         Renderer::getInstance().validateParticleSystemStillExists(particleSystem, rsGame);
}

void saveInt(XmlNode *node, const char *name, int64_t value) {
  node->addAttribute(name, formatInt64(value));
}
void saveBool(XmlNode *node, const char *name, bool value) {
  saveInt(node, name, value ? 1 : 0);
}
void saveFloat(XmlNode *node, const char *name, float value) {
  node->addAttribute(name, Shared::Util::formatFloat(value, 16));
}

// A unit's hit points and energy: a tech tree's quantities and their upgrades stay far below, and
// regeneration and repair add to them in int.
constexpr int maxSavedPoints = 1 << 30;
// Finished production cycles: at most a production time (a tech tree's quantity) of them, which
// the progress shown takes a hundred times.
constexpr int maxSavedProductionCycles = maxTypeQuantity;

Vec2i savedVec2i(const XmlNode *node, const char *name) {
  return Vec2i::fromString(node->getAttribute(name)->getValue());
}
Vec3f savedVec3f(const XmlNode *node, const char *name) {
  return Vec3f::fromString(node->getAttribute(name)->getValue());
}
int savedRandom(const XmlNode *node) {
  // Only a state inside the generator's cycle keeps its draws inside their ranges.
  return savedIntAttributeInRange(node, "random", 0, Shared::Util::RandomGen::modulus - 1);
}

// Written as 64-bit integers and read back as an int, or, when the text is not one, as a float
// cut toward zero. A skill's progress lies within one cycle.
int64_t savedProgress(const XmlNode *node, const char *name) {
  const Shared::Xml::XmlAttribute *attribute = node->getAttribute(name);
  int64_t value = 0;
  int whole = 0;
  if (Shared::Util::tryParseInt(attribute->getValue(), &whole)) {
    value = whole;
  } else {
    const float fallback = savedFloatAttribute(node, name);
    if (!std::isfinite(fallback)) throwSavedAttributeOutOfRange(name, attribute->getValue());
    value = static_cast<int64_t>(std::trunc(static_cast<double>(fallback)));
  }
  if (value < 0 || value > Unit::progressPerCycle) {
    throwSavedAttributeOutOfRange(name, attribute->getValue());
  }
  return value;
}

// The skill of that name among the unit type's, none when it has none.
const SkillType *skillNamed(const UnitType *unitType, const std::string &name) {
  for (int i = 0; i < unitType->getSkillTypeCount(); ++i) {
    if (unitType->getSkillType(i)->getName() == name) return unitType->getSkillType(i);
  }
  return nullptr;
}

// Deletes a loaded system that no manager holds, with the children it made for itself.
void deleteUnmanaged(ParticleSystem *particleSystem) {
  for (int i = particleSystem->getChildCount() - 1; i >= 0; --i) {
    deleteUnmanaged(particleSystem->getChild(i));
  }
  delete particleSystem;
}

// The particle systems a load makes, held until the unit is complete and then handed to the
// renderer in the order they were made; a failed load deletes them.
class LoadedParticleSystems {
 public:
  LoadedParticleSystems() = default;
  LoadedParticleSystems(const LoadedParticleSystems &) = delete;
  LoadedParticleSystems &operator=(const LoadedParticleSystems &) = delete;
  ~LoadedParticleSystems() {
    for (ParticleSystem *particleSystem : systems) deleteUnmanaged(particleSystem);
  }

  template <typename System>
  System *load(const XmlNode *node) {
    auto particleSystem = std::make_unique<System>(loadedParticleCount);
    particleSystem->loadGame(node);
    systems.push_back(particleSystem.get());
    return particleSystem.release();
  }
  void defer() {
    for (ParticleSystem *particleSystem : systems) {
      Renderer::getInstance().deferParticleSystem({particleSystem, rsGame});
    }
    systems.clear();
  }

 private:
  std::vector<ParticleSystem *> systems;
};

// The "UnitParticleSystem" children of the node's container childName, when it has one.
std::vector<const XmlNode *> savedUnitSystems(const XmlNode *unitNode, const char *childName) {
  std::vector<const XmlNode *> nodes;
  if (!unitNode->hasChild(childName)) return nodes;
  for (const XmlNode *node : unitNode->getChild(childName)->getChildList("UnitParticleSystem")) {
    nodes.push_back(node);
  }
  return nodes;
}

// The boost effect a "UnitAttackBoostEffect" node describes: its source's id and its live
// particle system. The boost and the copy of its particle type come from the emitter's skill
// (setParticleType); until then an effect that had a copy holds an empty one.
std::unique_ptr<UnitAttackBoostEffect> loadEffect(const XmlNode *effectNode,
                                                  LoadedParticleSystems &particleSystems) {
  auto effect = std::make_unique<UnitAttackBoostEffect>();
  if (effectNode->hasAttribute("source"))
    effect->loadedSourceId = savedIntAttribute(effectNode, "source");
  if (effectNode->hasChild("UnitParticleSystem")) {
    effect->ups =
        particleSystems.load<UnitParticleSystem>(effectNode->getChild("UnitParticleSystem"));
  }
  if (effectNode->hasChild("UnitParticleSystemType")) {
    effect->upst = std::make_unique<UnitParticleSystemType>();
  }
  return effect;
}

// Fills the effect's copy of its particle type, when it had one, from the boost's type.
void setParticleType(UnitAttackBoostEffect &effect, const UnitParticleSystemType *particleType) {
  if (effect.upst == nullptr) return;
  if (particleType == nullptr) {
    effect.upst.reset();
  } else {
    *effect.upst = *particleType;
  }
}

}  // namespace

// Boost records

void UnitAttackBoostEffect::saveGame(XmlNode *rootNode) const {
  XmlNode *effectNode = rootNode->addChild("UnitAttackBoostEffect");
  if (boost != nullptr) boost->saveGame(effectNode);
  if (source != nullptr) saveInt(effectNode, "source", source->getId());
  if (isLive(ups)) ups->saveGame(effectNode);
  if (upst != nullptr) upst->saveGame(effectNode);
}

void UnitAttackBoostEffectOriginator::saveGame(XmlNode *rootNode) const {
  XmlNode *originatorNode = rootNode->addChild("UnitAttackBoostEffectOriginator");
  if (skillType != nullptr) originatorNode->addAttribute("skillType", skillType->getName());
  for (int unitId : currentAttackBoostUnits) {
    saveInt(originatorNode->addChild("currentAttackBoostUnits"), "value", unitId);
  }
  if (currentAppliedEffect != nullptr) currentAppliedEffect->saveGame(originatorNode);
}

// Saving

void Unit::saveGame(XmlNode *rootNode) const {
  XmlNode *unitNode = rootNode->addChild("Unit");
  saveInt(unitNode, "id", id);
  unitNode->addAttribute("name", type->getName(false));
  saveInt(unitNode, "hp", hp);
  saveInt(unitNode, "ep", ep);
  saveInt(unitNode, "loadCount", loadCount);
  saveInt(unitNode, "deadCount", deadCount);
  saveInt(unitNode, "progress", progress);
  saveInt(unitNode, "lastAnimProgress", lastAnimProgress);
  saveInt(unitNode, "animProgress", animProgress);
  saveFloat(unitNode, "highlight", highlight);
  saveInt(unitNode, "progress2", progress2);
  saveInt(unitNode, "kills", kills);
  saveInt(unitNode, "enemyKills", enemyKills);

  targetRef.saveGame(unitNode);
  saveInt(unitNode, "currField", currField);
  saveInt(unitNode, "targetField", targetField);
  if (level != nullptr) level->saveGame(unitNode);

  unitNode->addAttribute("pos", pos.toString());
  unitNode->addAttribute("lastPos", lastPos.toString());
  unitNode->addAttribute("targetPos", targetPos.toString());
  // Components with 16 decimals: the six digits of the plain text form would move the unit's aim
  // for a peer that continues from the save.
  Shared::Graphics::ParticleAttributes::addVec3(unitNode, "targetVec", targetVec);
  unitNode->addAttribute("meetingPos", meetingPos.toString());
  saveFloat(unitNode, "lastRotation", lastRotation);
  saveFloat(unitNode, "targetRotation", targetRotation);
  saveFloat(unitNode, "rotation", rotation);
  saveFloat(unitNode, "targetRotationZ", targetRotationZ);
  saveFloat(unitNode, "targetRotationX", targetRotationX);
  saveFloat(unitNode, "rotationZ", rotationZ);
  saveFloat(unitNode, "rotationX", rotationX);
  unitNode->addAttribute("type", type->getName(false));
  unitNode->addAttribute("preMorph_type",
                         preMorph_type != nullptr ? preMorph_type->getName(false) : "");
  if (loadType != nullptr) unitNode->addAttribute("loadType", loadType->getName(false));
  if (currSkill != nullptr) {
    unitNode->addAttribute("currSkillName", currSkill->getName());
    saveInt(unitNode, "currSkillClass", currSkill->getClass());
  }
  saveInt(unitNode, "lastModelIndexForCurrSkillType", lastModelIndexForCurrSkillType);
  saveInt(unitNode, "animationRandomCycleCount", animationRandomCycleCount);
  saveBool(unitNode, "toBeUndertaken", toBeUndertaken);
  saveBool(unitNode, "alive", alive);
  saveBool(unitNode, "showUnitParticles", showUnitParticles);

  // The fire system is written once: as its place among the saved fire systems when it is one of
  // them, else on its own. The place counts only the systems that are written.
  std::vector<ParticleSystem *> liveFireSystems;
  for (ParticleSystem *particleSystem : fireParticleSystems) {
    if (isLive(particleSystem)) liveFireSystems.push_back(particleSystem);
  }
  int fireParticleLink = -1;
  if (isLive(fireSystem)) {
    for (std::size_t i = 0; i < liveFireSystems.size(); ++i) {
      if (liveFireSystems[i] == fireSystem) fireParticleLink = static_cast<int>(i);
    }
    if (fireParticleLink < 0) fireSystem->saveGame(unitNode);
  }

  totalUpgrade.saveGame(unitNode);
  path->saveGame(unitNode);
  for (const Command *command : commands) command->saveGame(unitNode, faction);

  const auto saveUnitSystems = [unitNode](const char *name,
                                          const std::vector<UnitParticleSystem *> &systems) {
    if (systems.empty()) return;
    XmlNode *containerNode = unitNode->addChild(name);
    for (UnitParticleSystem *ups : systems) {
      if (isLive(ups)) ups->saveGame(containerNode);
    }
  };
  saveUnitSystems("unitParticleSystems", unitParticleSystems);
  if (!queuedUnitParticleSystemTypes.empty()) {
    XmlNode *queuedNode = unitNode->addChild("queuedUnitParticleSystemTypes");
    for (const UnitParticleSystemType *particleType : queuedUnitParticleSystemTypes) {
      if (particleType != nullptr) particleType->saveGame(queuedNode);
    }
  }
  saveUnitSystems("damageParticleSystems", damageParticleSystems);
  if (!damageParticleSystemsInUse.empty()) {
    XmlNode *inUseNode = unitNode->addChild("damageParticleSystemsInUse");
    for (const auto &[key, ups] : damageParticleSystemsInUse) {
      if (!isLive(ups)) continue;
      XmlNode *entryNode = inUseNode->addChild("damageParticleSystemsInUse");
      saveInt(entryNode, "key", key);
      ups->saveGame(entryNode);
    }
  }
  if (!fireParticleSystems.empty()) {
    XmlNode *fireNode = unitNode->addChild("fireParticleSystems");
    if (fireParticleLink >= 0) saveInt(fireNode, "fireParticleLink", fireParticleLink);
    for (ParticleSystem *particleSystem : liveFireSystems) particleSystem->saveGame(fireNode);
  }
  saveUnitSystems("smokeParticleSystems", smokeParticleSystems);

  saveInt(unitNode, "modelFacing", modelFacing);
  unitNode->addAttribute("lastSynchDataString", lastSynchDataString);
  unitNode->addAttribute("lastFile", lastFile);
  saveInt(unitNode, "lastLine", lastLine);
  unitNode->addAttribute("lastSource", lastSource);
  saveInt(unitNode, "lastRenderFrame", lastRenderFrame);
  saveBool(unitNode, "visible", visible);
  saveInt(unitNode, "retryCurrCommandCount", retryCurrCommandCount);
  Shared::Graphics::ParticleAttributes::addVec3(unitNode, "screenPos", screenPos);
  unitNode->addAttribute("currentUnitTitle", currentUnitTitle);
  saveBool(unitNode, "inBailOutAttempt", inBailOutAttempt);
  for (const auto &[cell, frame] : badHarvestPosList) {
    XmlNode *badNode = unitNode->addChild("badHarvestPosList");
    badNode->addAttribute("key", cell.toString());
    saveInt(badNode, "value", frame);
  }
  XmlNode *harvestNode = unitNode->addChild("lastHarvestResourceTarget");
  harvestNode->addAttribute("key", lastHarvestResourceTarget.first.toString());
  saveInt(harvestNode, "value", lastHarvestResourceTarget.second);
  saveBool(unitNode, "ignoreCheckCommand", ignoreCheckCommand);
  saveInt(unitNode, "lastStuckFrame", lastStuckFrame);
  unitNode->addAttribute("lastStuckPos", lastStuckPos.toString());
  saveInt(unitNode, "lastPathfindFailedFrame", lastPathfindFailedFrame);
  unitNode->addAttribute("lastPathfindFailedPos", lastPathfindFailedPos.toString());
  saveBool(unitNode, "usePathfinderExtendedMaxNodes", usePathfinderExtendedMaxNodes);
  saveInt(unitNode, "maxQueuedCommandDisplayCount", maxQueuedCommandDisplayCount);
  attackBoostOriginator.saveGame(unitNode);
  for (const std::unique_ptr<UnitAttackBoostEffect> &effect : attackBoostEffects) {
    if (effect != nullptr) effect->saveGame(unitNode);
  }
  saveBool(unitNode, "changedActiveCommand", changedActiveCommand);
  saveInt(unitNode, "lastAttackerUnitId", lastAttackerUnitId);
  saveInt(unitNode, "lastAttackedUnitId", lastAttackedUnitId);
  saveInt(unitNode, "causeOfDeath", causeOfDeath);
  saveInt(unitNode, "pathfindFailedConsecutiveFrameCount", pathfindFailedConsecutiveFrameCount);
  unitNode->addAttribute("currentPathFinderDesiredFinalPos",
                         currentPathFinderDesiredFinalPos.toString());
  saveInt(unitNode, "random", random.getLastNumber());
  saveInt(unitNode, "pathFindRefreshCellCount", pathFindRefreshCellCount);
}

// Loading

Unit *Unit::loadGame(const XmlNode *unitNode, const GameSettings *settings, Faction *faction,
                     World *world) {
  if (faction->getType() == nullptr) throw korvane_runtime_error("factionType == NULL");
  const int newUnitId = savedIntAttribute(unitNode, "id");
  const Vec2i newUnitPos = savedVec2i(unitNode, "pos");
  const UnitType *unitType =
      faction->getType()->getUnitType(unitNode->getAttribute("type")->getValue());
  const int newModelFacing = savedIntAttributeInRange(unitNode, "modelFacing", 0, maxFacing);
  if (settings != nullptr && settings->getPathFinderType() != basicPathFinderType) {
    throw korvane_runtime_error("detected unsupported pathfinder type!");
  }
  auto newPath = std::make_unique<UnitPathBasic>();
  newPath->loadGame(unitNode);

  // Declared first so that a failed load deletes the unit before its particle systems.
  LoadedParticleSystems particleSystems;
  auto result = std::make_unique<Unit>(newUnitId, newPath.release(), newUnitPos, unitType, faction,
                                       world->getMap(), newModelFacing);
  Unit *unit = result.get();

  const std::string preMorphName = unitNode->hasAttribute("preMorph_type")
                                       ? unitNode->getAttribute("preMorph_type")->getValue()
                                       : std::string();
  if (!preMorphName.empty()) unit->preMorph_type = faction->getType()->getUnitType(preMorphName);

  unit->hp = savedIntAttributeInRange(unitNode, "hp", 0, maxSavedPoints);
  unit->ep = savedIntAttributeInRange(unitNode, "ep", 0, maxSavedPoints);
  unit->loadCount = savedIntAttribute(unitNode, "loadCount");
  unit->deadCount = savedIntAttribute(unitNode, "deadCount");
  unit->progress = savedProgress(unitNode, "progress");
  unit->lastAnimProgress = savedProgress(unitNode, "lastAnimProgress");
  unit->animProgress = savedProgress(unitNode, "animProgress");
  unit->highlight = savedFloatAttribute(unitNode, "highlight");
  unit->progress2 = savedIntAttributeInRange(unitNode, "progress2", 0, maxSavedProductionCycles);
  unit->kills = savedIntAttribute(unitNode, "kills");
  unit->enemyKills = savedIntAttribute(unitNode, "enemyKills");

  unit->targetRef.loadGame(unitNode, world);
  unit->currField = savedIntAttributeInRange(unitNode, "currField", fLand, fAir);
  unit->targetField = savedIntAttributeInRange(unitNode, "targetField", fLand, fAir);
  unit->level = Level::loadGame(unitNode, unitType);

  unit->pos = newUnitPos;
  unit->lastPos = savedVec2i(unitNode, "lastPos");
  unit->targetPos = savedVec2i(unitNode, "targetPos");
  unit->targetVec = savedVec3f(unitNode, "targetVec");
  unit->meetingPos = savedVec2i(unitNode, "meetingPos");
  unit->lastRotation = savedFloatAttribute(unitNode, "lastRotation");
  unit->targetRotation = savedFloatAttribute(unitNode, "targetRotation");
  unit->rotation = savedFloatAttribute(unitNode, "rotation");
  unit->targetRotationZ = savedFloatAttribute(unitNode, "targetRotationZ");
  unit->targetRotationX = savedFloatAttribute(unitNode, "targetRotationX");
  unit->rotationZ = savedFloatAttribute(unitNode, "rotationZ");
  unit->rotationX = savedFloatAttribute(unitNode, "rotationX");

  if (unitNode->hasAttribute("loadType")) {
    // The faction's tree is the world's.
    unit->loadType =
        faction->getTechTree()->getResourceType(unitNode->getAttribute("loadType")->getValue());
  }
  if (unitNode->hasAttribute("currSkillName")) {
    const std::string skillName = unitNode->getAttribute("currSkillName")->getValue();
    const auto skillClass = static_cast<SkillClass>(
        savedIntAttributeInRange(unitNode, "currSkillClass", 0, skillClassCount - 1));
    unit->currSkill = unitType->getSkillType(skillName, skillClass);
  }
  unit->lastModelIndexForCurrSkillType =
      savedIntAttribute(unitNode, "lastModelIndexForCurrSkillType");
  unit->animationRandomCycleCount = savedIntAttribute(unitNode, "animationRandomCycleCount");
  unit->toBeUndertaken = savedFlagAttribute(unitNode, "toBeUndertaken");
  unit->alive = savedFlagAttribute(unitNode, "alive");
  // Only the dead are undertaken: a living unit would be deleted at the next frame while its cells
  // on the map still held it.
  if (unit->toBeUndertaken && unit->alive) {
    throwSavedAttributeOutOfRange(
        "toBeUndertaken",
        unitNode->getAttribute("toBeUndertaken")->getValue() + " (the unit is alive)");
  }
  unit->showUnitParticles = savedFlagAttribute(unitNode, "showUnitParticles");

  if (unitNode->hasChild("FireParticleSystem")) {
    unit->fireSystem =
        particleSystems.load<FireParticleSystem>(unitNode->getChild("FireParticleSystem"));
    unit->fireParticleSystems.push_back(unit->fireSystem);
  }
  unit->totalUpgrade.loadGame(unitNode);

  for (const XmlNode *commandNode : unitNode->getChildList("Command")) {
    std::unique_ptr<Command> command = Command::loadGame(commandNode, unitType, world);
    // An order no longer in the unit's type would be carried out as nothing at all.
    if (command->getCommandType() == nullptr) {
      throw korvane_runtime_error(
          "Saved command with no command type of the unit's type: "
          "commandType: " +
          (commandNode->hasAttribute("commandType")
               ? commandNode->getAttribute("commandType")->getValue()
               : std::string("(none)")));
    }
    savedIntAttributeInRange(commandNode, "facing", 0, maxFacing);
    ScopedMutexLock lock(unit->commandsMutex.get(), KORVANE_MUTEX_OWNER_ID);
    unit->commands.push_back(command.release());
  }

  for (const XmlNode *node : savedUnitSystems(unitNode, "unitParticleSystems")) {
    unit->unitParticleSystems.push_back(particleSystems.load<UnitParticleSystem>(node));
  }
  for (const XmlNode *node : savedUnitSystems(unitNode, "damageParticleSystems")) {
    UnitParticleSystem *ups = particleSystems.load<UnitParticleSystem>(node);
    unit->damageParticleSystemsInUse[static_cast<int>(unit->damageParticleSystems.size())] = ups;
    unit->damageParticleSystems.push_back(ups);
  }
  if (unitNode->hasChild("fireParticleSystems")) {
    const XmlNode *fireNode = unitNode->getChild("fireParticleSystems");
    const int link = fireNode->hasAttribute("fireParticleLink")
                         ? savedIntAttribute(fireNode, "fireParticleLink")
                         : -1;
    const std::vector<XmlNode *> fireNodes = fireNode->getChildList("FireParticleSystem");
    for (std::size_t i = 0; i < fireNodes.size(); ++i) {
      FireParticleSystem *fire = particleSystems.load<FireParticleSystem>(fireNodes[i]);
      unit->fireParticleSystems.push_back(fire);
      if (link >= 0 && static_cast<std::size_t>(link) == i) unit->fireSystem = fire;
    }
  }
  for (const XmlNode *node : savedUnitSystems(unitNode, "smokeParticleSystems")) {
    unit->smokeParticleSystems.push_back(particleSystems.load<UnitParticleSystem>(node));
  }

  unit->lastRenderFrame = savedIntAttribute(unitNode, "lastRenderFrame");
  unit->visible = savedFlagAttribute(unitNode, "visible");
  unit->retryCurrCommandCount = savedIntAttribute(unitNode, "retryCurrCommandCount");
  unit->screenPos = savedVec3f(unitNode, "screenPos");
  unit->currentUnitTitle = unitNode->getAttribute("currentUnitTitle")->getValue();
  unit->inBailOutAttempt = savedFlagAttribute(unitNode, "inBailOutAttempt");
  // The cells where the unit found no way to its resource: without them it would walk back.
  for (const XmlNode *badNode : unitNode->getChildList("badHarvestPosList")) {
    unit->badHarvestPosList[savedVec2i(badNode, "key")] = savedIntAttribute(badNode, "value");
  }
  const XmlNode *harvestNode = unitNode->getChild("lastHarvestResourceTarget");
  unit->lastHarvestResourceTarget.second = savedIntAttribute(harvestNode, "value");
  unit->lastHarvestResourceTarget.first = savedVec2i(harvestNode, "key");
  unit->ignoreCheckCommand = savedFlagAttribute(unitNode, "ignoreCheckCommand");
  unit->lastStuckFrame = savedIntAttribute(unitNode, "lastStuckFrame");
  unit->lastStuckPos = savedVec2i(unitNode, "lastStuckPos");
  unit->lastPathfindFailedFrame = savedIntAttribute(unitNode, "lastPathfindFailedFrame");
  unit->lastPathfindFailedPos = savedVec2i(unitNode, "lastPathfindFailedPos");
  unit->usePathfinderExtendedMaxNodes =
      savedFlagAttribute(unitNode, "usePathfinderExtendedMaxNodes");
  unit->maxQueuedCommandDisplayCount = savedIntAttribute(unitNode, "maxQueuedCommandDisplayCount");

  // The boosts: the saved total upgrade holds them already, so the records say which are in
  // effect and are never applied again.
  if (unitNode->hasChild("UnitAttackBoostEffectOriginator")) {
    const XmlNode *originatorNode = unitNode->getChild("UnitAttackBoostEffectOriginator");
    UnitAttackBoostEffectOriginator &originator = unit->attackBoostOriginator;
    originator.skillType = nullptr;
    if (originatorNode->hasAttribute("skillType")) {
      const std::string skillName = originatorNode->getAttribute("skillType")->getValue();
      originator.skillType = skillNamed(unitType, skillName);
      if (originator.skillType == nullptr) {
        throw korvane_runtime_error("No skill named \"" + skillName + "\" for skillType");
      }
    }
    for (const XmlNode *boostedNode : originatorNode->getChildList("currentAttackBoostUnits")) {
      originator.currentAttackBoostUnits.push_back(savedIntAttribute(boostedNode, "value"));
    }
    if (originatorNode->hasChild("UnitAttackBoostEffect")) {
      originator.currentAppliedEffect =
          loadEffect(originatorNode->getChild("UnitAttackBoostEffect"), particleSystems);
      const AttackBoost *boost =
          originator.skillType != nullptr ? originator.skillType->getAttackBoost() : nullptr;
      setParticleType(*originator.currentAppliedEffect,
                      boost != nullptr ? boost->getUnitParticleSystemTypeForSourceUnit() : nullptr);
    }
  }
  for (const XmlNode *effectNode : unitNode->getChildList("UnitAttackBoostEffect")) {
    unit->attackBoostEffects.push_back(loadEffect(effectNode, particleSystems));
  }

  unit->changedActiveCommand = savedFlagAttribute(unitNode, "changedActiveCommand");
  unit->lastAttackerUnitId = savedIntAttribute(unitNode, "lastAttackerUnitId");
  unit->lastAttackedUnitId = savedIntAttribute(unitNode, "lastAttackedUnitId");
  unit->causeOfDeath = savedIntAttribute(unitNode, "causeOfDeath");
  unit->pathfindFailedConsecutiveFrameCount =
      static_cast<uint32_t>(savedIntAttribute(unitNode, "pathfindFailedConsecutiveFrameCount"));

  // Rows of later saves, read before the unit is placed so that nothing can fail after it.
  if (unitNode->hasAttribute("currentPathFinderDesiredFinalPos")) {
    unit->currentPathFinderDesiredFinalPos =
        savedVec2i(unitNode, "currentPathFinderDesiredFinalPos");
  }
  if (unitNode->hasAttribute("random")) unit->random.setLastNumber(savedRandom(unitNode));
  if (unitNode->hasAttribute("pathFindRefreshCellCount")) {
    unit->pathFindRefreshCellCount = savedIntAttribute(unitNode, "pathFindRefreshCellCount");
  }
  const Vec2i savedLastPos = unit->lastPos;
  const Vec2i savedMeetingPos = unit->meetingPos;

  if (unit->alive) {
    try {
      world->getMap()->putUnitCells(unit, newUnitPos);
    } catch (...) {
      // Cells of other units stay; only this unit's part of a half-placed footprint goes.
      try {
        world->getMap()->clearUnitCells(unit, newUnitPos);
      } catch (...) {
      }
      throw;
    }
  }
  // Placing moved the unit through its setter, which resets these.
  unit->pos = newUnitPos;
  unit->lastPos = savedLastPos;
  unit->meetingPos = savedMeetingPos;

  particleSystems.defer();
  return result.release();
}

void Unit::linkLoadedAttackBoosts(const World *world) {
  for (const std::unique_ptr<UnitAttackBoostEffect> &effect : attackBoostEffects) {
    if (effect == nullptr || effect->loadedSourceId < 0) continue;
    const Unit *sourceUnit = world->findUnitById(effect->loadedSourceId);
    effect->loadedSourceId = -1;
    effect->source = sourceUnit;
    const SkillType *skill =
        sourceUnit != nullptr ? sourceUnit->attackBoostOriginator.skillType : nullptr;
    effect->boost = skill != nullptr ? skill->getAttackBoost() : nullptr;
    setParticleType(*effect, effect->boost != nullptr
                                 ? effect->boost->getUnitParticleSystemTypeForAffectedUnit()
                                 : nullptr);
  }
}

}  // namespace Game
}  // namespace Vrell
