/*
 * Checks what a match changes in the process when it is built, what it puts back when it ends or
 * fails to be built, and how its small operations behave. The frame rates, the active match, the
 * units' match and the renderer's match are static state that outlives the object, so the tests
 * look at them on both sides of a match's scope. The fixture sets known rates beforehand, and a
 * computer player that records this state from its destructor shows the order of the teardown.
 * Settings overridden by a test are put back by hand.
 */
#include "game/game.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "ai/ai.h"
#include "facilities/logger.h"
#include "game/console.h"
#include "game/script_manager.h"
#include "game/stats.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "network/network_command.h"
#include "platform/sdl/runtime_flags.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/match_fakes.h"
#include "support/test_support.h"
#include "type_instances/unit.h"
#include "util/system_flags.h"
#include "world/world.h"

using KorvaneTest::FakeGame;
using SteppedMatch = KorvaneTest::SteppedGame;
using KorvaneTest::unitHandle;
using Vrell::Game::GameConstants;
using Vrell::Game::Unit;

namespace {

// The world's map announces its unloading in the loading log, which reads the settings.
class GameTest : public testing::Test {
 protected:
  // 25 and 30 differ from the 40 and 100 that a match sets, so a match that does not put the old
  // rates back shows up in the checks.
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    KorvaneTest::overrideWindowSettings("1024", "768");
    GameConstants::updateFps = 25;
    GameConstants::cameraFps = 30;
  }
  void TearDown() override {
    GameConstants::updateFps = 40;
    GameConstants::cameraFps = 100;
  }
};

// What the match still holds when its computer player goes: the rates, the active match, the
// units' match and the renderer's.
using Witnessed = std::tuple<int, const void *, const void *, const void *>;
// The record is taken in the destructor, so it shows the state at the very moment the match lets
// the player go. The vector is borrowed and has to outlive the match.
class WitnessAi : public Vrell::Game::Ai {
 public:
  explicit WitnessAi(std::vector<Witnessed> *seen) : seen(seen) {}
  // The fake match has no factions for the engine to read.
  void init(Vrell::Game::AiInterface *, int) override {}
  ~WitnessAi() override {
    seen->emplace_back(GameConstants::updateFps, Vrell::Game::Game::activeGame, Unit::getGame(),
                       Vrell::Game::Renderer::getInstance().getGame());
  }

  std::vector<Witnessed> *seen;
};
std::unique_ptr<Vrell::Game::AiInterface> witnessing(Vrell::Game::Game &game, int factionIndex,
                                                     std::vector<Witnessed> *seen) {
  return std::make_unique<Vrell::Game::AiInterface>(game, factionIndex, factionIndex, -1,
                                                    std::make_unique<WitnessAi>(seen));
}

TEST_F(GameTest, AMatchRunsAtItsOwnRatesAndEndsInOrderPuttingBackWhatItChanged) {
  std::vector<Witnessed> seen;
  // Kept as a bare address because it is compared after the match is gone and must not be
  // dereferenced then.
  const void *address = nullptr;
  {
    SteppedMatch game;
    address = &game;
    // Headless the renderer takes the match without a graphics context.
    Shared::Platform::RuntimeFlags::headless = true;
    Vrell::Game::Renderer::getInstance().initGame(&game, game.getGameCamera());
    EXPECT_EQ(GameConstants::updateFps, 40);
    EXPECT_EQ(GameConstants::cameraFps, 100);
    EXPECT_EQ(Vrell::Game::Game::activeGame, &game);
    EXPECT_EQ(Unit::getGame(), &game);
    EXPECT_TRUE(Vrell::Game::Logger::getInstance().getShowProgress());
    EXPECT_EQ(game.getSpeed(), 1);
    // -1 marks a rate or frame count not yet measured; 0 would read as a real value.
    EXPECT_EQ(game.getAvgUpdateFps(), -1);
    EXPECT_EQ(game.getAvgRenderFps(), -1);
    EXPECT_EQ(game.getLastRenderFps(), -1);
    EXPECT_EQ(game.getLastWorldFrameCount(), -1);
    EXPECT_EQ(game.getScrollSpeed(), 1.5f);
    EXPECT_EQ(game.getClientFramesBehind(), std::vector<int>(30, -1));
    EXPECT_EQ(game.getClientFramesWaited(), std::vector<int>(30, -1));
    EXPECT_FALSE(game.getPopupMenu()->getVisible());
    EXPECT_FALSE(game.getSwitchTeamConfirmMessageBox()->getEnabled());
    EXPECT_FALSE(game.getErrorMessageBox()->getEnabled()) << "no box until one is asked for";
    EXPECT_FALSE(game.getConfirmMessageBox()->getEnabled());
    EXPECT_FALSE(game.isQuitRequested());
    EXPECT_EQ(game.getPerformanceTimerResults(), Shared::Graphics::Vec2i(-1, -1));
    game.getAiInterfaces().push_back(witnessing(game, 0, &seen));
    // An empty entry is allowed in the list; the teardown has to step over it and still reach the
    // player behind it.
    game.getAiInterfaces().push_back(nullptr);
    game.getAiInterfaces().push_back(witnessing(game, 2, &seen));
  }
  // The flag is lowered only after the block, so the match's destructor still runs headless.
  Shared::Platform::RuntimeFlags::headless = false;
  // The computer players go after the match stopped being the active one and before the
  // renderer lets it go and the rates and the units' match are put back.
  const Witnessed atDeletion{40, nullptr, address, address};
  // Two records for three entries, since the null one has no player. Both read 40, no active
  // match, and the match's address for the units and the renderer.
  EXPECT_EQ(seen, (std::vector<Witnessed>{atDeletion, atDeletion}));
  EXPECT_EQ(GameConstants::updateFps, 25);
  EXPECT_EQ(GameConstants::cameraFps, 30);
  EXPECT_EQ(Vrell::Game::Game::activeGame, nullptr);
  EXPECT_EQ(Unit::getGame(), nullptr);
  EXPECT_EQ(Vrell::Game::Renderer::getInstance().getGame(), nullptr);
  Vrell::Game::Logger &logger = Vrell::Game::Logger::getInstance();
  EXPECT_EQ(logger.getState(), Vrell::Game::Lang::getInstance().get("Deleting"));
  EXPECT_FALSE(logger.getShowProgress());
}

TEST_F(GameTest, TheEndIsWrittenToTheSynchronisationLog) {
  using Shared::Util::SystemFlags;
  const std::string logPath = KorvaneTest::scratchDir() + "end-game-synch.log";
  SystemFlags::Close();
  SystemFlags::init(true);
  auto &record = SystemFlags::getDebugTypeSettings(SystemFlags::debugWorldSynch);
  // Name and switch are set before the match exists, because the line looked for is written when
  // the match ends.
  record.logFileName = logPath;
  record.enabled = true;
  { SteppedMatch game; }
  record.enabled = false;
  SystemFlags::Close();
  SystemFlags::init(true);
  EXPECT_THAT(KorvaneTest::readFile(logPath), testing::EndsWith("==== END GAME ====\n"));
}

// C++ runs no destructor for an object whose constructor throws, only those of its finished bases
// and members, so a failed match cannot count on its own destructor to undo the static state.
TEST_F(GameTest, AConstructorThatFailsPartWayLeavesNothingPointingAtIt) {
  // One fails while the members are built (the console's history limit), one in the reset; the
  // sanitizer sees whatever the first leaves behind.
  const char *const failures[][3] = {{"ConsoleMaxLinesStored", "many", "200"},
                                     {"UiScrollSpeed", "brisk", "1.5"}};
  for (const auto &failure : failures) {
    SCOPED_TRACE(failure[0]);
    KorvaneTest::overrideGameSettings({{failure[0], failure[1]}});
    EXPECT_ANY_THROW(SteppedMatch());
    // The third column is a readable value and goes back before the checks; otherwise the second
    // round would fail on the first round's setting.
    KorvaneTest::overrideGameSettings({{failure[0], failure[2]}});
    EXPECT_EQ(GameConstants::updateFps, 25);
    EXPECT_EQ(GameConstants::cameraFps, 30);
    EXPECT_EQ(Vrell::Game::Game::activeGame, nullptr);
    EXPECT_EQ(Unit::getGame(), nullptr);
  }
}

TEST_F(GameTest, SmallOperationsOfTheMatch) {
  SteppedMatch game;
  struct Keys {
    bool left, right, up, down;
    float moveX, moveZ;
  } cases[] = {{true, true, true, true, -1.0f, 1.0f},
               {false, true, false, true, 1.0f, -1.0f},
               {false, false, false, false, 0.5f, 0.5f}};
  // Left wins over right and up over down when both are held, so the first case gives -1 and 1.
  // With no key held the 0.5 set here stays, a value that none of the keys produces.
  for (const Keys &c : cases) {
    game.getGameCamera()->setMoveX(0.5f);
    game.getGameCamera()->setMoveZ(0.5f);
    game.setCameraKeysDown(c.left, c.right, c.up, c.down);
    game.restoreCameraMoveX();
    game.restoreCameraMoveZ();
    EXPECT_EQ(game.getGameCamera()->getMove().x, c.moveX);
    EXPECT_EQ(game.getGameCamera()->getMove().z, c.moveZ);
  }

  for (int expected : {1, 2, 3, 0}) {
    game.cycleRenderExtraTeamColor();
    EXPECT_EQ(game.getTeamColorMarkerMode(), expected);
  }

  // The middle button goes back to the game camera only once the match shows its first frame.
  game.getGameCamera()->setState(Vrell::Game::GameCamera::csFree);
  game.mouseUpCenter(10, 10);
  EXPECT_EQ(game.getGameCamera()->getState(), Vrell::Game::GameCamera::csFree);
  game.setGameStarted(true);
  game.setFramesRendered(1);
  game.mouseUpCenter(10, 10);
  EXPECT_EQ(game.getGameCamera()->getState(), Vrell::Game::GameCamera::csGame);

  Vrell::Game::Console *console = game.getConsole();
  console->addLine("earlier", false, "Bo", Shared::Graphics::Vec3f(0.5f, 0.5f, 0.5f), true);
  game.consoleAddLine("shell says hello");
  ASSERT_EQ(console->getLineCount(), 2) << "the other lines stay";
  // Index 0 is the newest line, so the one added second is read here.
  const Vrell::Game::ConsoleLine line = console->getLine(0);
  EXPECT_EQ(line.text, "shell says hello");
  EXPECT_EQ(line.playerIndex, -1);
  EXPECT_EQ(line.playerName, "");
  EXPECT_EQ(line.color, Shared::Graphics::Vec3f(1.0f, 1.0f, 1.0f));
  EXPECT_FALSE(line.teamOnly);

  Vrell::Game::NetworkCommand command;
  // The setting counts at the time of the call: frame 7 is dropped, and the same match keeps frame
  // 8 once the setting is on.
  game.addNetworkCommandToReplayList(&command, 7);
  EXPECT_TRUE(game.getRecordedNetworkCommands().empty()) << "SaveCommandsForReplay is off";
  KorvaneTest::overrideGameSettings({{"SaveCommandsForReplay", "true"}});
  game.addNetworkCommandToReplayList(&command, 8);
  // Switched off before the ASSERT, which would leave the test on failure.
  KorvaneTest::overrideGameSettings({{"SaveCommandsForReplay", "false"}});
  ASSERT_EQ(game.getRecordedNetworkCommands().size(), 1u);
  EXPECT_EQ(game.getRecordedNetworkCommands()[0].first, 8);
}

TEST_F(GameTest, AMatchOwnsItsWorldScriptsAndStatisticsAndKeepsItsSettings) {
  Vrell::Game::GameSettings settings;
  settings.setMap("delta");
  const Vrell::Game::Game game(nullptr, settings);
  ASSERT_NE(game.getWorld(), nullptr);
  ASSERT_NE(game.getScriptManager(), nullptr);
  EXPECT_EQ(game.getGameSettings()->getMap(), "delta");
  // Both getters have to give the same pointer, so what the world counts is what the match
  // reports.
  EXPECT_EQ(game.getStats(), game.getWorld()->getStats());
  EXPECT_EQ(game.getThisFactionIndex(), 0);
  EXPECT_EQ(game.getWorld()->getGame(), nullptr) << "set when the world is initialised";
}

TEST_F(GameTest, ADestroyedUnitLeavesTheSelectionAtItsFirstPlace) {
  FakeGame game;
  // Unit 1 is in the selection twice. Removing it once takes the entry at place 0 and leaves 2, 1,
  // 3; unit 9 is not there and changes nothing.
  for (int id : {1, 2, 1, 3}) game.fakeSelection->add(unitHandle(id));
  game.removeUnitFromSelection(unitHandle(1));
  game.removeUnitFromSelection(unitHandle(9));
  ASSERT_EQ(game.fakeSelection->getCount(), 3);
  EXPECT_EQ(game.fakeSelection->getUnit(0), unitHandle(2));
  EXPECT_EQ(game.fakeSelection->getUnit(1), unitHandle(1));
  EXPECT_EQ(game.fakeSelection->getUnit(2), unitHandle(3));
}

TEST_F(GameTest, DeathsCountOnlyForUnitTypesThatCountThemAndConsumptionStartsOn) {
  Vrell::Game::Stats stats;
  stats.die(3, true);
  stats.die(3, false);
  stats.die(3, true);
  // Three deaths are reported for index 3 and the one flagged false is not counted, which leaves
  // 2.
  EXPECT_EQ(stats.getDeaths(3), 2);
  EXPECT_EQ(stats.getDeaths(2), 0);

  Vrell::Game::ScriptManager scripts;
  for (int i = 0; i < Vrell::Game::GameSettings::maxSlots; ++i) {
    EXPECT_TRUE(scripts.getPlayerModifiers(i)->getConsumeEnabled());
  }
  // Each slot has its own modifiers, so switching slot 4 off must not reach slot 5.
  scripts.getPlayerModifiers(4)->setConsumeEnabled(false);
  EXPECT_FALSE(scripts.getPlayerModifiers(4)->getConsumeEnabled());
  EXPECT_TRUE(scripts.getPlayerModifiers(5)->getConsumeEnabled());
}

}  // namespace
