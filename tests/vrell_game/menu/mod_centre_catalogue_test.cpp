// The mod centre's catalogue without a window: the master server's pages as the project's
// master server logs them, the reply lines turned into records and rows, the install states over
// a data root of the test's own, the archive tool check, record refreshes and teardown while the
// task works.
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "menu/menu_state_mods.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/crc_reference.h"
#include "support/game_settings_fixture.h"
#include "support/lobby_content.h"
#include "support/master_server.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "util/system_flags.h"
#include "vrell_game/menu/mod_centre_fixture.h"

namespace {

using namespace Vrell::Game;
using KorvaneTest::LobbyContent;
using ModCentreSupport::consoleTexts;
using ModCentreSupport::countTexts;
using ModCentreSupport::rowTexts;
using ModCentreTest = ModCentreSupport::ModCentreFixture;
using testing::ElementsAre;
using testing::HasSubstr;

// A final line break adds no empty line, and a file that cannot be opened gives an empty list.
std::vector<std::string> readLines(const std::string &path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The request targets of a master server's log ("127.0.0.1 GET /x HTTP/1.1" -> "/x").
std::vector<std::string> requestTargets(const std::string &logPath) {
  // Gives one target for each line of the log, in the order of the requests. A line with fewer
  // than three fields gives an empty target and is still counted.
  std::vector<std::string> targets;
  for (const std::string &line : readLines(logPath)) {
    std::istringstream fields(line);
    std::string address, method, target;
    fields >> address >> method >> target;
    targets.push_back(target);
  }
  return targets;
}

TEST_F(ModCentreTest, RequestsThePagesInOrderAndBuildsTheRowsFromTheReplies) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string root = folder + "server/";
  // The pages are for tech trees, tilesets, maps and scenarios, in that order. "short" and "Beta"
  // have too few fields and must vanish, while Gamma's empty last field counts. "mytech" is also
  // one of the player's own items and must still be listed once. The map page ends its lines with
  // CR LF, and the scenario page has no line end at all.
  writeCatalogue(root,
                 "Alpha|4|123|Desc|U|I\nAlpha|5|124|Later|U2|I2\nshort|1|2\nmytech|2|9|D|U|I\n",
                 "Beta|77|Desc|U\nGamma|78|Desc|U|\n",
                 "far.kvq|6|55|A map|U|I\r\nduel_strait.kvq|2|1|D|U|I\r\n", "Delta|1|D|U|I");
  KorvaneTest::MasterServer server(root);
  const std::string base = server.baseUrl();
  // Set before the screen is opened, because its constructor already starts the task that asks the
  // server.
  KorvaneTest::overrideGameSettings({{"Masterserver", base.c_str()}});
  MenuStateMods &mods = openAndList();

  const std::string version =
      "?version=0.1&vrellVersion=" + Shared::Util::SystemFlags::escapeURL(getGameVersion());
  // Only the first page is sent the player's uuid. Its blank and its "&" arrive as %20 and %26, as
  // a bare "&" would begin another parameter.
  EXPECT_THAT(requestTargets(server.logPath()),
              ElementsAre("/showTechsForVrell.php" + version + "&uuid=player%201%26a",
                          "/showTilesetsForVrell.php" + version, "/showMapsForVrell.php" + version,
                          "/showScenariosForVrell.php" + version));

  // Repeated names give a row each and keep the later record; the final "\n" adds no row; the
  // player's own items the catalogue lacks follow.
  EXPECT_THAT(rowTexts(mods, mkTechtree), ElementsAre("Alpha", "Alpha", "mytech"));
  // The counts belong to the rows, so the first Alpha row still shows 4 although the one record
  // for that name holds 5.
  EXPECT_THAT(countTexts(mods, mkTechtree), ElementsAre("4", "5", "2"));
  const ModInfo &alpha = mods.getCatalogue(mkTechtree).at("Alpha");
  EXPECT_EQ(alpha.count, "5");
  EXPECT_EQ(alpha.description, "Later");
  EXPECT_EQ(alpha.type, mkTechtree);
  // A tech tree without a local copy has the checksum "0", whereas a map without one has an empty
  // text, as far.kvq shows below.
  EXPECT_EQ(alpha.localCrc, "0");
  EXPECT_THAT(rowTexts(mods, mkTileset), ElementsAre("Gamma", "mytiles"));
  EXPECT_EQ(mods.getCatalogue(mkTileset).at("Gamma").imageUrl, "");
  EXPECT_THAT(rowTexts(mods, mkMap), ElementsAre("far.kvq", "duel_strait.kvq", "eight_isles.kvq"));
  EXPECT_THAT(countTexts(mods, mkMap), ElementsAre("6", "2", "8"));
  // Lines are split at the line feed alone, so the carriage return stays at the end of the last
  // field.
  EXPECT_EQ(mods.getCatalogue(mkMap).at("far.kvq").imageUrl, "I\r");
  EXPECT_EQ(mods.getCatalogue(mkMap).at("far.kvq").localCrc, "");
  EXPECT_THAT(rowTexts(mods, mkScenario), ElementsAre("Delta", "myscen"));
  EXPECT_EQ(mods.getCatalogue(mkScenario).at("Delta").imageUrl, "I");
  for (ModKind kind : {mkTechtree, mkTileset, mkMap, mkScenario}) {
    const GraphicScrollBar &bar = mods.getScrollBar(kind);
    // The scroll bar has to count the player's own rows too, not just those from the catalogue.
    EXPECT_EQ(bar.getElementCount(), static_cast<int>(mods.getRowButtons(kind).size()));
    EXPECT_EQ(bar.getY(), 520);
    EXPECT_EQ(bar.getVisibleSize(), MenuStateMods::visibleRows);
  }
  EXPECT_EQ(mods.getScrollBar(mkTechtree).getX(), 10 + 200 + 5 + 20);
  EXPECT_EQ(mods.getScrollBar(mkTileset).getX(), 530 + 200);
  EXPECT_EQ(mods.getCatalogueState(), csIdle);
}

TEST_F(ModCentreTest, AServerThatIsNotThereIsAskedOnceAndReported) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Nothing listens on this port inside the test's own network.
  KorvaneTest::overrideGameSettings({{"Masterserver", "http://127.0.0.1:9/"}});
  // The refused connection ends the listing at once. With an exact match on one console line, a
  // further attempt for another page would fail the test.
  MenuStateMods &mods = openAndList();
  const std::string expected = "#1 Could not get the list from the master server: " +
                               std::string(curl_easy_strerror(CURLE_COULDNT_CONNECT));
  EXPECT_THAT(consoleTexts(mods), ElementsAre(expected));
  EXPECT_THAT(rowTexts(mods, mkTechtree), ElementsAre("mytech"));
}

TEST_F(ModCentreTest, WithoutAMasterServerOnlyThePlayersOwnItemsAreListedWithTheirCounts) {
  MenuStateMods &mods = openAndList();
  EXPECT_THAT(consoleTexts(mods), ElementsAre(Lang::getInstance().get("MasterServerMissing")));
  EXPECT_THAT(rowTexts(mods, mkTechtree), ElementsAre("mytech"));
  EXPECT_THAT(countTexts(mods, mkTechtree), ElementsAre("2"));
  EXPECT_THAT(rowTexts(mods, mkMap), ElementsAre("eight_isles.kvq"));
  EXPECT_THAT(countTexts(mods, mkMap), ElementsAre("8"));
  EXPECT_THAT(rowTexts(mods, mkTileset), ElementsAre("mytiles"));
  EXPECT_THAT(rowTexts(mods, mkScenario), ElementsAre("myscen"));
  // The player's own items are rows only; they get no record in the catalogue.
  EXPECT_TRUE(mods.getCatalogue(mkTechtree).empty());
  // A missing server setting is told in the console, not in a message box.
  EXPECT_FALSE(mods.getMessageBox().getVisible());
}

TEST_F(ModCentreTest, ReplyLinesBecomeRecordsOrAreIgnored) {
  MenuStateMods &mods = openAndList();
  struct Case {
    ModKind kind;
    std::string line;
    std::string name;  // empty: ignored
    std::string count, crc, description, url, imageUrl;
  };
  // Tech trees and maps need six fields: name, count, checksum, description, URL and image URL.
  // Tilesets and scenarios have no count and need five. Further fields are dropped. The checksum
  // has to fit into 32 bits, so 4294967295 is kept and 4294967296 refused.
  const Case cases[] = {
      {mkTechtree, "Alpha|4|123|Desc|U|I", "Alpha", "4", "123", "Desc", "U", "I"},
      {mkTechtree, "Alpha|4|123|Desc|U|I|more", "Alpha", "4", "123", "Desc", "U", "I"},
      {mkTechtree, "Alpha|4|123|Desc|U", "", "", "", "", "", ""},
      {mkTileset, "Beta|77|Desc|U", "", "", "", "", "", ""},
      {mkTileset, "Beta|77|Desc|U|", "Beta", "", "77", "Desc", "U", ""},
      {mkScenario, "Sc|8|D||I\r", "Sc", "", "8", "D", "", "I\r"},
      {mkMap, "m.kvq|3|4294967295|D|U|I", "m.kvq", "3", "4294967295", "D", "U", "I"},
      // Names that would leave the kind's folder or be the folder, and checksums that are no
      // unsigned decimal number.
      {mkTechtree, "..|4|1|D|U|I", "", "", "", "", "", ""},
      {mkTechtree, ".|4|1|D|U|I", "", "", "", "", "", ""},
      {mkTechtree, "a/b|4|1|D|U|I", "", "", "", "", "", ""},
      {mkMap, "..\\x.kvq|4|1|D|U|I", "", "", "", "", "", ""},
      {mkTechtree, "|4|1|D|U|I", "", "", "", "", "", ""},
      {mkTechtree, "Alpha|4|12x|D|U|I", "", "", "", "", "", ""},
      {mkTileset, "Beta||D|U|I", "", "", "", "", "", ""},
      {mkTileset, "Beta|-1|D|U|I", "", "", "", "", "", ""},
      {mkMap, "m.kvq|3|4294967296|D|U|I", "", "", "", "", "", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    std::string name;
    // Each kind has its own parser, which returns the name it stored or an empty text for an
    // ignored line. The default branch stands for scenarios.
    switch (c.kind) {
      case mkTechtree:
        name = mods.parseTechtreeLine(c.line);
        break;
      case mkTileset:
        name = mods.parseTilesetLine(c.line);
        break;
      case mkMap:
        name = mods.parseMapLine(c.line);
        break;
      default:
        name = mods.parseScenarioLine(c.line);
        break;
    }
    ASSERT_EQ(name, c.name);
    if (name.empty()) continue;
    const ModInfo &record = mods.getCatalogue(c.kind).at(name);
    EXPECT_EQ(record.count, c.count);
    EXPECT_EQ(record.crc, c.crc);
    EXPECT_EQ(record.description, c.description);
    EXPECT_EQ(record.url, c.url);
    EXPECT_EQ(record.imageUrl, c.imageUrl);
    EXPECT_EQ(record.type, c.kind);
  }
  // An empty return value alone would not show that a refused line left no record behind, so the
  // catalogues themselves are searched.
  for (ModKind kind : {mkTechtree, mkTileset, mkMap, mkScenario}) {
    for (const auto &entry : mods.getCatalogue(kind)) {
      EXPECT_FALSE(entry.first.empty());
      EXPECT_NE(entry.first, "..");
    }
  }
}

TEST_F(ModCentreTest, StatesFollowTheCatalogueAndTheLocalCopies) {
  // "shared" lies in both folders: the player's copy is the one compared.
  KorvaneTest::writeFile(data("techs/shared/shared.xml"), "<tech-tree from=\"data\"/>");
  KorvaneTest::writeFile(user("techs/shared/shared.xml"), "<tech-tree from=\"user\"/>");
  KorvaneTest::writeFile(user("techs/bare/readme.txt"), "no definitions here");
  MenuStateMods &mods = openAndList();

  mods.parseTechtreeLine("shared|1|1|D|U|I");
  // A copy, since parsing the same name again below overwrites the record. The checksum 1 in these
  // lines is a filler: only the local checksum is looked at here.
  const std::string sharedCrc = mods.getCatalogue(mkTechtree).at("shared").localCrc;
  ASSERT_NE(sharedCrc, "0");
  // The same tree with only the data folder's copy sums differently.
  std::filesystem::remove_all(user("techs/shared"));
  // The local checksum is worked out while a line is parsed, so a change on disk shows only after
  // the line is parsed again.
  mods.parseTechtreeLine("shared|1|1|D|U|I");
  const std::string dataCrc = mods.getCatalogue(mkTechtree).at("shared").localCrc;
  EXPECT_NE(dataCrc, sharedCrc);
  EXPECT_NE(dataCrc, "0");
  // Puts the player's copy back, so that the folder sums to sharedCrc again when the states are
  // compared below.
  KorvaneTest::writeFile(user("techs/shared/shared.xml"), "<tech-tree from=\"user\"/>");

  EXPECT_EQ(mods.parseTechtreeLine("bare|1|5|D|U|I"), "bare");
  // The folder exists but holds no definition file, which counts the same as having no local copy.
  EXPECT_EQ(mods.getCatalogue(mkTechtree).at("bare").localCrc, "0");

  // A map's checksum is the file checksum of its one file: the CRC-32 of its name, then its bytes.
  const std::string mapFile = user("maps/eight_isles.kvq");
  std::ifstream in(mapFile, std::ios::binary);
  // The extra parentheses around the first iterator keep this from being read as the declaration
  // of a function.
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint32_t sum = 0;
  // The sum runs on from the name into the content without starting again, so a renamed map has
  // another checksum. Unsigned bytes keep values above 127 from turning negative.
  for (unsigned char byte : std::string("eight_isles.kvq")) {
    sum = KorvaneTest::crcReferenceByte(sum, byte);
  }
  for (unsigned char byte : bytes) sum = KorvaneTest::crcReferenceByte(sum, byte);
  EXPECT_EQ(mods.localMapChecksum("eight_isles.kvq"), std::to_string(sum));
  EXPECT_EQ(mods.localMapChecksum("nowhere.kvq"), "");

  // The catalogue now names the very checksum of the local copy, which makes "shared" installed.
  // "mytech" is local with another sum, "remote" is in the catalogue alone, and "tarnholm" was
  // never parsed, so it is local alone.
  mods.parseTechtreeLine("shared|1|" + sharedCrc + "|D|U|I");
  mods.parseTechtreeLine("mytech|2|1|D|U|I");
  mods.parseTechtreeLine("remote|2|1|D|U|I");
  const std::vector<std::string> &local = mods.getLocalNames(mkTechtree);
  ASSERT_THAT(local, testing::IsSupersetOf({"mytech", "shared", "tarnholm"}));
  struct Case {
    std::string name;
    ModState state;
  };
  for (const Case &c :
       {Case{"shared", ModState::installed}, Case{"mytech", ModState::conflict},
        Case{"tarnholm", ModState::onlyLocal}, Case{"remote", ModState::available}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(modStateOf(mods.getCatalogue(mkTechtree), local, c.name), c.state);
  }
}

TEST_F(ModCentreTest, AMissingArchiveToolShowsOneNoticeAndTheListsAreBuiltAnyway) {
  struct Case {
    const char *command;
    bool notice;
  };
  for (const Case &c : {Case{"7z", false}, Case{"", true}, Case{"no-such-archive-tool-x", true}}) {
    SCOPED_TRACE(c.command);
    // The tool is looked for when the screen opens, so the setting has to come first. The first
    // case needs 7z to be installed where the test runs.
    KorvaneTest::overrideGameSettings({{"FileArchiveExtractCommand", c.command}});
    MenuStateMods &mods = openAndList();
    EXPECT_EQ(mods.getMessageBox().getVisible(), c.notice);
    if (c.notice) {
      EXPECT_EQ(mods.getMessageBox().getText(), Lang::getInstance().get("ModRequires7z"));
      EXPECT_EQ(mods.getMessageBox().getHeader(), Lang::getInstance().get("Notice"));
      ASSERT_EQ(mods.getMessageBox().getButtonCount(), 1);
      EXPECT_EQ(mods.getMessageBox().getButton(0).getText(), Lang::getInstance().get("Ok"));
    }
    EXPECT_THAT(rowTexts(mods, mkTechtree), ElementsAre("mytech"));
    // Ends this case's screen before the next setting is made; mods is invalid from here on.
    screen.reset();
  }
}

TEST_F(ModCentreTest, PreviewImagesHaveTheirFileInTheUserTempFolderOnly) {
  MenuStateMods &mods = openAndList();
  auto record = [](ModKind kind, const std::string &imageUrl) {
    ModInfo info;
    info.name = "x";
    info.type = kind;
    info.imageUrl = imageUrl;
    return info;
  };
  const std::string temp = user("temp/");
  // No temp folder yet: no file.
  const ModInfo tech = record(mkTechtree, "http://h/p/a.png");
  EXPECT_EQ(mods.previewImageFileFor(&tech), "");
  std::filesystem::create_directories(temp);
  struct Case {
    ModKind kind;
    std::string imageUrl, file;
  };
  // The kind's prefix keeps pictures of the same name apart. Only what follows the last slash or
  // backslash is used, so ..\..\b.png becomes tech_b.png, and ".." becomes the harmless file name
  // "tech_..".
  for (const Case &c :
       {Case{mkTechtree, "http://h/p/a.png", temp + "tech_a.png"},
        Case{mkTileset, "http://h/p/a.png", temp + "tileset_a.png"},
        Case{mkMap, "http://h/p/a.png", temp + "map_a.png"},
        Case{mkScenario, "http://h/p/a.png", temp + "scenario_a.png"},
        Case{mkTechtree, "http://h/p/..\\..\\b.png", temp + "tech_b.png"},
        Case{mkTechtree, "http://h/p/..", temp + "tech_.."}, Case{mkTechtree, "", ""}}) {
    SCOPED_TRACE(c.imageUrl);
    const ModInfo info = record(c.kind, c.imageUrl);
    EXPECT_EQ(mods.previewImageFileFor(&info), c.file);
  }
}

TEST_F(ModCentreTest, APreviewImageOnItsWayIsFetchedOnceHoweverOftenItIsSelected) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string root = folder + "server/";
  // The page starts out empty because Alpha's line needs the server's address, which is known only
  // once the server runs. It is written again below, before the screen asks for it.
  writeCatalogue(root, "", "", "", "");
  KorvaneTest::writeFile(root + "files/pictures/alpha.png", "the picture's bytes");
  // Every reply is held back a while: the image is long enough under way to be selected again.
  KorvaneTest::MasterServer server(root, {"--delay=0.4"});
  const std::string base = server.baseUrl();
  KorvaneTest::writeFile(root + "techs.txt",
                         "Alpha|2|1|D|U|" + base + "files/pictures/alpha.png\n");
  // Without this folder previewImageFileFor gives no file name and nothing could be fetched.
  std::filesystem::create_directories(user("temp"));
  KorvaneTest::overrideGameSettings({{"Masterserver", base.c_str()}});
  MenuStateMods &mods = openAndList();
  const ModInfo *alpha = &mods.getCatalogue(mkTechtree).at("Alpha");
  const std::string file = mods.previewImageFileFor(alpha);
  ASSERT_EQ(file, user("temp/tech_alpha.png"));
  // Counts in the server's log, where a request shows up while its reply is still held back.
  auto fetches = [&] {
    int count = 0;
    for (const std::string &target : requestTargets(server.logPath())) {
      if (target == "/files/pictures/alpha.png") ++count;
    }
    return count;
  };
  // Looks every 10 ms, so 5000 means at most 500 waits. The condition is asked once more at the
  // end, so a change during the last wait still counts.
  auto waitFor = [](const std::function<bool()> &done, int milliseconds) {
    for (int i = 0; i < milliseconds / 10 && !done(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  };

  mods.showCatalogueDescription(alpha);
  // Taken off the download queue and asked for; the server holds its reply.
  ASSERT_TRUE(waitFor([&] { return fetches() == 1; }, 5000));
  mods.showCatalogueDescription(alpha);
  // Exactly one entry: the second selection joined the running download instead of adding another.
  EXPECT_THAT(mods.getDownloadProgress(), testing::ElementsAre(testing::Key(file)));
  ASSERT_TRUE(waitFor([&] { return mods.isPreviewImageReady(file); }, 10000));
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(mods.getDownloadProgress().empty());
  // A second request would follow at once; the time of two more replies shows none came.
  EXPECT_FALSE(waitFor([&] { return fetches() > 1; }, 1000));
}

// A tech tree of many definition files, whose checksum takes a while.
void writeBigTechTree(const std::string &folder, int files) {
  // Spreads the files over ten faction folders, so file 123 becomes factions/f3/u123.xml. The
  // padding behind the element makes it no proper XML, which does not matter as the files are only
  // summed.
  for (int i = 0; i < files; ++i) {
    KorvaneTest::writeFile(
        folder + "factions/f" + std::to_string(i % 10) + "/u" + std::to_string(i) + ".xml",
        "<unit index=\"" + std::to_string(i) + "\"/>\n" + std::string(512, 'x'));
  }
}

TEST_F(ModCentreTest, ARefreshRunsBesideTheScreenAndLandsInPlaceOnTheNextUpdate) {
  KORVANE_REQUIRE_OWN_NETWORK();
  const std::string root = folder + "server/";
  writeCatalogue(root, "big|10|1|D|U|\n", "", "", "");
  KorvaneTest::MasterServer server(root);
  const std::string base = server.baseUrl();
  KorvaneTest::overrideGameSettings({{"Masterserver", base.c_str()}});
  MenuStateMods &mods = openAndList();
  // Kept over the whole refresh: the test demands that the record is changed where it lies,
  // because the selection points at it too.
  const ModInfo *record = &mods.getCatalogue(mkTechtree).at("big");
  ASSERT_EQ(record->localCrc, "0");
  mods.showCatalogueDescription(record);
  ASSERT_EQ(mods.getSelectedModInfo(), record);

  // Written after the listing, so the screen still holds "0" for this tree until a refresh is
  // done.
  writeBigTechTree(user("techs/big/"), 500);
  mods.refreshTechtreeRecords();
  // Updates while it runs keep the old record whole.
  int updates = 0;
  // The result is taken over in update(), so reading the record between two updates does not race
  // with the task. The limit of 20000 rounds ends the loop if the refresh never finishes.
  while (mods.refreshPending() && updates < 20000) {
    EXPECT_EQ(record->localCrc, "0");
    mods.update();
    ++updates;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_FALSE(mods.refreshPending());
  EXPECT_NE(record->localCrc, "0");
  EXPECT_EQ(&mods.getCatalogue(mkTechtree).at("big"), record);
  EXPECT_EQ(mods.getSelectedModInfo(), record);
  EXPECT_THAT(mods.getLocalNames(mkTechtree), testing::Contains("big"));
  // The tree is now local, but its sum is not the 1 the catalogue names.
  EXPECT_EQ(modStateOf(mods.getCatalogue(mkTechtree), mods.getLocalNames(mkTechtree), "big"),
            ModState::conflict);
  // Rows are left as they are.
  EXPECT_THAT(rowTexts(mods, mkTechtree), ElementsAre("big", "mytech"));
}

TEST_F(ModCentreTest, LeavingWhileTheTaskSumsChecksumsWaitsForIt) {
  KORVANE_REQUIRE_OWN_NETWORK();
  writeBigTechTree(user("techs/big/"), 500);
  const std::string root = folder + "server/";
  std::string techs;
  // The same name 200 times makes the task sum the 500 files again for each line, which keeps it
  // at work long enough to be caught there.
  for (int i = 0; i < 200; ++i) techs += "big|10|" + std::to_string(i) + "|D|U|I\n";
  writeCatalogue(root, techs, "", "", "");
  KorvaneTest::MasterServer server(root);
  const std::string base = server.baseUrl();
  KorvaneTest::overrideGameSettings({{"Masterserver", base.c_str()}});
  // Built directly and not with openAndList, since the test has to step in before the lists are
  // ready.
  screen = std::make_unique<MenuStateMods>(nullptr, nullptr);
  // Waits up to ten seconds for the task to start summing; leaving earlier would not test the
  // wait.
  for (int i = 0; i < 2000 && screen->getCatalogueState() != csCalculatingChecksums; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(screen->getCatalogueState(), csCalculatingChecksums);
  screen->cleanUp();
  // cleanUp has to empty the rows and the scroll bar itself, while the screen object still exists.
  EXPECT_TRUE(screen->getRowButtons(mkTechtree).empty());
  EXPECT_EQ(screen->getScrollBar(mkTechtree).getElementCount(), 0);
  // The task stopped before publishing: nothing reaches the screen afterwards.
  screen->update();
  EXPECT_FALSE(screen->catalogueListed());
  // Destroying the screen after cleanUp has already run must work as well.
  screen.reset();
}

}  // namespace
