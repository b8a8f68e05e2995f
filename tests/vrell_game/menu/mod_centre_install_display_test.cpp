// The mod centre's install through the window's event pump: a tileset of the project's master
// server is selected, installed and reported, and leaving while downloads run stops them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "global/config.h"
#include "global/lang.h"
#include "menu/menu_state_mods.h"
#include "platform/common/folder_tree_checksum.h"
#include "support/child_network_namespace.h"
#include "support/master_server.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "util/conversion.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using namespace Vrell::Game;
using testing::Contains;
namespace fs = std::filesystem;

std::vector<std::string> consoleTexts(const MenuStateMods &screen) {
  std::vector<std::string> texts;
  for (int i = screen.getConsole()->getLineCount() - 1; i >= 0; --i) {
    texts.push_back(screen.getConsole()->getLine(i).text);
  }
  return texts;
}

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
  }
  void TearDown() override {
    server.reset();
    MenuScreenWindowTest::TearDown();
    KorvaneTest::overrideGameSettings(
        {{"Masterserver", ""}, {"FileArchiveExtractCommand", ""}, {"FileArchiveExtension", ""}});
  }

  std::string userRoot, serverRoot;
  std::unique_ptr<KorvaneTest::MasterServer> server;
};

TEST_F(ModInstallDisplayTest, ATilesetIsInstalledThroughTheEventPump) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string pack = KorvaneTest::scratchDir() + "mod-install-pack/";
  KorvaneTest::writeFile(pack + "reef/reef.xml", "<tileset/>");
  KorvaneTest::writeFile(pack + "reef/models/rock.xml", "<model/>");
  ASSERT_EQ(KorvaneTest::runCommand("cd '" + pack + "' && 7z a -bd -y '" + serverRoot +
                                    "files/reef.7z' reef >/dev/null 2>&1"),
            0);
  const std::string crc =
      Shared::Util::formatUInt(Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
          pack + "reef/*", ".xml", nullptr, true));
  for (const char *page : {"techs.txt", "maps.txt", "scenarios.txt"})
    KorvaneTest::writeFile(serverRoot + page, "");
  server = std::make_unique<KorvaneTest::MasterServer>(serverRoot);
  KorvaneTest::writeFile(serverRoot + "tilesets.txt",
                         "reef|" + crc + "|Reef|" + server->baseUrl() + "files/reef.7z|\n");
  KorvaneTest::overrideGameSettings({{"Masterserver", server->baseUrl().c_str()}});

  MenuStateMods *mods = open(new MenuStateMods(program, menu));
  ASSERT_TRUE(stepUntil([mods] { return mods->catalogueListed(); }, 30000));
  step();
  const GraphicButton *row = nullptr;
  for (const GraphicButton *candidate : mods->getRowButtons(mkTileset))
    if (candidate->getText() == "reef") row = candidate;
  ASSERT_NE(row, nullptr);
  clickOn(*row);
  clickOn(mods->getInstallButton(mkTileset));
  ASSERT_TRUE(stepUntil(
      [mods] { return mods->getDownloadProgress().empty() && !mods->refreshPending(); }, 30000));
  step();
  const std::vector<std::string> lines = consoleTexts(*mods);
  EXPECT_THAT(lines,
              Contains(MenuStateMods::formatMessage("DataMissingExtractDownloadMod", {"reef"})));
  EXPECT_THAT(lines, Contains("reef/models/rock.xml"));
  EXPECT_THAT(lines, Contains(MenuStateMods::formatMessage("ModDownloadTilesetSuccess", {"reef"})));
  EXPECT_EQ(KorvaneTest::readFile(userRoot + "tilesets/reef/models/rock.xml"), "<model/>");
  EXPECT_EQ(modStateOf(mods->getCatalogue(mkTileset), mods->getLocalNames(mkTileset), "reef"),
            ModState::installed);

  // Leaving while downloads run: "Yes" leaves, and no event reaches the menu after it.
  for (const char *name : {"x1", "x2", "x3"}) mods->setDownloadProgress(name, 5, "");
  clickOn(mods->getReturnButton());
  ASSERT_TRUE(mods->getMessageBox().getVisible());
  EXPECT_EQ(mods->getMessageBox().getText(),
            MenuStateMods::formatMessage("ModDownloadInProgressCancelQuestion", {"3"}));
  clickOn(mods->getMessageBox().getButton(0));
  EXPECT_TRUE(showsRootMenu());
  for (int i = 0; i < 10; ++i) step();
}

}  // namespace
