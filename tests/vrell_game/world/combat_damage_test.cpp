// Attacks: the damage formula, who a hit or a splash reaches, the kill's bookkeeping, projectiles
// with their damage dealers, and projectiles saved in flight.

#include <gtest/gtest.h>

#include "graphics/game_particle.h"
#include "graphics/particle_manager.h"
#include "sound/sound.h"
#include "vrell_game/world/combat_support.h"
#include "world/particle_damager.h"
#include "xml/xml_node.h"

using namespace CombatTest;
using KorvaneTest::errorMessageOf;
using KorvaneTest::TechTypeBuilder;
using Shared::Graphics::ProjectileParticleSystem;
using Shared::Graphics::SplashParticleSystem;

namespace {

// The rows fit (strength + variation) / (distance + 1) - armor, times the multiplier, cut to a
// whole number and never below 1. The third row guards the rounding: exact arithmetic would give
// 20, while rounding each step to a float gives 19.999998 and so 19. Doing any step in double
// precision may change such borderline results.
TEST(DamagePointsTest, EveryStepIsRoundedToSinglePrecisionAndThePointsAreTruncated) {
  const struct {
    int variation;
    int strength;
    float distance;
    int armor;
    float multiplier;
    int points;
  } cases[] = {
      {0, 100, 0.0f, 20, 1.5f, 120},  // 100 - 20 = 80, x 1.5
      {0, 100, 1.0f, 20, 1.5f, 45},   // 50 - 20 = 30, x 1.5
      {0, 100, 2.0f, 20, 1.5f, 19},   // 33.333332 - 20 = 13.333332, x 1.5 = 19.999998
      {0, 100, 0.0f, 200, 1.5f, 1},   // negative: the least is 1
      {0, 100, 0.0f, 0, 0.0f, 1},     // no multiplier: still 1
      {-7, 100, 0.0f, 0, 1.0f, 93},   // the drawn variation adds to the strength
      {0, 100, 1.4142135f, 0, 1.0f, 41},
  };
  // The last row has a diagonal neighbour's distance: 100 / 2.4142135 = 41.42, cut to 41.
  for (const auto &c : cases) {
    EXPECT_EQ(UnitUpdater::damagePoints(c.variation, c.strength, c.distance, c.armor, c.multiplier),
              c.points)
        << c.strength << " at " << c.distance << " against " << c.armor << " x " << c.multiplier;
  }
}

// Shared helpers for launching attacks and timing their arrival. The tests drive the updater and
// the particles by hand, so nothing lands until a test asks for updates.
class CombatDamageTest : public CombatFixture {
 protected:
  // A unit of the faction's type at pos with its attack skill current, aiming at the target.
  Unit *aimed(int factionIndex, const std::string &typeName, Vec2i pos, const Unit *target) {
    Unit *unit = spawn(factionIndex, typeName, pos);
    // Skill and target are both set on the unit because hit(unit) and launchAttack(unit) are given
    // nothing else to work from.
    unit->setCurrSkill(attackSkill(unit));
    unit->setTarget(target);
    return unit;
  }
  // The last projectile handed to the game's particles.
  ProjectileParticleSystem *lastProjectile() {
    // Searched from the newest entry back, skipping systems of other types such as a splash, so a
    // launch in a later loop pass finds its own projectile and not an earlier one. Null when no
    // projectile was handed over.
    for (auto it = renderer.managed.rbegin(); it != renderer.managed.rend(); ++it) {
      if (auto *projectile = dynamic_cast<ProjectileParticleSystem *>(it->first)) return projectile;
    }
    return nullptr;
  }
  // Particle updates, as the match runs one after each world frame, until the unit's hit points
  // change; -1 when they do not within 400.
  int updatesUntilHit(const Unit *unit, Shared::Graphics::ParticleManager *manager = nullptr) {
    // Read before the first update, so a hit dealt earlier is not counted. The result counts from
    // 1: a projectile landing in the very first update gives 1.
    const int hp = unit->getHp();
    for (int i = 1; i <= 400; ++i) {
      // With a manager given, that one alone advances and whatever the renderer still holds stays
      // where it is.
      if (manager != nullptr) {
        manager->update();
      } else {
        renderer.updateParticleManager(Shared::Graphics::rsGame);
      }
      if (unit->getHp() != hp) return i;
    }
    return -1;
  }
  // The skill's projectile sounds get one more sound, which the skill owns.
  static const Shared::Sound::StaticSound *giveProjectileSound(const Unit *unit) {
    auto *sound = new Shared::Sound::StaticSound();
    // The getter hands out a const container, hence the cast. The sound joins the skill rather
    // than the unit, so a second call on the same skill adds to the first sound instead of
    // replacing it.
    const_cast<SoundContainer &>(attackSkill(unit)->getProjSounds()).add(sound);
    return sound;
  }
};

TEST_F(CombatDamageTest, AHitTakesTheFormulasPointsAndReportsTheAttack) {
  combatWorld();
  // Pierce against hide: x 1.5 in the pack's tree.
  TechTypeBuilder::editAttack(type(0, "slinger"), "shoot", {.strength = 100, .var = 0});
  TechTypeBuilder::setArmor(type(1, "cinder_wasp"), 20);
  Unit *wasp = spawn(1, "cinder_wasp", Vec2i(20, 20));
  Unit *slinger = aimed(0, "slinger", Vec2i(20, 24), wasp);
  updater->hit(slinger);
  // (100 - 20) x 1.5 = 120. The slinger stands four cells away, yet nothing is divided off:
  // distance counts from the cell that is hit, not from the attacker.
  EXPECT_EQ(wasp->getHp(), 240 - 120);
  EXPECT_EQ(wasp->getLastAttackerUnitId(), slinger->getId());
  EXPECT_EQ(scripts().attackedUnits, (std::vector<const Unit *>{wasp}));
  EXPECT_TRUE(scripts().attackingUnits.empty()) << "only splashes report the attacker";

  // The wrong field or an empty cell hits nobody.
  updater->hit(slinger, attackSkill(slinger), Vec2i(20, 20), fLand);
  updater->hit(slinger, attackSkill(slinger), Vec2i(21, 20), fAir);
  EXPECT_EQ(wasp->getHp(), 120);

  const AttackSkillType *ast = attackSkill(slinger);
  // One argument is null at a time and the others are valid, so each message can come from its own
  // check alone.
  EXPECT_EQ(errorMessageOf([&] { updater->damage(nullptr, ast, wasp, 0); }), "attacker == NULL");
  EXPECT_EQ(errorMessageOf([&] { updater->damage(slinger, nullptr, wasp, 0); }), "ast == NULL");
  EXPECT_EQ(errorMessageOf([&] { updater->damage(slinger, ast, nullptr, 0); }), "attacked == NULL");
}

TEST_F(CombatDamageTest, TwoHitsInOneFrameKillOnceAndTheDeadIsNotAttacked) {
  combatWorld();
  Unit *victim = spawn(1, "axeguard", Vec2i(20, 20));
  Unit *halberdier = aimed(0, "halberdier", Vec2i(21, 20), victim);
  // With one hit point left any hit kills, because the formula never gives less than 1; the
  // skill's strength and variation need no editing here.
  victim->setHp(1);
  updater->hit(halberdier);
  // The victim is dead but still on hand, as in a frame where two attackers strike. If this hit
  // were counted, the kill, the death and the script's report below would each appear twice.
  updater->hit(halberdier);
  EXPECT_FALSE(victim->isAlive());
  EXPECT_EQ(victim->getCauseOfDeath(), ucodAttacked);
  // The attacker's faction gets the kill, also as an enemy kill, and the victim's faction gets the
  // death.
  EXPECT_EQ(world().getStats()->getKills(0), 1);
  EXPECT_EQ(world().getStats()->getEnemyKills(0), 1);
  EXPECT_EQ(world().getStats()->getDeaths(1), 1);
  EXPECT_EQ(halberdier->getKills(), 1);
  EXPECT_EQ(scripts().diedUnits, (std::vector<const Unit *>{victim}));
  // Even the first hit is missing here: a hit that kills is reported as a death and not as an
  // attack.
  EXPECT_TRUE(scripts().attackedUnits.empty());
}

// A splash of radius 2 (blast against stone x 1.5, against mail x 1) at (30, 30): each covered
// cell once, with its own distance; allies only on the target cell unless it damages all.
TEST_F(CombatDamageTest, ASplashHitsEveryCoveredCellWithItsDistanceAndSparesAlliesBesideIt) {
  combatWorld();
  UnitType &wasp = type(1, "cinder_wasp");
  // Fields left out of an edit keep their values: the later edit inside the loop sets just the
  // ally switch, and strength 100 and radius 2 still hold in both passes.
  TechTypeBuilder::editAttack(wasp, "sting", {.strength = 100, .var = 0, .splashRadius = 2});
  TechTypeBuilder::setArmor(type(0, "halberdier"), 0);
  TechTypeBuilder::setArmor(type(0, "depot"), 0);
  TechTypeBuilder::setArmor(type(1, "axeguard"), 0);
  for (const bool damageAll : {false, true}) {
    TechTypeBuilder::editAttack(wasp, "sting", {.splashDamageAll = damageAll});
    // The passes are 25 cells apart, so units left from the first are out of reach of the second
    // splash.
    const Vec2i t(damageAll ? 40 : 15, 30);
    Unit *onTarget = spawn(1, "axeguard", t);               // an ally on the target cell
    Unit *beside = spawn(1, "axeguard", t + Vec2i(0, -1));  // an ally beside it
    Unit *enemy = spawn(0, "halberdier", t + Vec2i(1, 0));  // 1 away
    Unit *depot = spawn(0, "depot", t + Vec2i(-2, 1));      // 2 x 2, cells 2.24, 1.41, 2.83, 2.24
    Unit *far = spawn(0, "halberdier", t + Vec2i(3, 0));    // outside
    Unit *attacker = spawn(1, "cinder_wasp", t + Vec2i(0, -3));  // in the air
    attacker->setCurrSkill(attackSkill(attacker));
    // The list grows with every report, so it is emptied to count this splash alone.
    scripts().attackingUnits.clear();
    updater->hit(attacker, attackSkill(attacker), t, fLand);

    EXPECT_EQ(onTarget->getHp(), 480 - 100) << damageAll;
    // One cell away the strength is halved: 100 / 2 = 50, and mail leaves it at x 1.
    EXPECT_EQ(beside->getHp(), damageAll ? 480 - 50 : 480) << damageAll;
    EXPECT_EQ(enemy->getHp(), 450 - 50) << damageAll;
    // A building is hit once for each of its covered cells, and each hit is truncated by itself:
    // 46 + 62 + 39 + 46 = 193, where truncating just the total would give 194. The corner at 2.83
    // counts although the radius is 2, so the covered area is a square and not a circle.
    int depotPoints = 0;
    for (const float d : {2.236068f, 1.4142135f, 2.828427f, 2.236068f}) {
      depotPoints += UnitUpdater::damagePoints(0, 100, d, 0, 1.5f);
    }
    EXPECT_EQ(depotPoints, 46 + 62 + 39 + 46);
    EXPECT_EQ(depot->getHp(), depot->getType()->getMaxHp() - depotPoints) << damageAll;
    EXPECT_EQ(far->getHp(), 450) << damageAll;
    // One report per hit, not per unit: the target cell, the enemy and four depot cells make 6,
    // and the ally beside the target makes 7.
    EXPECT_EQ(scripts().attackingUnits.size(), damageAll ? 7u : 6u) << damageAll;
    // The depot reaches into the lowest covered row, so it is hit last. Scanning the rows in
    // another order would leave a different unit here.
    EXPECT_EQ(attacker->getLastAttackedUnitId(), depot->getId()) << "rows from the top down";
  }
}

// Two teams that are not the local one fight: seen only while the whole map is shown.
TEST_F(CombatDamageTest, AProjectileHitsOnArrivalAndSoundsOnlyWhenSeen) {
  combatWorld(3);
  TechTypeBuilder::editAttack(type(1, "quarreller"), "shoot", {.var = 0});
  for (const bool seen : {true, false}) {
    world().setFogOfWarOverride(seen ? 0 : -1);
    // Both near the origin, where the listener stands while the match has no camera.
    Unit *target = spawn(2, "halberdier", Vec2i(seen ? 6 : 12, 6));
    // Five cells of flight keep the projectile in the air for more than one update, which the
    // check before arrival relies on.
    Unit *quarreller = aimed(1, "quarreller", target->getPos() + Vec2i(0, 5), target);
    const Shared::Sound::StaticSound *whiz = giveProjectileSound(quarreller);
    updater->launchAttack(quarreller);
    ProjectileParticleSystem *projectile = lastProjectile();
    ASSERT_NE(projectile, nullptr);
    EXPECT_EQ(projectile->getVisible(), seen);
    // The damager travels as the projectile's observer and holds the target cell; the hit is dealt
    // through it on arrival.
    const auto *damager = dynamic_cast<const ParticleDamager *>(projectile->getObserver());
    ASSERT_NE(damager, nullptr);
    EXPECT_EQ(damager->getTargetPos(), target->getPos());
    EXPECT_EQ(target->getHp(), 450) << "nothing before it arrives";
    // Drops whatever the launch played, so the comparison below sees the sounds of the arrival
    // alone.
    sound->played.clear();
    // This also fails on -1, so a projectile that never arrives is not taken for a slow one.
    EXPECT_GT(updatesUntilHit(target), 1) << seen;
    EXPECT_LT(target->getHp(), 450) << seen;
    EXPECT_EQ(sound->played, seen ? std::vector<const Shared::Sound::StaticSound *>{whiz}
                                  : std::vector<const Shared::Sound::StaticSound *>{})
        << seen;
  }
}

TEST_F(CombatDamageTest, AnAttackerGoneWhileItsProjectileFliesDealsNothing) {
  combatWorld();
  world().setFogOfWarOverride(0);
  Unit *target = spawn(1, "axeguard", Vec2i(20, 20));
  Unit *slinger = aimed(0, "slinger", Vec2i(20, 25), target);
  const Shared::Sound::StaticSound *whiz = giveProjectileSound(slinger);
  updater->launchAttack(slinger);
  slinger->kill();
  slinger->undertake();
  // The unit object is really gone here, so the damager must look its attacker up again on
  // arrival; a kept pointer would dangle.
  delete slinger;
  sound->played.clear();
  EXPECT_EQ(updatesUntilHit(target), -1);
  EXPECT_EQ(target->getHp(), 480);
  // The map is shown in full, so the silence comes from the missing attacker and not from fog.
  // Counting this one sound leaves room for others.
  EXPECT_EQ(std::count(sound->played.begin(), sound->played.end(), whiz), 0);
}

TEST_F(CombatDamageTest, ASplashEffectWaitsForItsProjectileOrShowsAtOnce) {
  combatWorld();
  world().setFogOfWarOverride(0);
  Unit *target = spawn(0, "halberdier", Vec2i(20, 20));
  Unit *wasp = aimed(1, "cinder_wasp", Vec2i(20, 22), target);
  updater->launchAttack(wasp);
  ProjectileParticleSystem *projectile = lastProjectile();
  ASSERT_NE(projectile, nullptr);
  SplashParticleSystem *splash = projectile->getSplash();
  ASSERT_NE(splash, nullptr);
  EXPECT_EQ(splash->getState(), Shared::Graphics::ParticleSystem::sPause);
  // The splash is already in the renderer's care while paused, before its projectile lands.
  EXPECT_TRUE(renderer.validateParticleSystemStillExists(splash, Shared::Graphics::rsGame));
  EXPECT_EQ(target->getHp(), 450);

  TechTypeBuilder::editAttack(type(1, "cinder_wasp"), "sting", {.noProjectile = true});
  // Emptied so that the next launch's splash is the single entry, and the earlier projectile
  // cannot be mistaken for a new one.
  renderer.managed.clear();
  updater->launchAttack(wasp);
  // No particle update runs between launch and check, so the damage was dealt inside launchAttack.
  EXPECT_LT(target->getHp(), 450) << "the hit comes at once";
  ASSERT_EQ(renderer.managed.size(), 1u);
  auto *shown = dynamic_cast<SplashParticleSystem *>(renderer.managed[0].first);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->getState(), Shared::Graphics::ParticleSystem::sPlay);
  EXPECT_TRUE(shown->getVisible());
  EXPECT_EQ(shown->getPos(), wasp->getTargetVec());
}

// Adds saving and loading to the launch helpers. The loaded copy lives in a separate manager, so
// its flight can be timed without moving the renderer's systems.
class SavedProjectileTest : public CombatDamageTest {
 protected:
  // A slinger's projectile at the target, saved after `after` particle updates in flight, and
  // the saved node; the projectile in flight is ended before it lands.
  std::unique_ptr<Shared::Xml::XmlNode> savedInFlight(Unit *slinger, int after) {
    updater->launchAttack(slinger);
    ProjectileParticleSystem *projectile = lastProjectile();
    for (int i = 0; i < after; ++i) renderer.updateParticleManager(Shared::Graphics::rsGame);
    auto root = std::make_unique<Shared::Xml::XmlNode>("particles");
    projectile->saveGame(root.get());
    // Comes after the save, which still needs the projectile. Left in flight, the original would
    // move on with later renderer updates and land a hit of its own, blurring whose damage the
    // target shows.
    renderer.endHeldSystem(projectile, Shared::Graphics::rsGame);
    return root;
  }
  // Each class of the particle hierarchy nests its base's node inside its own, and the damager's
  // node sits in the innermost one.
  static Shared::Xml::XmlNode *damagerNode(Shared::Xml::XmlNode *root) {
    return root->getChild("ProjectileParticleSystem")
        ->getChild("AttackParticleSystem")
        ->getChild("GameParticleSystem")
        ->getChild("ParticleSystem")
        ->getChild(ParticleDamager::nodeName);
  }
  // A new projectile loaded from the saved node, in a manager of its own.
  ProjectileParticleSystem *load(const Shared::Xml::XmlNode *root) {
    // Held by a unique_ptr until loading succeeds, so a load that throws frees the system; it is
    // released just before the manager takes it.
    auto loaded = std::make_unique<ProjectileParticleSystem>(0);
    loaded->loadGame(root->getChild("ProjectileParticleSystem"));
    ProjectileParticleSystem *projectile = loaded.release();
    manager.manage(projectile);
    return projectile;
  }

  Shared::Graphics::ParticleManager manager;
};

TEST_F(SavedProjectileTest, AProjectileSavedInFlightLandsItsHitInTheSameUpdateAfterLoading) {
  combatWorld();
  TechTypeBuilder::editAttack(type(0, "slinger"), "shoot", {.var = 0});
  Unit *target = spawn(1, "axeguard", Vec2i(20, 20));
  Unit *slinger = aimed(0, "slinger", Vec2i(20, 28), target);
  updater->launchAttack(slinger);
  // An undisturbed flight gives the yardstick: the number of updates and the points of one hit,
  // the same for both shots since the variation is 0.
  const int arrival = updatesUntilHit(target);
  // Saving happens after two updates, so at least two more must remain for the loaded projectile
  // to be seen in flight.
  ASSERT_GT(arrival, 3);
  const int pointsOfOneHit = 480 - target->getHp();

  std::unique_ptr<Shared::Xml::XmlNode> root = savedInFlight(slinger, 2);
  ProjectileParticleSystem *loaded = load(root.get());
  const auto *damager = dynamic_cast<const ParticleDamager *>(loaded->getObserver());
  ASSERT_NE(damager, nullptr);
  EXPECT_EQ(damager->getAttacker().getUnit(), slinger);
  EXPECT_EQ(damager->getAttackSkill(), attackSkill(slinger));
  EXPECT_EQ(damager->getTargetPos(), target->getPos());
  EXPECT_EQ(damager->getTargetField(), fLand);
  const int hpBefore = target->getHp();
  // The two updates flown before saving are not flown again: if a full flight takes 10, the loaded
  // one lands in its 8th.
  EXPECT_EQ(updatesUntilHit(target, &manager), arrival - 2);
  EXPECT_EQ(hpBefore - target->getHp(), pointsOfOneHit);
}

TEST_F(SavedProjectileTest, ADamagedDamagerNodeIsRefusedAndAMissingAttackerDealsNothing) {
  combatWorld();
  Unit *target = spawn(1, "axeguard", Vec2i(20, 20));
  Unit *slinger = aimed(0, "slinger", Vec2i(20, 28), target);
  const struct {
    const char *attribute;
    const char *value;
    // A part of the expected message, searched for within the whole text.
    const char *error;
  } cases[] = {
      {"astName", "volley", "names a skill the unit type [slinger] lacks"},
      {"astName", "walk", "names a skill the unit type [slinger] lacks"},
      {"astClass", "1", "names the skill [shoot] of class [1], which is not an attack skill"},
      {"targetPos", "x [20]", "has a targetPos [x [20]] that is not a cell position"},
      {"targetPos", "x [a] y [2]", "has a targetPos [x [a] y [2]] that is not a cell position"},
      {"targetPos", "x [20] y [64]", "has a targetPos [x [20] y [64]] outside the map (64 x 64)"},
      {"targetPos", "x [-1] y [3]", "outside the map"},
      {"targetField", "2", "has a targetField [2]: it must be 0 (land) or 1 (air)"},
  };
  for (const auto &c : cases) {
    std::unique_ptr<Shared::Xml::XmlNode> root = savedInFlight(slinger, 1);
    // Every row starts from a freshly saved node and spoils one attribute, so the error belongs to
    // that value. The 64 row is the first cell past the edge, as valid positions run from 0 to 63.
    damagerNode(root.get())->getAttribute(c.attribute)->setValue(c.value);
    ProjectileParticleSystem fresh(0);
    const std::string error =
        errorMessageOf([&] { fresh.loadGame(root->getChild("ProjectileParticleSystem")); });
    EXPECT_NE(error.find(c.error), std::string::npos)
        << c.attribute << " " << c.value << ": " << error;
    // The damager is refused before anything is taken over, so the system is left without an
    // observer rather than half loaded.
    EXPECT_EQ(fresh.getObserver(), nullptr);
    EXPECT_EQ(fresh.getParticleCount(), 0) << "nothing of the system changed";
  }

  // An attacker id that finds nobody: the damager keeps what it read and deals nothing.
  std::unique_ptr<Shared::Xml::XmlNode> root = savedInFlight(slinger, 1);
  // No unit in this world has this id, so the reference loads but resolves to null; unlike the
  // rows above, that is not an error.
  damagerNode(root.get())->getChild("UnitReference")->getAttribute("id")->setValue("77");
  ProjectileParticleSystem *loaded = load(root.get());
  auto *damager = dynamic_cast<ParticleDamager *>(loaded->getObserver());
  ASSERT_NE(damager, nullptr);
  EXPECT_EQ(damager->getAttacker().getUnit(), nullptr);
  Shared::Xml::XmlNode again("again");
  damager->saveGame(&again);
  // The skill name survives without a unit to look it up on, so saving again does not lose it.
  EXPECT_EQ(again.getChild(ParticleDamager::nodeName)->getAttribute("astName")->getValue(),
            "shoot");
  EXPECT_EQ(updatesUntilHit(target, &manager), -1);
  // Full hit points also show that none of the flights saved in the loop above ever landed.
  EXPECT_EQ(target->getHp(), 480);
}

}  // namespace
