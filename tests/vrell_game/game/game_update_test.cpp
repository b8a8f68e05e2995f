/*
 * Runs a match's update and tick by hand and compares the world frames they produce under
 * different speeds, pauses, replays, computer players, client lag and errors. The fixture holds
 * one match at a time: match() builds it and adopts a host interface, joinAsClient() swaps that
 * for a scripted client, and addComputerFactions() adds factions whose steps write to a log.
 * framesAfter() then drives updates and counts frames. Configuration, network manager, tick source
 * and frame hook are shared by the whole process. Some looping tests call TearDown() themselves,
 * to end a match while the locals its steps refer to still exist.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ai/ai_interface.h"
#include "ai/ai_interface_thread.h"
#include "game/console.h"
#include "game/game.h"
#include "game/script_manager.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "support/fake_endpoint.h"
#include "support/fake_ticks.h"
#include "support/game_settings_fixture.h"
#include "support/match_fakes.h"
#include "support/test_support.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "util/deterministic_math.h"
#include "util/system_flags.h"

using KorvaneTest::ScriptedClient;
using KorvaneTest::SteppedGame;
using Vrell::Game::Faction;
using Vrell::Game::GameSettings;
using Vrell::Game::NetworkManager;

namespace {

class GameUpdateTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    // The boxes centre themselves on the screen.
    KorvaneTest::overrideWindowSettings("1024", "768");
    // An interface left by an earlier test could make the match look like an online one, so each
    // test starts without.
    NetworkManager::getInstance().end();
  }
  void TearDown() override {
    // The world holds plain pointers to factions the fixture owns, so they are taken out before
    // the match ends. Tests with rounds may have called this already, hence the check for no
    // match.
    if (game != nullptr) game->fakeWorld->clearFactions();
    game.reset();
    NetworkManager::getInstance().end();
    KorvaneTest::overrideGameSettings(
        {{"EnableNewThreadManager", "false"}, {"EnableAIWorkerThreads", "true"}});
  }

  Shared::Platform::Mutex hostMutex;
  // The new match is built first, then the assignment destroys the old one, and only then is the
  // interface adopted; adopted earlier, it would be ended along with the old match. References
  // from an earlier call are dead after this.
  SteppedGame &match(const GameSettings &settings = GameSettings()) {
    game = std::make_unique<SteppedGame>(settings);
    // Every match has a game network interface, single player a host's without slots; the
    // match before ended its own.
    NetworkManager::getInstance().adoptGameNetworkInterface(
        Vrell::Game::nrServer, std::make_unique<KorvaneTest::FakeEndpoint>(&hostMutex));
    return *game;
  }
  // World frames that the updates ran.
  int framesAfter(int updates) {
    const int before = game->getWorld()->getFrameCount();
    for (int i = 0; i < updates; ++i) game->update();
    return game->getWorld()->getFrameCount() - before;
  }
  ScriptedClient *joinAsClient() {
    auto own = std::make_unique<ScriptedClient>();
    // The plain pointer is taken before the move empties own. The manager owns the client from
    // then on, so the pointer holds only until the manager ends or replaces it.
    ScriptedClient *client = own.get();
    NetworkManager::getInstance().adoptGameNetworkInterface(Vrell::Game::nrClient, std::move(own));
    return client;
  }
  // Computer-controlled factions 0 to count - 1, none of them the local player's; each step
  // logs "step <faction> <world frame>".
  void addComputerFactions(int count, std::vector<std::string> *log) {
    // Headless, a faction loads no colour texture.
    const bool wasHeadless = Shared::Platform::RuntimeFlags::headless;
    Shared::Platform::RuntimeFlags::headless = true;
    for (int i = 0; i < count; ++i) {
      factions.push_back(std::make_unique<Faction>());
      factions.back()->init(&factionType, Vrell::Game::ctCpu, &tree, nullptr, i, i, i, false, false,
                            nullptr);
      game->fakeWorld->addFaction(factions.back().get());
      Vrell::Game::World *world = game->getWorld();
      // The step captures log by address, so the vector has to live as long as the steps can run.
      // On a new match interface i lands at index i of the list, which tests rely on to replace
      // one.
      game->getAiInterfaces().push_back(KorvaneTest::scriptedAiInterface(
          *game, i, [this, log, world](Vrell::Game::AiInterface &ai) {
            // Steps can run on several workers at once, and they push into the same vector.
            std::lock_guard<std::mutex> lock(logMutex);
            log->push_back("step " + std::to_string(ai.getFactionIndex()) + " " +
                           std::to_string(world->getFrameCount()));
          }));
    }
    Shared::Platform::RuntimeFlags::headless = wasHeadless;
    game->fakeWorld->setFactionHandOff(Vrell::Game::FactionHandOff::inlineWalk);
  }

  std::mutex logMutex;
  Vrell::Game::FactionType factionType;
  Vrell::Game::TechTree tree{std::vector<std::string>{}};
  std::vector<std::unique_ptr<Faction>> factions;
  // Declared last and so destroyed first, ahead of the factions, type data and mutexes that its
  // world and steps point to.
  std::unique_ptr<SteppedGame> game;
};

TEST_F(GameUpdateTest, ASecondOfUpdatesRunsTheWorldFramesOfItsSpeed) {
  struct Case {
    int speed;
    int framesPerSecond;
  };
  // Forty updates make a second. At speeds 1, 3 and 8 every update runs that many world frames, so
  // 3 gives 120; speed 0 runs one frame in every second update, which gives 20.
  for (const Case c : {Case{0, 20}, Case{1, 40}, Case{3, 120}, Case{8, 320}}) {
    SCOPED_TRACE(c.speed);
    match().setSpeed(c.speed);
    EXPECT_EQ(framesAfter(40), c.framesPerSecond);
    game->tick();
  }
  // At "Slow" the count is raised before the loops are chosen: the second's first update runs
  // none, its second one.
  match().setSpeed(0);
  // With the count at 1 no frame runs, at 2 one does. An update without a frame still counts, so
  // getUpdateFps() ends at 2.
  EXPECT_EQ(framesAfter(1), 0);
  EXPECT_EQ(framesAfter(1), 1);
  EXPECT_EQ(game->getUpdateFps(), 2);
  EXPECT_EQ(game->getMouse2d(), 2);
}

TEST_F(GameUpdateTest, TimeStandsStillWhilePausedOrAMenuIsOpenAloneButOnlyWhilePausedOnline) {
  SteppedGame &game = match();
  game.setPausedFlag(true);
  EXPECT_EQ(framesAfter(4), 0);
  EXPECT_EQ(game.replayCommander->executions, 4) << "pause and resume still execute";
  // A static video whose player the render step already deleted still ends its pause.
  game.setPlayingStaticVideo(true);
  game.update();
  EXPECT_FALSE(game.getPlayingStaticVideo());
  EXPECT_EQ(game.pauseRequests, std::vector<bool>{false});
  // The test clears the pause itself, so frames held back below are the menus' doing.
  game.setPausedFlag(false);

  for (Vrell::Game::PopupMenu *menu : {game.getPopupMenu(), game.getPopupMenuSwitchTeams()}) {
    menu->setVisible(true);
    EXPECT_EQ(framesAfter(2), 0);
    menu->setVisible(false);
  }
  game.setInGameMenuState(std::make_unique<Vrell::Game::ProgramState>(nullptr));
  EXPECT_EQ(framesAfter(2), 0) << "the key-setup screen";

  joinAsClient();
  // The key-setup state from above is still set too, so both kinds of menu are open while two
  // updates run two frames.
  game.getPopupMenu()->setVisible(true);
  EXPECT_EQ(framesAfter(2), 2) << "a network match goes on under its menus";
  game.setPausedFlag(true);
  EXPECT_EQ(framesAfter(2), 0);
}

TEST_F(GameUpdateTest, AReplayPlaysOutInOneUpdateEvenPausedAndAHeldWorldEndsTheLoop) {
  SteppedGame &game = match();
  game.setPausedFlag(true);
  game.replayCommander->replayLeft = 7;
  // getUpdateLoops() gives 1, yet the next update runs seven frames: it goes on until the replay
  // has nothing left, pause or not.
  EXPECT_EQ(game.getUpdateLoops(), 1);
  EXPECT_EQ(framesAfter(1), 7);
  EXPECT_EQ(game.replayCommander->replayLeft, 0);
  EXPECT_EQ(game.replayProgress, (std::vector<std::pair<int, int>>{{0, 7}}))
      << "at most once a second";
  EXPECT_EQ(framesAfter(1), 0) << "then the pause holds again";

  // An error holds the world while its box is read: no frame drains the replay, and the update
  // still returns.
  game.setPausedFlag(false);
  game.replayCommander->replayLeft = 3;
  game.setQuitAfterError(true);
  game.getErrorMessageBox()->setEnabled(true);
  // The replay stays at 3 here, so a loop that waited only for it to run out would never return.
  EXPECT_EQ(framesAfter(1), 0);
  EXPECT_EQ(game.replayCommander->replayLeft, 3);
  EXPECT_FALSE(game.isQuitRequested());
}

TEST_F(GameUpdateTest, EachFrameGoesToTheComputerPlayersInFactionOrderBeforeTheWorldSteps) {
  for (const char *threads : {"false", "true"}) {
    SCOPED_TRACE(threads);
    KorvaneTest::overrideGameSettings({{"EnableAIWorkerThreads", threads}});
    SteppedGame &game = match();
    std::vector<std::string> log;
    addComputerFactions(3, &log);
    game.getScriptManager()->getPlayerModifiers(1)->setAiEnabled(false);
    game.getAiInterfaces().push_back(nullptr);  // a faction this machine runs no AI for

    game.update();
    // Workers may finish in any order, so the log is sorted and only the set of steps is compared.
    std::sort(log.begin(), log.end());
    // Both lines carry frame 0 though the counter reads 1 afterwards, which shows that the players
    // stepped before the world did.
    EXPECT_EQ(log, (std::vector<std::string>{"step 0 0", "step 2 0"}));
    EXPECT_EQ(game.getWorld()->getFrameCount(), 1);

    // Under the thread manager the controller hands the frame to the workers.
    log.clear();
    KorvaneTest::overrideGameSettings({{"EnableNewThreadManager", "true"}});
    std::vector<Shared::Platform::SlaveThreadControllerInterface *> workers;
    for (int j : {0, 2}) {
      // Without workers the players step inline under the manager as well.
      if (auto *worker = game.getAiInterfaces()[j]->getWorkerThread()) workers.push_back(worker);
    }
    game.getMasterController()->setSlaves(workers);
    game.update();
    std::sort(log.begin(), log.end());
    EXPECT_EQ(log, (std::vector<std::string>{"step 0 1", "step 2 1"}));
    EXPECT_EQ(game.getWorld()->getFrameCount(), 2);

    // A controller that also holds the switched-off player's worker steps it too; the group id
    // its step drew is made real in the same frame, not left for a later one.
    if (threads == std::string("true")) {
      // The controller holds at most the workers of 0 and 2 at this point, so replacing player 1
      // leaves it no pointer to a destroyed worker.
      game.getAiInterfaces()[1] = KorvaneTest::scriptedAiInterface(
          game, 1, [](Vrell::Game::AiInterface &ai) { ai.getNextCommandGroupId(); });
      workers.clear();
      for (int j : {0, 1, 2}) workers.push_back(game.getAiInterfaces()[j]->getWorkerThread());
      game.getMasterController()->setSlaves(workers);
      const unsigned int idsBefore = game.getWorld()->getNextCommandGroupId();
      game.update();
      // Reading an id also draws one. If idsBefore is 5, the player's step takes 6 and this
      // reading gets 7, hence plus 2; an id still pending would leave this reading at 6.
      EXPECT_EQ(game.getWorld()->getNextCommandGroupId(), idsBefore + 2);
    }
    KorvaneTest::overrideGameSettings({{"EnableNewThreadManager", "false"}});
    // Ends the match and its workers while log is still in scope; the factions go only after the
    // world has let go of them.
    TearDown();
    factions.clear();
  }
}

TEST_F(GameUpdateTest, ASlowUpdateUnderShowPerfStatsPrintsItsStepsAfterTheFrameLine) {
  KorvaneTest::FakeTicks ticks;
  SteppedGame &game = match();
  std::vector<std::string> log;
  addComputerFactions(1, &log);
  // The world frame's computer player takes 60 ms of the injected clock.
  game.getAiInterfaces()[0] = KorvaneTest::scriptedAiInterface(
      game, 0, [&](Vrell::Game::AiInterface &) { ticks.advance(60); });
  const std::string step =
      "In \\[game\\.cpp::Vrell::Game::Game::runUpdateSteps\\] Line: [0-9]+ took msecs: ";
  for (const bool perfStats : {false, true}) {
    SCOPED_TRACE(perfStats);
    KorvaneTest::overrideGameSettings({{"ShowPerfStats", perfStats ? "true" : "false"}});
    // Read before the update, as the frame line names the frame about to run: the first round runs
    // frame 0 and prints nothing, the second prints 1.
    const int frame = game.getWorld()->getFrameCount();
    testing::internal::CaptureStdout();
    game.update();
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(game.getWorld()->getFrameCount(), frame + 1);
    if (!perfStats) {
      EXPECT_EQ(out, "");
      continue;
    }
    // The first step has to take 0 and each later one 0 or 60. The pattern would also accept a run
    // of zeros, so the next check asks for a 60.
    EXPECT_THAT(out, testing::MatchesRegex("=============== FRAME: " + std::to_string(frame) + " " +
                                           step + "0\n(" + step + "(0|60)\n)+"));
    EXPECT_THAT(out, testing::HasSubstr(" took msecs: 60\n"));
  }
  KorvaneTest::overrideGameSettings({{"ShowPerfStats", "false"}});
}

// A clock that jumps a second at every reading.
uint32_t fastTicks() {
  // Static, so the readings go on rising from round to round. Some twenty readings use up the
  // 20000 ms limit, and the wait runs out without twenty real seconds.
  static uint32_t now = 0;
  return now += 1000;
}

std::atomic<bool> holdWorkers{false};
// As the frame entry hook it keeps a worker from starting its step; the short sleep spares the
// processor while it waits.
void holdWhileAsked(Vrell::Game::AiInterface *, int) {
  while (holdWorkers.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_F(GameUpdateTest, AComputerPlayerLateByTwentySecondsEndsTheMatchBeforeTheWorldSteps) {
  for (const char *manager : {"false", "true"}) {
    SCOPED_TRACE(manager);
    KorvaneTest::overrideGameSettings({{"EnableNewThreadManager", manager}});
    SteppedGame &game = match();
    std::vector<std::string> log;
    addComputerFactions(1, &log);
    game.getMasterController()->setSlaves({game.getAiInterfaces()[0]->getWorkerThread()});
    holdWorkers = true;
    Vrell::Game::AiInterfaceThread::setFrameEntryHook(holdWhileAsked);
    Shared::Platform::setTickSource(fastTicks);
    game.update();
    EXPECT_EQ(game.getWorld()->getFrameCount(), 0);
    EXPECT_TRUE(game.getQuitAfterError());
    EXPECT_THAT(game.getErrorMessageBox()->getText(),
                testing::StartsWith("The computer player of faction 0 [] has not finished world "
                                    "frame 0 within 20000 ms; the match cannot go on"));

    // While the player reads the box the world is held: the late player is neither handed its
    // frame again nor waited for another twenty seconds.
    game.update();
    Shared::Platform::setTickSource(nullptr);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(game.getWorld()->getFrameCount(), 0);
    EXPECT_FALSE(game.isQuitRequested());
    // The held step goes on once let go; the match's end joins its worker.
    holdWorkers = false;
    // The flag falls first, since this joins the worker and would wait forever on a held one. The
    // hook is taken out only when no worker is left to call it.
    TearDown();
    Vrell::Game::AiInterfaceThread::setFrameEntryHook(nullptr);
    // One entry, not two: the second update did not hand out frame 0 again.
    EXPECT_EQ(log, (std::vector<std::string>{"step 0 0"}));
    factions.clear();
  }
}

TEST_F(GameUpdateTest, AComputerPlayerWhoseWorkerHasEndedEndsTheMatchAtOnce) {
  for (const char *manager : {"false", "true"}) {
    SCOPED_TRACE(manager);
    KorvaneTest::overrideGameSettings({{"EnableNewThreadManager", manager}});
    SteppedGame &game = match();
    std::vector<std::string> log;
    addComputerFactions(1, &log);
    Vrell::Game::AiInterfaceThread *worker = game.getAiInterfaces()[0]->getWorkerThread();
    game.getMasterController()->setSlaves({worker});
    // The worker is told to quit and seen to end before the update, so it cannot pick up the frame
    // by chance.
    worker->setQuitStatus(true);
    ASSERT_TRUE(worker->waitTillEnded(5000));

    // Its step never runs: the world does not step as if it had, and nobody waits out the
    // twenty seconds for a report that cannot come.
    const auto start = std::chrono::steady_clock::now();
    game.update();
    // Real time is measured here. Ten seconds lie well below the twenty of the full wait and leave
    // room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(game.getWorld()->getFrameCount(), 0);
    EXPECT_TRUE(game.getQuitAfterError());
    EXPECT_THAT(game.getErrorMessageBox()->getText(),
                testing::StartsWith("The computer player of faction 0 [] has not finished world "
                                    "frame 0 within 20000 ms; the match cannot go on"));
    EXPECT_TRUE(log.empty());
    KorvaneTest::overrideGameSettings({{"EnableNewThreadManager", "false"}});
    TearDown();
    factions.clear();
  }
}

TEST_F(GameUpdateTest, AComputerPlayerWhoseStepFailsEndsTheMatchWithItsText) {
  for (const char *manager : {"false", "true"}) {
    SCOPED_TRACE(manager);
    KorvaneTest::overrideGameSettings({{"EnableNewThreadManager", manager}});
    SteppedGame &game = match();
    std::vector<std::string> log;
    addComputerFactions(2, &log);
    // Swapped before the workers are collected, so the controller gets the worker of the throwing
    // player and not that of the one destroyed here.
    game.getAiInterfaces()[1] = KorvaneTest::scriptedAiInterface(
        game, 1, [](Vrell::Game::AiInterface &) { throw std::runtime_error("rule 7 broke"); });
    std::vector<Shared::Platform::SlaveThreadControllerInterface *> workers;
    for (auto &ai : game.getAiInterfaces()) workers.push_back(ai->getWorkerThread());
    game.getMasterController()->setSlaves(workers);

    game.update();
    EXPECT_EQ(game.getWorld()->getFrameCount(), 0);
    EXPECT_TRUE(game.getQuitAfterError());
    EXPECT_THAT(game.getErrorMessageBox()->getText(), testing::HasSubstr("rule 7 broke"));
    KorvaneTest::overrideGameSettings({{"EnableNewThreadManager", "false"}});
    TearDown();
    factions.clear();
  }
}

TEST_F(GameUpdateTest, AClientCatchesUpOrWaitsOnlyWhenEnoughKeyframesAgree) {
  GameSettings settings;
  settings.setNetworkFramePeriod(20);
  SteppedGame &game = match(settings);
  ScriptedClient *client = joinAsClient();
  // Puts the world on a keyframe, sets what the client reports and calls the correction directly.
  // Keyframe 3 with 7 behind gives world frame 60 and last received frame 67; 0 behind leaves the
  // received frame at 0, so that only the wait matters.
  const auto atKeyframe = [&](int keyframe, uint64_t behind, int64_t waited) {
    game.fakeWorld->setFrameCount(keyframe * 20);
    client->lastReceivedFrame = behind == 0 ? 0 : keyframe * 20 + behind;
    client->millisecondsWaited = waited;
    game.correctClientLag(client);
  };
  const std::vector<int> unmeasured(Vrell::Game::Game::lagSlotCount, -1);

  // Frame 39 is one short of two periods of 20, so neither the 61 frames behind nor the 500 ms may
  // be recorded.
  game.fakeWorld->setFrameCount(39);
  client->lastReceivedFrame = 100;
  client->millisecondsWaited = 500;
  game.correctClientLag(client);
  EXPECT_EQ(game.getClientFramesBehind(), unmeasured) << "nothing before two periods";
  EXPECT_EQ(game.getClientFramesWaited(), unmeasured);

  // Keyframes 2 to 30 fill 29 slots (the 30th is the one each call clears); keyframe 2 is just
  // 5 behind, which is not behind, so the 29 agree only once keyframe 31 clears its slot.
  for (int keyframe = 2; keyframe <= 30; ++keyframe) {
    // Apart from the 5 at keyframe 2 the values cycle through 7, 8 and 9. A single slot that is
    // not behind is enough to hold the decision back.
    atKeyframe(keyframe, keyframe == 2 ? 5 : 7 + keyframe % 3, 0);
    ASSERT_EQ(game.getClientSpeedUpFrames(), 0) << keyframe;
    if (keyframe == 2) {
      ASSERT_EQ(game.getClientFramesBehind()[2], 5) << "measured from 2 periods";
    }
  }
  atKeyframe(31, 9, 0);
  EXPECT_EQ(game.getClientSpeedUpFrames(), 2) << "the smallest, 7, less 5";
  // Both lists start afresh after a decision, so the next one needs new measurements.
  EXPECT_EQ(game.getClientFramesBehind(), unmeasured);
  EXPECT_EQ(game.getClientFramesWaited(), unmeasured);

  // Waits of 100, 200, 300 and 500 ms are 4, 8, 12 and 20 frames at 40 a second.
  const int64_t waits[] = {100, 200, 300, 500};
  for (int i = 0; i < 4; ++i) {
    atKeyframe(40 + i, 0, waits[i]);
    // At 40 frames a second one frame lasts 25 ms. Three waits decide nothing; the fourth gives
    // the mean, (4 + 8 + 12 + 20) / 4 = 11 frames.
    EXPECT_EQ(game.getClientSlowDownFrames(), i < 3 ? 0 : 11) << i;
  }
  // The 2 frames of catching up from keyframe 31 are gone by now, so the client is not told to
  // hurry and wait at once.
  EXPECT_EQ(game.getClientSpeedUpFrames(), 0);
  EXPECT_EQ(game.getClientFramesWaited(), unmeasured);

  // Waiting runs no world update for that many program updates, catching up two.
  game.fakeWorld->setFrameCount(0);
  EXPECT_EQ(framesAfter(11), 0);
  EXPECT_EQ(framesAfter(1), 1);
}

TEST_F(GameUpdateTest, TheTickAveragesTheRatesAndChecksVictoryUntilTheMatchIsDecided) {
  GameSettings settings;
  settings.setDefaultVictoryConditions(true);
  SteppedGame &game = match(settings);
  for (int second = 1; second <= 30; ++second) {
    game.setRenderFps(second == 1 ? 60 : 30);
    for (int i = 0; i < 40; ++i) game.update();
    game.tick();
    // The average is renewed every 15 seconds, and until the first renewal the first reading
    // stands. At 15 it is (60 + 14 * 30) / 15 = 480 / 15 = 32; at 30 the second window holds
    // nothing but 30s.
    const int expected = second < 15 ? 60 : second < 30 ? (60 + 14 * 30) / 15 : 30;
    ASSERT_EQ(game.getAvgRenderFps(), expected) << second;
  }
  EXPECT_EQ(game.getLastUpdateFps(), 40);
  EXPECT_EQ(game.getAvgUpdateFps(), 40);
  EXPECT_EQ(game.getUpdateFps(), 0);
  EXPECT_EQ(game.getLastRenderFps(), 30);
  EXPECT_EQ(game.getTickCount(), 30u);
  EXPECT_EQ(game.standardVictoryChecks, 30) << "the settings' default conditions";
  // The choice is made at each tick, so the changed setting counts from the next one: 30 standard
  // checks, then one by the script, and none once the match is over, 31 in all.
  game.getGameSettings()->setDefaultVictoryConditions(false);
  game.tick();
  EXPECT_EQ(game.scriptedVictoryChecks, 1);
  game.setGameOver(true);
  game.tick();
  EXPECT_EQ(game.standardVictoryChecks + game.scriptedVictoryChecks, 31);

  // The script's timer averages from its start.
  EXPECT_EQ(game.getPerformanceTimerResults(), Shared::Graphics::Vec2i(-1, -1));
  game.startPerformanceTimer();
  EXPECT_EQ(game.getPerformanceTimerResults(), Shared::Graphics::Vec2i(-1, -1));
  game.setRenderFps(20);
  for (int i = 0; i < 10; ++i) game.update();
  game.tick();
  game.endPerformanceTimer();
  // This tick comes after the timer's end and holds no updates; were it counted, the average of 10
  // would fall to 5.
  game.tick();
  EXPECT_EQ(game.getPerformanceTimerResults(), Shared::Graphics::Vec2i(10, 20));
}

TEST_F(GameUpdateTest, SpeedKeysStopAtTheirBoundsAndTellTheConsole) {
  SteppedGame &game = match();
  Vrell::Game::Lang &lang = Vrell::Game::Lang::getInstance();
  const std::string set = lang.get("GameSpeedSet") + " ";
  const Vrell::Game::Console *console = game.getConsole();
  const auto lastLine = [&]() {
    return console->getLineCount() == 0 ? std::string() : console->getLine(0).text;
  };
  game.decSpeed();
  EXPECT_EQ(lastLine(), set + lang.get("Slow"));
  game.incSpeed();
  EXPECT_EQ(lastLine(), set + lang.get("Normal"));
  game.incSpeed();
  game.incSpeed();
  EXPECT_EQ(lastLine(), set + "x3");
  EXPECT_EQ(console->getLineCount(), 4) << "each report keeps the others";
  const Vrell::Game::ConsoleLine line = console->getLine(0);
  EXPECT_EQ(line.playerIndex, -1);
  EXPECT_EQ(line.color, Shared::Graphics::Vec3f(1.0f, 1.0f, 1.0f));
  EXPECT_FALSE(line.teamOnly);

  game.setSpeed(8);
  game.incSpeed();
  EXPECT_EQ(game.getSpeed(), 8) << "FastSpeedLoops";
  game.setSpeed(0);
  game.decSpeed();
  EXPECT_EQ(game.getSpeed(), 0);
  // Still four lines: a key pressed at a bound reports nothing, nor does setSpeed().
  EXPECT_EQ(console->getLineCount(), 4);
}

TEST_F(GameUpdateTest, AnErrorOrALostConnectionEndsTheMatchOnceNoBoxIsShown) {
  SteppedGame &game = match();
  game.setQuitAfterError(true);
  game.update();
  EXPECT_TRUE(game.isQuitRequested());
  EXPECT_EQ(game.getUpdateFps(), 0) << "returns at once";

  // The player reads a box first, with the world held; a headless host ends at once.
  SteppedGame &reading = match();
  ScriptedClient *client = joinAsClient();
  client->setQuit(true);
  reading.getConfirmMessageBox()->setEnabled(true);
  EXPECT_EQ(framesAfter(3), 0);
  EXPECT_EQ(reading.replayCommander->executions, 0);
  // The held updates are still counted, though neither the commander nor the world runs.
  EXPECT_EQ(reading.getUpdateFps(), 3);
  EXPECT_FALSE(reading.isQuitRequested());
  reading.getConfirmMessageBox()->setEnabled(false);
  reading.update();
  EXPECT_TRUE(reading.isQuitRequested());

  SteppedGame &host = match();
  host.setMasterserverMode(true);
  host.getErrorMessageBox()->setEnabled(true);
  host.setQuitAfterError(true);
  host.update();
  EXPECT_TRUE(host.isQuitRequested());
}

TEST_F(GameUpdateTest, AFailedUpdateTellsThePlayersLeavesTheNetworkAndShowsItsBoxOnce) {
  SteppedGame &game = match();
  ScriptedClient *client = joinAsClient();
  game.failure = "the rope broke";
  const std::string systemLog =
      KorvaneTest::debugLogWhile(Shared::Util::SystemFlags::debugSystem, [&] { game.update(); });
  // The log's own line prefix is a time stamp; the text names its place once.
  EXPECT_THAT(systemLog,
              testing::ContainsRegex("\n\\[[^][]*\\] In \\[game\\.cpp::[^][]* Line: [0-9]+\\] "
                                     "Error \\[the rope broke\\]\n"));
  EXPECT_TRUE(game.getQuitAfterError());
  EXPECT_FALSE(game.isQuitRequested());
  ASSERT_EQ(client->chatLines.size(), 1u);
  EXPECT_THAT(client->chatLines[0].text,
              testing::MatchesRegex("In \\[game\\.cpp::.*Line: [0-9]+\\] Error \\[the rope "
                                    "broke\\]\n"));
  EXPECT_EQ(client->chatLines[0].teamIndex, -1);
  EXPECT_TRUE(client->chatLines[0].echoLocal);
  EXPECT_EQ(client->chatLines[0].targetLanguage, "");
  EXPECT_EQ(client->quits, std::vector<bool>{true});
  EXPECT_TRUE(game.getErrorMessageBox()->getEnabled());
  // The box shows the bare text, while the log and the chat line put the place in front.
  EXPECT_EQ(game.getErrorMessageBox()->getText(), "the rope broke");

  game.failure = "and again";
  game.update();
  EXPECT_EQ(game.getErrorMessageBox()->getText(), "the rope broke") << "shown once";
  // The match ends only after the box is closed; until then the updates leave it standing.
  game.getErrorMessageBox()->setEnabled(false);
  game.update();
  EXPECT_TRUE(game.isQuitRequested());
}

TEST_F(GameUpdateTest, AScriptEventsErrorReachesTheUpdatesGuardOnce) {
  Shared::Platform::disableBacktrace = true;
  SteppedGame &game = match();
  ScriptedClient *client = joinAsClient();
  Vrell::Game::ScriptManager *scripts = game.getScriptManager();
  game.fakeWorld->setScriptManager(scripts);
  scripts->init(game.getWorld(), nullptr, nullptr);
  // The event function raises its error with level 0, so Lua puts no script position in front of
  // the message.
  scripts->getLuaScript()->loadCode(
      "registerDayNightEvent() function dayNightTriggerEvent() error('dusk fell', 0) end", "test");
  game.update();
  // Put back before the first ASSERT, which would leave the test on failure.
  Shared::Platform::disableBacktrace = false;
  ASSERT_EQ(client->chatLines.size(), 1u);
  EXPECT_THAT(client->chatLines[0].text,
              testing::HasSubstr(
                  "Error [Error calling lua function [dayNightTriggerEvent] error: Runtime error: "
                  "dusk fell"));
  EXPECT_TRUE(game.getQuitAfterError());
  EXPECT_THAT(game.getErrorMessageBox()->getText(),
              testing::StartsWith("Error calling lua function [dayNightTriggerEvent] error: "));
}

// The local player is faction 0 and is asked whether faction 2, called Rook, may move from team 2
// to team 0. The vote is still open when each test starts.
class TeamSwitchVoteTest : public GameUpdateTest {
 protected:
  void SetUp() override {
    GameUpdateTest::SetUp();
    GameSettings settings;
    settings.setThisFactionIndex(0);
    settings.setNetworkPlayerName(2, "Rook");
    match(settings);
    std::vector<std::string> log;
    addComputerFactions(3, &log);
    // The scripted players hold the address of log, which dies with this function, so they go
    // first.
    game->getAiInterfaces().clear();
    Vrell::Game::SwitchTeamVote vote;
    vote.factionIndex = 2;
    vote.oldTeam = 2;
    vote.newTeam = 0;
    factions[0]->setSwitchTeamVote(vote);
  }
};

TEST_F(TeamSwitchVoteTest, TheVotePromptIsRebuiltUntilTheVoteIsCast) {
  Vrell::Game::GraphicMessageBox *box = game->getSwitchTeamConfirmMessageBox();
  game->update();
  EXPECT_TRUE(box->getEnabled());
  EXPECT_EQ(box->getText(),
            "Allow player [Rook] to join your team\n(changing from team# 2 to "
            "team# 0)?");
  EXPECT_EQ(box->getButtonCount(), 2);
  EXPECT_EQ(factions[0]->getCurrentSwitchTeamVoteFactionIndex(), 2);

  // Closing the box without an answer is not a vote, so the next update asks again.
  box->setEnabled(false);
  game->update();
  EXPECT_TRUE(box->getEnabled());

  factions[0]->getSwitchTeamVote(2)->voted = true;
  box->setEnabled(false);
  game->update();
  EXPECT_FALSE(box->getEnabled());
}

TEST_F(TeamSwitchVoteTest, ATranslatedPromptIsFilledAsText) {
  const std::string root = KorvaneTest::scratchDir() + "vote_language/";
  // The values go in order into %s and %d: Rook, 2 and 0. %n and %x stay as text and take no
  // value, %% becomes %, and the last %s and %d find no value left. As a printf format, %n and %x
  // would each have taken an argument.
  KorvaneTest::writeFile(root + "data/lang/probe.lng",
                         "AllowPlayerJoinTeam=%n%x [%s] %d to %d, 100%% %s %d\n");
  std::filesystem::create_directories(root + "data/lang");
  // English is loaded again at the end while the data path still points at this scratch tree, so
  // its file has to be here as well.
  std::filesystem::copy_file(std::string(KORVANE_SOURCE_DIR) + "/data/lang/english.lng",
                             root + "data/lang/english.lng",
                             std::filesystem::copy_options::overwrite_existing);
  KorvaneTest::setPathCache("data", root);
  // The prompt is put together during the update, so the language has to be loaded first.
  Vrell::Game::Lang::getInstance().loadLanguage("probe", false);
  game->update();
  EXPECT_EQ(game->getSwitchTeamConfirmMessageBox()->getText(), "%n%x [Rook] 2 to 0, 100% %s %d");
  Vrell::Game::Lang::getInstance().loadLanguage("english", false);
  KorvaneTest::setPathCache("data", "");
}

}  // namespace
