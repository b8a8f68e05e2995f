// The attack and guard handlers and what an idle unit does about an enemy in sight.

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"
#include "util/system_flags.h"
#include "vrell_game/world/combat_support.h"

using namespace CombatTest;
using KorvaneTest::TechTypeBuilder;

namespace {

// Each case lays out units on a fresh combat world, gives orders, then calls one handler of the
// updater directly and reads back the unit's skill, target and queue. No frame loop runs between
// the steps, so a state change comes from the call just before it. The second argument of the
// handlers picks the mode: -1 decides and changes the unit, while a worker index of 0 or more
// evaluates and leaves it as it was. The two helpers reduce a unit to the class of its front
// command and of its current skill.
class CombatHandlersTest : public CombatFixture {
 protected:
  // Needs a unit with at least one command, so callers assert the queue's size first.
  static CommandClass frontClass(const Unit *unit) {
    return unit->getCurrentCommand()->getCommandType()->getClass();
  }
  static SkillClass skillClass(const Unit *unit) { return unit->getCurrSkill()->getClass(); }
};

TEST_F(CombatHandlersTest, AnAttackStrikesATargetInRangeAndFollowsOneOutOfIt) {
  combatWorld();
  Unit *halberdier = spawn(0, "halberdier", Vec2i(20, 20));
  Unit *near = spawn(1, "axeguard", Vec2i(21, 20));
  order(halberdier, ccAttack, Vec2i(), near);
  // A worker only looks: nothing changes.
  updater->updateAttack(halberdier, 7);
  // Still standing also shows that giving the order does not start the strike; the call with -1
  // below does.
  EXPECT_EQ(skillClass(halberdier), scStop);
  updater->updateAttack(halberdier, -1);
  EXPECT_EQ(halberdier->getCurrSkill(), attackSkill(halberdier));
  EXPECT_EQ(halberdier->getTargetRef().getUnit(), near);

  // With a live target only the target counts: the enemy beside it is ignored and the unit walks.
  Unit *other = spawn(0, "halberdier", Vec2i(40, 20));
  // Eight cells off, while the enemy spawned next stands one cell away. A handler that took the
  // nearest enemy would strike and fail the scMove check.
  Unit *far = spawn(1, "axeguard", Vec2i(48, 20));
  spawn(1, "axeguard", Vec2i(41, 20));
  order(other, ccAttack, Vec2i(), far);
  updater->updateAttack(other, -1);
  EXPECT_EQ(skillClass(other), scMove);
  EXPECT_EQ(other->getCommandSize(), 1u);
}

TEST_F(CombatHandlersTest, AGroundAttackTakesAnyEnemyInRangeAndEndsWhereNoneIs) {
  combatWorld();
  Unit *halberdier = spawn(0, "halberdier", Vec2i(20, 20));
  Unit *enemy = spawn(1, "axeguard", Vec2i(20, 21));
  // An order to a cell with no target unit: the enemy one cell south is struck although the
  // ordered cell is ten cells off on both axes.
  order(halberdier, ccAttack, Vec2i(30, 30));
  updater->updateAttack(halberdier, -1);
  EXPECT_EQ(halberdier->getCurrSkill(), attackSkill(halberdier));
  EXPECT_EQ(halberdier->getTargetRef().getUnit(), enemy);

  // Nobody in sight and already at the place: the order is done.
  Unit *alone = spawn(0, "halberdier", Vec2i(50, 50));
  // The ordered cell is the unit's own, so there is nothing left to walk and the queue empties at
  // the first decision.
  order(alone, ccAttack, Vec2i(50, 50));
  updater->updateAttack(alone, -1);
  EXPECT_EQ(alone->getCommandSize(), 0u);
}

TEST_F(CombatHandlersTest, ADeadTargetYieldsToAQueuedOrderOrAnyEnemyAndNoEnergyMeansStanding) {
  combatWorld();
  Unit *halberdier = spawn(0, "halberdier", Vec2i(20, 20));
  Unit *enemy = spawn(1, "axeguard", Vec2i(21, 20));
  order(halberdier, ccAttack, Vec2i(), enemy);
  // The final true appends the move behind the attack instead of replacing it, which the size of 2
  // confirms.
  order(halberdier, ccMove, Vec2i(30, 20), nullptr, true);
  ASSERT_EQ(halberdier->getCommandSize(), 2u);
  // The target dies after both orders are given, so the attack is already at the front when its
  // target is lost.
  enemy->setAlive(false);
  updater->updateAttack(halberdier, 3);
  EXPECT_EQ(halberdier->getCommandSize(), 2u) << "a worker changes nothing";
  updater->updateAttack(halberdier, -1);
  ASSERT_EQ(halberdier->getCommandSize(), 1u);
  EXPECT_EQ(frontClass(halberdier), ccMove);

  // Alone, the order of a dead target strikes any enemy in range, and with none in range walks
  // on towards the dead unit.
  Unit *avenger = spawn(0, "halberdier", Vec2i(20, 30));
  Unit *fallen = spawn(1, "axeguard", Vec2i(25, 30));
  // One cell west and within reach, while the ordered target lies five cells east. The strike
  // therefore has to come from a search for other enemies.
  Unit *other = spawn(1, "axeguard", Vec2i(19, 30));
  order(avenger, ccAttack, Vec2i(), fallen);
  fallen->setAlive(false);
  updater->updateAttack(avenger, -1);
  EXPECT_EQ(avenger->getCurrSkill(), attackSkill(avenger));
  EXPECT_EQ(avenger->getTargetRef().getUnit(), other);
  other->setAlive(false);
  updater->updateAttack(avenger, -1);
  EXPECT_EQ(skillClass(avenger), scMove);
  ASSERT_EQ(avenger->getCommandSize(), 1u);
  // The order keeps pointing at the dead unit, so code that reads a command's unit must expect one
  // that is not alive.
  EXPECT_EQ(avenger->getCurrentCommand()->getUnit(), fallen);

  // The edit changes the type shared by all halberdiers of this faction, so it comes after the
  // cases that strike without regard to energy.
  TechTypeBuilder::editAttack(type(0, "halberdier"), "strike", {.epCost = 5});
  Unit *tired = spawn(0, "halberdier", Vec2i(40, 40));
  spawn(1, "axeguard", Vec2i(41, 40));
  order(tired, ccAttack, Vec2i(45, 45));
  // One point below the cost of 5. An enemy stands adjacent and the ordered cell is five away, so
  // scStop rules out both striking and walking; at exactly 5 the strike goes ahead.
  tired->setEp(4);
  updater->updateAttack(tired, -1);
  EXPECT_EQ(skillClass(tired), scStop);
  tired->setEp(5);
  updater->updateAttack(tired, -1);
  EXPECT_EQ(skillClass(tired), scAttack);
}

TEST_F(CombatHandlersTest, AGuardStrikesWhatComesInRangeNeverMovesAndYieldsToAnyQueuedOrder) {
  combatWorld();
  Unit *bastion = spawn(0, "bastion", Vec2i(20, 20));
  order(bastion, ccAttackStopped, Vec2i());
  updater->updateAttackStopped(bastion, -1);
  EXPECT_EQ(skillClass(bastion), scStop);
  // Spawned after the first update, so the same guard is seen standing with nobody near and then
  // striking.
  Unit *enemy = spawn(1, "axeguard", Vec2i(26, 21));
  updater->updateAttackStopped(bastion, -1);
  EXPECT_EQ(bastion->getCurrSkill(), attackSkill(bastion));
  EXPECT_EQ(bastion->getTargetRef().getUnit(), enemy);
  EXPECT_EQ(bastion->getPos(), Vec2i(20, 20));
  EXPECT_EQ(bastion->getCommandSize(), 1u) << "a guard never ends by itself";

  // Even a second guard order displaces the first: the queue goes from 2 to 1 with the enemy still
  // in range.
  order(bastion, ccAttackStopped, Vec2i(), nullptr, true);
  ASSERT_EQ(bastion->getCommandSize(), 2u);
  updater->updateAttackStopped(bastion, -1);
  EXPECT_EQ(bastion->getCommandSize(), 1u);
}

// Peers compare these logs to find where they parted: the entry shows the unit as the guard left
// it, aimed at what it strikes.
TEST_F(CombatHandlersTest, TheGuardsSynchLogShowsTheUnitAsItsDecisionLeftIt) {
  using Shared::Util::SystemFlags;
  combatWorld();
  Unit *bastion = spawn(0, "bastion", Vec2i(20, 20));
  order(bastion, ccAttackStopped, Vec2i());
  Unit *enemy = spawn(1, "axeguard", Vec2i(26, 21));
  const std::string logPath = KorvaneTest::scratchDir() + "guard-synch.log";
  SystemFlags::Close();
  SystemFlags::init(true);
  // The settings are looked up after init, and logging is on for just the one guard call, so the
  // file holds the entry of that decision.
  auto &record = SystemFlags::getDebugTypeSettings(SystemFlags::debugWorldSynch);
  record.logFileName = logPath;
  record.enabled = true;
  updater->updateAttackStopped(bastion, -1);
  record.enabled = false;
  SystemFlags::Close();
  SystemFlags::init(true);
  // Confirms the aim itself first; otherwise a mismatch in the log text could come from the guard
  // and not from the logging.
  ASSERT_EQ(bastion->getTargetPos(), enemy->getPos());
  const std::string log = KorvaneTest::readFile(logPath);
  // The space after the id ends the match there, so unit 1 is not confused with unit 12.
  const std::size_t entry = log.find(
      "[updateAttackStopped] FrameCount [0] Unit = " + std::to_string(bastion->getId()) + " ");
  ASSERT_NE(entry, std::string::npos) << log;
  // Cuts out the single entry. Should no newline follow, find gives npos and substr stops at the
  // end of the text.
  const std::string line = log.substr(entry, log.find('\n', entry) - entry);
  EXPECT_NE(line.find("targetPos = " + enemy->getPos().toString() + ","), std::string::npos)
      << line;
}

TEST_F(CombatHandlersTest, AnIdleUnitAnswersWithTheFirstOfItsCommandsThatCanHitTheEnemy) {
  combatWorld();
  TechTypeBuilder::editAttack(type(0, "slinger"), "shoot", {.land = false, .air = true});
  // Without attacks the tinker has no command that can hit, which leads to the flight case: an
  // enemy at +3 sends it to -3, the mirrored cell.
  TechTypeBuilder::removeAttacks(type(0, "tinker"));
  const struct {
    const char *name;
    const char *idle;
    const char *enemy;
    Vec2i enemyOffset;
    // A plain int, so that -1 can stand beside the command classes.
    int expectedClass;  // -1: no order
    Vec2i expectedPos;  // offset of the order's cell
  } cases[] = {
      {"melee attacks", "halberdier", "axeguard", {5, 0}, ccAttack, {5, 0}},
      {"a tower guards", "bastion", "axeguard", {8, 1}, ccAttackStopped, {8, 1}},
      {"air-only ignores land", "slinger", "axeguard", {4, 0}, -1, {}},
      {"air-only takes air", "slinger", "cinder_wasp", {4, 0}, ccAttack, {4, 0}},
      {"a worker flees", "tinker", "axeguard", {3, 0}, ccMove, {-3, 0}},
      {"a building stands", "depot", "axeguard", {3, 0}, -1, {}},
  };
  int row = 0;
  for (const auto &c : cases) {
    // Two columns 24 cells apart and rows 16 apart, so row 3 starts at (36, 24). Units of earlier
    // cases stay on the map, and the spacing keeps their enemies away from the next idle unit.
    const Vec2i at(12 + 24 * (row % 2), 8 + 16 * (row / 2));
    ++row;
    Unit *idle = spawn(0, c.idle, at);
    spawn(1, c.enemy, at + c.enemyOffset);
    updater->react(idle);
    if (c.expectedClass < 0) {
      EXPECT_EQ(idle->getCommandSize(), 0u) << c.name;
      // With no command there is no front command to read, so the checks below are skipped.
      continue;
    }
    ASSERT_EQ(idle->getCommandSize(), 1u) << c.name;
    EXPECT_EQ(frontClass(idle), c.expectedClass) << c.name;
    EXPECT_EQ(idle->getCurrentCommand()->getPos(), at + c.expectedPos) << c.name;
  }

  // A standing order reacts the same way: the attack takes its place.
  Unit *standing = spawn(0, "halberdier", Vec2i(50, 56));
  Unit *enemy = spawn(1, "axeguard", Vec2i(54, 56));
  order(standing, ccStop, Vec2i());
  updater->updateStop(standing, -1);
  // A size of 1 shows the attack replaced the stop order and was not queued behind it.
  ASSERT_EQ(standing->getCommandSize(), 1u);
  EXPECT_EQ(frontClass(standing), ccAttack);
  EXPECT_EQ(standing->getCurrentCommand()->getPos(), enemy->getPos());
}

// A halberdier whose type lists a guard that hurls at fliers before its land attack: the first
// listed command whose skill can hit the enemy answers it.
TEST_F(CombatHandlersTest, AnIdleUnitTakesTheFirstListedCommandWhoseSkillCanHitTheEnemy) {
  combatWorld();
  UnitType &halberdier = giveHalberdiersAHurlingGuard();
  // The cases rest on the guard being listed before the attack; if the helper changed that order,
  // they would prove nothing.
  ASSERT_EQ(halberdier.getCommandType(0)->getClass(), ccAttackStopped);

  const struct {
    const char *name;
    bool hurlHitsLand;
    const char *enemy;
    int expectedClass;
  } cases[] = {
      {"the guard passes over a land enemy", false, "axeguard", ccAttack},
      {"the guard takes a flier", false, "cinder_wasp", ccAttackStopped},
      {"listed first, the guard wins", true, "axeguard", ccAttackStopped},
  };
  int row = 0;
  for (const auto &c : cases) {
    // Changes the shared type before each case. In the last one both commands can hit the
    // axeguard, so the listing order alone decides.
    TechTypeBuilder::editAttack(halberdier, "hurl", {.land = c.hurlHitsLand});
    const Vec2i at(12 + 24 * row++, 30);
    Unit *idle = spawn(0, "halberdier", at);
    spawn(1, c.enemy, at + Vec2i(2, 0));
    updater->react(idle);
    ASSERT_EQ(idle->getCommandSize(), 1u) << c.name;
    EXPECT_EQ(frontClass(idle), c.expectedClass) << c.name;
    // The guard's order carries the enemy's cell too, though a guard does not walk there.
    EXPECT_EQ(idle->getCurrentCommand()->getPos(), at + Vec2i(2, 0)) << c.name;
  }
}

}  // namespace
