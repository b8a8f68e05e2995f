// The host lobby's start modes as a user runs them, korvane in a window under Xvfb: the lobby
// started as a host with its network slots open, the last match started again from its settings
// file, a map previewed by an observer, and a preview without a map name refused with the usage.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "network/network_types.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "vrell_game/main/korvane_process.h"

namespace {

using KorvaneTest::displayEnvironment;
using KorvaneTest::folderWithSettings;
using KorvaneTest::KorvaneProcess;
using testing::HasSubstr;

// What the program prints under --verbose once a match loads its tileset, and the HUD of the
// local player's faction.
const std::string tilesetModels = "/tilesets/reedmere/models/";
const std::string hudLookup = "looking for a HUD [";

TEST(KorvaneHostStart, AStartedHostTakesAClientIntoAnOpenNetworkSlot) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  KORVANE_REQUIRE_OWN_NETWORK();
  // Only the kind of the host's first message is read: reading messages would take the test
  // registry's settings, which the program's in-process tests after this one must not find.
  constexpr int gamePort = 64840;
  const std::string folder = folderWithSettings("starthost");
  KorvaneProcess game(
      {"--starthost", "--use-ports=" + std::to_string(gamePort) + "," +
                          std::to_string(gamePort + 1) + "," + std::to_string(gamePort + 2)},
      folder, displayEnvironment());
  std::unique_ptr<KorvaneTest::WireClient> client;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < end && game.running()) {
    client = std::make_unique<KorvaneTest::WireClient>(gamePort);
    if (client->isConnected()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  ASSERT_TRUE(client != nullptr && client->isConnected()) << game.errorOutput();
  // Only a slot open to the network answers with the host's introduction.
  EXPECT_EQ(client->peekType(10000), Vrell::Game::nmtIntro) << game.errorOutput();
  EXPECT_TRUE(game.running()) << game.errorOutput();
  game.signal(SIGKILL);
  game.wait();
}

TEST(KorvaneHostStart, TheLastGameStartsAgainFromItsSettingsFile) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  const std::string folder = folderWithSettings("autostart-lastgame");
  // The duel with the player in the first slot, on the faction the lobby would not choose.
  std::string settings = KorvaneTest::readFile(KorvaneTest::fixturePath("match/cpu_duel.kvg"));
  for (const auto &[from, to] :
       {std::pair<std::string, std::string>{"FactionControlForIndex0=2",
                                            "FactionControlForIndex0=7"},
        {"FactionTypeNameForIndex0=brinefolk", "FactionTypeNameForIndex0=emberkin"},
        {"FactionTypeNameForIndex1=emberkin", "FactionTypeNameForIndex1=brinefolk"}}) {
    const std::size_t at = settings.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    settings.replace(at, from.size(), to);
  }
  std::filesystem::create_directories(folder + ".korvane");
  KorvaneTest::writeFile(folder + ".korvane/lastCustomGameSettings.kvg", settings);

  KorvaneProcess game({"--autostart-lastgame", "--verbose"}, folder, displayEnvironment());
  EXPECT_TRUE(game.waitForOutput(hudLookup, 90000)) << game.errorOutput();
  const std::size_t hud = game.output().find(hudLookup);
  ASSERT_NE(hud, std::string::npos);
  EXPECT_THAT(game.output().substr(hud, 200), HasSubstr("/factions/emberkin/hud.png]"));
  EXPECT_TRUE(game.running()) << game.errorOutput();
  game.signal(SIGKILL);
  game.wait();
  EXPECT_FALSE(std::filesystem::exists(folder + ".korvane/error.log"));
}

TEST(KorvaneHostStart, APreviewedMapIsPlayedByAnObserverAndNoMapNameIsRefused) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  {
    const std::string folder = folderWithSettings("preview-map");
    KorvaneProcess game({"--preview-map=stone_ring", "--verbose"}, folder, displayEnvironment());
    EXPECT_TRUE(game.waitForOutput(tilesetModels, 90000)) << game.errorOutput();
    // The world pass reports the match camera's view when it changes: the match is drawn.
    EXPECT_TRUE(game.waitForOutput("\nCamera: ", 60000)) << game.errorOutput();
    // An observer has no faction, and so no HUD of one.
    EXPECT_THAT(game.output(), testing::Not(HasSubstr(hudLookup)));
    EXPECT_TRUE(game.running()) << game.errorOutput();
    game.signal(SIGKILL);
    game.wait();
    EXPECT_FALSE(std::filesystem::exists(folder + ".korvane/error.log"));
  }

  const std::string folder = folderWithSettings("preview-map-none");
  const KorvaneTest::KorvaneResult result =
      KorvaneTest::runKorvane({"--preview-map"}, folder, displayEnvironment());
  EXPECT_EQ(result.status, 1) << KorvaneTest::both(result);
  EXPECT_THAT(result.out,
              HasSubstr("\nInvalid map name specified on commandline [--preview-map] map []\n\n"));
  EXPECT_THAT(result.out, HasSubstr("--preview-map=x\t\t\tAuto Preview a map by map name."));
}

}  // namespace
