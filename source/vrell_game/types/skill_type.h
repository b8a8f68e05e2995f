// Skill types: the kinds of action a unit type can perform (stand, move, attack, build,
// harvest, repair, be built, produce, upgrade, morph, die, lift the fog of war), with what they
// cost, how fast they run, how they look and sound and the attack boost they emit. A unit type
// reads its skills from the "skill" children of its file and owns them; the units in play point
// at them, advance through them and ask them for the model to draw. Once loaded a skill type is
// only read, by every thread alike.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sound/sound_renderer.h"
#include "types/attack_boost.h"
#include "types/type_loading.h"
#include "util/multi_factory.h"
#include "util/random_gen.h"

namespace Shared {
namespace Graphics {
class Model;
}
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class FactionType;
class TechTree;
class TotalUpgrade;
class Unit;
class UnitParticleSystemType;

// Stored in every skill type and used as an index (unit types keep the first skill of each
// class); saved games carry the numbers, so they stay.
enum SkillClass : int {
  scStop = 0,
  scMove = 1,
  scAttack = 2,
  scBuild = 3,
  scHarvest = 4,
  scRepair = 5,
  scBeBuilt = 6,
  scProduce = 7,
  scUpgrade = 8,
  scMorph = 9,
  scDie = 10,
  scFogOfWar = 11,
};
constexpr int skillClassCount = 12;
static_assert(scFogOfWar + 1 == skillClassCount, "the classes are numbered from 0 without gaps");

// The movement fields; a cell holds one unit per field.
enum Field : int {
  fLand = 0,
  fAir = 1,
};
constexpr int fieldCount = 2;
static_assert(fAir + 1 == fieldCount, "the fields are numbered from 0 without gaps");

// The hit-point range in which a unit shows an animation; (0, 0) stands for no range.
struct AnimationAttributes {
  int minHp = 0;
  int maxHp = 0;
};

class SkillType {
 public:
  // Deletes the sounds and the unit particle types; the models belong to the renderer.
  virtual ~SkillType();
  // A unit type owns its skills; a copy would share the sounds and effects it deletes.
  SkillType(const SkillType &) = delete;
  SkillType &operator=(const SkillType &) = delete;

  // Fills the skill from its "skill" element. attackBoostsNode is the unit's "attack-boosts"
  // element or null, dir the unit's folder, parentLoader the unit's file, under which every
  // file read is recorded in loadedFileList. The tech tree gives its path and the attack
  // types, the faction type the unit types an attack boost names. The XML layer's, the
  // loaders' and this loader's errors leave the skill partly filled.
  virtual void load(const Shared::Xml::XmlNode *sn, const Shared::Xml::XmlNode *attackBoostsNode,
                    const std::string &dir, const TechTree *tt, const FactionType *ft,
                    LoadedFileList &loadedFileList, std::string parentLoader);

  // The display text of the class.
  virtual std::string toString() const = 0;
  // The speed for a unit with these upgrades (never null).
  virtual int getTotalSpeed(const TotalUpgrade *totalUpgrade) const;
  virtual std::string getBoostDesc() const { return attackBoost.getDesc(); }
  // Adds a "SkillType" child (and a class's own sibling node) to rootNode, for the record:
  // nothing reads it back.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) const;

  // The model to draw; null for a skill without animations. animProgress is the unit's
  // animation progress in cycles; the unit's remembered index is read and written, its count
  // of random changes only read. A new choice is drawn when a cycle has ended or none was made
  // yet, among the animations whose hit-point range holds the unit's hit points, else among
  // the unranged ones, else among all. The draw only picks what is drawn: it uses the C
  // library's generator, reseeded with the unit's id plus the current milliseconds.
  Shared::Graphics::Model *getAnimation(float animProgress = 0.0f, const Unit *unit = nullptr,
                                        int *lastAnimationIndex = nullptr,
                                        const int *animationRandomCycleCount = nullptr) const;
  // Whether the unit may take another random animation when its cycle ends.
  bool canCycleNextRandomAnimation(const int *animationRandomCycleCount) const;
  AnimationAttributes getAnimationAttribute(int index) const {
    return animationAttributes[static_cast<std::size_t>(index)];
  }

  // "Stop", "Move", ..., "Fog Of War" for error messages; empty outside the classes.
  static std::string skillClassToStr(SkillClass skillClass);
  // The field's display name, which the loaded tileset's texts may rename; empty for any other
  // value.
  static std::string fieldToStr(Field field);

  // The counter of automatic attack-boost names, for the whole process; every new tech tree
  // sets it back to 0, so the same tree names its boosts alike on every load.
  static int getNextAttackBoostId();
  static void resetNextAttackBoostId();

  SkillClass getClass() const { return skillClass; }
  const std::string &getName() const { return name; }
  int getEpCost() const { return mpCost; }
  int getHpCost() const { return hpCost; }
  int getSpeed() const { return speed; }
  int getAnimSpeed() const { return animSpeed; }
  int getAnimationRandomCycleMaxcount() const { return animationRandomCycleMaxcount; }
  int getAnimationCount() const { return static_cast<int>(animations.size()); }
  const SoundContainer &getSounds() const { return sounds; }
  float getSoundStartTime() const { return soundStartTime; }
  const std::vector<std::unique_ptr<UnitParticleSystemType>> &getUnitParticleSystemTypes() const {
    return unitParticleSystemTypes;
  }
  const AttackBoost *getAttackBoost() const { return &attackBoost; }
  bool isAttackBoostEnabled() const { return attackBoost.isEnabled(); }

 protected:
  explicit SkillType(SkillClass skillClass);

  // Fills attackBoost from the skill's "attack-boost" element: a named boost takes its whole
  // content from the unit's shared entry of that name when there is one.
  void loadAttackBoost(const Shared::Xml::XmlNode *attackBoostsNode,
                       const Shared::Xml::XmlNode *attackBoostNode, const FactionType *ft,
                       const std::string &parentLoader, const std::string &dir,
                       const std::string &currentPath, LoadedFileList &loadedFileList,
                       const TechTree *tt);
  // The element that defines a boost of that name: the first entry of the unit's shared list
  // with that name, else the skill's own element.
  static const Shared::Xml::XmlNode *getAttackBoostNode(
      const std::string &name, const Shared::Xml::XmlNode *attackBoostsNode,
      const Shared::Xml::XmlNode *attackBoostNode);

  SkillClass skillClass;
  std::string name;
  // Energy paid per completed cycle ("ep-cost").
  int mpCost = 0;
  int hpCost = 0;
  int speed = 0;
  int animSpeed = 0;
  // Random animation changes a unit may make during the skill; -1: no limit.
  int animationRandomCycleMaxcount = -1;
  // In file order; owned by the renderer's game scope, null entries without graphics.
  std::vector<Shared::Graphics::Model *> animations;
  std::vector<AnimationAttributes> animationAttributes;
  // Owned.
  SoundContainer sounds;
  // When the sound starts, as a fraction of one cycle.
  float soundStartTime = 0.0f;
  // Seeded 0; only saved.
  Shared::Util::RandomGen random;
  AttackBoost attackBoost;
  std::vector<std::unique_ptr<UnitParticleSystemType>> unitParticleSystemTypes;

 private:
  static int nextAttackBoostId;
};

class StopSkillType : public SkillType {
 public:
  StopSkillType() : SkillType(scStop) {}
  std::string toString() const override;
};

class MoveSkillType : public SkillType {
 public:
  MoveSkillType() : SkillType(scMove) {}
  std::string toString() const override;
  // Never below 0.
  int getTotalSpeed(const TotalUpgrade *totalUpgrade) const override;
};

class BuildSkillType : public SkillType {
 public:
  BuildSkillType() : SkillType(scBuild) {}
  std::string toString() const override;
};

class HarvestSkillType : public SkillType {
 public:
  HarvestSkillType() : SkillType(scHarvest) {}
  std::string toString() const override;
};

class RepairSkillType : public SkillType {
 public:
  RepairSkillType() : SkillType(scRepair) {}
  std::string toString() const override;
};

// The animation follows the building's hit-point ratio instead of time when animProgressBound.
class BeBuiltSkillType : public SkillType {
 public:
  BeBuiltSkillType() : SkillType(scBeBuilt) {}
  // "anim-progress-bound", else "anim-hp-bound", else false.
  void load(const Shared::Xml::XmlNode *sn, const Shared::Xml::XmlNode *attackBoostsNode,
            const std::string &dir, const TechTree *tt, const FactionType *ft,
            LoadedFileList &loadedFileList, std::string parentLoader) override;
  std::string toString() const override;
  void saveGame(Shared::Xml::XmlNode *rootNode) const override;
  bool getAnimProgressBound() const { return animProgressBound; }

 private:
  bool animProgressBound = false;
};

// Produce, upgrade and morph: the animation follows the progress of the work when
// animProgressBound; the speed grows with production-speed upgrades (never below 0).
class ProductionSkillType : public SkillType {
 public:
  void load(const Shared::Xml::XmlNode *sn, const Shared::Xml::XmlNode *attackBoostsNode,
            const std::string &dir, const TechTree *tt, const FactionType *ft,
            LoadedFileList &loadedFileList, std::string parentLoader) override;
  int getTotalSpeed(const TotalUpgrade *totalUpgrade) const override;
  void saveGame(Shared::Xml::XmlNode *rootNode) const override;
  bool getAnimProgressBound() const { return animProgressBound; }

 protected:
  // The saved record's node is named after the concrete class.
  ProductionSkillType(SkillClass skillClass, const char *saveNodeName)
      : SkillType(skillClass), saveNodeName(saveNodeName) {}

 private:
  const char *saveNodeName;
  bool animProgressBound = false;
};

class ProduceSkillType : public ProductionSkillType {
 public:
  ProduceSkillType() : ProductionSkillType(scProduce, "ProduceSkillType") {}
  std::string toString() const override;
};

class UpgradeSkillType : public ProductionSkillType {
 public:
  UpgradeSkillType() : ProductionSkillType(scUpgrade, "UpgradeSkillType") {}
  std::string toString() const override;
};

class MorphSkillType : public ProductionSkillType {
 public:
  MorphSkillType() : ProductionSkillType(scMorph, "MorphSkillType") {}
  std::string toString() const override;
};

class DieSkillType : public SkillType {
 public:
  DieSkillType() : SkillType(scDie) {}
  // "fade" is required.
  void load(const Shared::Xml::XmlNode *sn, const Shared::Xml::XmlNode *attackBoostsNode,
            const std::string &dir, const TechTree *tt, const FactionType *ft,
            LoadedFileList &loadedFileList, std::string parentLoader) override;
  std::string toString() const override;
  void saveGame(Shared::Xml::XmlNode *rootNode) const override;
  bool getFade() const { return fade; }

 private:
  bool fade = false;
};

// Switches the fog of war while a unit runs it, for its own faction or its whole team.
class FogOfWarSkillType : public SkillType {
 public:
  FogOfWarSkillType() : SkillType(scFogOfWar) {}
  // "enable-fog", "apply-team" and "duration" are required.
  void load(const Shared::Xml::XmlNode *sn, const Shared::Xml::XmlNode *attackBoostsNode,
            const std::string &dir, const TechTree *tt, const FactionType *ft,
            LoadedFileList &loadedFileList, std::string parentLoader) override;
  std::string toString() const override;
  void saveGame(Shared::Xml::XmlNode *rootNode) const override;
  bool getFowEnable() const { return enableFog; }
  bool getApplyFowToAllies() const { return applyToTeam; }
  float getDuration() const { return duration; }

 private:
  bool enableFog = false;
  bool applyToTeam = false;
  float duration = 0.0f;
};

// Creates a skill type from the "type" text of a "skill" element; any other text throws
// korvane_runtime_error "Unknown class identifier: " and the text.
class SkillTypeFactory : public Shared::Util::MultiFactory<SkillType> {
 public:
  // Built on first use, destroyed at exit.
  static SkillTypeFactory &getInstance();

  // The names in the order the factory registered them.
  const std::vector<std::string> &getRegisteredNames() const { return registeredNames; }

 private:
  SkillTypeFactory();
  template <typename P>
  void add(const std::string &name);

  std::vector<std::string> registeredNames;
};

}  // namespace Game
}  // namespace Vrell
