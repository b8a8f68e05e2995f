// The mod centre's install through the window's event pump, from the top menu: a tileset of the
// project's master server is selected, installed with its bar drawn and reported, a new host
// lobby lists it, and leaving while downloads run stops them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "global/config.h"
#include "global/lang.h"
#include "menu/menu_state_custom_game.h"
#include "menu/menu_state_mods.h"
#include "menu/menu_state_root.h"
#include "platform/common/folder_tree_checksum.h"
#include "support/child_network_namespace.h"
#include "support/master_server.h"
#include "support/network_namespace.h"
#include "support/recording_sound_renderer.h"
#include "support/test_support.h"
#include "support/wire_client.h"
#include "util/conversion.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using namespace Vrell::Game;
using testing::Contains;
namespace fs = std::filesystem;
using KorvaneTest::requestsFor;
using MenuTest::changedShare;

std::vector<std::string> consoleTexts(const MenuStateMods &screen) {
  std::vector<std::string> texts;
  for (int i = screen.getConsole()->getLineCount() - 1; i >= 0; --i) {
    texts.push_back(screen.getConsole()->getLine(i).text);
  }
  return texts;
}

// Starts with an empty user root, so that "reef" cannot be there already, and an empty server root
// with a folder for the archives. The test starts the server itself, as the tileset list needs its
// address.
class ModInstallDisplayTest : public MenuTest::MenuScreenWindowTest {
 protected:
  std::string contentRootName() const override { return "mod-install"; }
  void SetUp() override {
    KorvaneTest::overrideGameSettings({{"AutoTest", "false"},
                                       {"FileArchiveExtractCommand", "7z"},
                                       {"FileArchiveExtension", ".7z"}});
    MenuScreenWindowTest::SetUp();
    if (HasFatalFailure()) return;
    userRoot = Config::getInstance().getString("UserData_Root", "");
    fs::remove_all(userRoot);
    fs::create_directories(userRoot + "temp");
    serverRoot = KorvaneTest::scratchDir() + "mod-install-server/";
    fs::remove_all(serverRoot);
    fs::create_directories(serverRoot + "files");
    // The host lobby opened at the end starts a server of its own on loopback.
    KorvaneTest::useLoopbackHostSettings(65300);
  }
  void TearDown() override {
    // The server is ended before the window closes and before the settings that named it are
    // emptied.
    server.reset();
    MenuScreenWindowTest::TearDown();
    KorvaneTest::overrideGameSettings({{"Masterserver", ""},
                                       {"FileArchiveExtractCommand", ""},
                                       {"FileArchiveExtension", ""},
                                       {"PortServer", ""},
                                       {"ServerAdminPort", ""},
                                       {"EnableFTPServer", ""},
                                       {"EnableNewThreadManager", ""}});
  }

  std::string userRoot, serverRoot;
  std::unique_ptr<KorvaneTest::MasterServer> server;
};

// One long path, in which later steps build on earlier ones: pack, serve, select, install, check
// the files and the row, then leave with downloads running and open a lobby.
TEST_F(ModInstallDisplayTest, ATilesetIsInstalledFromTheTopMenuAndANewHostLobbyListsIt) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string pack = KorvaneTest::scratchDir() + "mod-install-pack/";
  KorvaneTest::writeFile(pack + "reef/reef.xml", "<tileset/>");
  KorvaneTest::writeFile(pack + "reef/models/rock.xml", "<model/>");
  KorvaneTest::writeFile(pack + "reef/textures/coral.xml", "<texture/>");
  const std::vector<std::string> leftBehind{"kelp", "shoal", "brine"};
  for (const std::string &name : leftBehind)
    KorvaneTest::writeFile(pack + name + "/" + name + ".xml", "<tileset/>");
  for (const std::string &name : std::vector<std::string>{"reef", "kelp", "shoal", "brine"}) {
    // Packed from inside the folder, so the paths in the archive begin with the tileset's name, as
    // in reef/reef.xml. That is what makes it unpack to tilesets/reef.
    ASSERT_EQ(KorvaneTest::runCommand("cd '" + pack + "' && 7z a -bd -y '" + serverRoot + "files/" +
                                      name + ".7z' " + name + " >/dev/null 2>&1"),
              0);
  }
  // Summed over the .xml files of the source tree. The same sum is taken over the unpacked tree
  // later, and the row counts as installed when the two agree.
  const std::string crc =
      Shared::Util::formatUInt(Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
          pack + "reef/*", ".xml", nullptr, true));
  for (const char *page : {"techs.txt", "maps.txt", "scenarios.txt"})
    KorvaneTest::writeFile(serverRoot + page, "");
  // Each reply held back: the download's bar stays up for frames to draw it.
  server = std::make_unique<KorvaneTest::MasterServer>(serverRoot,
                                                       std::vector<std::string>{"--delay=1"});
  // A tileset line has no number after the name, unlike a tech tree line: name, checksum,
  // description, archive address. It can be written just now because the address includes the
  // running server's port.
  std::string catalogue = "reef|" + crc + "|Reef|" + server->baseUrl() + "files/reef.7z|\n";
  for (const std::string &name : leftBehind)
    catalogue += name + "|1|D|" + server->baseUrl() + "files/" + name + ".7z|\n";
  KorvaneTest::writeFile(serverRoot + "tilesets.txt", catalogue);
  KorvaneTest::overrideGameSettings({{"Masterserver", server->baseUrl().c_str()}});
  KorvaneTest::RecordingSoundRenderer sounds;

  open(new MenuStateRoot(program, menu));
  clickOn(MenuTest::widget<GraphicButton>("buttonMods", "MainMenu"));
  // The cast gives null if the click led to some other screen, and the ASSERT stops the test
  // before the pointer is used.
  auto *mods = dynamic_cast<MenuStateMods *>(menu->getState());
  ASSERT_NE(mods, nullptr) << "Mods opens the mod centre";
  ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 0.2f; }, 20000));
  ASSERT_TRUE(stepUntil([mods] { return mods->catalogueListed(); }, 30000));
  step();
  const GraphicButton *row = nullptr;
  for (const GraphicButton *candidate : mods->getRowButtons(mkTileset))
    if (candidate->getText() == "reef") row = candidate;
  ASSERT_NE(row, nullptr);
  // Listed by the server and not on disk yet.
  EXPECT_EQ(modStateOf(mods->getCatalogue(mkTileset), mods->getLocalNames(mkTileset), "reef"),
            ModState::available);
  // Install acts on the selected row, so the row has to be clicked first.
  clickOn(*row);
  clickOn(mods->getInstallButton(mkTileset));
  // Counted after both clicks, so their own sounds stay out of the difference checked below.
  const std::size_t soundsAfterClick = sounds.played.size();
  ASSERT_EQ(mods->getDownloadProgress().size(), 1u);
  // The bar, under the Return button, while the server holds its reply back.
  const int barX = mods->getReturnButton().getX(), barY = mods->getReturnButton().getY() - 26;
  stepFrames(3);
  // If the download had already ended, the picture taken next would show no bar and the comparison
  // would fail for the wrong reason.
  ASSERT_EQ(mods->getDownloadProgress().count("reef"), 1u) << "ended before a frame drew it";
  const std::vector<unsigned char> withBar = pixels(barX, barY, 185, 26);

  // An empty progress list is not enough: until the refresh after the install is done, the row
  // could still show its old state.
  ASSERT_TRUE(stepUntil(
      [mods] { return mods->getDownloadProgress().empty() && !mods->refreshPending(); }, 30000));
  stepFrames(3);
  // The same area with and without the bar. The picture with the bar had to be taken first, as the
  // bar vanishes when the download ends.
  const double barShare = changedShare(withBar, pixels(barX, barY, 185, 26));
  EXPECT_GT(barShare, 0.3) << "the bar and its text were drawn";
  const std::vector<std::string> lines = consoleTexts(*mods);
  const std::string extracting =
      MenuStateMods::formatMessage("DataMissingExtractDownloadMod", {"reef"});
  const std::string success = MenuStateMods::formatMessage("ModDownloadTilesetSuccess", {"reef"});
  ASSERT_THAT(lines, Contains(extracting));
  EXPECT_THAT(lines, Contains("reef/models/rock.xml"));
  EXPECT_THAT(lines, Contains("reef/textures/coral.xml"));
  EXPECT_THAT(lines, Contains(success));
  // Only the first line and the success click: the entries' lines are silent.
  EXPECT_EQ(sounds.played.size() - soundsAfterClick, 2u);
  // One install asks for the archive once, with no repeat.
  EXPECT_EQ(requestsFor(server->logPath(), "/files/reef.7z"), 1u);
  EXPECT_EQ(KorvaneTest::readFile(userRoot + "tilesets/reef/models/rock.xml"), "<model/>");
  // Equal sums show that the whole .xml tree arrived, beyond the single file read above.
  EXPECT_EQ(
      Shared::Util::formatUInt(Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
          userRoot + "tilesets/reef/*", ".xml", nullptr, true)),
      crc);
  EXPECT_EQ(modStateOf(mods->getCatalogue(mkTileset), mods->getLocalNames(mkTileset), "reef"),
            ModState::installed);

  // Leaving while three downloads run: "Yes" leaves, the downloads stop, and no event reaches
  // the menu after it (the address sanitizer's part).
  const auto rowOf = [mods](const std::string &name) -> const GraphicButton * {
    for (const GraphicButton *candidate : mods->getRowButtons(mkTileset))
      if (candidate->getText() == name) return candidate;
    // Null when no row has the name, which the loop below asserts against before it dereferences
    // the result.
    return nullptr;
  };
  // Selects and installs one after the other without waiting. The server's delay keeps the first
  // from ending before the third is started, so all three are counted together.
  for (const std::string &name : leftBehind) {
    ASSERT_NE(rowOf(name), nullptr) << name;
    clickOn(*rowOf(name));
    clickOn(mods->getInstallButton(mkTileset));
  }
  ASSERT_EQ(mods->getDownloadProgress().size(), 3u);
  clickOn(mods->getReturnButton());
  ASSERT_TRUE(mods->getMessageBox().getVisible());
  // The number in the question is the count of running downloads, 3 here.
  EXPECT_EQ(mods->getMessageBox().getText(),
            MenuStateMods::formatMessage("ModDownloadInProgressCancelQuestion", {"3"}));
  clickOn(mods->getMessageBox().getButton(0));
  // The mod centre has been replaced at this point, so mods and rowOf, which holds a copy of that
  // pointer, are not used from here on.
  EXPECT_TRUE(showsRootMenu());
  // Long enough for the server to have answered all three had they gone on.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(4500);
  while (std::chrono::steady_clock::now() < until) step();
  int arrived = 0;
  // The bool from exists adds 0 or 1, so the sum is the number of tilesets that reached the disk.
  for (const std::string &name : leftBehind) arrived += fs::exists(userRoot + "tilesets/" + name);
  EXPECT_LE(arrived, 1) << "at most the one in flight when the screen went";

  // A new host lobby lists the installed tileset.
  auto *lobby = open(new MenuStateCustomGame(program, menu, false, lpmNewGame));
  const std::vector<std::string> &tilesets = lobby->getTilesetFiles();
  // The lobby is built after the install and reads the tilesets afresh, so "reef" must be among
  // them without a restart.
  EXPECT_NE(std::find(tilesets.begin(), tilesets.end(), "reef"), tilesets.end());
}

}  // namespace
