// The mod centre's clicks and the download thread's events without a window: install, replace
// and removal over a data root of the test's own, archives and maps from the project's master
// server, leaving while downloads run, and the progress and end events.
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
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
#include "util/checksum.h"
#include "util/conversion.h"
#include "vrell_game/menu/mod_centre_fixture.h"

namespace {

using namespace Vrell::Game;
using KorvaneTest::requestsFor;
using KorvaneTest::requestTargets;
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
  // The shared helper lists the newest line first, so it is turned round here; front() is then the
  // first line a test caused and back() the latest.
  std::vector<std::string> texts = ModCentreSupport::consoleTexts(screen);
  return {texts.rbegin(), texts.rend()};
}

// Expected texts go through the screen's own formatter, so the tests compare a message key and its
// values and do not depend on the wording of the loaded language.
std::string msg(const std::string &key, const std::vector<std::string> &values = {}) {
  return MenuStateMods::formatMessage(key, values);
}

// Left edge of a kind's column, to which the click helpers add 5 to land inside a button.
// mkScenario has no case of its own and takes the default.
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

// Drives the screen through mouse clicks at real coordinates, so the hit tests and the message box
// handling run as they do for a player. A test that downloads packs its archives and starts the
// server, writes the catalogue, then calls openAndList(). Clicks follow, and updateUntil() pumps
// the screen until the download thread's results have arrived.
class ModInstallTest : public ModCentreSupport::ModCentreFixture {
 protected:
  // The extension has to match packArchive(), which names its files <name>.7z.
  void SetUp() override {
    ModCentreFixture::SetUp();
    KorvaneTest::overrideGameSettings({{"FileArchiveExtension", ".7z"}});
  }
  // The server is destroyed before the base class tears down, because its root lies inside the
  // fixture's folder.
  void TearDown() override {
    server.reset();
    ModCentreFixture::TearDown();
    // The two limits are put back as well: the test with refused archives lowers them to 65536
    // bytes and 10 entries, and later tests in the same process would otherwise inherit that.
    KorvaneTest::overrideGameSettings({{"FileArchiveExtension", ""},
                                       {"FileDownloadMaxBytes", "1073741824"},
                                       {"FileArchiveMaxEntries", "20000"}});
  }
  std::string root() const { return folder + "server/"; }
  // Needs startServer() first, as server is null until then. This is why each catalogue line that
  // holds an address is written after the server is up.
  std::string fileUrl(const std::string &file) const { return server->baseUrl() + "files/" + file; }

  void startServer() {
    fs::create_directories(root());
    server = std::make_unique<KorvaneTest::MasterServer>(root());
    // The address is known only once the server exists, so the setting follows its construction.
    // It must be in place before openAndList(), or the screen would ask elsewhere for its
    // catalogue.
    KorvaneTest::overrideGameSettings({{"Masterserver", server->baseUrl().c_str()}});
  }
  // Packs pack/<name> into files/<name>.7z.
  void packArchive(const std::string &name) {
    fs::create_directories(root() + "files");
    // The shell changes into pack first so that the archive's paths begin with <name>/ and not
    // with the whole path of the test folder. A failing ASSERT ends only this helper, not the test
    // that called it.
    ASSERT_EQ(KorvaneTest::runCommand("cd '" + folder + "pack' && 7z a -bd -y '" + root() +
                                      "files/" + name + ".7z' '" + name + "' >/dev/null 2>&1"),
              0);
  }

  // Runs updates until done() holds or about twenty seconds pass.
  bool updateUntil(const std::function<bool()> &done) {
    // 2000 passes of 10 ms make the twenty seconds. done() is asked after update(), so at least
    // one update has run before a true result, and the condition sees what that update took over
    // from the download thread.
    for (int i = 0; i < 2000; ++i) {
      screen->update();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  // Finds the row by its shown text and clicks 5 units inside its corner; the first match wins. A
  // missing row is recorded as a failure, but the test goes on. Returning straight after the click
  // means that the rows are not walked further once the screen has handled it.
  void clickRow(ModKind kind, const std::string &name) {
    const auto &rows = screen->getRowButtons(kind);
    for (const GraphicButton *row : rows) {
      if (row->getText() != name) continue;
      screen->mouseClick(row->getX() + 5, row->getY() + 5, 0);
      return;
    }
    ADD_FAILURE() << "no row " << name;
  }
  // Install and Remove are hit by fixed positions below the column: a map's Install click lands at
  // mapColumnX + 5, 495 and its Remove click at 470. If the layout moves, these numbers have to
  // move with it.
  void clickInstall(ModKind kind) { screen->mouseClick(columnOf(kind) + 5, 495, 0); }
  void clickRemove(ModKind kind) { screen->mouseClick(columnOf(kind) + 5, 470, 0); }
  // Index 0 is the confirming button, or the only one of a notice; index 1 declines a question.
  // The click goes through the screen, so the box's purpose decides what happens next.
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

// The whole path of an install: catalogue row, click, download, unpacking, refresh of the local
// lists and the final state.
TEST_F(ModInstallTest, ATilesetFromTheCatalogueIsDownloadedUnpackedAndListedAsInstalled) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(folder + "pack/dunes/dunes.xml", "<tileset version='3'/>");
  KorvaneTest::writeFile(folder + "pack/dunes/textures/sand.xml", "<texture/>");
  packArchive("dunes");
  // The sum is taken over the folder that was packed. It serves as the catalogue's checksum and
  // later as the expected local one, so the test also shows that unpacking gives the same
  // contents. The last argument asks for a fresh sum instead of a cached one.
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
  // Nothing local would be replaced, so the click queues the download without a question.
  EXPECT_FALSE(mods.getMessageBox().getVisible());
  // All three conditions are needed: a console line shows that the download has reported, the
  // empty progress map that it has ended, and no pending refresh that the local names and
  // checksums read below are the new ones.
  ASSERT_TRUE(updateUntil([&] {
    return consoleTexts(mods) != std::vector<std::string>{} && mods.getDownloadProgress().empty() &&
           !mods.refreshPending();
  }));
  const std::vector<std::string> lines = consoleTexts(mods);
  // At least three lines: the extraction notice, one or more unpacked file names and the success
  // message. Only the first and last have a fixed place.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines.front(), msg("DataMissingExtractDownloadMod", {"dunes"}));
  EXPECT_THAT(lines, Contains("dunes/textures/sand.xml"));
  EXPECT_EQ(lines.back(), msg("ModDownloadTilesetSuccess", {"dunes"}));
  EXPECT_EQ(KorvaneTest::readFile(user("tilesets/dunes/dunes.xml")), "<tileset version='3'/>");
  EXPECT_EQ(modStateOf(mods.getCatalogue(mkTileset), mods.getLocalNames(mkTileset), "dunes"),
            ModState::installed);
  EXPECT_EQ(mods.getCatalogue(mkTileset).at("dunes").localCrc, crc);
  EXPECT_TRUE(mods.getInstallButton(mkTileset).getEnabled());
  EXPECT_EQ(requestsFor(server->logPath(), "/files/dunes.7z"), 1u);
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
  // One message box serves every notice and question, and the purpose number tells them apart when
  // a button is clicked. 0 stands for a plain notice, where the answer only closes the box.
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
  // Declining the replace question must leave the download queue untouched.
  answer(1);
  EXPECT_TRUE(mods.getDownloadProgress().empty());

  // Not installed: queued with a 0 % entry; a second click sets it back to 0 %.
  clickRow(mkTileset, "far");
  clickInstall(mkTileset);
  EXPECT_FALSE(mods.getMessageBox().getVisible());
  // Read before any update(), so the entry comes from the click itself. The pair holds the
  // percentage and the name of the file being received.
  auto progress = mods.getDownloadProgress();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress.at("far"), std::make_pair(0, std::string()));
  // Imitates a download that has got to 40 %, so that the reset by the second click becomes
  // visible.
  mods.setDownloadProgress("far", 40, "part");
  clickInstall(mkTileset);
  progress = mods.getDownloadProgress();
  ASSERT_EQ(progress.size(), 1u);
  EXPECT_EQ(progress.at("far"), std::make_pair(0, std::string()));
  // Both clicks together asked the server once.
  ASSERT_TRUE(updateUntil([&] { return mods.getDownloadProgress().empty(); }));
  EXPECT_EQ(requestsFor(server->logPath(), "/files/missing.7z"), 1u);
}

// The check has two caches below it: one of folder sums and one of single file sums. The test
// gives the disk and the folder cache different versions, so the answer shows which of them the
// screen used.
TEST_F(ModInstallTest, APatternsFirstCheckSumsAfreshAndLaterOnesUseTheCache) {
  KORVANE_REQUIRE_OWN_NETWORK();
  using Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively;
  startServer();
  // The last path of the list is the user's folder, the one that holds the file written below.
  const std::string pattern =
      Config::getInstance().getPathListForType(dfTilesets).back() + "/mytiles/*";
  const std::string file = user("tilesets/mytiles/mytiles.xml");
  KorvaneTest::writeFile(file, "<tileset version='2'/>");
  const std::string current = Shared::Util::formatUInt(
      getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr, true));
  writeCatalogue(root(), "", "mytiles|" + current + "|D|" + fileUrl("mytiles.7z") + "|\n", "", "");
  MenuStateMods &mods = openAndList();
  // The folder cache holds an older copy's sum while the disk holds the catalogue's (and the
  // per-file cache, which a folder's fresh sum reads, holds nothing).
  KorvaneTest::writeFile(file, "<tileset version='1'/>");
  // Without this, the fresh folder sum would still be built from the file sum of version 2, and
  // the next assertion would fail.
  Shared::Util::Checksum::clearFileCache();
  // More than a check: the call also leaves the sum of version 1 in the folder cache, which is the
  // stale value the first click has to ignore.
  ASSERT_NE(Shared::Util::formatUInt(
                getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr, true)),
            current);
  KorvaneTest::writeFile(file, "<tileset version='2'/>");
  Shared::Util::Checksum::clearFileCache();

  clickRow(mkTileset, "mytiles");
  clickInstall(mkTileset);
  // The folder cache says version 1, while the disk and the catalogue say version 2. A cached
  // comparison would bring the replace question, so this notice proves that a fresh sum was taken.
  EXPECT_EQ(shownText(), msg("ModTilesetAlreadyInstalled", {"mytiles"}));
  answer(0);
  // Changed on disk after the first check: the second compares with the cached sum.
  KorvaneTest::writeFile(file, "<tileset version='3'/>");
  Shared::Util::Checksum::clearFileCache();
  clickInstall(mkTileset);
  // Now the disk has version 3 and the cache still version 2 from the first click. A fresh sum
  // would differ from the catalogue, so the same notice proves that the cache was used.
  EXPECT_EQ(shownText(), msg("ModTilesetAlreadyInstalled", {"mytiles"}));
  answer(0);
  EXPECT_TRUE(mods.getDownloadProgress().empty());
}

TEST_F(ModInstallTest, ANameThatLeavesTheFolderIsNeverListedOrQueued) {
  KORVANE_REQUIRE_OWN_NETWORK();
  startServer();
  // The same name is offered as a tech tree, a tileset and a map, since each kind has its own line
  // format and its own list.
  writeCatalogue(root(), "../../x|1|7|D|" + fileUrl("t.7z") + "|\n",
                 "../../x|7|D|" + fileUrl("x.7z") + "|\n",
                 "../../x|2|7|D|" + fileUrl("x.kvq") + "|\n", "");
  MenuStateMods &mods = openAndList();
  for (ModKind kind : {mkTechtree, mkTileset, mkMap, mkScenario}) {
    EXPECT_THAT(rowTexts(mods, kind), Not(Contains("../../x")));
    EXPECT_EQ(mods.getCatalogue(kind).count("../../x"), 0u);
    // Every row clicked and installed: whatever answers, the name never reaches the downloads.
    for (const std::string &name : rowTexts(mods, kind)) {
      clickRow(kind, name);
      clickInstall(kind);
      // The last button is the only one of a notice and the declining one of a question, so no
      // replacement starts here.
      if (mods.getMessageBox().getVisible()) answer(mods.getMessageBox().getButtonCount() - 1);
      EXPECT_EQ(mods.getDownloadProgress().count("../../x"), 0u) << name;
    }
  }
  // The log is read only after the queue has drained, so that a request still under way could not
  // be missed.
  ASSERT_TRUE(updateUntil([&] { return mods.getDownloadProgress().empty(); }));
  for (const std::string &target : requestTargets(server->logPath())) {
    EXPECT_EQ(target.find("/files/"), std::string::npos) << target;
  }
}

TEST_F(ModInstallTest, ReplacingRemovesTheUserCopyAndDownloadsItAgain) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(folder + "pack/mytiles/mytiles.xml", "<tileset version='2'/>");
  packArchive("mytiles");
  startServer();
  // The checksum 77 does not match the local copy, which is what brings up the replace question.
  writeCatalogue(root(), "", "mytiles|77|D|" + fileUrl("mytiles.7z") + "|\n", "", "");
  MenuStateMods &mods = openAndList();
  clickRow(mkTileset, "mytiles");
  clickInstall(mkTileset);
  ASSERT_EQ(shownText(), msg("ModLocalRemoteMismatch", {"mytiles"}));
  answer(0);
  // The button is disabled by the answer itself, before any update(). The wait below can therefore
  // use its return to enabled as the sign that the download has ended, without passing too early.
  EXPECT_FALSE(mods.getInstallButton(mkTileset).getEnabled());
  ASSERT_TRUE(updateUntil([&] { return mods.getInstallButton(mkTileset).getEnabled(); }));
  EXPECT_EQ(KorvaneTest::readFile(user("tilesets/mytiles/mytiles.xml")), "<tileset version='2'/>");
}

TEST_F(ModInstallTest, RemovalTouchesOnlyTheUserFolder) {
  MenuStateMods &mods = openAndList();
  // A local-only map: file, row and count label go, the scroll bar shrinks.
  ASSERT_THAT(rowTexts(mods, mkMap), Contains("eight_isles.kvq"));
  // Counts are taken before the removal and compared as differences, so the test does not depend
  // on how many maps the fixture supplies.
  const int rows = mods.getScrollBar(mkMap).getElementCount();
  const std::size_t labels = mods.getCountLabels(mkMap).size();
  ASSERT_TRUE(fs::exists(user("maps/eight_isles.kvq")));
  clickRow(mkMap, "eight_isles.kvq");
  clickRemove(mkMap);
  EXPECT_EQ(shownText(), msg("ModRemoveMapConfirm", {"eight_isles.kvq"}));
  EXPECT_EQ(mods.getMessageBoxPurpose(), 1);
  answer(0);
  // No update() comes in between: the file, the row and the label are gone by the time the click
  // returns.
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
  // The local names are read again after the answer, so waiting for the refresh makes sure that
  // the list checked below reflects the disk and not the state before the removal.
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
  // Entries set by hand are enough, because the question counts the progress map and needs neither
  // a server nor a running transfer.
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
  // The percentage is cut off, not rounded: 1023 of 2048 is 49.95 and gives 49. An expected size
  // of 0 means the total is not known yet; it must give 0 whatever has arrived, and must not be
  // divided by.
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
  // This event carries no progress data, hence the null pointer, and must leave the entries as
  // they are.
  mods.FTPClient_CallbackEvent("unknown", FTPClientEventKind::TempFile,
                               FTPClientResult(FTPClientResultKind::Success, ""), nullptr);
  mods.update();
  EXPECT_EQ(mods.getDownloadProgress(), before);
  const std::size_t lines = consoleTexts(mods).size();

  mods.setDownloadProgress("/tmp/x.png", 0, "");
  // A preview image is known by its path instead of a mod's name, and its end event alone makes it
  // ready; no update() is needed.
  mods.FTPClient_CallbackEvent("/tmp/x.png", FTPClientEventKind::File,
                               FTPClientResult(FTPClientResultKind::Success, ""), nullptr);
  EXPECT_TRUE(mods.isPreviewImageReady("/tmp/x.png"));

  // A failure names the item, libcurl's version and the result text, and changes no records.
  mods.setSelectedName(mkTechtree, "mytech");
  // A copy, so that the records can be compared after the event.
  const ModCatalogue records = mods.getCatalogue(mkTechtree);
  mods.FTPClient_CallbackEvent(
      "mytech", FTPClientEventKind::Techtree,
      FTPClientResult(FTPClientResultKind::Fail, "failed to extract archive!"), nullptr);
  mods.update();
  // A failed download changed nothing on disk, so no refresh may be started for it.
  EXPECT_FALSE(mods.refreshPending());
  ASSERT_EQ(consoleTexts(mods).size(), lines + 1);
  EXPECT_EQ(consoleTexts(mods).back(),
            msg("ModDownloadTechFail", {"mytech", curl_version_info(CURLVERSION_NOW)->version,
                                        "failed to extract archive!"}));
  EXPECT_TRUE(mods.getInstallButton(mkTechtree).getEnabled());
  EXPECT_EQ(mods.getCatalogue(mkTechtree).size(), records.size());
}

// A tech tree can be spread over several folders, and its sum over all of them is cached apart
// from the sum of a single folder. The end event has to renew that one too, or the records would
// be built from the old value.
TEST_F(ModInstallTest, ATechTreesChecksumOverAllItsFoldersIsRenewedBeforeItsRecords) {
  MenuStateMods &mods = openAndList();
  const std::vector<std::string> folders = Config::getInstance().getPathListForType(dfTechs);
  ASSERT_EQ(folders.size(), 2u);
  using Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively;
  // This call is not forced, so it fills the cache that the event must renew.
  const uint32_t cached =
      getFolderTreeContentsCheckSumRecursively(folders, "/mytech/*", ".xml", nullptr);
  // What a download writes: the cache still holds the old sum until the end event.
  KorvaneTest::writeFile(user("techs/mytech/mytech.xml"), "<tech-tree version='9'/>");
  // Confirms the starting point: the file has changed, yet the cache still answers with the old
  // sum. Without this, the comparison after the event would prove nothing.
  ASSERT_EQ(getFolderTreeContentsCheckSumRecursively(folders, "/mytech/*", ".xml", nullptr),
            cached);
  mods.FTPClient_CallbackEvent("mytech", FTPClientEventKind::Techtree,
                               FTPClientResult(FTPClientResultKind::Success, ""), nullptr);
  // Read straight after the callback and before any update(), so the renewal must have happened
  // within the event itself.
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
  // Sums cached before the failing download, then the files change under them.
  using Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively;
  const std::vector<std::string> techs = Config::getInstance().getPathListForType(dfTechs);
  // Goes through the per-file cache, so a second call returns the first sum even if the file has
  // changed, as long as nobody clears that cache.
  const auto mapSum = [&] {
    Shared::Util::Checksum sum;
    sum.addFile(user("maps/eight_isles.kvq"));
    return sum.getSum();
  };
  const uint32_t oldMapSum = mapSum();
  const uint32_t oldTechSum =
      getFolderTreeContentsCheckSumRecursively(techs, "/mytech/*", ".xml", nullptr);
  // Both files change only after their sums are cached. From here on, a cleared cache would show
  // itself as a different sum.
  KorvaneTest::writeModelMap(user("maps/eight_isles.kvq"), 3);
  KorvaneTest::writeFile(user("techs/mytech/mytech.xml"), "<tech-tree version='9'/>");
  clickRow(mkMap, "gone.kvq");
  clickInstall(mkMap);
  ASSERT_TRUE(updateUntil([&] { return !consoleTexts(mods).empty(); }));
  const std::string failure = consoleTexts(mods).back();
  EXPECT_THAT(failure, HasSubstr("[gone.kvq]"));
  EXPECT_THAT(failure, HasSubstr(curl_version_info(CURLVERSION_NOW)->version));
  EXPECT_FALSE(fs::exists(user("maps/gone.kvq")));
  EXPECT_TRUE(mods.getInstallButton(mkMap).getEnabled());
  // The failure cleared neither checksum cache: both still give the sums of the older copies.
  EXPECT_EQ(mapSum(), oldMapSum);
  EXPECT_EQ(getFolderTreeContentsCheckSumRecursively(techs, "/mytech/*", ".xml", nullptr),
            oldTechSum);
  EXPECT_FALSE(mods.refreshPending());
  // The selection went with it: Install now asks for one.
  clickInstall(mkMap);
  EXPECT_EQ(shownText(), msg("ModSelectMapToInstall"));
  answer(0);

  clickRow(mkMap, "arrives.kvq");
  clickInstall(mkMap);
  ASSERT_TRUE(
      updateUntil([&] { return consoleTexts(mods).size() == 2 && !mods.refreshPending(); }));
  EXPECT_EQ(consoleTexts(mods).back(), msg("ModDownloadMapSuccess", {"arrives.kvq"}));
  EXPECT_EQ(KorvaneTest::readFile(user("maps/arrives.kvq")),
            KorvaneTest::readFile(root() + "files/arrives.kvq"));
  EXPECT_THAT(mods.getLocalNames(mkMap), Contains("arrives.kvq"));
}

// The download thread's events, its checksums and the refreshes off the main thread, beside a
// main thread that updates, draws and reads every record each pass (the thread sanitizer's
// case: no race with the records' readers).
TEST_F(ModInstallTest, DownloadsAndRefreshesRunBesideTheRecordsReaders) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(folder + "pack/dunes/dunes.xml", "<tileset/>");
  KorvaneTest::writeFile(folder + "pack/dunes/textures/sand.xml", "<texture/>");
  KorvaneTest::writeFile(folder + "pack/saltworks/saltworks.xml", "<tech-tree/>");
  KorvaneTest::writeFile(folder + "pack/saltworks/factions/salt/salt.xml", "<faction/>");
  packArchive("dunes");
  packArchive("saltworks");
  const auto sumOf = [](const std::string &pattern) {
    return Shared::Util::formatUInt(
        Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(pattern, ".xml", nullptr,
                                                                         true));
  };
  const std::string tilesetCrc = sumOf(folder + "pack/dunes/*");
  const std::string techCrc = sumOf(folder + "pack/saltworks/*");
  startServer();
  writeCatalogue(root(), "saltworks|1|" + techCrc + "|Salt|" + fileUrl("saltworks.7z") + "|\n",
                 "dunes|" + tilesetCrc + "|Sand|" + fileUrl("dunes.7z") + "|\n", "", "");
  MenuStateMods &mods = openAndList();

  // The reads feed this sum, which is checked at the end, so they cannot be dropped as unused.
  std::size_t reads = 0;
  const auto readEverything = [&] {
    mods.update();
    mods.render();
    for (ModKind kind : {mkTechtree, mkTileset, mkMap, mkScenario}) {
      for (const GraphicButton *row : mods.getRowButtons(kind)) {
        const ModState state =
            modStateOf(mods.getCatalogue(kind), mods.getLocalNames(kind), row->getText());
        reads += state == ModState::installed ? 1 : 0;
      }
      for (const auto &[name, record] : mods.getCatalogue(kind)) reads += record.localCrc.size();
      reads += mods.getUserNames(kind).size();
    }
    reads += mods.getDownloadProgress().size();
  };
  const auto readUntil = [&](const std::function<bool()> &done) {
    // 4000 passes of 5 ms give at least twenty seconds. Everything is read before done() is asked,
    // so each pass touches the records while the other thread may be writing them.
    for (int i = 0; i < 4000; ++i) {
      readEverything();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  };

  // Both installs are queued before the first pass, so an archive of each kind is processed while
  // the records are being read.
  clickRow(mkTileset, "dunes");
  clickInstall(mkTileset);
  clickRow(mkTechtree, "saltworks");
  clickInstall(mkTechtree);
  // The Install buttons are part of the condition because a kind's button comes back only when its
  // download has been dealt with, and the checks below need both kinds finished.
  ASSERT_TRUE(readUntil([&] {
    return mods.getDownloadProgress().empty() && !mods.refreshPending() &&
           mods.getInstallButton(mkTileset).getEnabled() &&
           mods.getInstallButton(mkTechtree).getEnabled();
  }));
  EXPECT_EQ(modStateOf(mods.getCatalogue(mkTileset), mods.getLocalNames(mkTileset), "dunes"),
            ModState::installed);
  EXPECT_EQ(modStateOf(mods.getCatalogue(mkTechtree), mods.getLocalNames(mkTechtree), "saltworks"),
            ModState::installed);
  EXPECT_EQ(mods.getCatalogue(mkTechtree).at("saltworks").localCrc, techCrc);

  // A removal's refresh runs off the main thread too.
  clickRow(mkTileset, "mytiles");
  clickRemove(mkTileset);
  answer(0);
  ASSERT_TRUE(readUntil([&] { return !mods.refreshPending(); }));
  EXPECT_THAT(mods.getLocalNames(mkTileset), Not(Contains("mytiles")));
  EXPECT_FALSE(fs::exists(user("tilesets/mytiles")));
  EXPECT_GT(reads, 0u);
}

// Archives of strangers from the master server, each refused as a whole: nothing is written
// outside the user's tileset folder, nothing of them stays inside it, and the installed copy of the
// data folder is kept.
TEST_F(ModInstallTest, HostileArchivesFromTheMasterServerFailAndKeepTheInstalledCopy) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Low limits let small files go past them: 65536 bytes and 10 entries. TearDown() restores the
  // usual values.
  KorvaneTest::overrideGameSettings(
      {{"FileDownloadMaxBytes", "65536"}, {"FileArchiveMaxEntries", "10"}});
  fs::create_directories(root() + "files");
  const std::string make = folder + "make/";
  const std::string outside = folder + "escape";
  const std::string absolute = folder + "absolute.xml";
  // A tar under the archive's name: 7z reads it by its content.
  KorvaneTest::writeFile(make + "escape", "x");
  KorvaneTest::writeFile(make + "in/reedmarsh/reedmarsh.xml", "<tileset/>");
  // With -P tar keeps the leading ../ and, in the next archive, the absolute path; by default it
  // would strip both and the entries would lose their point.
  ASSERT_EQ(KorvaneTest::runCommand("cd '" + make + "in' && tar -cPf '" + root() +
                                    "files/climb.7z' ../escape reedmarsh"),
            0);
  fs::remove(make + "escape");
  KorvaneTest::writeFile(absolute, "<abs/>");
  ASSERT_EQ(KorvaneTest::runCommand("cd '" + make + "in' && tar -cPf '" + root() +
                                    "files/absolute.7z' reedmarsh '" + absolute + "'"),
            0);
  // The source is deleted after packing, so if the file exists later, only unpacking can have put
  // it there.
  fs::remove(absolute);
  KorvaneTest::writeFile(make + "link/reedmarsh/a.xml", "a");
  // The link points only at its neighbour in the same folder: a link is refused as such, wherever
  // it leads.
  fs::create_symlink("a.xml", make + "link/reedmarsh/b.xml");
  ASSERT_EQ(KorvaneTest::runCommand("cd '" + make + "link' && tar -cf '" + root() +
                                    "files/link.7z' reedmarsh"),
            0);
  // Incompressible bytes: the archive itself is past the limit.
  std::string noise(70 * 1024, '\0');
  uint32_t state = 1;
  // A small generator with a fixed seed, so each run packs the same bytes. The unsigned product
  // wraps at 32 bits, and the top byte is used because the low bits repeat quickly. The first
  // state is 1103527590, whose top byte is 65.
  for (char &c : noise) c = static_cast<char>((state = state * 1103515245u + 12345u) >> 24);
  KorvaneTest::writeFile(make + "big/reedmarsh/big.xml", noise);
  // 4 MiB of one letter pack to far less than the limit, so the download passes and the size shows
  // only on unpacking.
  KorvaneTest::writeFile(make + "bomb/reedmarsh/bomb.xml", std::string(4 << 20, 'z'));
  // Ten files alone would just meet the limit of 10; the entry for the reedmarsh folder makes it
  // 11.
  for (int i = 0; i < 10; ++i)
    KorvaneTest::writeFile(make + "many/reedmarsh/f" + std::to_string(i) + ".xml", "x");
  for (const char *name : {"big", "bomb", "many"}) {
    ASSERT_EQ(KorvaneTest::runCommand("cd '" + make + name + "' && 7z a -bd -y '" + root() +
                                      "files/" + name + ".7z' reedmarsh >/dev/null 2>&1"),
              0);
  }
  // These two checks keep the cases apart: bomb must get through the download, and big must not.
  ASSERT_LT(fs::file_size(root() + "files/bomb.7z"), 64u * 1024);
  ASSERT_GT(fs::file_size(root() + "files/big.7z"), 64u * 1024);
  startServer();
  const std::string installed = KorvaneTest::readFile(data("tilesets/reedmarsh/reedmarsh.xml"));

  // Each pass offers the same tileset through another archive and opens a new screen, so the
  // console and the selection start empty.
  for (const char *archive : {"climb", "absolute", "link", "big", "bomb", "many"}) {
    SCOPED_TRACE(archive);
    writeCatalogue(root(), "", "reedmarsh|1|D|" + fileUrl(std::string(archive) + ".7z") + "|\n", "",
                   "");
    MenuStateMods &mods = openAndList();
    clickRow(mkTileset, "reedmarsh");
    clickInstall(mkTileset);
    // Installed from the data folder only: the player's copy (none) differs from the catalogue.
    ASSERT_EQ(shownText(), msg("ModLocalRemoteMismatch", {"reedmarsh"}));
    answer(0);
    ASSERT_TRUE(updateUntil([&] { return mods.getInstallButton(mkTileset).getEnabled(); }));
    const std::vector<std::string> lines = consoleTexts(mods);
    ASSERT_FALSE(lines.empty());
    // The result text is left empty here, so the part common to all six failures is compared.
    EXPECT_THAT(lines.back(),
                HasSubstr(msg("ModDownloadTilesetFail",
                              {"reedmarsh", curl_version_info(CURLVERSION_NOW)->version, ""})));
    // big is stopped by the size limit during the download and never reaches the unpacking, so its
    // result text is a different one.
    if (std::string(archive) != "big") {
      EXPECT_THAT(lines.back(), HasSubstr("failed to extract archive!"));
    }
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(absolute));
    EXPECT_FALSE(fs::exists(user("tilesets/reedmarsh")));
    // Looks for what a broken-off unpacking could leave behind: a working folder with .unpack- in
    // its name or a link. The iterator does not follow links to folders, so a link itself would be
    // seen.
    for (const auto &entry : fs::recursive_directory_iterator(user("tilesets"))) {
      EXPECT_EQ(entry.path().string().find(".unpack-"), std::string::npos) << entry.path();
      EXPECT_FALSE(entry.is_symlink()) << entry.path();
    }
    EXPECT_EQ(KorvaneTest::readFile(data("tilesets/reedmarsh/reedmarsh.xml")), installed);
    EXPECT_THAT(mods.getLocalNames(mkTileset), Contains("reedmarsh"));
    // mods refers to this screen, so the reset has to stay the last step of the pass.
    screen.reset();
  }
}

}  // namespace
