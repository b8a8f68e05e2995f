// The network tab in a window over the repository's data: the ports it offers and shows for the
// stored settings, clicks through the window's event pump, and what Save stores.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "global/config.h"
#include "menu/main_menu.h"
#include "menu/menu_state_options_network.h"
#include "menu/menu_state_root.h"
#include "platform/posix/socket.h"
#include "util/properties.h"
#include "vrell_game/game/play_window_support.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using MenuTest::lastConsoleLine;
using MenuTest::stored;
using MenuTest::widget;
using Vrell::Game::Config;
using Vrell::Game::GraphicCheckBox;
using Vrell::Game::GraphicComponent;
using Vrell::Game::GraphicLabel;
using Vrell::Game::GraphicListBox;
using Vrell::Game::MainMenu;
using Vrell::Game::MenuStateOptionsNetwork;

// Each test starts with a fresh main menu as the program's state, English texts and a known
// file-transfer port. Port settings go into the configuration first and openTab() comes after
// them, so the tab is built from those values.
class NetworkTabDisplayTest : public PlayWindow::ProgramWindowTest {
 protected:
  std::string contentRootName() const override { return "network-tab-window"; }
  void SetUp() override {
    ProgramWindowTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the lines below would run on a half-made program.
    if (HasFatalFailure()) return;
    // The settings file goes back as it was: the keys set here must not outlive the test.
    std::ifstream in(config().getFilePath(true), std::ios::binary);
    userFileBefore.assign(std::istreambuf_iterator<char>(in), {});
    // The label tests count on this number: 61358 shows as the file-transfer port, and the data
    // ports follow it as 61359 - 61366.
    Shared::Platform::ServerSocket::setFTPServerPort(61358);
    config().setString("Lang", "english");
    // The menu is handed to the program through setState(); the member stays a plain pointer for
    // the helpers, and TearDown does not delete it.
    menu = new MainMenu(program);
    program->setState(menu);
  }
  void TearDown() override {
    // The unnamed stream closes at the end of this statement, so the old bytes are in the file
    // before reload() runs below.
    std::ofstream(config().getFilePath(true), std::ios::binary) << userFileBefore;
    Shared::Util::Properties::setApplicationPath(KorvaneTest::scratchDir() + "registry/korvane");
    config().reload();
    Shared::Util::Properties::setApplicationPath("");
    ProgramWindowTest::TearDown();
  }
  // Puts a new tab into the menu and pumps the window until the fade reaches 0.2. Calling it again
  // replaces the tab, so references to widgets of the earlier one must not be kept. A timeout ends
  // only this helper, not the calling test.
  void openTab(Vrell::Game::ParentScreenSlot slot = nullptr) {
    menu->setState(new MenuStateOptionsNetwork(program, menu, slot));
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 0.2f; }));
  }
  // Valid only while the network tab is the menu's current state; after Return the cast gives null
  // and the dereference is undefined.
  MenuStateOptionsNetwork &tab() {
    return *dynamic_cast<MenuStateOptionsNetwork *>(menu->getState());
  }
  static Config &config() { return Config::getInstance(); }
  static GraphicListBox &ports() {
    return widget<GraphicListBox>("listBoxPublishServerExternalPort");
  }
  static std::string shown(const char *label) { return widget<GraphicLabel>(label).getText(); }
  void clickNamed(const char *name) {
    const GraphicComponent &c = *GraphicComponent::getGraphicComponent("Options", name);
    clickAt(c.getX() + c.getW() / 2, c.getY() + c.getH() / 2);
  }
  // Clicks the arrow at the list's right end, 11 pixels in from the edge: with x 330, width 170
  // and y 620 that is the point (489, 631).
  void nextPort() { clickAt(ports().getX() + ports().getW() - 11, ports().getY() + 11); }

  std::string userFileBefore;
  MainMenu *menu = nullptr;
};

TEST_F(NetworkTabDisplayTest, WithoutPortSettingsTheDefaultPortsShow) {
  openTab();
  EXPECT_EQ(ports().getItems(), std::vector<std::string>{"61357"});
  EXPECT_EQ(ports().getSelectedItem(), "61357");
  EXPECT_EQ(shown("labelFTPServerPort"), "61358");
  EXPECT_EQ(shown("labelFTPServerDataPorts"), "61359 - 61366");
  EXPECT_EQ(tab().getExternalPortValue().getText(), "   ---   ");
  EXPECT_TRUE(widget<GraphicCheckBox>("checkBoxEnableFTP").getValue());
  EXPECT_FALSE(widget<GraphicCheckBox>("checkBoxEnablePrivacy").getValue());
  EXPECT_EQ(ports().getX(), 330);
  EXPECT_EQ(ports().getY(), 620);
  EXPECT_EQ(ports().getW(), 170);
  // The strip at y 590 is compared with one of the same size at y 300. Over 1% of the pixels must
  // differ, about 12 of the 1200, which a label with the right text that never reached the screen
  // would not achieve.
  EXPECT_GT(differingShare(pixels(330, 590, 60, 20), pixels(330, 300, 60, 20)), 0.01)
      << "the file-transfer port is drawn";
}

TEST_F(NetworkTabDisplayTest, ThePortListAndTheExternalPortAsStored) {
  struct Case {
    const char *portList, *portServer, *portExternal;
    std::vector<std::string> offered;
    const char *selected, *external;
  };
  // Entries that are no number are dropped, so "61357,61359,abc,,61360" offers three ports. A
  // stored port outside the list, such as 61999, falls back to the first entry, and a list with
  // nothing usable, "abc,", falls back to 61357. Duplicates stay. An external port of 0 or "not
  // set" shows dashes.
  const Case cases[] = {
      {"61357,61359,abc,,61360", "61359", "0", {"61357", "61359", "61360"}, "61359", "   ---   "},
      {"61357,61359,abc,,61360",
       "61999",
       "not set",
       {"61357", "61359", "61360"},
       "61357",
       "   ---   "},
      {"61400,61400", "61400", "4000", {"61400", "61400"}, "61400", "!!! 4000 !!!"},
      {"abc,", "61357", "61500", {"61357"}, "61357", "!!! 61500 !!!"},
      // Digits beyond an integer are not offered: stepping to them or saving them would throw.
      {"61357,99999999999", "99999999999", "0", {"61357"}, "61357", "   ---   "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.portList);
    config().setString("PortList", c.portList);
    config().setString("PortServer", c.portServer);
    config().setString("PortExternal", c.portExternal);
    openTab();
    EXPECT_EQ(ports().getItems(), c.offered);
    EXPECT_EQ(ports().getSelectedItem(), c.selected);
    EXPECT_EQ(tab().getExternalPortValue().getText(), c.external);
  }
  // The tab of the last case is still open here, with 61357 as its single entry.
  EXPECT_EQ(ports().getSelectedItemIndex(), 0);
  config().setString("PortList", "61400,61400");
  config().setString("PortServer", "61400");
  openTab();
  // Both entries read "61400", so the selected text cannot tell them apart; only the index can.
  EXPECT_EQ(ports().getSelectedItemIndex(), 1) << "the last equal item";
}

// Port 2000 lies below 10000, where the label and the stored value part ways: the label keeps
// showing 61358, while Save writes 2001, the chosen port plus one.
TEST_F(NetworkTabDisplayTest, SaveStoresThePortItsFollowerAndTheSwitches) {
  config().setString("PortList", "61357,2000");
  config().setString("FTPServerPort", "61358");
  openTab();
  nextPort();
  ASSERT_EQ(ports().getSelectedItem(), "2000");
  EXPECT_EQ(shown("labelFTPServerPort"), "61358") << "below 10000 shows the default's";
  EXPECT_EQ(shown("labelFTPServerDataPorts"), "61359 - 61366");
  // Three switches are clicked and the tileset one is left alone. Their stored values, 0, 1 and 0
  // against an untouched 1, would reveal a switch saved under another's key.
  clickNamed("checkBoxEnableFTP");
  clickNamed("checkBoxEnablePrivacy");
  clickNamed("checkBoxEnableFTPServerInternetTechtreeXfer");
  EXPECT_EQ(stored("PortServer"), "(absent)") << "nothing before Save";
  clickNamed("buttonOk");
  EXPECT_EQ(lastConsoleLine(menu->getState()), "Settings saved");
  EXPECT_EQ(stored("PortServer"), "2000");
  EXPECT_EQ(stored("FTPServerPort"), "2001");
  EXPECT_EQ(stored("EnableFTPXfer"), "0");
  EXPECT_EQ(stored("EnableFTPServerInternetTilesetXfer"), "1");
  EXPECT_EQ(stored("EnableFTPServerInternetTechtreeXfer"), "0");
  EXPECT_EQ(stored("PrivacyPlease"), "1");
  EXPECT_NE(stored("EnableFTPServer"), "(absent)");
  // Save leaves the tab open, so the list can still be stepped.
  nextPort();
  EXPECT_EQ(shown("labelFTPServerPort"), "61358");
  EXPECT_EQ(shown("labelFTPServerDataPorts"), "61359 - 61366");
}

TEST_F(NetworkTabDisplayTest, ReturnStoresNothingAndClearsTheSlot) {
  auto slot = std::make_unique<MainMenu>(program);
  MainMenu *owned = slot.get();
  std::unique_ptr<Vrell::Game::ProgramState> field = std::move(slot);
  (void)owned;
  // The tab receives the address of the local pointer, which therefore has to outlive it. It holds
  // a menu at this point, so finding it null after Return proves that the tab cleared it.
  openTab(&field);
  clickNamed("checkBoxEnablePrivacy");
  clickNamed("buttonAbort");
  EXPECT_EQ(field, nullptr);
  EXPECT_NE(dynamic_cast<Vrell::Game::MenuStateRoot *>(menu->getState()), nullptr);
  EXPECT_EQ(stored("PrivacyPlease"), "(absent)");
}

}  // namespace
