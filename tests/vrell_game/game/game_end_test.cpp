// Leaving a match: the statistics it hands on, the teardown that the main loop's quit check
// starts, the battle-end screen that owns the ended match, the pause requests and the script
// videos of a headless match.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/commander.h"
#include "game/game.h"
#include "game/stats.h"
#include "global/game_constants.h"
#include "graphics/renderer.h"
#include "main/battle_end.h"
#include "main/intro.h"
#include "main/program.h"
#include "network/network_manager.h"
#include "platform/sdl/runtime_flags.h"
#include "support/game_settings_fixture.h"
#include "support/match_fakes.h"
#include "support/recording_renderer.h"
#include "support/test_support.h"
#include "util/system_flags.h"
#include "vrell_game/game/pause_commander.h"
#include "world/world.h"

namespace {

using MatchEndTest::PauseCommander;

using Shared::Util::SystemFlags;
using Vrell::Game::GameConstants;
using Vrell::Game::Stats;

// A match that the shell can make current without loading anything; its saves are written to
// a list that outlives it.
class EndingGame : public KorvaneTest::FakeGame {
 public:
  // Both pointers are borrowed and the destructor still writes through one of them, so a test
  // declares the list and the flag before the Program or match that uses them.
  EndingGame(std::vector<std::string> *saves, bool *deleted,
             const Vrell::Game::GameSettings &settings = Vrell::Game::GameSettings(),
             bool headlessHost = false)
      : FakeGame(settings), saves(saves), deleted(deleted) {
    // Sets the base's own field, because the first test reads the mode back from the collected
    // statistics.
    masterserverMode = headlessHost;
    // The raw pointer is taken before the move, as the unique_ptr is empty afterwards. It stays
    // valid only as long as commander holds this object.
    auto own = std::make_unique<PauseCommander>(world.get());
    pauses = own.get();
    commander = std::move(own);
  }
  // The flag lies outside the match, so a test can ask whether the match is gone without touching
  // the deleted object.
  ~EndingGame() override { *deleted = true; }
  void load(int) override {}
  void init(bool) override {}
  // Records the folder and name joined, writes no file, and returns the same path as a successful
  // save would.
  std::string saveGame(const std::string &name, const std::string &folder) override {
    saves->push_back(folder + name);
    return folder + name;
  }
  // Only raises the flag. Nothing ends until the program's next loop reaches the quit check.
  void requestQuit() { quitRequested = true; }
  void setPausedFlag(bool value) { paused = value; }

  PauseCommander *pauses;

 private:
  std::vector<std::string> *saves;
  bool *deleted;
};

class GameEndTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::registeredGameSettings();
    KorvaneTest::overrideWindowSettings("1024", "768");
    // The first test raises updateFps to 120 and expects exactly this 25, with cameraFps at 30,
    // once its match has ended.
    GameConstants::updateFps = 25;
    GameConstants::cameraFps = 30;
    Shared::Platform::RuntimeFlags::headless = true;
    Vrell::Game::Renderer::replaceInstance(&renderer);
  }
  void TearDown() override {
    // The renderer is a member of the fixture, so it has to leave the singleton before the fixture
    // is destroyed.
    Vrell::Game::Renderer::replaceInstance(nullptr);
    KorvaneTest::overrideGameSettings({{"AutoTest", "false"}});
    // The network manager is shared by the whole process; ending it keeps an adopted role out of
    // the next test.
    Vrell::Game::NetworkManager::getInstance().end();
    Shared::Platform::RuntimeFlags::headless = false;
    GameConstants::updateFps = 40;
    GameConstants::cameraFps = 100;
  }
  // Each role but the client gets the plain endpoint. Naming the interface's pointer type on the
  // client branch gives the conditional one type that the other branch can convert to.
  void adoptNetwork(Vrell::Game::NetworkRole role) {
    Vrell::Game::NetworkManager::getInstance().adoptGameNetworkInterface(
        role, role == Vrell::Game::nrClient ? std::unique_ptr<Vrell::Game::GameNetworkInterface>(
                                                  std::make_unique<KorvaneTest::ScriptedClient>())
                                            : std::make_unique<KorvaneTest::FakeEndpoint>());
  }

  KorvaneTest::RecordingRenderer renderer;
};

TEST_F(GameEndTest, TheQuitCheckEndsTheMatchOnceAndTheBattleEndScreenOwnsIt) {
  const std::string log = KorvaneTest::scratchDir() + "end-game-system.log";
  // Restarts the log system before its settings are fetched, so the reference below belongs to the
  // new start. The end of the test switches the type off through that reference before it closes
  // the system again.
  SystemFlags::Close();
  SystemFlags::init(true);
  auto &system = SystemFlags::getDebugTypeSettings(SystemFlags::debugSystem);
  system.logFileName = log;
  system.enabled = true;
  // This setting brings the printed statistics block; the next test runs without it and expects no
  // block.
  KorvaneTest::overrideGameSettings({{"AutoTest", "true"}});
  adoptNetwork(Vrell::Game::nrServer);

  std::vector<std::string> saves;
  bool deleted = false;
  Vrell::Game::Program program;
  // The program owns the match from setState on, and later the battle-end screen does. The raw
  // pointer may be used until that screen is replaced.
  auto *game = new EndingGame(&saves, &deleted, Vrell::Game::GameSettings(), true);
  program.setState(game);
  // The player sped the match up.
  game->setSpeed(3);
  GameConstants::updateFps = 120;
  game->requestQuit();
  // Read before the loop, so that an equal count afterwards shows that no further frame was
  // counted.
  const int framesBefore = game->getFps();

  testing::internal::CaptureStdout();
  program.loop();
  const std::string out = testing::internal::GetCapturedStdout();

  auto *screen = dynamic_cast<Vrell::Game::BattleEnd *>(program.getState());
  // An assertion and not an expectation, because the lines below dereference the screen.
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screen->getOriginState(), game);
  EXPECT_FALSE(deleted);
  EXPECT_EQ(game->getFps(), framesBefore) << "the frame ends at the quit check";
  EXPECT_TRUE(game->getGameEnded());
  EXPECT_TRUE(screen->getStats().getIsMasterserverMode());
  ASSERT_NE(screen->getGameSettings(), nullptr);
  EXPECT_EQ(GameConstants::updateFps, 25);
  EXPECT_EQ(GameConstants::cameraFps, 30);
  // The match object still exists here, as the deleted flag showed, but it is no longer the active
  // one.
  EXPECT_EQ(Vrell::Game::Game::activeGame, nullptr);
  EXPECT_EQ(Vrell::Game::NetworkManager::getInstance().getNetworkRole(), Vrell::Game::nrNone);
  // Built from the statistics the screen holds, so a match in the output also proves that the
  // printed and the handed-on figures agree.
  const std::string block = "Game ending with stats:\n-----------------------\n" +
                            screen->getStats().getStats() + "-----------------------\n";
  EXPECT_THAT(out, testing::HasSubstr(block));
  // Equal first and last positions mean a single occurrence. Both would also be equal if the block
  // were absent, which the expectation before this one rules out.
  EXPECT_EQ(out.find(block), out.rfind(block)) << "printed once";

  // Replacing the screen deletes the match, which neither dumps nor saves again.
  program.setState(new Vrell::Game::Intro(&program));
  EXPECT_TRUE(deleted);
  system.enabled = false;
  SystemFlags::Close();
  SystemFlags::init(true);
  // Counted after the match was deleted, so a save made by the destructor would show up as a third
  // entry.
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(saves[0], "saved/korvane-saved.xml") << "the debug dump's save";
  EXPECT_THAT(saves[1], testing::MatchesRegex("saved/korvane-auto-saved_[0-9]{8}_[0-9]{6}\\.xml"));
}

TEST_F(GameEndTest, ThePlayerOfAMatchLeavesWithItsStatisticsAndNoBlockOutsideTheTest) {
  std::vector<std::string> saves;
  bool deleted = false;
  Vrell::Game::Program program;
  auto *game = new EndingGame(&saves, &deleted);
  program.setState(game);
  // Takes the two halves of leaving one by one, without the main loop: first the statistics, then
  // the change of screen.
  Stats stats = game->quitAndCollectStats();
  EXPECT_FALSE(stats.getIsMasterserverMode());
  testing::internal::CaptureStdout();
  Vrell::Game::Game::exitGameState(&program, stats);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::Not(testing::HasSubstr("Game ending with stats")));
  EXPECT_NE(dynamic_cast<Vrell::Game::BattleEnd *>(program.getState()), nullptr);
  EXPECT_TRUE(saves.empty());
}

TEST_F(GameEndTest, OnlyTheAdministratorAsksForAPauseAndAResumeAloneNeedsNoRecord) {
  Vrell::Game::GameSettings network;
  network.setFactionCount(2);
  network.setFactionControl(1, Vrell::Game::ctNetwork);
  Vrell::Game::GameSettings adminNetwork = network;
  adminNetwork.setMasterserver_admin(0);  // the client's session key
  struct Case {
    std::string name;
    Vrell::Game::NetworkRole role;
    Vrell::Game::GameSettings settings;
    std::vector<std::string> calls;
    bool pausedAfterResume;
  } cases[] = {
      {"the host of a network match", Vrell::Game::nrServer, network, {"pause", "resume"}, true},
      {"the host alone", Vrell::Game::nrServer, {}, {"pause"}, false},
      {"the administrating client", Vrell::Game::nrClient, adminNetwork, {"pause", "resume"}, true},
      {"another client", Vrell::Game::nrClient, network, {}, true},
      {"no network role", Vrell::Game::nrNone, {}, {}, true},
  };
  // With a network slot the resume goes to the commander, which only records it, so the flag stays
  // up. The host alone has just "pause" recorded, and its resume lowers the flag directly.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the role of the case before; the case without a role relies on this, since it adopts
    // nothing.
    Vrell::Game::NetworkManager::getInstance().end();
    if (c.role != Vrell::Game::nrNone) adoptNetwork(c.role);
    std::vector<std::string> saves;
    bool deleted = false;
    EndingGame game(&saves, &deleted, c.settings);
    // Raised by hand because the recording commander never pauses the match; the resume needs
    // something to lower.
    game.setPausedFlag(true);
    game.requestPause(true);
    game.requestPause(false);
    EXPECT_EQ(game.pauses->calls, c.calls);
    EXPECT_EQ(game.getPaused(), c.pausedAfterResume);
  }
}

TEST_F(GameEndTest, AHeadlessMatchNeitherPausesNorPlaysAStaticVideo) {
  // The host role may ask for a pause, as the test above shows, so an empty list here comes from
  // running headless.
  adoptNetwork(Vrell::Game::nrServer);
  std::vector<std::string> saves;
  bool deleted = false;
  EndingGame game(&saves, &deleted);
  game.playStaticVideo("clip.y4m");
  game.playStreamingVideo("clip.y4m");
  game.stopAllVideo();
  game.update();
  EXPECT_TRUE(game.pauses->calls.empty());
  EXPECT_FALSE(game.getPlayingStaticVideo());
  EXPECT_FALSE(game.getPaused());
}

}  // namespace
