// The mod centre in a window, with the project's master server as a child process: the
// please-wait texts while the server holds its reply and while the checksums are summed, the
// rows on their lines and their state textures, hover through the event pump, the selected
// row, descriptions, the preview image fetched from the server, a local map's small preview and
// the download progress bars, each read back from the frame.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "global/config.h"
#include "global/lang.h"
#include "graphics/pixmap.h"
#include "menu/menu_state_mods.h"
#include "support/lobby_content.h"
#include "support/master_server.h"
#include "support/network_namespace.h"
#include "support/test_support.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using namespace Vrell::Game;

// Red, green and blue bytes of the preview picture. writeSolidPicture puts them in the file and
// near() looks for them in the frame.
constexpr unsigned char pictureColour[3] = {20, 200, 40};

// Counts lines that hold the text, so two hits on one line count once. A file that cannot be
// opened gives 0, since the first getline fails.
int countLinesWith(const std::string &path, const std::string &text) {
  std::ifstream in(path);
  int count = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.find(text) != std::string::npos) ++count;
  }
  return count;
}

// An even colour keeps its value however the 8 by 8 picture is stretched, so a pixel near the
// corner can be checked like one well inside.
void writeSolidPicture(const std::string &path) {
  Shared::Graphics::Pixmap2D pixmap;
  pixmap.init(8, 8, 3);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) pixmap.setPixel(x, y, pictureColour);
  }
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  pixmap.savePng(path);
}

// A test writes the player's items under userRoot first, then calls startServer, then openListed.
// The screen reads its server address from the settings and its lists once opened, so items or
// lines written later would miss the first listing.
class ModCentreDisplayTest : public MenuTest::MenuScreenWindowTest {
 protected:
  std::string contentRootName() const override { return "mod-centre"; }
  void SetUp() override {
    KorvaneTest::overrideGameSettings(
        {{"AutoTest", "false"}, {"FileArchiveExtractCommand", "7z"}, {"MapPreview", "true"}});
    MenuScreenWindowTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone. Without this check the
    // set-up would carry on with no window.
    if (HasFatalFailure()) return;
    userRoot = Config::getInstance().getString("UserData_Root", "");
    // Items left by an earlier test would show up as extra rows or change a row's state, so both
    // roots start out empty. Both paths end in a slash, as names are appended to them directly.
    std::filesystem::remove_all(userRoot);
    std::filesystem::create_directories(userRoot + "temp");
    serverRoot = KorvaneTest::scratchDir() + "mod-centre-server/";
    std::filesystem::remove_all(serverRoot);
  }
  void TearDown() override {
    server.reset();
    MenuScreenWindowTest::TearDown();
    KorvaneTest::overrideGameSettings(
        {{"Masterserver", ""}, {"FileArchiveExtractCommand", ""}, {"MapPreview", ""}});
  }
  // Writes all four lists, three of them empty, so that just tech trees come from the server. The
  // address is known once the server object exists, and the setting must hold it before a screen
  // is opened.
  void startServer(const std::string &techs, const std::vector<std::string> &options = {}) {
    KorvaneTest::writeFile(serverRoot + "techs.txt", techs);
    KorvaneTest::writeFile(serverRoot + "tilesets.txt", "");
    KorvaneTest::writeFile(serverRoot + "maps.txt", "");
    KorvaneTest::writeFile(serverRoot + "scenarios.txt", "");
    server = std::make_unique<KorvaneTest::MasterServer>(serverRoot, options);
    base = server->baseUrl();
    KorvaneTest::overrideGameSettings({{"Masterserver", base.c_str()}});
  }
  MenuStateMods *openListed() {
    MenuStateMods *mods = open(new MenuStateMods(program, menu));
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method has to return
    // the screen.
    EXPECT_TRUE(stepUntil([mods] { return mods->catalogueListed(); }, 30000));
    // One more step after the lists are handed over, so that the rows have been laid out and drawn
    // before a test looks at them.
    step();
    return mods;
  }
  static std::vector<unsigned char> pixel(int x, int y) { return pixels(x, y, 1, 1); }
  // Compares three channels with a tolerance of 8 either way: for pictureColour, red may lie in 12
  // to 28, green in 192 to 208 and blue in 32 to 48. The vector must hold at least three bytes.
  static bool near(const std::vector<unsigned char> &rgb, const unsigned char *expected) {
    for (int i = 0; i < 3; ++i) {
      if (std::abs(static_cast<int>(rgb[i]) - expected[i]) > 8) return false;
    }
    return true;
  }

  std::string userRoot;
  std::string serverRoot;
  std::string base;
  std::unique_ptr<KorvaneTest::MasterServer> server;
};

// Follows the task through its two texts in order, fetching the list and then summing. The
// server's delay and the large tree stretch both phases long enough for a step to catch them.
TEST_F(ModCentreDisplayTest, PleaseWaitFollowsTheTaskAndNoRowShowsBeforeTheLists) {
  KORVANE_REQUIRE_OWN_NETWORK();
  // Enough to sum for a while: one tree of 300 files, listed 40 times.
  for (int i = 0; i < 300; ++i) {
    KorvaneTest::writeFile(userRoot + "techs/big/factions/f/u" + std::to_string(i) + ".xml",
                           "<unit i=\"" + std::to_string(i) + "\"/>" + std::string(400, 'x'));
  }
  std::string techs;
  // The fields are name, a number, checksum, description, archive address and image address, the
  // last one empty here. All forty lines name the same folder, so one tree on disk gives forty
  // sums to do.
  for (int i = 0; i < 40; ++i) techs += "big|1|" + std::to_string(i) + "|D|U|\n";
  startServer(techs, {"--delay=2"});
  MenuStateMods *mods = open(new MenuStateMods(program, menu));
  Lang &lang = Lang::getInstance();
  ASSERT_TRUE(stepUntil(
      [&] {
        return mods->getPleaseWaitLabel().getText() == lang.get("GettingModlistFromMasterserver");
      },
      10000));
  EXPECT_EQ(mods->getScrollBar(mkTechtree).getElementCount(), 0);
  // A change of language empties the label until the task moves on.
  mods->reloadUI();
  step();
  // The task runs on while the test steps and may have left this state already, with a new text in
  // the label. The empty label is therefore checked just while the list is still loading.
  if (mods->getCatalogueState() == csLoadingList) {
    EXPECT_EQ(mods->getPleaseWaitLabel().getText(), "");
  }
  EXPECT_TRUE(stepUntil(
      [&] { return mods->getPleaseWaitLabel().getText() == lang.get("PleaseWaitCalculatingCRC"); },
      20000));
  // Rows exist by now, but none is drawn or moved before the counts are handed over.
  EXPECT_EQ(mods->getScrollBar(mkTechtree).getElementCount(), 0);
  ASSERT_TRUE(stepUntil([mods] { return mods->catalogueListed(); }, 60000));
  // Lines that repeat a name are not merged: forty lines for "big" make forty elements.
  EXPECT_EQ(mods->getScrollBar(mkTechtree).getElementCount(), 40);
}

TEST_F(ModCentreDisplayTest, RowsTakeTheirLinesStatesAndHover) {
  KORVANE_REQUIRE_OWN_NETWORK();
  std::string techs;
  for (int i = 0; i < 25; ++i) {
    // The zero in front, as in "t07", makes the order by name equal to the order of the lines, so
    // rows[i] is the tree numbered i either way.
    techs += "t" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "|2|1|D|U|\n";
  }
  startServer(techs);
  MenuStateMods *mods = openListed();
  const std::vector<GraphicButton *> &rows = mods->getRowButtons(mkTechtree);
  ASSERT_EQ(rows.size(), 25u);
  // Row 12 becomes the first one shown. The ten rows from 12 to 21 then stand 20 apart from 700
  // downwards: row 14 at 660, row 21 at 520.
  mods->getScrollBar(mkTechtree).setVisibleStart(12);
  ASSERT_TRUE(stepUpdates(1)) << "the update lays the rows out";
  for (int i = 12; i <= 21; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[static_cast<std::size_t>(i)]->getY(), 700 - 20 * (i - 12));
    EXPECT_EQ(mods->getCountLabels(mkTechtree)[static_cast<std::size_t>(i)]->getY(),
              rows[static_cast<std::size_t>(i)]->getY());
    // Not on disk: the available texture, like its legend button.
    EXPECT_EQ(rows[static_cast<std::size_t>(i)]->getCustomTexture(),
              mods->getLegendButton(ModState::available).getCustomTexture());
  }

  // The pointer over row 14 lights it; moved away, it goes dark.
  GraphicButton *row = rows[14];
  // Widgets count y from the bottom and the pointer counts it from the top, hence the subtraction.
  // With the row at 660, the point lies at 670 in widget terms, inside its line.
  moveTo(row->getX() + 50, PlayWindow::screenH - (row->getY() + 10));
  step();
  EXPECT_TRUE(row->getLighted());
  // A widget height of 300 is far below row 14 and below the last visible row at 520.
  moveTo(row->getX() + 50, PlayWindow::screenH - 300);
  step();
  EXPECT_FALSE(row->getLighted());

  // The selected row is drawn white: brighter than its tinted neighbour of the same texture.
  // Left of the centred caption.
  const int x = row->getX() + 30;
  // Taken before the selection, to show below that rows 14 and 15 looked alike until then.
  // Otherwise a difference between them would prove nothing about the selection.
  const std::vector<unsigned char> before = pixel(x, row->getY() + 10);
  mods->setSelectedName(mkTechtree, row->getText());
  step();
  const std::vector<unsigned char> selected = pixel(x, row->getY() + 10);
  const std::vector<unsigned char> neighbour = pixel(x, rows[15]->getY() + 10);
  // The scene behind moves a little from frame to frame.
  EXPECT_TRUE(near(neighbour, before.data()));
  // near() lets the scene drift by up to 8 a channel, 24 in the sum. A margin of 30 is more than
  // that drift can explain.
  EXPECT_GT(selected[0] + selected[1] + selected[2],
            neighbour[0] + neighbour[1] + neighbour[2] + 30);
}

// Three local trees: two that the server lists with checksums that are not theirs, and one it does
// not list.
TEST_F(ModCentreDisplayTest, LocalRowsShowInstalledConflictAndOnlyLocalTextures) {
  KORVANE_REQUIRE_OWN_NETWORK();
  KorvaneTest::writeFile(userRoot + "techs/mine/mine.xml", "<tech-tree/>");
  KorvaneTest::writeFile(userRoot + "techs/other/other.xml", "<tech-tree/>");
  KorvaneTest::writeFile(userRoot + "techs/lonely/lonely.xml", "<tech-tree/>");
  startServer("mine|1|1|D|U|\nother|1|2|D|U|\n");
  MenuStateMods *mods = openListed();
  // Make "mine" installed: the catalogue's checksum equals the local one.
  const std::string crc = mods->getCatalogue(mkTechtree).at("mine").localCrc;
  // Reading a line for a name already in the catalogue updates that entry and adds no row. With
  // the checksum taken from the local tree, "mine" turns from a conflict into an installed item at
  // the next step.
  mods->parseTechtreeLine("mine|1|" + crc + "|D|U|");
  step();
  const std::vector<GraphicButton *> &rows = mods->getRowButtons(mkTechtree);
  ASSERT_EQ(rows.size(), 3u);
  const struct {
    std::size_t index;
    // Listed trees come first and local ones after them, which is why "lonely" has index 2
    // although it sorts before "mine".
    ModState state;
  } cases[] = {{0, ModState::installed}, {1, ModState::conflict}, {2, ModState::onlyLocal}};
  for (const auto &c : cases) {
    SCOPED_TRACE(rows[c.index]->getText());
    EXPECT_EQ(rows[c.index]->getCustomTexture(), mods->getLegendButton(c.state).getCustomTexture());
    // Two missing textures would compare equal in the line above, so the texture must also exist.
    EXPECT_NE(rows[c.index]->getCustomTexture(), nullptr);
  }
}

TEST_F(ModCentreDisplayTest, DescriptionPreviewImageAndMapPreviewAreDrawn) {
  KORVANE_REQUIRE_OWN_NETWORK();
  writeSolidPicture(serverRoot + "files/pictures/alpha.png");
  KorvaneTest::writeModelMap(userRoot + "maps/own_isle.kvq", 2);
  // Started with an empty list to learn the port. The real list replaces it before the screen
  // opens and asks for it.
  startServer("");
  // The image address needs the server's port, known only now.
  KorvaneTest::writeFile(serverRoot + "techs.txt",
                         "Alpha|2|1|First\\nSecond|U|" + base + "files/pictures/alpha.png\n");
  MenuStateMods *mods = openListed();
  const ModInfo *alpha = &mods->getCatalogue(mkTechtree).at("Alpha");
  mods->showCatalogueDescription(alpha);
  // The list holds a backslash and the letter n, as a line break would end the entry. The screen
  // turns the pair into a real break.
  EXPECT_EQ(mods->getDescriptionLabel().getText(), "First\nSecond");
  const std::string file = userRoot + "temp/tech_alpha.png";
  EXPECT_EQ(mods->previewImageFileFor(alpha), file);
  ASSERT_TRUE(stepUntil([&] { return mods->getPreviewImageTexture() != nullptr; }, 20000));
  step();
  EXPECT_TRUE(std::filesystem::exists(file));
  // The image has its lower left corner at (508, 90). The first point is well inside, the second
  // two pixels in from the corner, and the third just outside it, where the colour must not
  // appear.
  EXPECT_TRUE(near(pixel(508 + 240, 90 + 160), pictureColour));
  EXPECT_TRUE(near(pixel(510, 92), pictureColour));
  EXPECT_FALSE(near(pixel(505, 88), pictureColour));
  // Selected again: already on disk, no second request.
  mods->showCatalogueDescription(alpha);
  stepUntil([&] { return mods->getPreviewImageTexture() != nullptr; }, 5000);
  // Read from the server's own log, so a second fetch would be seen even if it brought the same
  // picture.
  EXPECT_EQ(countLinesWith(server->logPath(), "/files/pictures/alpha.png"), 1);

  // A local map's small preview, drawn at (5, 185).
  const std::vector<unsigned char> empty = pixels(5, 185, 150, 150);
  mods->loadMapPreview("own_isle.kvq");
  EXPECT_TRUE(mods->isMapPreviewShown());
  ASSERT_TRUE(stepUntil([&] { return mods->getMapPreviewTexture() != nullptr; }, 5000));
  step();
  // More than half of the 150 by 150 area has to change, well beyond what the moving scene behind
  // it does to a few pixels.
  EXPECT_GT(differingShare(empty, pixels(5, 185, 150, 150)), 0.5);
  // Choosing an item the server does not list takes away both previews, the map's and the fetched
  // image left from Alpha.
  mods->showLocalOnlyDescription("own_isle.kvq");
  EXPECT_FALSE(mods->isMapPreviewShown());
  EXPECT_EQ(mods->getPreviewImageTexture(), nullptr);
}

// Progress is fed in by hand, so this test starts no server and needs no network of its own.
TEST_F(ModCentreDisplayTest, DownloadProgressBarsStandUnderReturn) {
  MenuStateMods *mods = openListed();
  const int x = mods->getReturnButton().getX();
  const int y = mods->getReturnButton().getY();
  step();
  const std::vector<unsigned char> without = pixels(x, y - 45, 185, 45);
  // At 100 the bar is filled over its whole width, so the line compared below crosses filled
  // pixels from end to end.
  mods->setDownloadProgress("maps/a.kvq", 100, "");
  mods->setDownloadProgress("maps/b.kvq", 100, "");
  mods->setDownloadProgress("c", 100, "");
  step();
  step();
  // The three bars lie 14 apart below the button, at 12, 26 and 40 under its y.
  for (int offset : {12, 26, 40}) {
    SCOPED_TRACE(offset);
    const std::vector<unsigned char> line = pixels(x + 2, y - offset + 2, 180, 1);
    std::vector<unsigned char> before(line.size());
    const std::size_t rowBytes = 185 * 3;
    // The line at y - offset + 2 is row 45 - offset + 2 of a block that starts at y - 45: rows 35,
    // 21 and 7. A row has 185 pixels of three bytes, and the 6 added below skips two pixels,
    // because the line starts at x + 2.
    const std::size_t fromTop = static_cast<std::size_t>(45 - offset + 2);
    std::copy(without.begin() + static_cast<long>(fromTop * rowBytes + 6),
              without.begin() + static_cast<long>(fromTop * rowBytes + 6 + line.size()),
              before.begin());
    EXPECT_GT(differingShare(before, line), 0.3);
  }
}

}  // namespace

namespace {

// With no download running, Return leaves at once. With two running it asks first, and the screen
// stays until the question is answered with the first button.
TEST_F(ModCentreDisplayTest, ReturnGoesBackAndAsksFirstWhileDownloadsRun) {
  MenuStateMods *mods = openListed();
  clickOn(mods->getReturnButton());
  EXPECT_TRUE(showsRootMenu());

  // The first screen is gone after Return, so a new one is opened and the old pointer is replaced.
  mods = openListed();
  mods->setDownloadProgress("maps/a.kvq", 10, "");
  mods->setDownloadProgress("maps/b.kvq", 20, "");
  clickOn(mods->getReturnButton());
  ASSERT_EQ(menu->getState(), mods);
  ASSERT_TRUE(mods->getMessageBox().getVisible());
  EXPECT_EQ(mods->getMessageBox().getText(), "2 downloads are still running. Leave and stop them?");
  // Button 1 declines: the box closes and the downloads stay, so the next click on Return asks
  // again.
  clickOn(mods->getMessageBox().getButton(1));
  EXPECT_EQ(menu->getState(), mods);
  EXPECT_FALSE(mods->getMessageBox().getVisible());
  clickOn(mods->getReturnButton());
  clickOn(mods->getMessageBox().getButton(0));
  EXPECT_TRUE(showsRootMenu());
}

}  // namespace
