/*
 * Loads skills from XML, answers how fast they run and which animation to show, and writes their
 * state to saved games. SkillTypeFactory ties a type name to each concrete class. Where a subclass
 * has elements of its own, its load runs SkillType::load first and then reads them, and its
 * saveGame follows the same pattern. Animations and their hit-point ranges lie in two lists
 * matched by index, which getAnimation relies on. Unnamed attack boosts are numbered from one
 * counter shared by all skill types, so their names depend on the order of loading.
 */
#include "types/skill_type.h"

#include <algorithm>
#include <cstdlib>

#include "global/lang.h"
#include "graphics/model.h"
#include "graphics/renderer.h"
#include "graphics/unit_particle_type.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/chrono.h"
#include "sound/sound.h"
#include "type_instances/unit.h"
#include "types/attack_skill_type.h"
#include "types/faction_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "types/upgrade_type.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/saturating_math.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Model;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;
using Shared::Xml::XmlAttribute;
using Shared::Xml::XmlNode;

namespace {

// The animation drawn from candidates (indices into the animations) with the C library's
// generator, reseeded from the unit's id and the clock: what is drawn is no part of the
// simulation, and two units drawing in the same millisecond still differ.
int drawAnimation(const Unit *unit, std::size_t choices) {
  // A null unit counts as id 0. The cast below keeps the low bits of the sum, which are the ones
  // that change from one millisecond to the next.
  const int64_t seed =
      (unit != nullptr ? unit->getId() : 0) + Shared::Platform::Chrono::getCurrentMillis();
  // The C generator is shared by the whole process, so this also restarts the sequence for any
  // other user of std::rand.
  std::srand(static_cast<unsigned int>(seed));
  // The remainder needs choices to be above zero; both calls in getAnimation see to that, one by
  // testing the candidates and the other by running only with two or more animations.
  return static_cast<int>(static_cast<std::size_t>(std::rand()) % choices);
}

// The new node becomes a sibling of the "SkillType" node that SkillType::saveGame has just added,
// not a child of it.
void saveAnimProgressBound(XmlNode *rootNode, const char *nodeName, bool animProgressBound) {
  addBool(rootNode->addChild(nodeName), "animProgressBound", animProgressBound);
}

// max(0, speed + the production-speed bonus for the skill).
int totalProdSpeed(const SkillType *skill, const TotalUpgrade *totalUpgrade) {
  // A speed of 100 with a bonus of -130 gives -30, which is raised to 0. The saturating sum stops
  // at the limits of the type, so a huge bonus cannot wrap round to a negative speed.
  return std::max(
      0, Shared::Util::saturatingAdd(skill->getSpeed(), totalUpgrade->getProdSpeed(skill)));
}

}  // namespace

int SkillType::nextAttackBoostId = 0;

// Each skill type seeds its generator with the same number, so all start from the same state;
// saveGame writes the last number drawn.
SkillType::SkillType(SkillClass skillClass) : skillClass(skillClass) {
  random.init(0);
}

// The sounds have to be released by hand, while the particle types sit in unique_ptrs and free
// themselves. The models are left alone because they come from the renderer's newModel.
SkillType::~SkillType() {
  deleteSounds(sounds);
}

void SkillType::load(const XmlNode *sn, const XmlNode *attackBoostsNode, const std::string &dir,
                     const TechTree *tt, const FactionType *ft, LoadedFileList &loadedFileList,
                     std::string parentLoader) {
  // The name comes first because the errors thrown further down quote it.
  name = restrictedValue(sn, "name");
  // Both costs may be negative, down to -maxTypeQuantity, whereas the two speeds may not go below
  // 0. An absent element gives 0 for all four.
  mpCost = intValueOr(sn, "ep-cost", 0, -maxTypeQuantity, maxTypeQuantity);
  hpCost = intValueOr(sn, "hp-cost", 0, -maxTypeQuantity, maxTypeQuantity);
  speed = intValueOr(sn, "speed", 0, 0, maxTypeQuantity);
  animSpeed = intValueOr(sn, "anim-speed", 0, 0, maxTypeQuantity);

  std::string currentPath = dir;
  Shared::PlatformCommon::ensureTrailingSlash(currentPath);

  // An absent element gives -1, and any negative value means that the animation may change without
  // limit.
  animationRandomCycleMaxcount = intValue(sn, "animation-random-cycle-maxcount", -1);

  Shared::Graphics::RendererInterface &renderer = Renderer::getInstance();
  const std::vector<XmlNode *> animationNodes = sn->getChildList("animation");
  // A skill with no "animation" element at all is valid; getAnimation then returns null.
  if (!animationNodes.empty()) {
    for (const XmlNode *animationNode : animationNodes) {
      const XmlAttribute *pathAttribute = animationNode->getAttribute("path");
      const std::string path = pathAttribute->getRestrictedValue(currentPath);
      if (!Shared::PlatformCommon::fileExists(path)) {
        if (SystemFlags::isEnabled(SystemFlags::debugError)) {
          SystemFlags::handleDebug(SystemFlags::debugError,
                                   KORVANE_LOCATION_NO_COLON_FORMAT
                                   " WARNING CANNOT LOAD MODEL [%s] for parentLoader [%s]\n",
                                   KORVANE_LOCATION_ARGS, path.c_str(), parentLoader.c_str());
        }
        // Skipping happens before either list grows, so a missing file leaves no gap between
        // animations and animationAttributes. A missing model is thus only a warning as long as
        // another one exists.
        continue;
      }
      Model *model = renderer.newModel(Shared::Graphics::rsGame);
      if (model != nullptr) model->load(path, false, &loadedFileList, &parentLoader);
      recordLoadedFile(loadedFileList, path, parentLoader, pathAttribute->getRestrictedValue());
      // A null model is stored too. Otherwise the two lists would differ in length, and a run
      // without graphics would end in the "no animations" error below.
      animations.push_back(model);

      AnimationAttributes attributes;
      // The range is taken only when both attributes are present; one alone is ignored.
      // getAnimation reads a pair of zeros as no range, so writing 0 and 0 in the file has that
      // meaning as well.
      if (animationNode->hasAttribute("minHp") && animationNode->hasAttribute("maxHp")) {
        attributes.minHp = animationNode->getAttribute("minHp")->getIntValue();
        attributes.maxHp = animationNode->getAttribute("maxHp")->getIntValue();
      }
      animationAttributes.push_back(attributes);
    }
    // Reached only when the file names animations, so an empty list means that none of the named
    // files exists.
    if (animations.empty()) {
      throw korvane_runtime_error(
          Shared::Util::formatText("Error no animations found for skill [%s] for parentLoader [%s]",
                                   name.c_str(), parentLoader.c_str()));
    }
  }

  // Every child of "particles" and of "sound" counts, and each is looked for under the one
  // name these lists hold: a child of another name is an error of the file.
  if (sn->hasChild("particles")) {
    const XmlNode *particleNode = sn->getChild("particles");
    if (particleNode->getAttribute("value")->getBoolValue()) {
      for (unsigned int i = 0; i < particleNode->getChildCount(); ++i) {
        XmlNode *particleFileNode = particleNode->getChild("particle-file", i);
        const XmlAttribute *pathAttribute = particleFileNode->getAttribute("path");
        const std::string path = pathAttribute->getRestrictedValue(currentPath);
        auto particleType = std::make_unique<UnitParticleSystemType>();
        particleType->load(particleFileNode, dir, path, &renderer, loadedFileList, parentLoader,
                           tt->getPath());
        // The times sit on "particles" and so apply to every effect of the skill.
        if (particleNode->hasAttribute("start-time")) {
          particleType->setStartTime(particleNode->getAttribute("start-time")->getFloatValue());
        }
        if (particleNode->hasAttribute("end-time")) {
          particleType->setEndTime(particleNode->getAttribute("end-time")->getFloatValue());
        }
        recordLoadedFile(loadedFileList, path, parentLoader, pathAttribute->getRestrictedValue());
        unitParticleSystemTypes.push_back(std::move(particleType));
      }
    }
  }

  if (sn->hasChild("sound")) {
    const XmlNode *soundNode = sn->getChild("sound");
    // With the sound disabled its start time is not read either, and soundStartTime keeps its
    // value.
    if (soundNode->getAttribute("enabled")->getBoolValue()) {
      soundStartTime = soundNode->getAttribute("start-time")->getFloatValue();
      loadSounds(soundNode, "sound-file", currentPath, parentLoader, loadedFileList, sounds);
    }
  }

  if (sn->hasChild("attack-boost")) {
    loadAttackBoost(attackBoostsNode, sn->getChild("attack-boost"), ft, parentLoader, dir,
                    currentPath, loadedFileList, tt);
  }
}

// Fills attackBoost from the skill's own element or, if that element carries a name, from the
// shared definition of that name. The order matters: the boost's name must be settled before
// boostUpgrade is loaded, because it is passed on to it.
void SkillType::loadAttackBoost(const XmlNode *attackBoostsNode, const XmlNode *attackBoostNode,
                                const FactionType *ft, const std::string &parentLoader,
                                const std::string &dir, const std::string &currentPath,
                                LoadedFileList &loadedFileList, const TechTree *tt) {
  attackBoost.enabled = true;
  const XmlNode *boostNode = attackBoostNode;
  if (attackBoostNode->hasAttribute("name")) {
    attackBoost.name = attackBoostNode->getAttribute("name")->getRestrictedValue();
    // From here on everything is read from boostNode. When a shared definition is found, the
    // target, radius, upgrade and particles written in the skill's own element have no effect.
    boostNode = getAttackBoostNode(attackBoost.name, attackBoostsNode, attackBoostNode);
  } else {
    // The first unnamed boost after a reset is called "attack-boost-autoname-1" and the next one
    // ends in 2. Named boosts use up no number.
    attackBoost.name = "attack-boost-autoname-" + std::to_string(getNextAttackBoostId());
  }

  const XmlNode *targetNode = boostNode->getChild("target");
  const std::string targetText = targetNode->getAttribute("value")->getValue();
  attackBoost.allowMultipleBoosts = boolValue(boostNode, "allow-multiple-boosts", false);
  attackBoost.radius = intValue(boostNode, "radius");
  attackBoost.includeSelf = targetNode->hasAttribute("include-self")
                                ? targetNode->getAttribute("include-self")->getBoolValue()
                                : false;

  // The five words must match exactly, including case; anything else ends the load with an error
  // that names the skill.
  if (targetText == "ally") {
    attackBoost.targetType = abtAlly;
  } else if (targetText == "foe") {
    attackBoost.targetType = abtFoe;
  } else if (targetText == "faction") {
    attackBoost.targetType = abtFaction;
  } else if (targetText == "unit-types") {
    attackBoost.targetType = abtUnitTypes;
  } else if (targetText == "all") {
    attackBoost.targetType = abtAll;
  } else {
    throw korvane_runtime_error(Shared::Util::formatText(
        "Unsupported target [%s] specified for attack boost for skill [%s] in [%s]",
        targetText.c_str(), name.c_str(), parentLoader.c_str()));
  }
  // The unit types are read whatever the target word is, so a list under "ally" is stored as well.
  // Each name is looked up in the faction type ft.
  for (unsigned int i = 0; i < targetNode->getChildCount(); ++i) {
    const XmlNode *unitTypeNode = targetNode->getChild("unit-type", i);
    attackBoost.boostUnitList.push_back(
        ft->getUnitType(unitTypeNode->getAttribute("name")->getRestrictedValue()));
  }

  attackBoost.boostUpgrade.load(boostNode, attackBoost.name);

  // The element must be present and its value true; with a false value the effect files are
  // neither opened nor recorded.
  if (boostNode->hasChild("particles") && boolValue(boostNode, "particles")) {
    const XmlNode *particleNode = boostNode->getChild("particles");
    Shared::Graphics::RendererInterface &renderer = Renderer::getInstance();
    // Gives null when the named child is absent, so a boost may have an effect for the source
    // unit, for the affected units, for both or for neither. It captures by reference and is used
    // only within this block.
    const auto loadEffect = [&](const char *childName) -> std::unique_ptr<UnitParticleSystemType> {
      if (!particleNode->hasChild(childName)) return nullptr;
      XmlNode *fileNode = particleNode->getChild(childName);
      const XmlAttribute *pathAttribute = fileNode->getAttribute("path");
      const std::string path = pathAttribute->getRestrictedValue(currentPath);
      auto particleType = std::make_unique<UnitParticleSystemType>();
      particleType->load(fileNode, dir, path, &renderer, loadedFileList, parentLoader,
                         tt->getPath());
      recordLoadedFile(loadedFileList, path, parentLoader, pathAttribute->getRestrictedValue());
      return particleType;
    };
    attackBoost.unitParticleSystemTypeForSourceUnit = loadEffect("originator-particle-file");
    attackBoost.unitParticleSystemTypeForAffectedUnit = loadEffect("affected-particle-file");
  }
}

// Looks through the shared definitions in file order and takes the first with the given name. If
// there is no shared list, the name is empty or nothing matches, the skill's own element is
// returned, so an unknown name is not reported here.
const XmlNode *SkillType::getAttackBoostNode(const std::string &name,
                                             const XmlNode *attackBoostsNode,
                                             const XmlNode *attackBoostNode) {
  if (attackBoostsNode == nullptr || name.empty()) return attackBoostNode;
  for (unsigned int i = 0; i < attackBoostsNode->getChildCount(); ++i) {
    const XmlNode *sharedNode = attackBoostsNode->getChild("attack-boost", i);
    if (sharedNode->getAttribute("name")->getRestrictedValue() == name) return sharedNode;
  }
  return attackBoostNode;
}

// Adds before returning, so the first number is 1 and 0 stands for none handed out yet.
int SkillType::getNextAttackBoostId() {
  return ++nextAttackBoostId;
}

// After this the automatic names begin again at 1 and repeat those given earlier, so names from
// before and after a reset cannot be told apart.
void SkillType::resetNextAttackBoostId() {
  nextAttackBoostId = 0;
}

// The basic speed ignores upgrades; the move and production skills override this to add their
// bonus.
int SkillType::getTotalSpeed(const TotalUpgrade *) const {
  return speed;
}

// Picks an animation and remembers it through lastAnimationIndex. With a valid remembered index it
// stays the same until animProgress passes 1, then a new one is drawn unless the cycle limit is
// reached. The result can be null, either because the skill has no animations or because the
// stored model is null.
Model *SkillType::getAnimation(float animProgress, const Unit *unit, int *lastAnimationIndex,
                               const int *animationRandomCycleCount) const {
  if (animations.empty()) return nullptr;
  const int count = static_cast<int>(animations.size());
  // A lone animation skips the whole choice and uses index 0, whatever was remembered.
  int index = 0;
  if (count > 1) {
    if (lastAnimationIndex != nullptr) index = *lastAnimationIndex;
    // A remembered index that names no animation (none chosen yet for this skill) is no
    // choice to keep.
    const bool chosen = index >= 0 && index < count;
    // A caller that passes no lastAnimationIndex gets the first animation until the progress
    // passes 1. The negated comparison is also true for a progress that is not a number, which
    // then counts as a finished cycle.
    if ((lastAnimationIndex != nullptr && !chosen) || !(animProgress <= 1.0f)) {
      // With a limit of 2, counts of 0 and 1 still allow a draw and a count of 2 stops it. A limit
      // of 0 stops it from the start, so a remembered index of -1 becomes 0. Without a counter
      // there is no limit.
      if (animationRandomCycleMaxcount >= 0 && animationRandomCycleCount != nullptr &&
          *animationRandomCycleCount >= animationRandomCycleMaxcount) {
        // The unit may change no more: it keeps its animation, or takes the first.
        if (!chosen) index = 0;
      } else {
        // Suppose animation 0 has the range 1 to 50, animation 1 has 51 to 100 and animation 2 has
        // none. With 30 hit points only 0 is a candidate; with 200 no range fits and only 2 is.
        std::vector<int> candidates;
        if (unit != nullptr) {
          const int hp = unit->getHp();
          for (int i = 0; i < count; ++i) {
            const AnimationAttributes &range = animationAttributes[static_cast<std::size_t>(i)];
            const bool ranged = range.minHp != 0 || range.maxHp != 0;
            // Both ends of the range count, and overlapping ranges all add their animation, so the
            // draw is then among them.
            if (ranged && range.minHp <= hp && hp <= range.maxHp) candidates.push_back(i);
          }
          // Animations without a range are a fallback: they are never mixed with those whose range
          // fits.
          if (candidates.empty()) {
            for (int i = 0; i < count; ++i) {
              const AnimationAttributes &range = animationAttributes[static_cast<std::size_t>(i)];
              if (range.minHp == 0 && range.maxHp == 0) candidates.push_back(i);
            }
          }
        }
        if (!candidates.empty()) {
          index = candidates[static_cast<std::size_t>(drawAnimation(unit, candidates.size()))];
        } else {
          // Reached without a unit, or when no range fits and every animation has one. Drawing
          // from the whole list means that something is still shown.
          index = drawAnimation(unit, animations.size());
        }
      }
    }
  }
  // Written even when the index did not change, so that an invalid remembered value is replaced by
  // a valid one for the next call.
  if (lastAnimationIndex != nullptr) *lastAnimationIndex = index;
  return animations[static_cast<std::size_t>(index)];
}

// Uses the same limit as getAnimation, turned round: true while a further change is allowed. It is
// also true with one animation or none, where the count plays no part.
bool SkillType::canCycleNextRandomAnimation(const int *animationRandomCycleCount) const {
  return animations.size() <= 1 || animationRandomCycleMaxcount < 0 ||
         animationRandomCycleCount == nullptr ||
         *animationRandomCycleCount < animationRandomCycleMaxcount;
}

// These texts are fixed and not translated. Some differ from what toString gives, such as "Be
// Built" here and "Be built" there, so the two cannot be compared with each other.
std::string SkillType::skillClassToStr(SkillClass skillClass) {
  switch (skillClass) {
    case scStop:
      return "Stop";
    case scMove:
      return "Move";
    case scAttack:
      return "Attack";
    case scBuild:
      return "Build";
    case scHarvest:
      return "Harvest";
    case scRepair:
      return "Repair";
    case scBeBuilt:
      return "Be Built";
    case scProduce:
      return "Produce";
    case scUpgrade:
      return "Upgrade";
    case scMorph:
      return "Morph";
    case scDie:
      return "Die";
    case scFogOfWar:
      return "Fog Of War";
  }
  // Reached only for a number that is none of the enumerators. Having no default label lets
  // compilers warn when a new class is missing above.
  return "";
}

std::string SkillType::fieldToStr(Field field) {
  Lang &lang = Lang::getInstance();
  // The language's text for the key, or the English word if it has none, is handed to the tileset
  // lookup along with the tileset's own key.
  const auto fieldName = [&lang](const char *key, const char *fallback, const char *tilesetKey) {
    const std::string text = lang.hasString(key) ? lang.get(key) : std::string(fallback);
    return lang.getTilesetString(tilesetKey, text.c_str());
  };
  switch (field) {
    case fLand:
      return fieldName("FieldLand", "Land", "FieldLandName");
    case fAir:
      return fieldName("FieldAir", "Air", "FieldAirName");
  }
  return "";
}

void SkillType::saveGame(XmlNode *rootNode) const {
  XmlNode *skillTypeNode = rootNode->addChild("SkillType");
  // The class is stored as its number, so renumbering the enumerators would change the meaning of
  // existing saved games.
  addInt(skillTypeNode, "skillClass", skillClass);
  skillTypeNode->addAttribute("name", name);
  addInt(skillTypeNode, "mpCost", mpCost);
  addInt(skillTypeNode, "hpCost", hpCost);
  addInt(skillTypeNode, "speed", speed);
  addInt(skillTypeNode, "animSpeed", animSpeed);
  addInt(skillTypeNode, "animationRandomCycleMaxcount", animationRandomCycleMaxcount);
  addFloat(skillTypeNode, "soundStartTime", soundStartTime);
  addInt(skillTypeNode, "random", random.getLastNumber());
  attackBoost.saveGame(skillTypeNode);
  // The counter is static, so every skill type saved at one moment writes the same value.
  addInt(skillTypeNode, "nextAttackBoostId", nextAttackBoostId);
  for (const std::unique_ptr<UnitParticleSystemType> &particleType : unitParticleSystemTypes) {
    particleType->saveGame(skillTypeNode);
  }
}

// The classes

std::string StopSkillType::toString() const {
  return Lang::getInstance().get("Stop");
}

std::string MoveSkillType::toString() const {
  return Lang::getInstance().get("Move");
}

// Works like totalProdSpeed, but with the move bonus: a speed of 200 and a bonus of 50 give 250,
// and a sum below zero gives 0.
int MoveSkillType::getTotalSpeed(const TotalUpgrade *totalUpgrade) const {
  return std::max(0, Shared::Util::saturatingAdd(speed, totalUpgrade->getMoveSpeed(this)));
}

std::string BuildSkillType::toString() const {
  return Lang::getInstance().get("Build");
}

std::string HarvestSkillType::toString() const {
  return Lang::getInstance().get("Harvest");
}

std::string RepairSkillType::toString() const {
  return Lang::getInstance().get("Repair");
}

void BeBuiltSkillType::load(const XmlNode *sn, const XmlNode *attackBoostsNode,
                            const std::string &dir, const TechTree *tt, const FactionType *ft,
                            LoadedFileList &loadedFileList, std::string parentLoader) {
  SkillType::load(sn, attackBoostsNode, dir, tt, ft, loadedFileList, parentLoader);
  // The older element name counts only where the newer one is absent.
  if (sn->hasChild("anim-progress-bound")) {
    animProgressBound = boolValue(sn, "anim-progress-bound");
  } else {
    // With neither element present the result is false.
    animProgressBound = boolValue(sn, "anim-hp-bound", false);
  }
}

std::string BeBuiltSkillType::toString() const {
  return "Be built";
}

void BeBuiltSkillType::saveGame(XmlNode *rootNode) const {
  SkillType::saveGame(rootNode);
  saveAnimProgressBound(rootNode, "BeBuiltSkillType", animProgressBound);
}

// The base part must come first: it sets the name and reports errors in the common elements before
// this class's own flag is read.
void ProductionSkillType::load(const XmlNode *sn, const XmlNode *attackBoostsNode,
                               const std::string &dir, const TechTree *tt, const FactionType *ft,
                               LoadedFileList &loadedFileList, std::string parentLoader) {
  SkillType::load(sn, attackBoostsNode, dir, tt, ft, loadedFileList, parentLoader);
  animProgressBound = boolValue(sn, "anim-progress-bound", false);
}

int ProductionSkillType::getTotalSpeed(const TotalUpgrade *totalUpgrade) const {
  return totalProdSpeed(this, totalUpgrade);
}

void ProductionSkillType::saveGame(XmlNode *rootNode) const {
  SkillType::saveGame(rootNode);
  // Production skills share this method, so the node's name comes from saveNodeName instead of
  // being fixed here.
  saveAnimProgressBound(rootNode, saveNodeName, animProgressBound);
}

std::string ProduceSkillType::toString() const {
  return Lang::getInstance().get("Produce");
}

std::string UpgradeSkillType::toString() const {
  return Lang::getInstance().get("Upgrade");
}

std::string MorphSkillType::toString() const {
  return "Morph";
}

void DieSkillType::load(const XmlNode *sn, const XmlNode *attackBoostsNode, const std::string &dir,
                        const TechTree *tt, const FactionType *ft, LoadedFileList &loadedFileList,
                        std::string parentLoader) {
  SkillType::load(sn, attackBoostsNode, dir, tt, ft, loadedFileList, parentLoader);
  // Read without a default, unlike the animation flags of the other skills.
  fade = boolValue(sn, "fade");
}

std::string DieSkillType::toString() const {
  return "Die";
}

void DieSkillType::saveGame(XmlNode *rootNode) const {
  SkillType::saveGame(rootNode);
  addBool(rootNode->addChild("DieSkillType"), "fade", fade);
}

void FogOfWarSkillType::load(const XmlNode *sn, const XmlNode *attackBoostsNode,
                             const std::string &dir, const TechTree *tt, const FactionType *ft,
                             LoadedFileList &loadedFileList, std::string parentLoader) {
  // The three fog settings are read after the common part and, like it, from the skill's own node
  // sn; none of them is given a default.
  SkillType::load(sn, attackBoostsNode, dir, tt, ft, loadedFileList, parentLoader);
  enableFog = boolValue(sn, "enable-fog");
  applyToTeam = boolValue(sn, "apply-team");
  duration = floatValue(sn, "duration");
}

std::string FogOfWarSkillType::toString() const {
  return "FogOfWar";
}

void FogOfWarSkillType::saveGame(XmlNode *rootNode) const {
  SkillType::saveGame(rootNode);
  // The attributes have the same names as the elements that load reads, but sit together on one
  // node beside "SkillType".
  XmlNode *fogNode = rootNode->addChild("FogOfWarSkillType");
  addBool(fogNode, "enable-fog", enableFog);
  addBool(fogNode, "apply-team", applyToTeam);
  addFloat(fogNode, "duration", duration);
}

// The factory

template <typename P>
void SkillTypeFactory::add(const std::string &name) {
  // Registers the class under the name and then notes the name, so registeredNames keeps the order
  // of the constructor's calls.
  registerType<P>(name);
  registeredNames.push_back(name);
}

// The strings are the keys by which skill classes are made, so a new class needs a line here.
// Changing a key would make files that use the old one fail to find their class.
SkillTypeFactory::SkillTypeFactory() {
  add<StopSkillType>("stop");
  add<MoveSkillType>("move");
  add<AttackSkillType>("attack");
  add<BuildSkillType>("build");
  add<BeBuiltSkillType>("be_built");
  add<HarvestSkillType>("harvest");
  add<RepairSkillType>("repair");
  add<ProduceSkillType>("produce");
  add<UpgradeSkillType>("upgrade");
  add<MorphSkillType>("morph");
  add<DieSkillType>("die");
  add<FogOfWarSkillType>("fog_of_war");
}

SkillTypeFactory &SkillTypeFactory::getInstance() {
  // Built on the first call, with all names registered before anyone gets the reference, and kept
  // until the program ends.
  static SkillTypeFactory factory;
  return factory;
}

}  // namespace Game
}  // namespace Vrell
