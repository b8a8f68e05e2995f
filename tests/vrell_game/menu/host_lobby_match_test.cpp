// The host lobby without a window, as the program runs it, with the match tool joining as a
// separate process: the client's row follows its content check, Play Now resolves the client's
// random faction and hands it the setup, and both ends play the same world.
#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "facilities/game_util.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "menu/main_menu.h"
#include "menu/menu_state_custom_game.h"
#include "network/connection_slot.h"
#include "network/network_interface.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/sdl/runtime_flags.h"
#include "support/child_process.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/headless_lobby.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "world/world.h"

namespace {

using namespace Vrell::Game;
using namespace std::chrono_literals;

const std::string matchTool = KORVANE_BINARY_DIR "/tools/korvane_match_run";
// Apart from the other menu tests' ports.
constexpr int port = 64790;
constexpr int frames = 400;
// The game's program updates a second, at which the host steps its client's keyframes.
constexpr auto updatePeriod = 25ms;

// No graphics; the units reach the running match through it.
class MatchRenderer : public Renderer {
 public:
  MatchRenderer() : Renderer(StandIn{}) {}
  Game *getGame() const override { return Game::activeGame; }
};

const std::pair<const char *, const char *> matchSettings[] = {
    {"ConsoleMaxLines", "10"},     {"ConsoleMaxLinesStored", "200"},    {"ConsoleTimeout", "20"},
    {"FogOfWarSmoothing", "true"}, {"FogOfWarSmoothingFrameSkip", "3"}, {"DayTime", "1000"}};

// The world digests that the match tool prints, by frame.
std::map<int, uint64_t> printedDigests(const std::string &output) {
  std::map<int, uint64_t> digests;
  const std::regex line("frame ([0-9]+) world ([0-9a-f]{16})");
  for (auto it = std::sregex_iterator(output.begin(), output.end(), line);
       it != std::sregex_iterator(); ++it) {
    digests[std::stoi((*it)[1].str())] = std::stoull((*it)[2].str(), nullptr, 16);
  }
  return digests;
}

class HostLobbyMatchTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::openHeadlessMenu(renderer);
    KorvaneTest::useLoopbackHostSettings(port);
    KorvaneTest::overrideGameSettings({{"NetPlayerName", "Host"},
                                       {"InitialTechTree", "Tideforge"},
                                       {"Masterserver", ""},
                                       {"EnableFTPServer", "false"}});
    // The match settings the match tool plays with, so that both ends step the same world.
    for (const auto &[key, value] : matchSettings)
      KorvaneTest::overrideGameSettings({{key, value}});
    program = std::make_unique<Program>();
    menu = new MainMenu(program.get());
    program->setState(menu);
  }
  void TearDown() override {
    program.reset();
    NetworkManager::getInstance().end();
    NetworkInterface::setAllowGameDataSynchCheck(false);
    NetworkInterface::setAllowDownloadDataSynch(false);
    KorvaneTest::closeHeadlessMenu();
    KorvaneTest::overrideGameSettings({{"NetPlayerName", ""},
                                       {"InitialTechTree", ""},
                                       {"Masterserver", ""},
                                       {"EnableFTPServer", ""}});
    for (const auto &[key, value] : matchSettings) KorvaneTest::overrideGameSettings({{key, ""}});
  }

  // One pass of the program's loop: the state's update, then the network's while the state
  // stands.
  void step() {
    ProgramState *state = program->getState();
    state->update();
    if (program->getState() == state) NetworkManager::getInstance().update();
    std::this_thread::sleep_for(updatePeriod);
  }
  bool stepUntil(const std::function<bool()> &done, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      step();
    }
    return done();
  }
  static ServerInterface *server() {
    return NetworkManager::getInstance().getServerInterface(false);
  }

  // Steps the match along with the client until both reached the frame, then compares the
  // world digests of every frame both printed.
  void expectTheSameWorld(Game &game, KorvaneTest::ChildProcess &client, int lastFrame) {
    std::map<int, uint64_t> hostDigests;
    game.setWorldUpdateObserver([&hostDigests, lastFrame](Game &stepped) {
      const int frame = stepped.getWorld()->getFrameCount();
      if (frame % 100 == 0 && frame <= lastFrame) {
        hostDigests[frame] = stepped.getWorld()->computeDigest();
      }
    });
    const std::string lastLine = "frame " + std::to_string(lastFrame) + " world ";
    EXPECT_TRUE(stepUntil(
        [&] {
          return game.getWorld()->getFrameCount() >= lastFrame &&
                 client.output().find(lastLine) != std::string::npos;
        },
        90s))
        << "host at frame " << game.getWorld()->getFrameCount() << "\n"
        << client.output() << client.errors();
    game.setWorldUpdateObserver(nullptr);
    const std::map<int, uint64_t> clientDigests = printedDigests(client.output());
    ASSERT_EQ(clientDigests.count(lastFrame), 1u) << client.output();
    ASSERT_EQ(hostDigests.count(lastFrame), 1u);
    for (const auto &[frame, digest] : clientDigests) {
      SCOPED_TRACE(frame);
      ASSERT_EQ(hostDigests.count(frame), 1u);
      EXPECT_EQ(digest, hostDigests.at(frame));
    }
  }
  // Starts the match tool joining the lobby for that many frames.
  static std::unique_ptr<KorvaneTest::ChildProcess> joinTool(const std::string &name,
                                                             int toolFrames) {
    const std::string folder = KorvaneTest::scratchDir() + name + "/";
    std::filesystem::create_directories(folder);
    return std::make_unique<KorvaneTest::ChildProcess>(
        matchTool,
        std::vector<std::string>{"--data=" + KorvaneTest::contentRoot(),
                                 "--join=127.0.0.1:" + std::to_string(port),
                                 "--frames=" + std::to_string(toolFrames)},
        folder + "client");
  }
  bool handshakedIn(int slotIndex) {
    ConnectionSlot *slot = server()->getSlot(slotIndex);
    return slot != nullptr && slot->isConnected() && slot->getGotIntro();
  }

  MatchRenderer renderer;
  std::unique_ptr<Program> program;
  MainMenu *menu = nullptr;  // owned by the program
};

TEST_F(HostLobbyMatchTest, AJoinedClientIsCheckedHandedItsRandomFactionAndPlaysTheSameWorld) {
  KORVANE_REQUIRE_OWN_NETWORK();
  NetworkInterface::setAllowDownloadDataSynch(true);
  NetworkInterface::setAllowGameDataSynchCheck(true);
  menu->setState(new MenuStateCustomGame(program.get(), menu, true, lpmLanGame));
  auto *lobby = dynamic_cast<MenuStateCustomGame *>(menu->getState());
  ASSERT_NE(lobby, nullptr);
  ASSERT_GE(lobby->getMapInfo().players, 2);
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    lobby->getControlList(i).setSelectedItemIndex(i == 0 ? ctHuman : i == 1 ? ctNetwork : ctClosed);
  }
  lobby->updateNetworkSlots();
  const std::string randomItem = formatNameForDisplay(MenuStateCustomGame::randomFaction);
  lobby->getFactionList(1).setSelectedItem(randomItem);

  std::unique_ptr<KorvaneTest::ChildProcess> tool = joinTool("host-lobby-match", frames);
  KorvaneTest::ChildProcess &client = *tool;
  ASSERT_TRUE(client.started());
  ASSERT_TRUE(stepUntil([&] { return handshakedIn(1); }, 60s))
      << client.output() << client.errors();
  const std::string version = server()->getSlot(1)->getVersionString();

  // The row waits for the client's content, then finds it the same as the host's.
  std::vector<std::string> shown;
  const std::string synched = version + " - data synch is ok";
  ASSERT_TRUE(stepUntil(
      [&] {
        const std::string text = lobby->getNetStatusLabel(1).getText();
        if (!text.empty() && (shown.empty() || shown.back() != text)) shown.push_back(text);
        return text == synched;
      },
      60s))
      << lobby->getNetStatusLabel(1).getText() << client.errors();
  for (std::size_t i = 0; i + 1 < shown.size(); ++i) {
    EXPECT_NE(shown[i].find(" -waiting to synch:"), std::string::npos) << shown[i];
  }

  lobby->PlayNow(true);
  auto *game = dynamic_cast<Game *>(program->getState());
  ASSERT_NE(game, nullptr) << lobby->getMessageBox().getText();
  // The lobby is gone; the server plays on with the setup the client acknowledged.
  const GameSettings &launched = *server()->getGameSettings();
  ASSERT_EQ(launched.getFactionCount(), 2);
  int clientFaction = -1;
  for (int f = 0; f < 2; ++f) {
    if (launched.getFactionControl(static_cast<uint32_t>(f)) == ctNetwork) clientFaction = f;
  }
  ASSERT_GE(clientFaction, 0);
  const std::string faction = launched.getFactionTypeName(static_cast<uint32_t>(clientFaction));
  EXPECT_NE(faction, MenuStateCustomGame::randomFaction);
  EXPECT_NE(faction, MenuStateCustomGame::observerFaction);

  ASSERT_NO_FATAL_FAILURE(expectTheSameWorld(*game, client, frames));
  EXPECT_NE(client.errors().find("joined as faction " + std::to_string(clientFaction)),
            std::string::npos)
      << client.errors();
  // The client leaves once it played its frames; the host's frames go on meanwhile.
  EXPECT_TRUE(stepUntil([&] { return server()->getConnectedSlotCount(false) == 0; }, 30s));
  EXPECT_EQ(client.wait(30s), 0) << client.errors();
}

// A headless host has no player of its own: Play Now of its administrator starts the match of
// the clients alone, and leaves the last settings as they were.
TEST_F(HostLobbyMatchTest, AHeadlessLobbyStartsWithoutAHumanAndKeepsTheLastSettings) {
  KORVANE_REQUIRE_OWN_NETWORK();
  menu->setState(
      new MenuStateCustomGame(program.get(), menu, true, lpmLanGame, false, nullptr, true));
  auto *lobby = dynamic_cast<MenuStateCustomGame *>(menu->getState());
  ASSERT_NE(lobby, nullptr);
  const auto lastSettings = [] {
    const std::string path =
        MenuStateCustomGame::findGameSetupFile(MenuStateCustomGame::lastGameSettingsFile);
    return path.empty() ? std::string("none") : path + "\n" + KorvaneTest::readFile(path);
  };
  const std::string lastSettingsBefore = lastSettings();
  std::unique_ptr<KorvaneTest::ChildProcess> tool = joinTool("host-lobby-headless", 100);
  KorvaneTest::ChildProcess &client = *tool;
  ASSERT_TRUE(client.started());
  int seat = -1;
  ASSERT_TRUE(stepUntil(
      [&] {
        for (int i = 0; i < MenuStateCustomGame::slotCount && seat < 0; ++i) {
          if (handshakedIn(i)) seat = i;
        }
        return seat >= 0;
      },
      60s))
      << client.output() << client.errors();
  for (int i = 0; i < MenuStateCustomGame::slotCount; ++i) {
    EXPECT_NE(lobby->getControlList(i).getSelectedItemIndex(), ctHuman) << i;
  }
  // A computer opponent, so that the match is not decided at its start.
  lobby->getControlList(seat == 0 ? 1 : 0).setSelectedItemIndex(ctCpu);

  lobby->PlayNow(false);
  auto *game = dynamic_cast<Game *>(program->getState());
  ASSERT_NE(game, nullptr) << "the lobby refused";
  EXPECT_EQ(lastSettings(), lastSettingsBefore);
  ASSERT_NO_FATAL_FAILURE(expectTheSameWorld(*game, client, 100));
  EXPECT_TRUE(stepUntil([&] { return server()->getConnectedSlotCount(false) == 0; }, 30s));
  EXPECT_EQ(client.wait(30s), 0) << client.errors();
}

}  // namespace
