// What changes a unit's hit points and bonuses besides regeneration: attack boosts received and
// emitted, kills and levels, finished upgrades, damage, repair, the damage effects and morphs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/game_particle.h"
#include "graphics/particle.h"
#include "platform/sdl/runtime_flags.h"
#include "running_unit_support.h"
#include "support/test_support.h"
#include "type_instances/command.h"
#include "types/command_type.h"
#include "types/upgrade_type.h"

namespace {

using namespace RunningUnitTest;
using KorvaneTest::errorMessageOf;
using KorvaneTest::TechTypeBuilder;
using Shared::Graphics::ParticleSystem;

// A stop skill emitting a boost of +50 max hp with these target and flag elements.
std::string boostSkill(const std::string &name, const std::string &target,
                       const std::string &flags = "") {
  // The target argument carries the rest of the opening tag, its closing bracket included, and
  // whatever goes inside the element; this line adds only the closing tag. So value="ally">
  // becomes a complete target element, and an argument without the bracket would break the XML.
  // The flags are placed as siblings of the target.
  return skillXml("stop", name,
                  "<attack-boost name=\"" + name + "\"><target " + target + "</target>" + flags +
                      "<radius value=\"5\"/><max-hp value=\"50\"/></attack-boost>");
}

// The four skills differ in whom they reach: allies once, allies once per emitter, enemies plus
// the emitter itself, and allies of one type that no unit in these tests has. The bonus is the
// same +50 in all of them, so the hit points alone show how many boosts a unit holds.
const std::string boostSkills =
    boostSkill("rally", "value=\"ally\">") +
    boostSkill("rally_many", "value=\"ally\">", "<allow-multiple-boosts value=\"true\"/>") +
    boostSkill("inspire", "value=\"foe\" include-self=\"true\">") +
    boostSkill("archers_only", "value=\"ally\"><unit-type name=\"archer\"/>");

// Adds to the running-unit fixture a knight with the boost skills, an opposing faction made on
// demand, and a way to drive an emitter by hand. The unique_ptrs own both factions, while the
// world is handed plain pointers to them.
class UnitBonusTest : public RunningUnitFixture {
 protected:
  void TearDown() override {
    // The order matters: the world drops its plain pointers before the factions behind them are
    // destroyed, and the enemies go before the base class destroys the game whose map their units
    // stand on.
    game->fakeWorld->clearFactions();
    enemies.reset();
    RunningUnitFixture::TearDown();
  }
  // Call it once per case. A second call would replace the faction while the world still held the
  // pointer to the first one.
  const UnitType &knight(std::vector<std::string> edits = {}, const std::string &skills = "") {
    // The default goes in front, so that a max-hp edit passed by a case is applied after it and
    // wins: with 1000 passed, the knight has 1000, not 100. Regeneration is 0 so that hit points
    // change only through what a case does.
    edits.insert(edits.begin(), "<max-hp value=\"100\" regeneration=\"0\"/>");
    const UnitType &type = knightType({.parameterEdits = edits,
                                       .skills = mobileSkills + boostSkills + skills,
                                       .commands = mobileCommands});
    game->fakeWorld->addFaction(faction.get());
    return type;
  }
  // The hit points are set after the creation, so a case can start from a damaged unit, such as
  // 948 of 1000.
  Unit *alive(int id, const UnitType &type, Vec2i pos, int hp) {
    Unit *unit = created(id, type, pos);
    unit->setHp(hp);
    return unit;
  }
  Unit *enemy(int id, const UnitType &type, Vec2i pos) {
    // The first call makes the faction with index 1 and team 1, against 0 and 0 for the knight's
    // own; later calls reuse it. knight() has to come first, so that its faction is the first in
    // the world and this one the second.
    if (!enemies) {
      enemies = std::make_unique<Faction>();
      enemies->init(loadingFaction, ctHuman, tree.get(), game.get(), 1, 1, 1, false, false,
                    nullptr);
      game->fakeWorld->addFaction(enemies.get());
    }
    // Built by hand because construct() puts its units into the knight's own faction.
    Unit *unit = new Unit(id, new UnitPathBasic(), pos, &type, enemies.get(), map(), 0);
    unit->create(false);
    unit->setHp(type.getMaxHp());
    return unit;
  }
  // The lookup needs a skill of the stop class, which all the boost skills here are.
  const AttackBoost *boost(const UnitType &type, const char *skill) {
    return type.getSkillType(skill, scStop)->getAttackBoost();
  }
  // The emitter switches to the skill and looks at these units in range.
  void emit(Unit *emitter, const UnitType &type, const char *skill, std::vector<Unit *> inRange) {
    // The list stands in for a real range search, so the positions of the units do not matter. It
    // stays set after the call: a later progress update finds the same units until a case replaces
    // or clears it.
    unitUpdater->unitsInRange = std::move(inRange);
    emitter->setCurrSkill(type.getSkillType(skill, scStop));
    emitter->updateAttackBoostProgress();
  }
  // The maximum including what level, upgrades and boosts add, as opposed to the type's plain
  // maximum.
  int totalMaxHp(const Unit *unit) {
    return unit->getType()->getTotalMaxHp(unit->getTotalUpgrade());
  }

  std::unique_ptr<Faction> enemies;
};

TEST_F(UnitBonusTest, ABoostMovesHitPointsWithTheMaximumAndItsLossCanKill) {
  const UnitType &type = knight();
  Unit *source = alive(1, type, Vec2i(2, 2), 100);
  Unit *target = alive(2, type, Vec2i(4, 2), 100);
  // The boost is applied directly, without an emitter's skill or range, to test the receiving side
  // alone: 100 + 50 = 150 for both the hit points and the maximum.
  ASSERT_TRUE(target->applyAttackBoost(boost(type, "rally"), source));
  EXPECT_EQ(target->getHp(), 150);
  EXPECT_EQ(totalMaxHp(target), 150);
  EXPECT_EQ(target->getLastAttackerUnitId(), 1) << "the hit points rose";
  EXPECT_EQ(target->getAttackBoostEffects().size(), 1u);
  target->deapplyAttackBoost(boost(type, "rally"), source);
  EXPECT_EQ(target->getHp(), 100);
  EXPECT_EQ(totalMaxHp(target), 100);
  EXPECT_TRUE(target->getAttackBoostEffects().empty());

  RecordingSoundRenderer sound;
  // The pointer is kept so that the check below can tell that exactly this sound was played, and
  // once.
  const Shared::Sound::StaticSound *dying = giveDieSound(type);
  ASSERT_TRUE(target->applyAttackBoost(boost(type, "rally"), source));
  // Fewer hit points than the boost gave: taking back 50 from 30 would give -20, so the unit dies
  // and its hit points stop at 0.
  target->setHp(30);
  target->deapplyAttackBoost(boost(type, "rally"), source);
  EXPECT_FALSE(target->isAlive());
  EXPECT_EQ(target->getHp(), 0);
  EXPECT_EQ(target->getCauseOfDeath(), ucodAttackBoost);
  EXPECT_EQ(target->getCurrSkill()->getClass(), scDie) << "the unit is killed";
  EXPECT_EQ(sound.played, std::vector<const Shared::Sound::StaticSound *>{dying})
      << "the local player hears it die";

  // The message names the unit the call is made on, here the source, not the one passed as
  // emitter.
  EXPECT_THAT(errorMessageOf([&] { source->applyAttackBoost(nullptr, target); }),
              testing::EndsWith(" ERROR: boost == NULL, Unit = [" + source->toString() + "]\n"));
}

TEST_F(UnitBonusTest, VerboseModePrintsEachBoostAppliedAndTakenBack) {
  const UnitType &type = knight();
  Unit *source = alive(1, type, Vec2i(2, 2), 100);
  Unit *target = alive(2, type, Vec2i(4, 2), 100);
  Shared::Platform::RuntimeFlags::verbose = true;
  // Capturing starts after the units are made, so the text holds just the two calls. Each call
  // prints the hit points before and after its change: 100 to 150, then 150 to 100.
  testing::internal::CaptureStdout();
  target->applyAttackBoost(boost(type, "rally"), source);
  target->deapplyAttackBoost(boost(type, "rally"), source);
  Shared::Platform::RuntimeFlags::verbose = false;
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "=== APPLYING ATTACK BOOST START to unit [knight - 2] from unit [knight - 1] hp: 100\n"
            "APPLIED ATTACK BOOST START to unit [knight - 2] from unit [knight - 1] hp: 150\n"
            "=== DE-APPLYING ATTACK BOOST START to unit [knight - 2] from unit [knight - 1] hp: "
            "150\n"
            "DE-APPLIED ATTACK BOOST START to unit [knight - 2] from unit [knight - 1] hp: 100\n");
  testing::internal::CaptureStdout();
  target->applyAttackBoost(boost(type, "rally"), source);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "silent outside verbose mode";
}

TEST_F(UnitBonusTest, EmittersReachTheUnitsTheirBoostAffects) {
  const UnitType &type = knight();
  Unit *first = alive(1, type, Vec2i(2, 2), 100);
  Unit *second = alive(2, type, Vec2i(2, 4), 100);
  Unit *target = alive(3, type, Vec2i(4, 2), 100);
  Unit *foe = enemy(4, type, Vec2i(6, 6));
  struct Case {
    const char *skill;
    std::vector<Unit *> inRange;
    std::vector<int> hpAfter;  // first, target, foe
  };
  // With both emitters done, rally gives the target 50 once and skips the foe, and rally_many
  // stacks to 100 + 2 * 50 = 200. With inspire the first unit gets 50 from its own emission but
  // none from the second, its ally, and the foe gets 50 once. The target is a knight, so
  // archers_only passes it by.
  const std::vector<Case> cases = {
      {"rally", {target, foe}, {100, 150, 100}},
      {"rally_many", {target}, {100, 200, 100}},
      {"inspire", {first, target, foe}, {150, 100, 150}},
      {"archers_only", {target}, {100, 100, 100}},
  };
  for (const Case &c : cases) {
    // Two emitters of the same type: a boost without allow-multiple reaches a unit once.
    emit(first, type, c.skill, c.inRange);
    emit(second, type, c.skill, c.inRange);
    EXPECT_EQ((std::vector<int>{first->getHp(), target->getHp(), foe->getHp()}), c.hpAfter)
        << c.skill;
    // Out of range, every boost is taken back.
    unitUpdater->unitsInRange.clear();
    // Both emitters must update, as each takes back its own boosts; this also returns everyone to
    // 100 for the next case.
    first->updateAttackBoostProgress();
    second->updateAttackBoostProgress();
    EXPECT_EQ((std::vector<int>{first->getHp(), target->getHp(), foe->getHp()}),
              (std::vector<int>{100, 100, 100}))
        << c.skill;
    // The emitter keeps a list of the units it boosts, which has to shrink along with the effects
    // on the receivers.
    EXPECT_TRUE(first->getAttackBoostOriginator().currentAttackBoostUnits.empty()) << c.skill;
  }
  // A change of skill ends the boost for everyone.
  emit(first, type, "rally", {target});
  EXPECT_EQ(target->getHp(), 150);
  // The target is still listed as in range, so it is the change of skill that costs it the boost.
  emit(first, type, "stand", {target});
  EXPECT_EQ(target->getHp(), 100);
}

TEST_F(UnitBonusTest, EnemyKillsRaiseLevelsAndUpgradesLeaveALiveUnitAlive) {
  const UnitType &type =
      knight({"<max-hp value=\"1000\" regeneration=\"0\"/>",
              "<levels><level name=\"veteran\" kills=\"3\"/><level name=\"elite\" kills=\"10\"/>"
              "</levels>"});
  Unit *unit = alive(1, type, Vec2i(2, 2), 1000);
  const int ownTeam = unit->getTeam();
  // Five kills would pass the threshold of 3 if they counted towards a level; they show up in the
  // total alone.
  for (int i = 0; i < 5; ++i) unit->incKills(ownTeam);
  EXPECT_EQ(unit->getKills(), 5);
  EXPECT_EQ(unit->getLevel(), nullptr) << "own-team kills do not count";
  unit->incKills(ownTeam + 1);
  unit->incKills(ownTeam + 1);
  EXPECT_EQ(unit->getLevel(), nullptr);
  // The third enemy kill reaches veteran. Each level adds half of the type's plain maximum, to the
  // hit points as well: 1000 + 500 = 1500.
  unit->incKills(ownTeam + 1);
  EXPECT_EQ(unit->getLevel(), type.getLevel(0));
  EXPECT_EQ(unit->getHp(), 1500);
  EXPECT_EQ(totalMaxHp(unit), 1500);
  // 3 + 7 = 10 enemy kills reach elite. The second bonus is again 500, taken from the plain 1000
  // and not from 1500.
  for (int i = 0; i < 7; ++i) unit->incKills(ownTeam + 1);
  EXPECT_EQ(unit->getLevel(), type.getLevel(1));
  EXPECT_EQ(unit->getHp(), 2000);

  // An upgrade that takes more hit points than the unit has.
  const UpgradeType &hides = knightUpgrade("thick_hides", "<max-hp value=\"-2500\"/>\n");
  // 2000 - 2500 would be -500; the result is raised to 1 instead.
  unit->applyUpgrade(&hides);
  EXPECT_EQ(unit->getHp(), 1) << "a live unit keeps 1 hp, so that it can still die";
  // decHp returns true for the hit that brings the unit to 0, and false for one on a unit already
  // there.
  EXPECT_TRUE(unit->decHp(1));
  EXPECT_FALSE(unit->decHp(5)) << "at 0 nothing happens";
  EXPECT_EQ(unit->getHp(), 0);
}

TEST_F(UnitBonusTest, RepairStepsReportFullOnlyPastTheMaximum) {
  const UnitType &type =
      knight({"<max-hp value=\"1000\" regeneration=\"0\"/>", "<time value=\"40\"/>"});
  // Chosen so that two steps of 26 end exactly on the maximum: 948, 974, 1000. The third would
  // give 1026, is cut to 1000 and is the first to report true.
  Unit *unit = alive(1, type, Vec2i(2, 2), 948);
  EXPECT_FALSE(unit->repair());
  EXPECT_EQ(unit->getHp(), 974) << "1000 / 40 + 1";
  EXPECT_FALSE(unit->repair()) << "exactly on the maximum";
  EXPECT_EQ(unit->getHp(), 1000);
  EXPECT_TRUE(unit->repair());
  EXPECT_EQ(unit->getHp(), 1000);
}

TEST_F(UnitBonusTest, ATypeMadeInNoTimeCannotBeRepaired) {
  // The repair step divides by the production time, so 0 is refused with an error before the hit
  // points change.
  const UnitType &type = knight({"<time value=\"0\"/>"});
  Unit *unit = alive(1, type, Vec2i(2, 2), 50);
  EXPECT_THAT(errorMessageOf([&] { unit->repair(); }),
              testing::HasSubstr("Detected divide by 0 condition: type->getProductionTime() == 0"));
  EXPECT_EQ(unit->getHp(), 50);
}

TEST_F(UnitBonusTest, BurningSmokingAndHpBoundEffects) {
  // Written before the knight is loaded, because the unit file refers to it by path.
  KorvaneTest::writeFile(unitDir + "particles/smoke.xml", TechDataTest::unitParticleFile());
  const UnitType &type = knight(
      {"<properties><property value=\"burnable\"/></properties>",
       "<damage-particles value=\"true\"><particle-file path=\"particles/smoke.xml\" minHp=\"0\" "
       "maxHp=\"50\" ispercentbased=\"true\"/></damage-particles>"});
  // Units show their particles only outside the headless mode, which the loading needed.
  Shared::Platform::RuntimeFlags::headless = false;
  Unit *unit = alive(1, type, Vec2i(2, 2), 100);
  EXPECT_FALSE(unit->decHp(60));
  EXPECT_NE(unit->getFireSystem(), nullptr) << "40 of 100 burns";
  ASSERT_EQ(unit->getSmokeParticleSystems().size(), 1u);
  ASSERT_EQ(unit->getDamageParticleSystems().size(), 1u) << "40 % lies in [0, 50]";
  // Kept now, since the unit lets go of all three below and could no longer be asked for them.
  // Their state then shows that they fade out instead of vanishing at once.
  ParticleSystem *fire = unit->getFireSystem();
  ParticleSystem *smoke = unit->getSmokeParticleSystems()[0];
  ParticleSystem *bound = unit->getDamageParticleSystems()[0];

  // 50 % is the upper bound itself, which still belongs to the range.
  unit->setHp(50);
  unit->checkHpBoundDamageParticles(false);
  EXPECT_EQ(unit->getDamageParticleSystems().size(), 1u) << "at half it stays";

  // 60 % lies outside [0, 50], so the unforced stop ends the bound effect too.
  unit->setHp(60);
  unit->stopDamageParticles(false);
  EXPECT_EQ(unit->getFireSystem(), nullptr);
  EXPECT_TRUE(unit->getSmokeParticleSystems().empty());
  EXPECT_TRUE(unit->getDamageParticleSystems().empty());
  for (ParticleSystem *system : {fire, smoke, bound}) {
    EXPECT_EQ(system->getState(), ParticleSystem::sFade);
  }
}

TEST_F(UnitBonusTest, AMorphKeepsTheDamageAndDropsLevelAndBoosts) {
  const UnitType &type = knight({"<max-hp value=\"300\" regeneration=\"0\"/>",
                                 "<levels><level name=\"veteran\" kills=\"1\"/></levels>"});
  // The tower can be changed through this reference, and the morph command leads to this same
  // type. Each part below therefore reshapes it with setValues before morphing another knight.
  UnitType &tower = TechTypeBuilder::unitType(*factions.back(), 2);
  TechTypeBuilder::setValues(tower, {.maxHp = 500, .size = 1});
  const auto *mct = static_cast<const MorphCommandType *>(type.getFirstCommandTypeOfClass(ccMorph));

  Unit *plain = alive(1, type, Vec2i(2, 2), 200);
  auto &events = game->recordingScriptManager->triggerEvents;
  // Drops what was recorded while the unit was set up, so that the list holds the events of the
  // morph alone.
  events.clear();
  ASSERT_TRUE(plain->morph(mct));
  EXPECT_EQ(plain->getType(), &tower);
  EXPECT_EQ(plain->getHp(), 400) << "the 100 hp of damage stay";
  EXPECT_EQ(events, (std::vector<std::pair<const Unit *, int>>{{plain, uekHpChanged},
                                                               {plain, uekLevelChanged}}))
      << "hp before the level; the field stays land";
  EXPECT_EQ(map()->getCell(2, 2)->getUnit(fLand), plain);

  // A veteran carrying a boost, at full 500 of 500: the bonuses stay behind.
  Unit *veteran = alive(2, type, Vec2i(6, 2), 300);
  Unit *source = alive(3, type, Vec2i(8, 2), 300);
  // One enemy kill is enough for this level. It adds half of 300, and the boost 50 more: 300 + 150
  // + 50 = 500.
  veteran->incKills(veteran->getTeam() + 1);
  ASSERT_NE(veteran->getLevel(), nullptr);
  emit(source, type, "rally", {veteran});
  ASSERT_EQ(veteran->getAttackBoostEffects().size(), 1u);
  ASSERT_EQ(veteran->getHp(), 500);
  ASSERT_TRUE(veteran->morph(mct));
  EXPECT_EQ(veteran->getHp(), 500) << "at most the new total max hp";
  EXPECT_EQ(totalMaxHp(veteran), 500);
  EXPECT_EQ(veteran->getLevel(), nullptr);
  EXPECT_TRUE(veteran->getAttackBoostEffects().empty());
  // The emitter must forget the unit too, or it would later take back a boost the unit no longer
  // has.
  EXPECT_TRUE(source->getAttackBoostOriginator().currentAttackBoostUnits.empty());

  // A footprint that does not fit leaves the cells released; cancelling the morph under way puts
  // the unit back as it was.
  TechTypeBuilder::setValues(tower, {.maxHp = 500, .size = 2});
  // At size 2 the tower would cover the cells from (10, 10) to (11, 11), and the next unit stands
  // on the last of them.
  Unit *cramped = alive(4, type, Vec2i(10, 10), 300);
  alive(5, type, Vec2i(11, 11), 300);
  // The order and the morph skill put the unit in the middle of a morph, which gives cancelCommand
  // something to undo.
  ASSERT_EQ(cramped->giveCommand(new Command(mct, cramped->getPos())).result, crSuccess);
  cramped->setCurrSkill(mct->getMorphSkillType());
  EXPECT_FALSE(cramped->morph(mct));
  EXPECT_EQ(cramped->getType(), &type);
  EXPECT_EQ(cramped->getHp(), 300);
  EXPECT_EQ(map()->getCell(10, 10)->getUnit(fLand), nullptr);
  // After the failed morph the unit is on no cell. Cancelling puts it back on the map, clears the
  // reservation and removes the order.
  EXPECT_EQ(cramped->cancelCommand(), crSuccess);
  EXPECT_EQ(map()->getCell(10, 10)->getUnit(fLand), cramped);
  EXPECT_EQ(cramped->getPos(), Vec2i(10, 10));
  EXPECT_FALSE(cramped->getMorphCellsReserved());
  EXPECT_EQ(cramped->getCommandSize(), 0u);

  // A damaged unit morphing into a smaller type: 150 - 300 + 100 would leave it alive below 0.
  TechTypeBuilder::setValues(tower, {.maxHp = 100, .size = 1});
  Unit *worn = alive(6, type, Vec2i(14, 2), 150);
  ASSERT_TRUE(worn->morph(mct));
  EXPECT_EQ(worn->getHp(), 1);
  EXPECT_TRUE(worn->isAlive());
  EXPECT_TRUE(worn->decHp(1)) << "it can still die";

  // A missing command type is an error, unlike a footprint that does not fit, which just returns
  // false.
  EXPECT_THAT(errorMessageOf([&] { plain->morph(nullptr); }),
              testing::EndsWith(" ERROR: mct == NULL, Unit = [" + plain->toString() + "]\n"));
}

}  // namespace
