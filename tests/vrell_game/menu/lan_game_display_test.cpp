// A LAN game from the menus, as two people on two machines play it: this program hosts in a copy
// of itself started inside a second network namespace (loopback carries no LAN announcements)
// and joins from here, over the veth pair between the two. Both windows are on the same X
// server; each is used through its own event pump. The copies meet through files in a folder of
// this run: each side says when it reached a point the other waits for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/lang.h"
#include "menu/menu_state_connected_game.h"
#include "menu/menu_state_custom_game.h"
#include "menu/menu_state_join_game.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "support/child_network_namespace.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "vrell_game/menu/menu_screen_support.h"
#include "world/world.h"

extern char **environ;

namespace {

using namespace Vrell::Game;
using MenuTest::widget;
using Pixels = std::vector<unsigned char>;

// Set in the hosting copy only: the folder where the two copies meet.
constexpr const char *meetingVariable = "KORVANE_LAN_GAME_MEETING";
constexpr int digestFrame = 400;

class LanGameDisplayTest : public MenuTest::MenuScreenWindowTest {
 protected:
  std::string contentRootName() const override { return hosting() ? "lan-host" : "lan-joiner"; }
  void SetUp() override {
    // A host keeps a player only with an id; no file service on either side.
    MenuTest::useNetworkPlayerSettings(hosting() ? "Host" : "Joiner",
                                       hosting() ? "lan-host-id" : "lan-joiner-id");
    MenuScreenWindowTest::SetUp();
    if (HasFatalFailure()) return;
    meeting = hosting() ? std::getenv(meetingVariable) : KorvaneTest::scratchDir() + "meeting/";
    std::filesystem::create_directories(meeting);
  }
  void TearDown() override {
    MenuScreenWindowTest::TearDown();
    MenuTest::clearNetworkPlayerSettings();
  }

  static bool hosting() { return std::getenv(meetingVariable) != nullptr; }

  void announce(const std::string &point, const std::string &text = "") {
    std::ofstream(meeting + point + ".tmp") << text;
    std::filesystem::rename(meeting + point + ".tmp", meeting + point);
  }
  // Runs frames until the other side announced the point; the other side's steps may be slow on a
  // loaded machine.
  bool awaitPoint(const std::string &point) {
    return stepUntil([&] { return std::filesystem::exists(meeting + point); }, 180000);
  }

  // New game, LAN game: the join menu, faded in.
  void openLanMenu() {
    ASSERT_TRUE(showsRootMenu());
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
    clickOn(widget<GraphicButton>("buttonNewGame", "MainMenu"));
    ASSERT_TRUE(stepUntil([&] { return showsNewGameMenu(); }));
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
    clickOn(widget<GraphicButton>("buttonJoinGame", "NewGame"));
    ASSERT_TRUE(
        stepUntil([&] { return dynamic_cast<MenuStateJoinGame *>(menu->getState()) != nullptr; }));
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
  }
  // Clicks the list's arrow until it shows the item; false when a whole round did not.
  bool chooseWith(GraphicListBox &list, const std::string &item) {
    for (int i = 0; i <= list.getItemCount() && list.getSelectedItem() != item; ++i) {
      clickOn(list.getButton2());
    }
    return list.getSelectedItem() == item;
  }
  // Steps until the rectangle looks the same two frames in a row.
  void settle(const GraphicComponent &w) {
    Pixels last = pixelsOf(w);
    for (int i = 0; i < 400; ++i) {
      step();
      Pixels now = pixelsOf(w);
      if (now == last) return;
      last = std::move(now);
    }
    FAIL() << "the screen does not come to rest";
  }
  static Pixels pixelsOf(const GraphicComponent &w) {
    return pixels(w.getX(), w.getY(), w.getW(), w.getH());
  }

  // The match that the lobby started, until its world passed the frame; its digest there, or
  // empty (with the failure) when the match never got that far.
  std::string playToDigest() {
    std::string digest;
    if (!stepUntil([&] { return dynamic_cast<Game *>(program->getState()) != nullptr; })) {
      ADD_FAILURE() << "no match started";
      return digest;
    }
    auto *game = dynamic_cast<Game *>(program->getState());
    game->setWorldUpdateObserver([&digest](Game &played) {
      if (played.getWorld()->getFrameCount() == digestFrame) {
        digest = std::to_string(played.getWorld()->computeDigest());
      }
    });
    if (!stepUntil([&] { return !digest.empty(); }, 180000)) {
      ADD_FAILURE() << "the world did not reach frame " << digestFrame;
    }
    if (program->getState() == game) game->setWorldUpdateObserver(nullptr);
    return digest;
  }

  void host();
  void join();

  std::string meeting;
};

void LanGameDisplayTest::host() {
  openLanMenu();
  ASSERT_FALSE(HasFatalFailure());
  clickOn(widget<GraphicButton>("buttonCreateGame", "JoinGame"));
  auto *lobby = dynamic_cast<MenuStateCustomGame *>(menu->getState());
  ASSERT_NE(lobby, nullptr);
  ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
  EXPECT_EQ(lobby->getControlList(1).getSelectedItemIndex(), ctNetwork) << "open network slots";
  // Room for the joiner's move to a third row.
  ASSERT_TRUE(chooseWith(lobby->getMapListBox(), formatNameForDisplay("eight_shoals")));
  announce("hosting");

  // The joiner opens its menus and searches only now. Every listening slot's thread tries to
  // accept it at once, so it arrives in any open slot.
  const auto joinerRow = [&] {
    for (int i = 1; i < MenuStateCustomGame::slotCount; ++i) {
      if (lobby->getPlayerNameLabel(i).getText() == "Joiner") return i;
    }
    return -1;
  };
  ASSERT_TRUE(stepUntil([&] { return joinerRow() > 0; }, 180000)) << "the joiner arrives";
  const int arrived = joinerRow();
  // The joiner's '>' on another free network slot: this table shows it there.
  ASSERT_TRUE(stepUntil([&] { return joinerRow() > 0 && joinerRow() != arrived; }, 120000));
  const int row = joinerRow();
  EXPECT_NE(lobby->getPlayerNameLabel(arrived).getText(), "Joiner");
  ASSERT_TRUE(awaitPoint("moved"));
  EXPECT_EQ(KorvaneTest::readFile(meeting + "moved"), std::to_string(row));

  ASSERT_TRUE(chooseWith(lobby->getMapListBox(), formatNameForDisplay("stone_ring")));
  clickOn(lobby->getAdvancedBox());
  stepFrames(2);
  clickOn(lobby->getFogOfWarList().getButton2());
  EXPECT_EQ(lobby->getFogOfWarList().getSelectedItemIndex(), MenuStateCustomGame::fogExplored);
  const std::string faction = lobby->getFactionList(row).getSelectedItem();
  clickOn(lobby->getFactionList(row).getButton2());
  EXPECT_NE(lobby->getFactionList(row).getSelectedItem(), faction);
  ASSERT_TRUE(chooseWith(lobby->getTeamList(row), "2"));
  announce("changed", lobby->getFactionList(row).getSelectedItem());

  GraphicLabel &status = lobby->getPlayerStatusLabel(row);
  ASSERT_TRUE(stepUntil([&] {
    return status.getText() == Lang::getInstance().get("PlayerStatusReady");
  })) << status.getText();
  EXPECT_EQ(status.getTextColor(), Shared::Graphics::Vec3f(0.0f, 1.0f, 0.0f));
  // The joiner reads its own lobby first: the launch ends it.
  ASSERT_TRUE(awaitPoint("ready-shown")) << "the joiner did not see its readiness";
  clickOn(lobby->getPlayNowButton());

  const std::string digest = playToDigest();
  ASSERT_FALSE(digest.empty());
  announce("host-digest", digest);
  // The joiner is a few frames behind: the match goes on until it has its digest too.
  ASSERT_TRUE(awaitPoint("joiner-digest"));
  EXPECT_EQ(KorvaneTest::readFile(meeting + "joiner-digest"), digest);
  std::printf("world digest at frame %d: %s\n", digestFrame, digest.c_str());
}

void LanGameDisplayTest::join() {
  // The host's copy, its window beside this one's so that neither hides the other's pixels.
  KorvaneTest::ChildNetworkNamespace child("198.18.1.21/24", "198.18.1.20/24");
  KORVANE_REQUIRE_CHILD_NETWORK(child);
  std::vector<std::string> environment;
  for (char **e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("KORVANE_TEST_SCRATCH=", 0) != 0) environment.push_back(entry);
  }
  environment.push_back(std::string(meetingVariable) + "=" + meeting);
  environment.push_back("KORVANE_TEST_GIVEN_NETWORK=1");
  environment.push_back("SDL_VIDEO_WINDOW_POS=1000,0");
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string filter =
      "--gtest_filter=" +
      std::string(testing::UnitTest::GetInstance()->current_test_suite()->name()) + "." +
      testing::UnitTest::GetInstance()->current_test_info()->name();
  std::vector<char *> argv{const_cast<char *>(self.c_str()), const_cast<char *>(filter.c_str()),
                           nullptr};
  std::vector<char *> envp;
  for (const std::string &e : environment) envp.push_back(const_cast<char *>(e.c_str()));
  envp.push_back(nullptr);
  const std::string hostOutput = meeting + "host-out.txt";
  const pid_t hostPid = child.spawn([&] {
    const int out = ::open(hostOutput.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) return 126;
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    execve(argv[0], argv.data(), envp.data());
    return 127;
  });
  ASSERT_GT(hostPid, 0);
  struct EndHost {
    pid_t pid;
    ~EndHost() {
      if (pid <= 0) return;
      kill(pid, SIGKILL);
      KorvaneTest::waitForProcess(pid, 5000);
    }
  } endHost{hostPid};
  const auto hostSays = [&] { return KorvaneTest::readFile(hostOutput).substr(0, 20000); };

  openLanMenu();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(awaitPoint("hosting")) << hostSays();
  clickOn(widget<GraphicButton>("buttonAutoFindServers", "JoinGame"));
  ASSERT_TRUE(stepUntil([&] {
    return dynamic_cast<MenuStateConnectedGame *>(menu->getState()) != nullptr;
  })) << widget<GraphicComponent>("labelStatus", "JoinGame").getText();
  auto *lobby = dynamic_cast<MenuStateConnectedGame *>(menu->getState());
  ClientInterface *client = NetworkManager::getInstance().getClientInterface(false);
  ASSERT_NE(client, nullptr);
  // A lobby that lost its host returns to the join menu and takes the client with it.
  const auto inLobby = [&] { return menu->getState() == lobby; };
  const auto ownIndex = [&] {
    return inLobby() ? client->getGameSettings()->getThisFactionIndex() : -1;
  };
  ASSERT_TRUE(stepUntil([&] { return ownIndex() > 0 && lobby->initialSettingsReceived; }))
      << hostSays();
  ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
  const int arrived = ownIndex();
  ASSERT_GT(arrived, 0) << "the lobby was left";

  // The own team first, so that the host's choice of team 2 later is a change: the slot's team
  // comes along with the move. A row's team starts as its number; the last row's next team
  // would be the observers', so that row goes down one.
  GraphicListBox &ownTeams = lobby->listBoxTeams[arrived];
  ASSERT_EQ(ownTeams.getSelectedItem(), std::to_string(arrived + 1));
  const bool raise = arrived + 1 < MenuStateConnectedGame::slotCount;
  const int newTeam = raise ? arrived + 1 : arrived - 1;
  const std::string shownTeam = std::to_string(newTeam + 1);
  clickOn(raise ? ownTeams.getButton2() : ownTeams.getButton1());
  ASSERT_TRUE(stepUntil([&] {
    return inLobby() && client->getGameSettings()->getTeam(arrived) == newTeam &&
           ownTeams.getSelectedItem() == shownTeam;
  })) << "the host takes the own row's request";
  // Another open network row; the host opened every row its map has room for.
  int row = -1;
  ASSERT_TRUE(stepUntil([&] {
    for (int i = 1; inLobby() && i < MenuStateConnectedGame::slotCount; ++i) {
      if (i != arrived && lobby->grabSlotButton[i].getVisible()) {
        row = i;
        return true;
      }
    }
    return false;
  }));
  clickOn(lobby->grabSlotButton[row]);
  ASSERT_TRUE(stepUntil([&] { return ownIndex() == row; })) << hostSays();
  ASSERT_TRUE(stepUntil([&] {
    return inLobby() && lobby->labelPlayerNames[row].getText() == "Joiner" &&
           lobby->listBoxTeams[row].getSelectedItem() == shownTeam;
  }));
  GraphicListBox *const shown[] = {&lobby->listBoxTeams[row], &lobby->listBoxFactions[row],
                                   &lobby->listBoxMap, &lobby->listBoxFogOfWar};
  std::vector<Pixels> before;
  for (GraphicListBox *w : shown) {
    settle(*w);
    before.push_back(pixelsOf(*w));
  }
  const int fogBefore = lobby->listBoxFogOfWar.getSelectedItemIndex();
  announce("moved", std::to_string(row));

  ASSERT_TRUE(awaitPoint("changed")) << hostSays();
  const std::string faction = KorvaneTest::readFile(meeting + "changed");
  ASSERT_TRUE(stepUntil([&] {
    return inLobby() && client->getGameSettings()->getMap() == "stone_ring" &&
           lobby->listBoxTeams[row].getSelectedItem() == "2" &&
           lobby->listBoxFactions[row].getSelectedItem() == faction &&
           lobby->listBoxFogOfWar.getSelectedItemIndex() != fogBefore;
  })) << lobby->listBoxTeams[row].getSelectedItem()
      << " " << lobby->listBoxFactions[row].getSelectedItem();
  for (std::size_t i = 0; i < before.size(); ++i) {
    settle(*shown[i]);
    EXPECT_GT(differingShare(before[i], pixelsOf(*shown[i])), 0.01) << "widget " << i;
  }

  GraphicListBox &status = lobby->listBoxPlayerStatus;
  for (int i = 0; i < 2; ++i) {
    clickAt(status.getX() + status.getW() - 4, status.getY() + status.getH() / 2);
    stepFrames(1);
  }
  EXPECT_EQ(status.getTextColor(), Shared::Graphics::Vec3f(0.0f, 1.0f, 0.0f));
  announce("ready-shown");

  const std::string digest = playToDigest();
  ASSERT_FALSE(digest.empty());
  announce("joiner-digest", digest);
  ASSERT_TRUE(awaitPoint("host-digest")) << hostSays();
  EXPECT_EQ(KorvaneTest::readFile(meeting + "host-digest"), digest);
  std::printf("world digest at frame %d: %s\n", digestFrame, digest.c_str());
  EXPECT_EQ(KorvaneTest::waitForProcess(hostPid, 60000), 0) << hostSays();
  endHost.pid = -1;
}

TEST_F(LanGameDisplayTest, AGameHostedAndJoinedThroughTheMenusPlaysAlikeOnBothMachines) {
  KORVANE_REQUIRE_OWN_NETWORK();
  if (hosting()) {
    host();
  } else {
    join();
  }
}

}  // namespace
