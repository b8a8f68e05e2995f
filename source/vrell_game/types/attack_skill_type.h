// The attack skill: how hard a unit hits, how far, with which attack type, against which
// movement fields, when in its cycle the blow falls, whether it fires a projectile and
// splashes, which units it spawns, and its totals with a unit's upgrades.
#pragma once

#include <memory>
#include <string>

#include "types/skill_type.h"

namespace KorvaneTest {
class TechTypeBuilder;
}

namespace Vrell {
namespace Game {

class AttackType;
class ParticleSystemTypeProjectile;
class ParticleSystemTypeSplash;

class AttackSkillType : public SkillType {
 public:
  AttackSkillType();
  // Deletes the projectile and splash particle types and the projectile sounds.
  ~AttackSkillType() override;

  // The common part, then the attack elements. A negative "attack-var" and a field other than
  // "land" and "air" fail with their own messages; names the tech tree lacks fail there.
  void load(const Shared::Xml::XmlNode *sn, const Shared::Xml::XmlNode *attackBoostsNode,
            const std::string &dir, const TechTree *tt, const FactionType *ft,
            LoadedFileList &loadedFileList, std::string parentLoader) override;
  std::string toString() const override;
  // The "SkillType" node, then an "AttackSkillType" sibling.
  void saveGame(Shared::Xml::XmlNode *rootNode) const override;

  // With the unit's upgrades; never below 0.
  int getTotalAttackStrength(const TotalUpgrade *totalUpgrade) const;
  int getTotalAttackRange(const TotalUpgrade *totalUpgrade) const;

  int getAttackStrength() const { return attackStrength; }
  int getAttackVar() const { return attackVar; }
  int getAttackRange() const { return attackRange; }
  const AttackType *getAttackType() const { return attackType; }
  bool getAttackField(Field field) const { return attackFields[field]; }
  float getAttackStartTime() const { return attackStartTime; }
  std::string getSpawnUnit() const { return spawnUnit; }
  int getSpawnUnitCount() const { return spawnUnitcount; }
  bool getProjectile() const { return projectile; }
  const ParticleSystemTypeProjectile *getProjParticleType() const {
    return projectileParticleSystemType.get();
  }
  const SoundContainer &getProjSounds() const { return projSounds; }
  bool getSplash() const { return splash; }
  int getSplashRadius() const { return splashRadius; }
  bool getSplashDamageAll() const { return splashDamageAll; }
  const ParticleSystemTypeSplash *getSplashParticleType() const {
    return splashParticleSystemType.get();
  }

 private:
  friend class KorvaneTest::TechTypeBuilder;

  int attackStrength = 0;
  // Spread of the random variation added to the strength; never negative.
  int attackVar = 0;
  int attackRange = 0;
  // Of the tech tree; not owned.
  const AttackType *attackType = nullptr;
  bool attackFields[fieldCount] = {false, false};
  // The moment of the blow, as a fraction of one cycle.
  float attackStartTime = 0.0f;
  std::string spawnUnit;
  int spawnUnitcount = 0;
  bool projectile = false;
  std::unique_ptr<ParticleSystemTypeProjectile> projectileParticleSystemType;
  // Owned.
  SoundContainer projSounds;
  bool splash = false;
  int splashRadius = 0;
  bool splashDamageAll = false;
  std::unique_ptr<ParticleSystemTypeSplash> splashParticleSystemType;
};

}  // namespace Game
}  // namespace Vrell
