// A give-order record turned back into its command: the record keeps only small integers (the
// facing in place of a missing target, positions narrowed to 16 bits), and a record whose unit,
// faction or command type the world does not know is refused as a loss of synchronisation.
#include "game/commander.h"

#include <gtest/gtest.h>

#include <string>

#include "network/network_command.h"
#include "support/test_support.h"
#include "vrell_game/world/task_world_support.h"

namespace {

using namespace TaskWorldTest;

class CommanderTest : public TaskWorldFixture {};

TEST_F(CommanderTest, AGiveOrderRecordBecomesTheCommandItDescribes) {
  flatWorld();
  Unit *worker = placed(0, "tinker", Vec2i(3, 3));
  Unit *target = placed(0, "lookout", Vec2i(10, 10));
  const CommandType *build = command(worker, "build");
  const UnitType *lookout = target->getType();
  const Commander commander(world);

  const NetworkCommand buildRecord(world, nctGiveCommand, worker->getId(), build->getId(),
                                   Vec2i(6, 7), lookout->getId(), -1, 2, true, cst_linkedUnit, 42,
                                   9);
  EXPECT_EQ(buildRecord.getTargetId(), 2) << "the facing stands in for a missing target";
  EXPECT_EQ(buildRecord.getUnitFactionIndex(), 0);
  EXPECT_EQ(buildRecord.getUnitFactionUnitCount(), 2);
  std::unique_ptr<Command> built(commander.buildCommand(&buildRecord));
  EXPECT_EQ(built->getCommandType(), build);
  EXPECT_EQ(built->getPos(), Vec2i(6, 7));
  EXPECT_EQ(built->getUnitType(), lookout);
  EXPECT_EQ(built->getFacing(), 2);
  EXPECT_EQ(built->getStateType(), cst_linkedUnit);
  EXPECT_EQ(built->getStateValue(), 42);
  EXPECT_EQ(built->getUnitCommandGroupId(), 9);

  const CommandType *repair = command(worker, "repair");
  const NetworkCommand repairRecord(world, nctGiveCommand, worker->getId(), repair->getId(),
                                    Vec2i(0, 0), -1, target->getId());
  std::unique_ptr<Command> aimed(commander.buildCommand(&repairRecord));
  EXPECT_EQ(aimed->getUnit(), target);
  EXPECT_EQ(aimed->getStateType(), cst_None);
  EXPECT_EQ(aimed->getStateValue(), -1);

  const NetworkCommand far(world, nctGiveCommand, worker->getId(), repair->getId(),
                           Vec2i(70000, 5));
  EXPECT_EQ(far.getPosition(), Vec2i(static_cast<int16_t>(70000), 5));
}

TEST_F(CommanderTest, ARecordTheWorldDoesNotMatchIsRefused) {
  flatWorld();
  Unit *worker = placed(0, "tinker", Vec2i(3, 3));
  const CommandType *build = command(worker, "build");
  const int lookoutId = typeOf(0, "lookout").getId();
  const Commander commander(world);
  const auto errorOf = [&](const NetworkCommand &record) {
    return KorvaneTest::errorMessageOf([&] { delete commander.buildCommand(&record); });
  };
  EXPECT_NE(errorOf(NetworkCommand(world, nctGiveCommand, 12345, build->getId()))
                .find("Can not find unit with id: 12345. Game out of synch."),
            std::string::npos);
  EXPECT_EQ(errorOf(NetworkCommand(world, nctGiveCommand, worker->getId(), 999)),
            "Error [#3]: Game is out of sync, please check log files for details.");
  // The facing error names every field of the record, the last four on one line.
  EXPECT_EQ(errorOf(NetworkCommand(world, nctGiveCommand, worker->getId(), build->getId(),
                                   Vec2i(6, 7), lookoutId, -1, 4)),
            "networkCommand->getTargetId() >= 0 && networkCommand->getTargetId() < 4, "
            "[networkCommandType = 0\nunitId = " +
                std::to_string(worker->getId()) +
                "\ncommandTypeId = " + std::to_string(build->getId()) +
                "\npositionX = 6\npositionY = 7\nunitTypeId = " + std::to_string(lookoutId) +
                "\ntargetId = 4\nwantQueue= 0\nfromFactionIndex = 0\nunitFactionUnitCount = "
                "1\nunitFactionIndex = 0, commandStateType = 0, commandStateValue = -1, "
                "unitCommandGroupId = -1]");
  // A record built where the unit was not yet known carries no faction index.
  EXPECT_EQ(errorOf(NetworkCommand(nullptr, nctGiveCommand, worker->getId(), build->getId())),
            "Error [#1]: Game is out of sync (Unit / Faction mismatch)\nplease check log files for "
            "details.");
}

}  // namespace
