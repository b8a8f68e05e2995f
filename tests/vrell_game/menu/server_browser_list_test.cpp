// The server browser without a window: the rebuild of the list from the master server's reply,
// the requests and console lines of its task against the project's master server (a child
// process on loopback), the automatic refresh on a wall clock the test moves, and a task error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "menu/menu_state_masterserver.h"
#include "network/network_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/headless_lobby.h"
#include "support/master_server.h"
#include "support/network_namespace.h"
#include "support/set_wall_clock.h"
#include "support/test_support.h"
#include "vrell_game/menu/server_browser_support.h"

namespace {

using namespace Vrell::Game;
using testing::ElementsAre;

// The fixture line holds 14 fields, counted from 0: the title is 3, the address 4, the tileset 7,
// active slots 8, network slots 9, connected clients 10, the port 11, the country 12 and the
// status 13. The indices given to withField follow this numbering.
const std::string goodLine =
    "1.0|win32|2026-01-01|My game|10.0.0.5|tech1|map1|forest|2|4|1|61357|de|1";
// The good line without its status, so one field short.
const std::string thirteenFields = "1.0|win32|d|My game|10.0.0.5|tech1|map1|forest|2|4|1|61357|de";

// The line with one field replaced.
std::string withField(int index, const std::string &value) {
  // A field is stored only when a separator is met, so the loop runs over the line with one more
  // "|" at its end; without it the status would be lost. The index isn't checked and must lie in 0
  // to 13.
  std::vector<std::string> fields;
  std::string field;
  for (const char c : goodLine + "|") {
    if (c == '|') {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  fields[static_cast<std::size_t>(index)] = value;
  std::string line;
  // The separator goes before every field but the first, so an empty value keeps its place:
  // withField(10, "") gives "...|2|4||61357|de|1", still 14 fields.
  for (std::size_t i = 0; i < fields.size(); ++i) line += (i ? "|" : "") + fields[i];
  return line;
}

// Counts lines, not occurrences, and reads the file from its start at each call, so a test can
// poll a log that is still growing. A file that can't be opened counts as 0.
int countLinesWith(const std::string &path, const std::string &text) {
  std::ifstream in(path);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) != std::string::npos) ++count;
  }
  return count;
}

// Each test gets its own headless menu, settings and server folder. The master server runs only in
// tests that call startServer, and the screen exists only after open. Since the screen's task
// works beside the test, checks wait through updateUntil, which keeps the screen updating
// meanwhile.
class ServerBrowserListTest : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::openHeadlessMenu(renderer);
    // An empty value takes a setting out. The notices' addresses are refused on loopback, so
    // they add nothing unless a test points them at its master server.
    KorvaneTest::overrideGameSettings({{"Masterserver", ""},
                                       {"AnnouncementURL", refusedUrl},
                                       {"VersionURL", refusedUrl},
                                       {"PlayerId", "player 1&a"},
                                       {"NetPlayerName", "Tester"},
                                       {"ConsoleMaxLines", "20"}});
    // The folder carries the test's name, so one test's notices are never served to another;
    // clearing it first removes what an earlier run left there.
    serverRoot = KorvaneTest::scratchDir() + "server-browser/" +
                 testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::remove_all(serverRoot);
    std::filesystem::create_directories(serverRoot + "version");
  }
  // The screen goes first, while the server, the clock and the settings that its task uses are
  // still in place. The clock is uninstalled after every test, also after those that never
  // installed it.
  void TearDown() override {
    screen.reset();
    server.reset();
    KorvaneTest::SetWallClock::uninstall();
    NetworkManager::getInstance().end();
    KorvaneTest::overrideGameSettings({{"Masterserver", ""},
                                       {"AnnouncementURL", ""},
                                       {"VersionURL", ""},
                                       {"PlayerId", ""},
                                       {"NetPlayerName", ""},
                                       {"ConsoleMaxLines", ""}});
    KorvaneTest::closeHeadlessMenu();
  }
  // The address is known only once the server runs, so settings that are built from base have to
  // be overridden after this call.
  void startServer() {
    server = std::make_unique<KorvaneTest::MasterServer>(serverRoot);
    base = server->baseUrl();
  }
  // The helper receives the pointer itself and so can put a new screen in it. A test that opens
  // more than once should go through screen rather than keep the reference of an earlier opening.
  MenuStateMasterserver &open() { return ServerBrowserSupport::reopen(screen); }
  // Updates until the condition holds, for at most the limit.
  template <typename Condition>
  bool updateUntil(Condition condition, int milliseconds = 10000) {
    return ServerBrowserSupport::updateUntil(*screen, condition, milliseconds);
  }
  // The task's first run is over once the request flag that the constructor set is taken.
  void waitForFirstRun() {
    // A failed ASSERT leaves only this helper, not the test that called it. The flag is taken
    // while the run is still going on, so its being clear doesn't yet mean that the run has ended.
    ASSERT_TRUE(updateUntil([&] { return !screen->isListRequestPending(); }));
    // Holding the lock that the run holds throughout: it has ended.
    screen->update();
  }
  // Needs a started server. The text stops before ".php" and the query, so a request counts
  // whatever player id it carries.
  int listRequests() const { return countLinesWith(server->logPath(), "GET /showServersForVrell"); }
  // The console numbers its lines from the newest, which is 0. Counting down from the highest
  // index returns the texts in the order they were printed.
  std::vector<std::string> consoleTexts() const {
    std::vector<std::string> texts;
    const Console &console = screen->getChatConsole();
    for (int i = console.getLineCount() - 1; i >= 0; --i) texts.push_back(console.getLine(i).text);
    return texts;
  }
  std::string musicHint() const {
    return Lang::getInstance().get("ToSwitchOffMusicPress") + " - \"m\"";
  }

  static constexpr const char *refusedUrl = "http://127.0.0.1:9/";
  KorvaneTest::SilentRenderer renderer;
  std::string serverRoot;
  std::string base;
  std::unique_ptr<KorvaneTest::MasterServer> server;
  // Declared after the server and the renderer, so it's destroyed before them even without the
  // reset in TearDown.
  std::unique_ptr<MenuStateMasterserver> screen;
};

TEST_F(ServerBrowserListTest, ATaskErrorIsRaisedByTheUpdateWithoutAnErrorDisplay) {
  // The settings store's error for a setting that is missing.
  KorvaneTest::overrideGameSettings({{"AnnouncementURL", ""}});
  open();
  bool raised = false;
  // The task fails at a time the test can't know, so it updates up to 1000 times with 10 ms
  // between, about 10 seconds. updateUntil wouldn't do here, because the exception comes out of
  // update itself and has to be caught around each call.
  for (int i = 0; i < 1000 && !raised; ++i) {
    try {
      screen->update();
    } catch (const Shared::Platform::korvane_runtime_error &e) {
      raised = true;
      EXPECT_THAT(e.what(), testing::HasSubstr("AnnouncementURL"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(raised);
  // Shown once: the text was taken.
  EXPECT_NO_THROW(screen->update());
  EXPECT_TRUE(screen->getServerRows().empty());
}

TEST_F(ServerBrowserListTest, TheReplyBecomesRowsAndTheTitleFollowsTheLastLine) {
  MenuStateMasterserver &browser = open();
  waitForFirstRun();
  const std::string available = Lang::getInstance().get("AvailableServers");
  // Without a master server every good line's title carries the mark.
  const std::string good = "*** " + available;
  // Only the beginning is fixed, since what follows the bracket is the text of the number error.
  // The loop below recognises these cases by this very value.
  const std::string badNumber = "*** " + available + " [";
  struct Case {
    std::string name;
    std::string reply;
    std::size_t rows;
    // The whole title, or its beginning when it ends with " [".
    std::string title;
  };
  // In the titles "[13][14]" is the number of fields found and the number needed, followed by the
  // line itself. Fewer than 14 fields give no row, while a 15th is ignored. With a good line and
  // then one holding "4 " or "1\r", the first still gives its row, but the title tells of the
  // second. In the opposite order, 13 fields and then a good line, the title shows no error.
  const Case cases[] = {
      {"one line", goodLine, 1, good},
      {"one line and a break", goodLine + "\n", 1, good},
      {"13 fields", thirteenFields, 0, "*** " + available + "[13][14] [" + thirteenFields + "]"},
      {"13 fields, then a good line", thirteenFields + "\n" + goodLine, 1, good},
      {"15 fields", goodLine + "|extra", 1, good},
      {"a space after a number", goodLine + "\n" + withField(9, "4 "), 1, badNumber},
      {"a carriage return after the status", goodLine + "\n" + goodLine + "\r", 1, badNumber},
      {"a line of spaces", "   \n" + goodLine, 1, good},
      {"a line of tabs", "\t\t", 0, "*** " + available + "[1][14] [\t\t]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // All cases use the same screen, so the row counts also show that a reply replaces the earlier
    // rows: the 13 fields leave 0 after a case that left 1.
    browser.rebuildServerLines(c.reply);
    EXPECT_EQ(browser.getServerRows().size(), c.rows);
    const std::string &title = browser.getTitleLabel().getText();
    if (c.title == badNumber) {
      EXPECT_EQ(title.substr(0, badNumber.size()), badNumber) << title;
      // At least two characters must follow the opening bracket, so a bare "[]" without a reason
      // would fail.
      EXPECT_GT(title.size(), badNumber.size() + 1);
    } else {
      EXPECT_EQ(title, c.title);
    }
  }

  browser.rebuildServerLines(goodLine + "|extra");
  const ServerListEntry &entry = browser.getServerRows()[0]->getEntry();
  EXPECT_EQ(entry.getVrellVersion(), "1.0");
  EXPECT_EQ(entry.getServerTitle(), "My game");
  EXPECT_EQ(entry.getIpAddress(), "10.0.0.5");
  EXPECT_EQ(entry.getTileset(), "forest");
  EXPECT_EQ(entry.getActiveSlots(), 2);
  EXPECT_EQ(entry.getNetworkSlots(), 4);
  EXPECT_EQ(entry.getConnectedClients(), 1);
  EXPECT_EQ(entry.getExternalConnectPort(), 61357);
  EXPECT_EQ(entry.getCountry(), "de");
  EXPECT_EQ(entry.getStatus(), 1);

  // Numbers may have a space before them, though not after: " 4" reads as 4. An empty number reads
  // as 0 and the line keeps its row.
  browser.rebuildServerLines(withField(8, " 4") + "\n" + withField(10, ""));
  ASSERT_EQ(browser.getServerRows().size(), 2u);
  EXPECT_EQ(browser.getServerRows()[0]->getEntry().getActiveSlots(), 4);
  EXPECT_EQ(browser.getServerRows()[1]->getEntry().getConnectedClients(), 0);

  // A title longer than the log takes is cut.
  browser.rebuildServerLines(withField(3, std::string(9000, 't')));
  EXPECT_EQ(browser.getServerRows()[0]->getEntry().getServerTitle().size(), 8095u);

  // The title is set while lines are handled; an empty reply has none, so it clears the rows and
  // leaves the last title standing.
  const std::string titleBefore = browser.getTitleLabel().getText();
  browser.rebuildServerLines("");
  EXPECT_TRUE(browser.getServerRows().empty());
  EXPECT_EQ(browser.getTitleLabel().getText(), titleBefore);

  // The screen was opened without a master server, so the mark's absence now shows that the
  // setting is read at each rebuild and not just at the opening.
  KorvaneTest::overrideGameSettings({{"Masterserver", "http://127.0.0.1:9/"}});
  browser.rebuildServerLines(goodLine);
  EXPECT_EQ(browser.getTitleLabel().getText(), available);
}

// The sound depends on the row count before and after a rebuild. Here it goes 0 to 1 (asked for),
// 1 to 1 and 1 to 0 (not), then 0 to 2 (asked for). The update takes the request, so the flag has
// to be checked before it.
TEST_F(ServerBrowserListTest, MoreRowsThanBeforeAskForTheAttentionSoundOnce) {
  MenuStateMasterserver &browser = open();
  waitForFirstRun();
  browser.rebuildServerLines(goodLine);
  EXPECT_TRUE(browser.isNewServerSoundPending());
  browser.update();
  EXPECT_FALSE(browser.isNewServerSoundPending());
  for (const std::string &reply : {goodLine, std::string("")}) {
    browser.rebuildServerLines(reply);
    EXPECT_FALSE(browser.isNewServerSoundPending()) << "[" << reply << "]";
  }
  browser.rebuildServerLines(goodLine + "\n" + goodLine);
  EXPECT_TRUE(browser.isNewServerSoundPending());
}

TEST_F(ServerBrowserListTest, ACountryCodeOtherThanLettersNamesNoFile) {
  KorvaneTest::overrideGameSettings({{"CountryTexturePath", "/flags"}});
  EXPECT_EQ(ServerLine::flagFileFor("DE"), "/flags/de.png");
  // A slash or a dot could lead out of the flag folder, so such a code gives no path at all
  // instead of a shortened one. Bytes outside ASCII, as in the last code, aren't letters here
  // either.
  for (const char *code : {"../../x", "d/e", "", "d.e", "d\xc3\xa9"}) {
    EXPECT_EQ(ServerLine::flagFileFor(code), "") << code;
  }
  KorvaneTest::overrideGameSettings({{"CountryTexturePath", ""}});
  std::string data = getReadWriteDataPath("data");
  // The data path may come with or without its last slash; the expected path needs exactly one.
  if (data.back() != '/') data += '/';
  EXPECT_EQ(ServerLine::flagFileFor("at"), data + "data/core/misc_textures/flags/at.png");
}

TEST_F(ServerBrowserListTest, TheTaskAsksForTheListAndPrintsTheNoticesOncePerOpening) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(serverRoot + "announcement.txt",
                         "Announcement from Masterserver:\nsecond line\nthird line");
  KorvaneTest::writeFile(serverRoot + "version/" + getGameVersion() + ".txt",
                         "Version info: a newer one is out\n");
  KorvaneTest::overrideGameSettings({{"Masterserver", ""}});
  startServer();
  KorvaneTest::overrideGameSettings({{"Masterserver", base.c_str()},
                                     {"AnnouncementURL", (base + "announcement.txt").c_str()},
                                     {"VersionURL", (base + "version/").c_str()}});
  const std::string hyphens(45, '-');
  // Oldest first, as consoleTexts returns them. The announcement is a single entry with its line
  // breaks inside, and the version text keeps its final one.
  const std::vector<std::string> block = {
      "Announcement from Masterserver:\nsecond line\nthird line",
      "",
      hyphens,
      "Version info: a newer one is out\n",
      hyphens,
      musicHint()};
  // The console starts anew with each opening, so the same six lines are expected twice. The
  // server's log goes on, so its counts equal the number of openings so far.
  for (int opening = 1; opening <= 2; ++opening) {
    SCOPED_TRACE(opening);
    open();
    ASSERT_TRUE(updateUntil([&] { return screen->getChatConsole().getLineCount() >= 6; }));
    EXPECT_EQ(consoleTexts(), block);
    const Console &console = screen->getChatConsole();
    // Indices run from the newest line: 5 is the announcement, 2 the version text and 0 the music
    // hint.
    EXPECT_EQ(console.getLine(5).color, Shared::Graphics::Vec3f(1, 1, 0));
    EXPECT_EQ(console.getLine(2).color, Shared::Graphics::Vec3f(1, 0, 0));
    EXPECT_EQ(console.getLine(0).color, Shared::Graphics::Vec3f(1, 1, 1));
    ASSERT_TRUE(updateUntil([&] { return listRequests() == opening; }));
    EXPECT_EQ(countLinesWith(server->logPath(), "GET /announcement.txt"), opening);
  }
  // The id "player 1&a" must arrive escaped, or its "&" would begin another parameter. The " HTTP"
  // at the end shows that nothing follows the id.
  EXPECT_EQ(
      countLinesWith(server->logPath(), "GET /showServersForVrell.php?uuid=player%201%26a HTTP"),
      2);
}

TEST_F(ServerBrowserListTest, TextsWithoutTheirPrefixAreIgnoredAndNoMasterServerSendsNoList) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(serverRoot + "announcement.txt", "Hello\nthere\nyou");
  KorvaneTest::writeFile(serverRoot + "version/" + getGameVersion() + ".txt", "not found\n");
  // The server runs although the Masterserver setting stays empty: it serves the notices, and its
  // log would show a list request if one were sent.
  startServer();
  KorvaneTest::overrideGameSettings({{"Masterserver", ""},
                                     {"AnnouncementURL", (base + "announcement.txt").c_str()},
                                     {"VersionURL", (base + "version/").c_str()}});
  open();
  ASSERT_TRUE(updateUntil([&] { return screen->getChatConsole().getLineCount() >= 3; }));
  const std::string hyphens(45, '-');
  EXPECT_THAT(consoleTexts(), ElementsAre(hyphens, hyphens, musicHint()));
  // The notices were fetched; the list never is.
  EXPECT_EQ(countLinesWith(server->logPath(), "GET /version/"), 1);
  screen->setListRequestPending(true);
  ASSERT_TRUE(updateUntil([&] { return !screen->isListRequestPending(); }));
  // The flag is taken even when no list is asked for, so it proves nothing about a request. The
  // pause gives a wrongly sent one time to reach the log before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  screen->update();
  EXPECT_EQ(listRequests(), 0);
  EXPECT_TRUE(screen->getServerRows().empty());
}

TEST_F(ServerBrowserListTest, TheAutomaticRefreshCountsWholeSecondsOfTheWallClock) {
  KORVANE_REQUIRE_OWN_NETWORK();
  startServer();
  KorvaneTest::overrideGameSettings({{"Masterserver", base.c_str()}});
  // Installed before the screen opens, so that the first request is already timed by the clock the
  // test moves.
  KorvaneTest::SetWallClock::install();
  const int64_t start = KorvaneTest::SetWallClock::start;
  MenuStateMasterserver &browser = open();
  EXPECT_EQ(browser.getAutoRefreshSeconds(), 10);
  ASSERT_TRUE(updateUntil([&] { return listRequests() == 1; }));
  // Moves the clock, lets one update decide whether a refresh is due and returns the total of
  // requests so far, not the new ones. The waits' results are left unchecked because at most of
  // these times no request is due; the count alone decides.
  const auto requestsAt = [&](int64_t seconds) {
    KorvaneTest::SetWallClock::set(seconds);
    browser.update();
    updateUntil([&] { return !browser.isListRequestPending(); });
    // A request that was taken reaches the server's log once the reply went out.
    updateUntil([&] { return browser.getListReplyText() == "empty"; }, 300);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return listRequests();
  };
  // The first request was made at the start, so 9 seconds are too few and 10 are enough. The next
  // count begins at 10, which makes 19 too early again.
  EXPECT_EQ(requestsAt(start + 9), 1);
  EXPECT_EQ(requestsAt(start + 10), 2);
  EXPECT_EQ(requestsAt(start + 19), 2);
  // Another choice keeps the clock: 20 s counts from the request at 10.
  const GraphicListBox &rate = dynamic_cast<const GraphicListBox &>(
      *GraphicComponent::getGraphicComponent("MasterServer", "listBoxAutoRefresh"));
  // The list box changes its value by the arrows at its two ends, so the clicks land 5 pixels
  // inside the right or left edge.
  const int rightArrowX = rate.getX() + rate.getW() - 5, arrowY = rate.getY() + 5;
  browser.mouseClick(rightArrowX, arrowY, 1);
  EXPECT_EQ(browser.getAutoRefreshSeconds(), 20);
  // With the request at 10 as the base, 29 is 19 seconds on and 30 is the full 20. Had the click
  // restarted the clock at 19, the request wouldn't be due before 39.
  EXPECT_EQ(requestsAt(start + 29), 2);
  EXPECT_EQ(requestsAt(start + 30), 3);
  // Off: nothing more until Refresh.
  browser.mouseClick(rate.getX() + 5, arrowY, 1);
  // Two clicks step back through the choices, from 20 to 10 and from 10 to 0, which means off.
  browser.mouseClick(rate.getX() + 5, arrowY, 1);
  EXPECT_EQ(browser.getAutoRefreshSeconds(), 0);
  EXPECT_EQ(requestsAt(start + 100), 3);
  EXPECT_EQ(requestsAt(start + 1000), 3);
  const GraphicComponent &refresh =
      *GraphicComponent::getGraphicComponent("MasterServer", "buttonRefresh");
  browser.mouseClick(refresh.getX() + 5, refresh.getY() + 5, 1);
  // The clock still stands at 1000, so the fourth request can only come from the button.
  EXPECT_EQ(requestsAt(start + 1000), 4);
}

}  // namespace
