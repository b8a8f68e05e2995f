// The mod centre without a window: a data root of the test's own with the player's items, the
// menu scene's camera, and the screen opened until it lists the catalogue.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "global/lang.h"
#include "graphics/renderer.h"
#include "menu/menu_state_mods.h"
#include "platform/sdl/runtime_flags.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/headless_lobby.h"
#include "support/lobby_content.h"
#include "support/test_support.h"

namespace ModCentreSupport {

using namespace Vrell::Game;

// The captions of one kind's rows in the order of the screen's buttons, copied so that they
// outlast a rebuild of the rows.
inline std::vector<std::string> rowTexts(const MenuStateMods &screen, ModKind kind) {
  std::vector<std::string> texts;
  for (const GraphicButton *row : screen.getRowButtons(kind)) texts.push_back(row->getText());
  return texts;
}

// Same order as rowTexts: entry i is the count shown beside row i.
inline std::vector<std::string> countTexts(const MenuStateMods &screen, ModKind kind) {
  std::vector<std::string> texts;
  for (const GraphicLabel *label : screen.getCountLabels(kind)) texts.push_back(label->getText());
  return texts;
}

// Console lines, newest first.
inline std::vector<std::string> consoleTexts(const MenuStateMods &screen) {
  std::vector<std::string> texts;
  for (int i = 0; i < screen.getConsole()->getLineCount(); ++i) {
    texts.push_back(screen.getConsole()->getLine(i).text);
  }
  return texts;
}

// A test that needs a server writes its lists with writeCatalogue and sets "Masterserver" before
// calling openAndList. Without that the address stays empty and the screen has just the local
// items below to list.
class ModCentreFixture : public testing::Test {
 protected:
  void SetUp() override {
    KorvaneTest::openHeadlessMenu(renderer);
    folder = KorvaneTest::testScratchFolder("mod-centre");
    // user() and data() build on the roots returned here, so no item can be written before this
    // line.
    content = KorvaneTest::writeLobbyContent(folder + "content/");
    KorvaneTest::useLobbyContent(content);
    // The mod centre's camera in the menu scene.
    KorvaneTest::writeFile(
        data("data/core/menu/menu.xml"),
        "<?xml version=\"1.0\"?>\n<menu>\n<camera><mods-position x=\"1\" y=\"2\" "
        "z=\"3\"/><mods-rotation x=\"0\" y=\"0\" z=\"0\"/></camera>\n</menu>\n");
    // The player's own: a tech tree with two factions, a tileset and a scenario.
    KorvaneTest::writeFile(user("techs/mytech/mytech.xml"), "<tech-tree/>");
    KorvaneTest::writeFile(user("techs/mytech/factions/red/red.xml"), "<faction/>");
    KorvaneTest::writeFile(user("techs/mytech/factions/blue/blue.xml"), "<faction/>");
    KorvaneTest::writeFile(user("tilesets/mytiles/mytiles.xml"), "<tileset/>");
    KorvaneTest::writeFile(user("scenarios/myscen/myscen.xml"), "<scenario/>");
    // The player id holds a space and an ampersand on purpose: neither can stand unescaped in the
    // value of a web address's query.
    KorvaneTest::overrideGameSettings(
        {{"Masterserver", ""}, {"FileArchiveExtractCommand", "7z"}, {"PlayerId", "player 1&a"}});
  }
  void TearDown() override {
    // The screen goes first, while the content, the settings and the renderer it was built on are
    // still in place.
    screen.reset();
    KorvaneTest::restoreLobbyContent();
    KorvaneTest::overrideGameSettings(
        {{"Masterserver", ""}, {"FileArchiveExtractCommand", ""}, {"PlayerId", ""}});
    KorvaneTest::closeHeadlessMenu();
  }
  std::string user(const std::string &path) const { return content.userDataRoot + path; }
  std::string data(const std::string &path) const { return content.dataRoot + path; }

  // Opens the mod centre and runs updates until it shows the task's lists.
  MenuStateMods &openAndList() {
    // On a second call the new screen is built before the old one is destroyed, and a reference
    // from the first call is no longer valid.
    screen = std::make_unique<MenuStateMods>(nullptr, nullptr);
    // The lists come from a task beside this thread and are taken over in update, hence the pause
    // between updates. 2000 rounds of 10 ms give up after some 20 seconds.
    for (int i = 0; i < 2000 && !screen->catalogueListed(); ++i) {
      screen->update();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(screen->catalogueListed());
    screen->update();
    return *screen;
  }
  // The root must end in a slash. Pass an empty string for a kind without entries; its file is
  // still written, so nothing from an earlier call remains.
  void writeCatalogue(const std::string &root, const std::string &techs,
                      const std::string &tilesets, const std::string &maps,
                      const std::string &scenarios) {
    KorvaneTest::writeFile(root + "techs.txt", techs);
    KorvaneTest::writeFile(root + "tilesets.txt", tilesets);
    KorvaneTest::writeFile(root + "maps.txt", maps);
    KorvaneTest::writeFile(root + "scenarios.txt", scenarios);
  }

  KorvaneTest::SilentRenderer renderer;
  KorvaneTest::LobbyContent content;
  std::string folder;
  std::unique_ptr<MenuStateMods> screen;
};

}  // namespace ModCentreSupport
