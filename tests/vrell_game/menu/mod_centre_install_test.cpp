// The mod centre's clicks and the download thread's events without a window: install, replace
// and removal over a data root of the test's own, archives and maps from the project's master
// server, leaving while downloads run, and the progress and end events.
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "menu/menu_state_mods.h"
#include "platform/common/folder_tree_checksum.h"
#include "platform/sdl/runtime_flags.h"
#include "support/child_network_namespace.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/lobby_content.h"
#include "support/master_server.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "util/conversion.h"
#include "vrell_game/menu/mod_centre_fixture.h"

namespace {

using namespace Vrell::Game;
using ModCentreSupport::rowTexts;
using Shared::PlatformCommon::FTPClientEventKind;
using Shared::PlatformCommon::FTPClientProgress;
using Shared::PlatformCommon::FTPClientResult;
using Shared::PlatformCommon::FTPClientResultKind;
using testing::Contains;
using testing::HasSubstr;
using testing::Not;
namespace fs = std::filesystem;
using namespace std::string_literals;

// Console lines, oldest first.
std::vector<std::string> consoleTexts(const MenuStateMods &screen) {
  std::vector<std::string> texts = ModCentreSupport::consoleTexts(screen);
  return {texts.rbegin(), texts.rend()};
}

std::string msg(const std::string &key, const std::vector<std::string> &values = {}) {
  return MenuStateMods::formatMessage(key, values);
}

int columnOf(ModKind kind) {
  switch (kind) {
    case mkTechtree:
      return MenuStateMods::techColumnX;
    case mkTileset:
      return MenuStateMods::tilesetColumnX;
    case mkMap:
      return MenuStateMods::mapColumnX;
    default:
      return MenuStateMods::scenarioColumnX;
  }
}

class ModInstallTest : public ModCentreSupport::ModCentreFixture {
 protected:
  void SetUp() override {
    ModCentreFixture::SetUp();
    KorvaneTest::overrideGameSettings({{"FileArchiveExtension", ".7z"}});
  }
  void TearDown() override {
    server.reset();
    ModCentreFixture::TearDown();
    KorvaneTest::overrideGameSettings({{"FileArchiveExtension", ""},
                                       {"FileDownloadMaxBytes", "1073741824"},
                                       {"FileArchiveMaxEntries", "20000"}});
  }
  std::string root() const { return folder + "server/"; }
  std::string fileUrl(const std::string &file) const { return server->baseUrl() + "files/" + file; }

  void startServer() {
    fs::create_directories(root());
    server = std::make_unique<KorvaneTest::MasterServer>(root());
    KorvaneTest::overrideGameSettings({{"Masterserver", server->baseUrl().c_str()}});
  }
  // Packs pack/<name> into files/<name>.7z.
  void packArchive(const std::string &name) {
    fs::create_directories(root() + "files");
    ASSERT_EQ(KorvaneTest::runCommand("cd '" + folder + "pack' && 7z a -bd -y '" + root() +
                                      "files/" + name + ".7z' '" + name + "' >/dev/null 2>&1"),
              0);
  }

  // Runs updates until done() holds or about twenty seconds pass.
  bool updateUntil(const std::function<bool()> &done) {
    for (int i = 0; i < 2000; ++i) {
      screen->update();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void clickRow(ModKind kind, const std::string &name) {
    const auto &rows = screen->getRowButtons(kind);
    for (const GraphicButton *row : rows) {
      if (row->getText() != name) continue;
      screen->mouseClick(row->getX() + 5, row->getY() + 5, 0);
      return;
    }
    ADD_FAILURE() << "no row " << name;
  }
  void clickInstall(ModKind kind) { screen->mouseClick(columnOf(kind) + 5, 495, 0); }
  void clickRemove(ModKind kind) { screen->mouseClick(columnOf(kind) + 5, 470, 0); }
  void answer(int index) {
    const GraphicButton &button = screen->getMessageBox().getButton(index);
    screen->mouseClick(button.getX() + 2, button.getY() + 2, 0);
  }
  void clickReturn() {
    const GraphicButton &button = screen->getReturnButton();
    screen->mouseClick(button.getX() + 2, button.getY() + 2, 0);
  }
  std::string shownText() const { return screen->getMessageBox().getText(); }

  std::unique_ptr<KorvaneTest::MasterServer> server;
};

TEST_F(ModInstallTest, ATilesetFromTheCatalogueIsDownloadedUnpackedAndListedAsInstalled) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(folder + "pack/dunes/dunes.xml", "<tileset version='3'/>");
  KorvaneTest::writeFile(folder + "pack/dunes/textures/sand.xml", "<texture/>");
  packArchive("dunes");
  const std::string crc =
      Shared::Util::formatUInt(Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
          folder + "pack/dunes/*", ".xml", nullptr, true));
  startServer();
  writeCatalogue(root(), "", "dunes|" + crc + "|Sand|" + fileUrl("dunes.7z") + "|\n", "", "");
  MenuStateMods &mods = openAndList();
  ASSERT_THAT(rowTexts(mods, mkTileset), Contains("dunes"));
  EXPECT_EQ(modStateOf(mods.getCatalogue(mkTileset), mods.getLocalNames(mkTileset), "dunes"),
            ModState::available);

  clickRow(mkTileset, "dunes");
  clickInstall(mkTileset);
  EXPECT_FALSE(mods.getMessageBox().getVisible());
  ASSERT_TRUE(updateUntil([&] {
    return consoleTexts(mods) != std::vector<std::string>{} && mods.getDownloadProgress().empty() &&
           !mods.refreshPending();
  }));
  const std::vector<std::string> lines = consoleTexts(mods);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), msg("DataMissingExtractDownloadMod", {"dunes"}));
  EXPECT_THAT(lines, Contains("dunes/textures/sand.xml"));
  EXPECT_EQ(lines.back(), msg("ModDownloadTilesetSuccess", {"dunes"}));
  EXPECT_EQ(KorvaneTest::readFile(user("tilesets/dunes/dunes.xml")), "<tileset version='3'/>");
  EXPECT_EQ(modStateOf(mods.getCatalogue(mkTileset), mods.getLocalNames(mkTileset), "dunes"),
            ModState::installed);
  EXPECT_EQ(mods.getCatalogue(mkTileset).at("dunes").localCrc, crc);
  EXPECT_TRUE(mods.getInstallButton(mkTileset).getEnabled());
}

TEST_F(ModInstallTest, InstallQueuesOnceAndAnswersForWhatIsThere) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // A server that never answers the downloads: the entries stay while the checks run.
  startServer();
  writeCatalogue(
      root(),
      "mytech|1|0|Zero|" + fileUrl("none.7z") + "|\ntideforge|1|12345|D|" + fileUrl("t.7z") + "|\n",
      "far|1|D|" + fileUrl("missing.7z") + "|\n", "", "");
  MenuStateMods &mods = openAndList();

  // No selection: a notice with one button.
  clickInstall(mkTechtree);
  EXPECT_TRUE(mods.getMessageBox().getVisible());
  EXPECT_EQ(mods.getMessageBox().getButtonCount(), 1);
  EXPECT_EQ(shownText(), msg("ModSelectTechToInstall"));
  EXPECT_EQ(mods.getMessageBoxPurpose(), 0);
  answer(0);
  EXPECT_FALSE(mods.getMessageBox().getVisible());

  // Catalogue checksum 0: installed whatever the local copy holds.
  clickRow(mkTechtree, "mytech");
  clickInstall(mkTechtree);
  EXPECT_EQ(shownText(), msg("ModTechAlreadyInstalled", {"mytech"}));
  answer(0);

  // Another checksum than the local copy's: the replace question.
  clickRow(mkTechtree, "tideforge");
  clickInstall(mkTechtree);
  EXPECT_EQ(shownText(), msg("ModLocalRemoteMismatch", {"tideforge"}));
  EXPECT_EQ(mods.getMessageBox().getButtonCount(), 2);
  EXPECT_EQ(mods.getMessageBoxPurpose(), 7);
  answer(1);
  EXPECT_TRUE(mods.getDownloadProgress().empty());

  // Not installed: queued with a 0 % entry; a second click sets it back to 0 %.
  clickRow(mkTileset, "far");
  clickInstall(mkTileset);
  EXPECT_FALSE(mods.getMessageBox().getVisible());
  auto progress = mods.getDownloadProgress();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress.at("far"), std::make_pair(0, std::string()));
  mods.setDownloadProgress("far", 40, "part");
  clickInstall(mkTileset);
  progress = mods.getDownloadProgress();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress.at("far"), std::make_pair(0, std::string()));
}

TEST_F(ModInstallTest, ReplacingRemovesTheUserCopyAndDownloadsItAgain) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(folder + "pack/mytiles/mytiles.xml", "<tileset version='2'/>");
  packArchive("mytiles");
  startServer();
  writeCatalogue(root(), "", "mytiles|77|D|" + fileUrl("mytiles.7z") + "|\n", "", "");
  MenuStateMods &mods = openAndList();
  clickRow(mkTileset, "mytiles");
  clickInstall(mkTileset);
  ASSERT_EQ(shownText(), msg("ModLocalRemoteMismatch", {"mytiles"}));
  answer(0);
  EXPECT_FALSE(mods.getInstallButton(mkTileset).getEnabled());
  ASSERT_TRUE(updateUntil([&] { return mods.getInstallButton(mkTileset).getEnabled(); }));
  EXPECT_EQ(KorvaneTest::readFile(user("tilesets/mytiles/mytiles.xml")), "<tileset version='2'/>");
}

TEST_F(ModInstallTest, RemovalTouchesOnlyTheUserFolder) {
  MenuStateMods &mods = openAndList();
  // A local-only map: file, row and count label go, the scroll bar shrinks.
  ASSERT_THAT(rowTexts(mods, mkMap), Contains("eight_isles.kvq"));
  const int rows = mods.getScrollBar(mkMap).getElementCount();
  const std::size_t labels = mods.getCountLabels(mkMap).size();
  ASSERT_TRUE(fs::exists(user("maps/eight_isles.kvq")));
  clickRow(mkMap, "eight_isles.kvq");
  clickRemove(mkMap);
  EXPECT_EQ(shownText(), msg("ModRemoveMapConfirm", {"eight_isles.kvq"}));
  EXPECT_EQ(mods.getMessageBoxPurpose(), 1);
  answer(0);
  EXPECT_FALSE(fs::exists(user("maps/eight_isles.kvq")));
  EXPECT_THAT(rowTexts(mods, mkMap), Not(Contains("eight_isles.kvq")));
  EXPECT_EQ(mods.getScrollBar(mkMap).getElementCount(), rows - 1);
  EXPECT_EQ(mods.getCountLabels(mkMap).size(), labels - 1);

  // A tech tree of the data folder: asked, nothing deleted, still installed.
  // Rows list the catalogue and the user's own items; the selection is what counts.
  mods.setSelectedName(mkTechtree, "tideforge");
  clickRemove(mkTechtree);
  EXPECT_EQ(mods.getMessageBoxPurpose(), 3);
  answer(0);
  ASSERT_TRUE(updateUntil([&] { return !mods.refreshPending(); }));
  EXPECT_TRUE(fs::exists(data("techs/tideforge/tideforge.xml")));
  EXPECT_THAT(mods.getLocalNames(mkTechtree), Contains("tideforge"));

  // "No" changes nothing.
  clickRow(mkTechtree, "mytech");
  clickRemove(mkTechtree);
  answer(1);
  EXPECT_TRUE(fs::exists(user("techs/mytech/mytech.xml")));

  // Nothing selected, or nothing to remove.
  clickRemove(mkScenario);
  EXPECT_EQ(shownText(), msg("ModSelectScenarioToRemove"));
  EXPECT_EQ(mods.getMessageBox().getButtonCount(), 1);
}

TEST_F(ModInstallTest, LeavingWhileDownloadsRunAsksWithTheirCount) {
  MenuStateMods &mods = openAndList();
  for (const char *name : {"a", "b", "c"}) mods.setDownloadProgress(name, 10, "");
  clickReturn();
  EXPECT_EQ(shownText(), msg("ModDownloadInProgressCancelQuestion", {"3"}));
  EXPECT_EQ(mods.getMessageBoxPurpose(), MenuStateMods::leaveDespiteDownloads);
  answer(1);
  EXPECT_EQ(mods.getDownloadProgress().size(), 3u);
  EXPECT_FALSE(mods.getMessageBox().getVisible());

  // Return over a shown notice hides it and sets the purpose; the next Return asks.
  clickInstall(mkMap);
  ASSERT_TRUE(mods.getMessageBox().getVisible());
  clickReturn();
  EXPECT_FALSE(mods.getMessageBox().getVisible());
  EXPECT_EQ(mods.getMessageBoxPurpose(), MenuStateMods::leaveDespiteDownloads);
  clickReturn();
  EXPECT_TRUE(mods.getMessageBox().getVisible());
  EXPECT_EQ(shownText(), msg("ModDownloadInProgressCancelQuestion", {"3"}));
}

TEST_F(ModInstallTest, ProgressAndEndEventsReachTheScreen) {
  MenuStateMods &mods = openAndList();
  struct Case {
    double expected, received;
    int percent;
  };
  for (const Case &c : {Case{0, 500, 0}, Case{2048, 1023, 49}, Case{100, 100, 100}}) {
    FTPClientProgress progress;
    progress.downloadTotal = c.expected;
    progress.downloadNow = c.received;
    progress.currentFilename = "part";
    // An item without an entry gets one.
    mods.FTPClient_CallbackEvent("unknown", FTPClientEventKind::DownloadProgress,
                                 FTPClientResult(FTPClientResultKind::Success, ""), &progress);
    EXPECT_EQ(mods.getDownloadProgress().at("unknown"), std::make_pair(c.percent, "part"s))
        << c.expected << " " << c.received;
  }
  const auto before = mods.getDownloadProgress();
  mods.FTPClient_CallbackEvent("unknown", FTPClientEventKind::TempFile,
                               FTPClientResult(FTPClientResultKind::Success, ""), nullptr);
  mods.update();
  EXPECT_EQ(mods.getDownloadProgress(), before);
  const std::size_t lines = consoleTexts(mods).size();

  mods.setDownloadProgress("/tmp/x.png", 0, "");
  mods.FTPClient_CallbackEvent("/tmp/x.png", FTPClientEventKind::File,
                               FTPClientResult(FTPClientResultKind::Success, ""), nullptr);
  EXPECT_TRUE(mods.isPreviewImageReady("/tmp/x.png"));

  // A failure names the item, libcurl's version and the result text, and changes no records.
  mods.setSelectedName(mkTechtree, "mytech");
  const ModCatalogue records = mods.getCatalogue(mkTechtree);
  mods.FTPClient_CallbackEvent(
      "mytech", FTPClientEventKind::Techtree,
      FTPClientResult(FTPClientResultKind::Fail, "failed to extract archive!"), nullptr);
  mods.update();
  EXPECT_FALSE(mods.refreshPending());
  ASSERT_EQ(consoleTexts(mods).size(), lines + 1);
  EXPECT_EQ(consoleTexts(mods).back(),
            msg("ModDownloadTechFail", {"mytech", curl_version_info(CURLVERSION_NOW)->version,
                                        "failed to extract archive!"}));
  EXPECT_TRUE(mods.getInstallButton(mkTechtree).getEnabled());
  EXPECT_EQ(mods.getCatalogue(mkTechtree).size(), records.size());
}

TEST_F(ModInstallTest, ATechTreesChecksumOverAllItsFoldersIsRenewedBeforeItsRecords) {
  MenuStateMods &mods = openAndList();
  const std::vector<std::string> folders = Config::getInstance().getPathListForType(dfTechs);
  ASSERT_EQ(folders.size(), 2u);
  using Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively;
  const uint32_t cached =
      getFolderTreeContentsCheckSumRecursively(folders, "/mytech/*", ".xml", nullptr);
  // What a download writes: the cache still holds the old sum until the end event.
  KorvaneTest::writeFile(user("techs/mytech/mytech.xml"), "<tech-tree version='9'/>");
  ASSERT_EQ(getFolderTreeContentsCheckSumRecursively(folders, "/mytech/*", ".xml", nullptr),
            cached);
  mods.FTPClient_CallbackEvent("mytech", FTPClientEventKind::Techtree,
                               FTPClientResult(FTPClientResultKind::Success, ""), nullptr);
  const uint32_t renewed =
      getFolderTreeContentsCheckSumRecursively(folders, "/mytech/*", ".xml", nullptr);
  EXPECT_NE(renewed, cached);
  EXPECT_EQ(renewed,
            getFolderTreeContentsCheckSumRecursively(folders, "/mytech/*", ".xml", nullptr, true));
  ASSERT_TRUE(updateUntil([&] { return !mods.refreshPending(); }));
  EXPECT_EQ(consoleTexts(mods).back(), msg("ModDownloadTechSuccess", {"mytech"}));
}

TEST_F(ModInstallTest, AMapArrivesAsOneFileAndAMissingOneFailsWithTheKindsMessage) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeModelMap(root() + "files/arrives.kvq", 2);
  startServer();
  writeCatalogue(root(), "", "",
                 "gone.kvq|2|1|D|" + fileUrl("gone.kvq") + "|\narrives.kvq|2|1|D|" +
                     fileUrl("arrives.kvq") + "|\n",
                 "");
  MenuStateMods &mods = openAndList();
  clickRow(mkMap, "gone.kvq");
  clickInstall(mkMap);
  ASSERT_TRUE(updateUntil([&] { return !consoleTexts(mods).empty(); }));
  const std::string failure = consoleTexts(mods).back();
  EXPECT_THAT(failure, HasSubstr("[gone.kvq]"));
  EXPECT_THAT(failure, HasSubstr(curl_version_info(CURLVERSION_NOW)->version));
  EXPECT_FALSE(fs::exists(user("maps/gone.kvq")));
  EXPECT_TRUE(mods.getInstallButton(mkMap).getEnabled());

  clickRow(mkMap, "arrives.kvq");
  clickInstall(mkMap);
  ASSERT_TRUE(
      updateUntil([&] { return consoleTexts(mods).size() == 2 && !mods.refreshPending(); }));
  EXPECT_EQ(consoleTexts(mods).back(), msg("ModDownloadMapSuccess", {"arrives.kvq"}));
  EXPECT_EQ(KorvaneTest::readFile(user("maps/arrives.kvq")),
            KorvaneTest::readFile(root() + "files/arrives.kvq"));
  EXPECT_THAT(mods.getLocalNames(mkMap), Contains("arrives.kvq"));
}

}  // namespace
