// What a unit says of itself: the interface's information text, the untranslated debug dump and
// the world synchronisation entries, written at once or queued in the faction by the worker.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "global/lang.h"
#include "graphics/renderer.h"
#include "running_unit_support.h"
#include "support/test_support.h"
#include "type_instances/command.h"
#include "types/command_type.h"
#include "types/damage_multiplier.h"
#include "util/conversion.h"
#include "util/system_flags.h"

namespace {

using namespace RunningUnitTest;
using Shared::Util::SystemFlags;

// Looks the text up in the loaded language, so the expected descriptions do not depend on which
// language that is.
std::string label(const char *key) {
  return Lang::getInstance().get(key) + ": ";
}

// The synchronisation log is configured through settings of the whole process, so a test that
// opens it with openSynchLog has to close it with closeSynchLog, which also switches it off again.
class UnitDescriptionTest : public RunningUnitFixture {
 protected:
  // The knight's file without hit-point regeneration.
  const UnitType &plain(std::vector<std::string> edits = {}) {
    // Zero regeneration removes the bracketed regeneration part from the hit-point line. The
    // vector is a copy, so the caller's list stays as it was.
    edits.insert(edits.begin(), "<max-hp value=\"100\" regeneration=\"0\"/>");
    return mobile(edits);
  }
  // The synchronisation log goes to a file of the case, read back once it is closed.
  void openSynchLog() {
    // The name of the running test is part of the path, so the tests do not write into each
    // other's logs.
    logPath = KorvaneTest::scratchDir() + "synch-" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    SystemFlags::Close();
    SystemFlags::init(true);
    auto &record = SystemFlags::getDebugTypeSettings(SystemFlags::debugWorldSynch);
    record.logFileName = logPath;
    record.enabled = true;
  }
  // Closes the log before reading it, so that the whole text is on disk, and leaves the log
  // disabled. Entries reported afterwards are neither written nor queued.
  std::string closeSynchLog() {
    SystemFlags::getDebugTypeSettings(SystemFlags::debugWorldSynch).enabled = false;
    SystemFlags::Close();
    SystemFlags::init(true);
    // Lines of the unit's own source move with its edits.
    return std::regex_replace(KorvaneTest::readFile(logPath), std::regex(R"(\[unit\.cpp::\d+\])"),
                              "[unit.cpp::LINE]");
  }

  std::string logPath;
};

TEST_F(UnitDescriptionTest, TheInformationTextListsOnlyWhatTheUnitHas) {
  const UnitType &knight = plain();
  std::unique_ptr<Unit> unit(construct(1, knight, Vec2i(2, 2)));
  const std::string armor = " (" + knight.getArmorType()->getName(true) + ")";
  // The line for the maximum unit count sits between the two leading line breaks and is empty
  // here, as the type sets no maximum. The 5 hit points are a twentieth of 100, the value after
  // construction.
  EXPECT_EQ(unit->getDesc(), "\n\n" + label("Hp") + "5/100\n" + label("Armor") + "4" + armor +
                                 "\n" + label("Sight") + "7");
  unit.reset();  // before its faction goes with the next load

  // Consumable costs show as production or consumption, other classes not at all.
  const std::string food = resourceType("food")->getName(true);
  // The sign of the amount picks the label and the number is shown without it: -5 food reads as 5
  // produced, 5 food as 5 consumed. Housing and ore leave the text unchanged whatever their sign.
  struct Case {
    const char *costs;
    std::string shown;
  } cases[] = {
      {"<resource name=\"food\" amount=\"-5\"/>", "\n" + label("Produce") + "5 " + food},
      {"<resource name=\"food\" amount=\"5\"/>", "\n" + label("Consume") + "5 " + food},
      {"<resource name=\"housing\" amount=\"3\"/><resource name=\"ore\" amount=\"-5\"/>", ""},
  };
  for (const Case &c : cases) {
    const UnitType &eater =
        plain({std::string("<resource-requirements>") + c.costs + "</resource-requirements>"});
    std::unique_ptr<Unit> consumer(construct(2, eater, Vec2i(2, 2)));
    EXPECT_EQ(consumer->getDesc(), "\n\n" + label("Hp") + "5/100\n" + label("Armor") + "4" + armor +
                                       "\n" + label("Sight") + "7" + c.shown)
        << c.costs;
  }

  // Orders: the front one's name, and the queue's length from two on.
  // The base file regenerates 2 hit points.
  const UnitType &worker = mobile({"<max-unit-count value=\"4\"/>"});
  std::unique_ptr<Unit> busy(construct(3, worker, Vec2i(2, 2)));
  const CommandType *stop = worker.getFirstCommandTypeOfClass(ccStop);
  // Put into the queue directly, because giveCommand lets a stop order replace what is queued and
  // the length would never reach three.
  busy->addCommandToQueue(new Command(stop, Vec2i(0, 0)));
  const std::string head = "\n" + label("MaxUnitCount") + "0/4\n" + label("Hp") + "5/100 (" +
                           label("Regeneration") + "2)\n" + label("Armor") + "4" + armor + "\n" +
                           label("Sight") + "7";
  EXPECT_EQ(busy->getDesc(), head + "\n" + stop->getName(true))
      << "a unit outside the faction's list counts nothing against the maximum";
  busy->addCommandToQueue(new Command(stop, Vec2i(0, 0)));
  busy->addCommandToQueue(new Command(stop, Vec2i(0, 0)));
  EXPECT_EQ(busy->getDesc(),
            head + "\n" + stop->getName(true) + "\n" + label("OrdersOnQueue") + "3");
}

TEST_F(UnitDescriptionTest, TheDumpWritesItsPiecesInOrder) {
  const UnitType &knight = plain();
  Unit *unit = created(7, knight, Vec2i(3, 4));
  const CommandType *stop = knight.getFirstCommandTypeOfClass(ccStop);
  unit->addCommandToQueue(new Command(stop, Vec2i(1, 1)));
  // Fractions are dumped with 16 decimals. The rotation is drawn from the unit's generator, so the
  // expected text formats the unit's own value instead of a literal.
  const std::string f0 = "0.0000000000000000";
  const std::string rotation = Shared::Util::formatFloat(unit->getRotation(), 16);
  // The meeting position (2, 3) is one less than the cell (3, 4) on both axes, which is what
  // setting a position leaves behind. The uneven spaces and line breaks belong to the dump and
  // must be kept exactly.
  const std::string expected =
      "id = 7 name [knight][1]\nFactionIndex = 0\nteamIndex = 0\nstartLocationIndex = 0\n"
      "thisFaction = 1\ncontrol = 7\nfactionName = north\n"
      " hp = 5 ep = 0 loadCount = 0 deadCount = 0 progress = 0\n"
      " lastAnimProgress = 0 animProgress = 0 highlight = " +
      f0 + " progress2 = 0 kills = 0 enemyKills = 0\n" + " currField = 0 targetField = 0\n" +
      " pos = " + Vec2i(3, 4).toString() + " lastPos = " + Vec2i(3, 4).toString() + "\n" +
      " targetPos = " + Vec2i(0, 0).toString() +
      " targetVec = " + Shared::Graphics::Vec3f().toString() +
      " meetingPos = " + Vec2i(2, 3).toString() + "\n" + " lastRotation = " + rotation +
      " targetRotation = " + rotation + " rotation = " + rotation +
      " currSkill = stand\n toBeUndertaken = 0 alive = 1 showUnitParticles = 0 totalUpgrade = " +
      unit->getTotalUpgrade()->toString() + " " + unit->getPath()->toString() + "\n\n" +
      "Command count = 1\n index = 0 " + unit->getCurrentCommand()->toString() + "\n" +
      "\nmodelFacing = 0\nretryCurrCommandCount = 0\nscreenPos = " +
      Shared::Graphics::Vec3f().toString() + "\ncurrentUnitTitle = \ninBailOutAttempt = 0\n";
  const std::string dump = unit->toString();
  // Then the generator's last number, the start rotation's draw.
  EXPECT_EQ(dump.substr(0, dump.find("random = ")), expected);
  EXPECT_THAT(dump, testing::EndsWith("\npathFindRefreshCellCount = " +
                                      std::to_string(unit->getPathFindRefreshCellCount()) + "\n"));
  EXPECT_THAT(unit->getTotalUpgrade()->toString(),
              testing::StartsWith("upgradename =maxHp = 0maxHpIsMultiplier = 0maxHpRegeneration = "
                                  "0 sight = 0sightIsMultiplier = 0 maxEp = 0"));
}

TEST_F(UnitDescriptionTest, SynchronisationEntriesAreWrittenOncePerChange) {
  const UnitType &knight = plain();
  game->fakeWorld->setFrameCount(12);
  openSynchLog();
  Unit *unit = created(5, knight, Vec2i(3, 4));
  // Calls with identical arguments stand next to calls that change the line, the comment, the
  // target, the meeting position or the frame. An entry written twice or left out therefore shows
  // up as a difference from the stored log.
  unit->logSynchData("scripts/scripted_unit.cpp", 10);
  unit->logSynchData("scripts/scripted_unit.cpp", 10);
  unit->logSynchData("scripts/scripted_unit.cpp", 11, "again");
  unit->setTargetPos(Vec2i(6, 6));
  unit->setTargetPos(Vec2i(6, 6));
  unit->setMeetingPos(Vec2i(1, 1));
  game->fakeWorld->setFrameCount(13);
  unit->setPos(Vec2i(4, 4));

  // The worker's entries wait in the faction until the main thread writes them.
  unit->logSynchDataThreaded("faction_thread.cpp", 20, "first");
  unit->logSynchDataThreaded("faction_thread.cpp", 21, "second");
  EXPECT_EQ(faction->getWorldSynchThreadedLogList().size(), 2u);
  faction->flushWorldSynchLog();
  EXPECT_TRUE(faction->getWorldSynchThreadedLogList().empty());
  const std::string log = closeSynchLog();
  // The whole log is compared, so a change to the wording or layout of an entry has to be carried
  // into the fixture as well.
  EXPECT_EQ(log, KorvaneTest::readFile(KorvaneTest::fixturePath("synch/scripted_unit.log")));

  unit->logSynchDataThreaded("faction_thread.cpp", 22);
  EXPECT_TRUE(faction->getWorldSynchThreadedLogList().empty()) << "the log is off";
}

TEST_F(UnitDescriptionTest, TheStateTextIsCutAt8095Characters) {
  const UnitType &knight = plain();
  Unit *unit = created(5, knight, Vec2i(3, 4));
  // The 600 steps make the path text long enough to pass the limit, while both coordinates stay
  // within 0 to 15: step 599 is (7, 5).
  for (int i = 0; i < 600; ++i) unit->getPath()->add(Vec2i(i % 16, i / 16 % 16));
  // The queued entry, whole: the log itself keeps at most 8095 characters of any entry.
  openSynchLog();
  // The entry is read from the faction's list and never flushed, so the log's own limit cannot
  // hide where the state text was cut.
  unit->logSynchDataThreaded("long.cpp", 1);
  closeSynchLog();
  ASSERT_EQ(faction->getWorldSynchThreadedLogList().size(), 1u);
  const std::string log = faction->getWorldSynchThreadedLogList()[0];
  // The state text lies between the header line with file and line number and the closing rule;
  // the difference of the two offsets is its length.
  const std::size_t begin = log.find("[long.cpp::1]\n") + std::string("[long.cpp::1]\n").size();
  const std::size_t end = log.find("------------------------------------ END");
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(end - begin, 8095u);
}

TEST_F(UnitDescriptionTest, ItsDebugTitleIsTheScriptsTitleElseNameIdAndCell) {
  auto unit = std::unique_ptr<Unit>(construct(17, plain(), Vec2i(4, 9)));
  EXPECT_EQ(Renderer::unitTitle(*unit),
            unit->getFullName() + " - 17 [" + Vec2i(4, 9).toString() + "]");
  // The literal pins the format of the cell as well, which the comparison above would let change
  // along with toString.
  EXPECT_EQ(Renderer::unitTitle(*unit), "Knight - 17 [x [4] y [9]]");
  // A title set by a script replaces the whole text, id and cell included.
  unit->setCurrentUnitTitle("Captain");
  EXPECT_EQ(Renderer::unitTitle(*unit), "Captain");
}

}  // namespace
