// The client lobby in the program's window over the repository's data, its client connected to
// the project's host on loopback: what each frame draws, read back as pixels, and the decisions
// the frame makes (the name column, the flash timer, the map preview texture).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/process_state.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/texture.h"
#include "menu/menu_state_connected_game.h"
#include "menu/menu_state_join_game.h"
#include "network/client_interface.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/common/object_cache.h"
#include "support/fake_slot_server.h"
#include "support/game_settings_fixture.h"
#include "support/network_namespace.h"
#include "support/scripted_host.h"
#include "support/test_support.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using namespace Vrell::Game;
using Pixels = std::vector<unsigned char>;

class ClientLobbyDisplayTest : public MenuTest::MenuScreenWindowTest {
 protected:
  std::string contentRootName() const override { return "client-lobby"; }
  void SetUp() override {
    KorvaneTest::overrideGameSettings({{"NetPlayerName", "Tester"},
                                       {"EnableFTPXfer", "false"},
                                       {"EnableNewThreadManager", "false"}});
    MenuScreenWindowTest::SetUp();
    MenuStateConnectedGame::setTimeSource([] { return clock; });
    clock = 2'000'000;
  }
  void TearDown() override {
    // The program deletes the lobby, which disconnects, before the host goes.
    MenuScreenWindowTest::TearDown();
    host.reset();
    scripted.reset();
    MenuStateConnectedGame::setTimeSource(nullptr);
    KorvaneTest::overrideGameSettings({{"NetPlayerName", ""},
                                       {"EnableFTPXfer", ""},
                                       {"EnableNewThreadManager", ""},
                                       {"MapPreview", ""},
                                       {"PlayerId", ""},
                                       {"ServerIp", ""}});
  }

  // The project's host at a port of this test's own, its slot 1 taken by the client.
  void connect() {
    const int port = 65000 + 10 * portBlock++;
    KorvaneTest::registeredGameSettings().setString("PortServer", std::to_string(port), true);
    KorvaneTest::registeredGameSettings().setString("ServerAdminPort", std::to_string(port + 9),
                                                    true);
    host = std::make_unique<ServerInterface>(false);
    host->addSlot(1);
    auto own = std::make_unique<ClientInterface>();
    client = own.get();
    client->connect(Shared::Platform::IpAddress("127.0.0.1"), port);
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      host->update();
      client->updateLobby();
      return client->getIntroDone();
    }));
    NetworkManager::getInstance().adoptGameNetworkInterface(nrClient, std::move(own));
  }
  // A scripted host on loopback that says whether its match is already running.
  void connectToRunningMatch(bool running = true) {
    scripted = std::make_unique<KorvaneTest::ScriptedHost>();
    const int port = scripted->port();
    auto own = std::make_unique<ClientInterface>();
    client = own.get();
    client->connect(Shared::Platform::IpAddress("127.0.0.1"), port);
    ASSERT_TRUE(scripted->accept());
    KorvaneTest::HostIntro intro;
    intro.playerIndex = 1;
    intro.gameInProgress = running ? 1 : 0;
    scripted->introduce(intro);
    ASSERT_TRUE(KorvaneTest::eventually([&] {
      client->updateLobby();
      return client->getIntroDone();
    }));
    NetworkManager::getInstance().adoptGameNetworkInterface(nrClient, std::move(own));
  }
  MenuStateConnectedGame *openLobby(bool runningMatch = false) {
    if (runningMatch) {
      connectToRunningMatch();
    } else {
      connect();
    }
    MenuStateConnectedGame *lobby = open(new MenuStateConnectedGame(program, menu, 0));
    settle();
    return lobby;
  }

  void apply(MenuStateConnectedGame *lobby, GameSettings settings) {
    client->setGameSettings(&settings);
    lobby->setupUIFromGameSettings(client->getGameSettings(), true);
  }
  void applyAndSettle(MenuStateConnectedGame *lobby, GameSettings settings, int x, int y, int w,
                      int h) {
    apply(lobby, std::move(settings));
    settle(x, y, w, h);
  }

  static Pixels pixelsOf(const GraphicComponent &widget) {
    return pixels(widget.getX(), widget.getY(), widget.getW(), widget.getH());
  }
  // The share of the rectangle's pixels that changed between two frames.
  static double changed(const Pixels &before, const Pixels &after) {
    return differingShare(before, after);
  }
  // The share that changed plainly: the menu's moving scene shifts the shades behind a widget a
  // little from frame to frame, a button drawn or taken away far more. For "nothing is drawn
  // here", where the scene's drift alone can pass a bound on any change.
  static double plainlyChanged(const Pixels &before, const Pixels &after) {
    constexpr int plainChange = 40;
    std::size_t differing = 0;
    for (std::size_t i = 0; i + 2 < before.size(); i += 3) {
      for (std::size_t c = i; c < i + 3; ++c) {
        if (std::abs(static_cast<int>(before[c]) - static_cast<int>(after[c])) > plainChange) {
          ++differing;
          break;
        }
      }
    }
    return static_cast<double>(differing) / static_cast<double>(before.size() / 3);
  }

  std::unique_ptr<ServerInterface> host;
  std::unique_ptr<KorvaneTest::ScriptedHost> scripted;
  ClientInterface *client = nullptr;  // the network manager's
  static inline std::time_t clock = 0;
  static inline int portBlock = 0;
};

TEST_F(ClientLobbyDisplayTest, TheTitleAndTheStatusLineStayInsideTheWindowApart) {
  useShippedFonts();
  MenuStateConnectedGame *lobby = openLobby();
  apply(lobby, MenuTest::lobbySettings());
  inEachLanguageAndSize([&](int, int) {
    stepFrames(2);
    const MenuTest::Box title =
        MenuTest::textBox(MenuTest::widget<GraphicLabel>("labelInfo", "ClientConnectedGame"));
    const MenuTest::Box status =
        MenuTest::textBox(MenuTest::widget<GraphicLabel>("labelStatus", "ClientConnectedGame"));
    EXPECT_GT(title.w, 0);
    // Room above the metrics' height, where capitals' accents rise.
    EXPECT_LE(title.top(), 750 - 10) << title;
    EXPECT_LE(title.right(), 1000) << title;
    EXPECT_LE(status.right(), 1000) << status;
    EXPECT_FALSE(title.meets(status)) << title << " / " << status;
  });
}

TEST_F(ClientLobbyDisplayTest, BeforeTheFirstSettingsOnlyTheReturnButtonIsDrawn) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame *lobby = openLobby();
  stepFrames(3);
  const Pixels map = pixelsOf(lobby->listBoxMap);
  const Pixels control = pixelsOf(lobby->listBoxControls[0]);
  const Pixels button = pixelsOf(lobby->buttonDisconnect);
  // The return button is there: drawn as a button, not the scene behind it.
  lobby->buttonDisconnect.setVisible(false);
  stepFrames(2);
  EXPECT_GT(changed(button, pixelsOf(lobby->buttonDisconnect)), 0.3);
  lobby->buttonDisconnect.setVisible(true);

  apply(lobby, MenuTest::lobbySettings());
  ASSERT_TRUE(lobby->initialSettingsReceived);
  stepFrames(2);
  EXPECT_GT(changed(map, pixelsOf(lobby->listBoxMap)), 0.3) << "the map list appears";
  EXPECT_GT(changed(control, pixelsOf(lobby->listBoxControls[0])), 0.3);
}

TEST_F(ClientLobbyDisplayTest, TheMapPreviewIsMadeOncePerMapAndDrawnBesideTheRows) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame *lobby = openLobby();
  stepFrames(2);
  const Pixels empty = pixels(5, 185, 150, 150);
  const Pixels above = pixels(5, 340, 150, 5);
  apply(lobby, MenuTest::lobbySettings());
  ASSERT_TRUE(lobby->mapPreview.getFileLoaded());
  stepFrames(1);
  const Shared::Graphics::Texture2D *made = lobby->mapPreviewTexture;
  ASSERT_NE(made, nullptr);
  stepFrames(3);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR))
      << "the frames, the preview's drawing into its texture among them, leave no GL error";
  EXPECT_EQ(lobby->mapPreviewTexture, made) << "drawn from the texture, not made again";
  EXPECT_GT(changed(empty, pixels(5, 185, 150, 150)), 0.5);
  EXPECT_LT(changed(above, pixels(5, 340, 150, 5)), 0.2) << "nothing above it";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "nor does reading them back";

  // Another map releases it; the next frame makes the new one.
  GameSettings other = MenuTest::lobbySettings();
  other.setMap("drill_square");
  apply(lobby, other);
  EXPECT_EQ(lobby->mapPreviewTexture, nullptr);
  stepFrames(1);
  EXPECT_NE(lobby->mapPreviewTexture, nullptr);
}

TEST_F(ClientLobbyDisplayTest, WithTheMapPreviewOffNoTextureIsEverMade) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::overrideGameSettings({{"MapPreview", "false"}});
  MenuStateConnectedGame *lobby = openLobby();
  apply(lobby, MenuTest::lobbySettings());
  stepFrames(3);
  EXPECT_EQ(lobby->mapPreviewTexture, nullptr);
}

TEST_F(ClientLobbyDisplayTest, AnUnheldNetworkSlotShowsItsGrabButtonOnlyWithinTheMapsPlayers) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame *lobby = openLobby();
  applyAndSettle(lobby, MenuTest::lobbySettings(), 755, 371, 60, 220);
  ASSERT_GE(lobby->mapInfo.players, 3);
  stepFrames(2);
  // Row 2 holds nobody: its grab button stands where the other rows show their status.
  const Pixels grab = pixelsOf(lobby->grabSlotButton[2]);
  lobby->grabSlotButton[2].setVisible(false);
  stepFrames(2);
  EXPECT_GT(changed(grab, pixelsOf(lobby->grabSlotButton[2])), 0.3);
  lobby->grabSlotButton[2].setVisible(true);
  const Pixels held = pixelsOf(lobby->grabSlotButton[1]);
  lobby->grabSlotButton[1].setVisible(false);
  stepFrames(2);
  EXPECT_LT(plainlyChanged(held, pixelsOf(lobby->grabSlotButton[1])), 0.05)
      << "a held slot has none";
  lobby->grabSlotButton[1].setVisible(true);

  // The same slot beyond a two-player map draws no button.
  lobby->mapInfo.players = 2;
  stepFrames(2);
  const Pixels beyond = pixelsOf(lobby->grabSlotButton[2]);
  lobby->grabSlotButton[2].setVisible(false);
  stepFrames(2);
  EXPECT_LT(plainlyChanged(beyond, pixelsOf(lobby->grabSlotButton[2])), 0.05);
}

TEST_F(ClientLobbyDisplayTest, InARunningMatchComputerSlotsShowGrabButtonsAndTheOwnSlotItsStatus) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame *lobby = openLobby(true);
  ASSERT_TRUE(client->getJoinedGameInProgress());
  GameSettings settings = MenuTest::lobbySettings();
  settings.setFactionControl(2, ctCpu);
  applyAndSettle(lobby, settings, 755, 371, 60, 220);
  ASSERT_EQ(lobby->listBoxControls[1].getSelectedItemIndex(), ctHuman) << "the own slot";
  struct Row {
    int row;
    bool grab;
  };
  for (const Row r : {Row{2, true}, Row{1, false}, Row{0, false}}) {
    SCOPED_TRACE(r.row);
    GraphicButton &button = lobby->grabSlotButton[static_cast<std::size_t>(r.row)];
    const Pixels shown = pixelsOf(button);
    button.setVisible(false);
    stepFrames(2);
    const Pixels hidden = pixelsOf(button);
    button.setVisible(true);
    stepFrames(1);
    if (r.grab) {
      EXPECT_GT(changed(shown, hidden), 0.3);
    } else {
      EXPECT_LT(plainlyChanged(shown, hidden), 0.05);
    }
  }
}

TEST_F(ClientLobbyDisplayTest, ALongPlayerCaptionMovesTheNameColumnRightAndNeverBack) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame *lobby = openLobby();
  apply(lobby, MenuTest::lobbySettings());
  stepFrames(1);
  for (const GraphicLabel &names : lobby->labelPlayerNames) EXPECT_EQ(names.getX(), 170);

  lobby->labelPlayers[3].setText("Participant number three");
  stepFrames(1);
  const int moved = lobby->labelPlayerNames[0].getX();
  EXPECT_GT(moved, 170);
  for (const GraphicLabel &names : lobby->labelPlayerNames) EXPECT_EQ(names.getX(), moved);

  lobby->labelPlayers[3].setText("P 3");
  stepFrames(1);
  EXPECT_EQ(lobby->labelPlayerNames[0].getX(), moved) << "never moved left";
}

TEST_F(ClientLobbyDisplayTest, TheFlashTimerStartsANewPeriodAfterTwoWholeSeconds) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame *lobby = openLobby();
  apply(lobby, MenuTest::lobbySettings());
  struct Case {
    int secondsAgo;
    bool restarted;
  };
  for (const Case c : {Case{2, false}, Case{3, true}}) {
    SCOPED_TRACE(c.secondsAgo);
    lobby->labelFlashTimer = clock - c.secondsAgo;
    stepFrames(1);
    EXPECT_EQ(lobby->labelFlashTimer, c.restarted ? clock : clock - c.secondsAgo);
  }
}

TEST_F(ClientLobbyDisplayTest, TheAdministratorsSlotLabelIsDimmedFromAWholeSecondAfterTheFlash) {
  KORVANE_REQUIRE_OWN_NETWORK();
  Shared::Graphics::Gl::Texture2DGl red;
  red.getPixmap()->init(1, 1, 3);
  red.getPixmap()->setPixel(0, 0, Shared::Graphics::Vec3f(1.0f, 0.0f, 0.0f));
  PlayerTextureCache textures{{1, &red}};
  Shared::PlatformCommon::ObjectCache::getItem<PlayerTextureCache>(
      GameConstants::playerTextureCacheKey, &textures, true);
  // The cache forgets the texture however the test ends.
  struct Forget {
    ~Forget() {
      PlayerTextureCache none;
      Shared::PlatformCommon::ObjectCache::getItem<PlayerTextureCache>(
          GameConstants::playerTextureCacheKey, &none, true);
    }
  } forget;
  MenuStateConnectedGame *lobby = openLobby();
  GameSettings settings = MenuTest::lobbySettings();
  settings.setMasterserver_admin(4711);
  settings.setMasterserver_admin_factionIndex(1);
  const GraphicLabel &label = lobby->labelPlayers[1];
  applyAndSettle(lobby, settings, label.getX(), label.getY(), label.getW(), label.getH());
  // How much redder than the rest the label's pixels are, summed.
  const auto redness = [&] {
    const Pixels shown = pixelsOf(label);
    long sum = 0;
    for (std::size_t i = 0; i + 2 < shown.size(); i += 3) {
      sum += std::max(0, shown[i] - std::max(shown[i + 1], shown[i + 2]));
    }
    return static_cast<double>(sum);
  };
  lobby->labelFlashTimer = clock;
  stepFrames(2);
  const double full = redness();
  lobby->labelFlashTimer = clock - 1;
  stepFrames(2);
  const double dimmed = redness();
  EXPECT_GT(full, 0.0);
  EXPECT_NEAR(dimmed / full, 0.45, 0.15);
}

TEST_F(ClientLobbyDisplayTest, DownloadsShowTheCancelButtonAndOneBarPerItemTwentyUnitsApart) {
  KORVANE_REQUIRE_OWN_NETWORK();
  MenuStateConnectedGame *lobby = openLobby();
  applyAndSettle(lobby, MenuTest::lobbySettings(), 690, 100, 300, 100);
  const GraphicButton &cancel = lobby->buttonCancelDownloads;
  const Pixels button = pixelsOf(cancel);
  // The bars' filled part is dark green: its share of a pixel row near the bar's bottom edge,
  // below the centred caption.
  const auto filledShare = [&](int y) {
    const Pixels row = pixels(cancel.getX(), y + 1, 300, 1);
    int green = 0;
    for (std::size_t i = 0; i + 2 < row.size(); i += 3) {
      green += row[i] < 40 && row[i + 2] < 40 && row[i + 1] > 10 ? 1 : 0;
    }
    return green / 300.0;
  };
  EXPECT_LT(filledShare(cancel.getY() - 20), 0.05);
  // As the download thread's callback fills it (no thread here: file transfers are off).
  lobby->downloadProgress["eight_shoals"] = {40, ""};
  lobby->downloadProgress["reedmere"] = {80, ""};
  stepFrames(2);
  EXPECT_GT(changed(button, pixelsOf(cancel)), 0.3) << "the cancel button shows";
  // In key order: the map's bar first, then the tileset's twenty units below.
  EXPECT_NEAR(filledShare(cancel.getY() - 20), 0.4, 0.08);
  EXPECT_NEAR(filledShare(cancel.getY() - 40), 0.8, 0.08);
  EXPECT_LT(filledShare(cancel.getY() - 60), 0.05);
}

TEST_F(ClientLobbyDisplayTest, ReturnLeavesForTheJoinMenuSayingGoodbyeOnce) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The join menu reads it without a default.
  KorvaneTest::overrideGameSettings({{"ServerIp", "10.0.0.1"}});
  MenuStateConnectedGame *lobby = openLobby();
  clickOn(lobby->buttonDisconnect);
  stepFrames(2);
  EXPECT_NE(dynamic_cast<MenuStateJoinGame *>(menu->getState()), nullptr);
  // The join menu starts a client of its own, not connected.
  ClientInterface *fresh = NetworkManager::getInstance().getClientInterface(false);
  ASSERT_NE(fresh, nullptr);
  EXPECT_FALSE(fresh->isConnected());
  EXPECT_TRUE(KorvaneTest::eventually([&] {
    host->update();
    return !host->isClientConnected(1);
  }));
}

TEST_F(ClientLobbyDisplayTest, TheLobbyDrawsTheHostsBroadcastsAndTheHostSeesItsReadiness) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // The host keeps a player only with an id.
  KorvaneTest::overrideGameSettings({{"PlayerId", "client-lobby-display"}});
  MenuStateConnectedGame *lobby = openLobby();
  GameSettings settings = MenuTest::lobbySettings();
  settings.setTeam(1, 0);
  host->broadcastGameSetup(&settings);
  ASSERT_TRUE(stepUntil([&] { return lobby->initialSettingsReceived; }, 20000));
  settle(lobby->listBoxTeams[1].getX(), lobby->listBoxTeams[1].getY(), 60, 22);
  EXPECT_EQ(lobby->listBoxTeams[1].getSelectedItem(), "1");
  const Pixels teamOne = pixelsOf(lobby->listBoxTeams[1]);

  // The host moves this player to team 2: the next frames draw it.
  settings.setTeam(1, 1);
  host->broadcastGameSetup(&settings);
  ASSERT_TRUE(stepUntil([&] { return lobby->listBoxTeams[1].getSelectedItem() == "2"; }, 20000));
  stepFrames(2);
  EXPECT_GT(plainlyChanged(teamOne, pixelsOf(lobby->listBoxTeams[1])), 0.01);

  // Ready, through the window's pointer: green on this side, "ready" on the host's slot.
  const GraphicListBox &status = lobby->listBoxPlayerStatus;
  for (int i = 0; i < 2; ++i) {
    clickAt(status.getX() + status.getW() - 4, status.getY() + status.getH() / 2);
    stepFrames(1);
  }
  EXPECT_EQ(status.getSelectedItemIndex(), 2);
  EXPECT_EQ(status.getTextColor(), Shared::Graphics::Vec3f(0.0f, 1.0f, 0.0f));
  EXPECT_TRUE(KorvaneTest::eventually([&] {
    host->update();
    return host->getSlot(1) != nullptr && host->getSlot(1)->getNetworkPlayerStatus() == 3;
  }));
}

TEST_F(ClientLobbyDisplayTest, TheHostsLaunchHandsTheLobbyOverToTheMatch) {
  KORVANE_REQUIRE_OWN_NETWORK();
  connectToRunningMatch(false);
  MenuStateConnectedGame *lobby = open(new MenuStateConnectedGame(program, menu, 0));
  GameSettings settings = MenuTest::lobbySettings();
  settings.setFactionCount(2);
  settings.setFactionTypeName(0, "brinefolk");
  settings.setFactionTypeName(1, "emberkin");
  NetworkMessageLaunch setup(&settings, nmtBroadCastSetup);
  scripted->send(setup);
  ASSERT_TRUE(stepUntil([&] { return lobby->initialSettingsReceived; }, 20000));

  // The start on this side sends its ready word, which the host answers alike.
  std::atomic<bool> clientReady{false};
  struct Joined {
    std::thread thread;
    ~Joined() {
      if (thread.joinable()) thread.join();
    }
  } hosting{std::thread([&] {
    NetworkMessageLaunch start(&settings, nmtLaunch);
    scripted->send(start);
    NetworkMessageReady ready;
    if (scripted->receive(ready, nmtReady, true, 120000)) {
      clientReady = true;
      NetworkMessageReady answer(ready.getChecksum());
      scripted->send(answer);
    }
  })};
  EXPECT_TRUE(
      stepUntil([&] { return dynamic_cast<Game *>(program->getState()) != nullptr; }, 120000));
  // The match loads over the next frames and then says it is ready.
  EXPECT_TRUE(stepUntil([&] { return clientReady.load(); }, 120000));
  hosting.thread.join();
}

}  // namespace
