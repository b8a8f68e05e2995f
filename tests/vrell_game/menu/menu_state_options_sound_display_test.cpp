// The sound tab in a window over the repository's data, with OpenAL on its null output: its rows
// as the table gives them, clicks through the window's event pump, what Save stores and how it
// rebuilds the sound system, the volumes it rounds or refuses, and Return.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "facilities/graphic_component.h"
#include "global/config.h"
#include "global/core_data.h"
#include "menu/main_menu.h"
#include "menu/menu_state_keysetup.h"
#include "menu/menu_state_options_sound.h"
#include "menu/menu_state_root.h"
#include "platform/common/simple_threads.h"
#include "sound/openal/sound_player_openal.h"
#include "sound/sound_renderer.h"
#include "util/properties.h"
#include "vrell_game/game/play_window_support.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using MenuTest::lastConsoleLine;
using MenuTest::stored;
using Vrell::Game::Config;
using Vrell::Game::CoreData;
using Vrell::Game::GraphicComponent;
using Vrell::Game::GraphicListBox;
using Vrell::Game::MainMenu;
using Vrell::Game::MenuStateOptionsSound;
using Vrell::Game::SoundRenderer;

// 87 is no multiple of five on purpose of the rounding checks: the list offers 0 to 100 in steps
// of five, so the tab shows 85.
const std::pair<const char *, const char *> storedSettings[] = {
    {"FactorySound", "OpenAL"},
    {"SoundVolumeFx", "87"},
    {"SoundVolumeAmbient", "40"},
    {"SoundVolumeMusic", "60"},
};

// The player that the program's sound renderer holds.
struct PlayerOf : SoundRenderer {
  // Naming the getter through PlayerOf meets the access rule for protected members, yet the
  // resulting pointer belongs to SoundRenderer and so works on the real instance, which is no
  // PlayerOf. Null is a valid result: it means that no player exists.
  static Shared::Sound::SoundPlayer *program() {
    return (SoundRenderer::getInstance().*(&PlayerOf::getSoundPlayer))();
  }
};

// A sound renderer made while the settings ask for a sound worker.
struct ThreadedRenderer : SoundRenderer {};

// Each test begins with the stored settings above and a fresh main menu. Saving can replace the
// player and the sound worker, so TearDown also undoes changes to the sound system, not just to
// the settings file.
class SoundTabDisplayTest : public PlayWindow::ProgramWindowTest {
 protected:
  std::string contentRootName() const override { return "sound-tab-window"; }
  void SetUp() override {
    // OpenAL Soft reads this variable when it starts up, so it has to be set before the base SetUp
    // creates the program. The last argument overrides a value already in the environment.
    setenv("ALSOFT_DRIVERS", "null", 1);
    ProgramWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // The settings file goes back as it was: the keys set here must not outlive the test.
    std::ifstream in(config().getFilePath(true), std::ios::binary);
    userFileBefore.assign(std::istreambuf_iterator<char>(in), {});
    for (const auto &[key, value] : storedSettings) config().setString(key, value);
    menu = new MainMenu(program);
    program->setState(menu);
  }
  void TearDown() override {
    std::ofstream(config().getFilePath(true), std::ios::binary) << userFileBefore;
    Shared::Util::Properties::setApplicationPath(KorvaneTest::scratchDir() + "registry/korvane");
    // Runs after the file has its old bytes back; in the other order the keys set by the test
    // would be read in again.
    config().reload();
    Shared::Util::Properties::setApplicationPath("");
    KorvaneTest::overrideGameSettings({{"ThreadedSoundStream", "false"}});
    // The order matters from here on: the worker stops first, then the renderer is withdrawn as
    // the instance, and only then is it destroyed. Resetting it earlier would leave the instance
    // pointing at a dead object.
    program->stopSoundThread();
    SoundRenderer::replaceInstance(nullptr);
    threaded.reset();
    ProgramWindowTest::TearDown();
  }
  void openTab() {
    menu->setState(new MenuStateOptionsSound(program, menu));
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 0.2f; }));
  }
  static Config &config() { return Config::getInstance(); }
  // The name must belong to a list box of the open tab, since the result of the cast is
  // dereferenced unchecked.
  static GraphicListBox &list(const char *name) {
    return *dynamic_cast<GraphicListBox *>(GraphicComponent::getGraphicComponent("Options", name));
  }
  void clickNamed(const char *name) {
    const GraphicComponent &c = *GraphicComponent::getGraphicComponent("Options", name);
    clickAt(c.getX() + c.getW() / 2, c.getY() + c.getH() / 2);
  }
  // The arrow at the list's left end steps back.
  void stepBack(const char *name) {
    // For the back end list at (330, 650) this clicks (341, 661).
    const GraphicListBox &l = list(name);
    clickAt(l.getX() + 11, l.getY() + 11);
  }
  // Looks for a stream source that holds the very menu music object of CoreData. The cast gives
  // null both for no player and for one of another kind, and either counts as not playing.
  static bool menuMusicPlays() {
    auto *player = dynamic_cast<Shared::Sound::OpenAL::SoundPlayerOpenAL *>(PlayerOf::program());
    if (player == nullptr) return false;
    for (const auto &source : player->getStreamSources()) {
      if (source->getSound() == CoreData::getInstance().getMenuMusic()) return true;
    }
    return false;
  }

  std::string userFileBefore;
  MainMenu *menu = nullptr;
  // Filled by the save test alone; it must stay alive as long as it is the renderer's instance.
  std::unique_ptr<ThreadedRenderer> threaded;
};

TEST_F(SoundTabDisplayTest, TheRowsShowTheSettingsAsTheTableSays) {
  openTab();
  struct Row {
    const char *list;
    int y, w;
    const char *shown;
    int entries;
  };
  // The 21 entries are the volumes 0 to 100 in steps of five; the effects row shows 85 for the
  // stored 87.
  const Row rows[] = {{"listBoxSoundFactory", 650, 100, "OpenAL", 2},
                      {"listBoxVolumeFx", 620, 80, "85", 21},
                      {"listBoxVolumeAmbient", 590, 80, "40", 21},
                      {"listBoxVolumeMusic", 560, 80, "60", 21}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.list);
    const GraphicListBox &l = list(row.list);
    EXPECT_EQ(l.getX(), 330);
    EXPECT_EQ(l.getY(), row.y);
    EXPECT_EQ(l.getW(), row.w);
    EXPECT_EQ(l.getSelectedItem(), row.shown);
    EXPECT_EQ(l.getItemCount(), row.entries);
  }
  EXPECT_EQ(list("listBoxVolumeMusic").getItems().back(), "100");
  EXPECT_EQ(list("listBoxSoundFactory").getItems(), (std::vector<std::string>{"None", "OpenAL"}));
  const GraphicListBox &factory = list("listBoxSoundFactory");
  // The strip leaves out 22 pixels at either end, where the arrows sit: 22 + 56 + 22 makes the
  // list's width of 100. Only the text between them is compared with the background at y 300.
  EXPECT_GT(differingShare(pixels(factory.getX() + 22, factory.getY(), 56, 22),
                           pixels(factory.getX() + 22, 300, 56, 22)),
            0.01)
      << "the chosen back end is drawn";

  // A language change keeps the chosen back end.
  stepBack("listBoxSoundFactory");
  ASSERT_EQ(list("listBoxSoundFactory").getSelectedItem(), "None");
  // The right arrow: 89 is the width of 100 less 11, and 661 is the row's 650 plus 11.
  clickAt(list("listBoxSoundFactory").getX() + 89, 661);
  ASSERT_EQ(list("listBoxSoundFactory").getSelectedItem(), "OpenAL");
  menu->getState()->reloadUI();
  EXPECT_EQ(list("listBoxSoundFactory").getSelectedItem(), "OpenAL");
  EXPECT_EQ(list("listBoxVolumeFx").getSelectedItem(), "85");
}

// 105 is already a multiple of five, so rounding leaves it as it is, and the list ends at 100. The
// constructor throws instead of picking the nearest entry.
TEST_F(SoundTabDisplayTest, AVolumeAboveTheListMakesTheTabFail) {
  config().setString("SoundVolumeFx", "105");
  try {
    // Built as a local and not given to the menu, so the exception comes straight to the handler
    // below.
    MenuStateOptionsSound tab(program, menu);
    FAIL() << "opened";
  } catch (const std::exception &e) {
    // rfind with start position 0 can match only at the beginning, so this checks the message's
    // prefix.
    EXPECT_EQ(std::string(e.what()).rfind("Error loading options msg: ", 0), 0u) << e.what();
    EXPECT_NE(std::string(e.what()).find("105"), std::string::npos);
  }
}

TEST_F(SoundTabDisplayTest, SaveStoresTheChoicesAndRebuildsTheSoundSystem) {
  // Must come before the renderer is made, which in turn must be the instance before the tab opens
  // and Save rebuilds the sound.
  KorvaneTest::overrideGameSettings({{"ThreadedSoundStream", "true"}});
  threaded = std::make_unique<ThreadedRenderer>();
  SoundRenderer::replaceInstance(threaded.get());
  openTab();
  // "None" silences everything: no player at all.
  stepBack("listBoxSoundFactory");
  // One step back takes the music from 60 to 55, which is the 0.55 expected below both of the
  // music itself and of the renderer.
  stepBack("listBoxVolumeMusic");
  clickNamed("buttonOk");
  EXPECT_EQ(lastConsoleLine(menu->getState()), "Settings saved");
  EXPECT_EQ(stored("FactorySound"), "None");
  // This list was never touched: Save writes what the tab shows, not the 87 it was opened with.
  EXPECT_EQ(stored("SoundVolumeFx"), "85") << "the rounded value";
  EXPECT_EQ(stored("SoundVolumeAmbient"), "40");
  EXPECT_EQ(stored("SoundVolumeMusic"), "55");
  EXPECT_EQ(PlayerOf::program(), nullptr);
  EXPECT_FLOAT_EQ(CoreData::getInstance().getMenuMusic()->getVolume(), 0.55f);
  EXPECT_FLOAT_EQ(SoundRenderer::getInstance().getMusicVolume(), 0.55f);
  EXPECT_NE(dynamic_cast<MenuStateOptionsSound *>(menu->getState()), nullptr) << "the tab stays";

  // OpenAL again: a new player, a new sound worker, the menu music. The old worker is told by
  // its name, since the new one may take its freed address.
  Shared::PlatformCommon::SimpleTaskThread *before = program->getSoundThread(false);
  // A worker exists even after saving "None"; the next line dereferences it, hence the ASSERT.
  ASSERT_NE(before, nullptr);
  before->setUniqueID("the worker before the save");
  clickAt(list("listBoxSoundFactory").getX() + 89, 661);
  clickNamed("buttonOk");
  EXPECT_EQ(stored("FactorySound"), "OpenAL");
  ASSERT_NE(dynamic_cast<Shared::Sound::OpenAL::SoundPlayerOpenAL *>(PlayerOf::program()), nullptr);
  ASSERT_NE(program->getSoundThread(false), nullptr) << "a worker every 25 ms";
  EXPECT_NE(program->getSoundThread(false)->getUniqueID(), "the worker before the save")
      << "a new one";
  // Menu music is expected only where the data names no main menu video, so the test holds for
  // either kind of data.
  EXPECT_EQ(menuMusicPlays(), !CoreData::getInstance().hasMainMenuVideoFilename());
}

TEST_F(SoundTabDisplayTest, ReturnStoresNothingAndTheTabsOpenWithoutASlot) {
  std::unique_ptr<Vrell::Game::ProgramState> slot;
  // Opened by hand because openTab() passes no slot, and the point is that the key setup reached
  // from here gets none even when this tab has one.
  menu->setState(new MenuStateOptionsSound(program, menu, &slot));
  ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 0.2f; }));
  clickNamed("buttonKeyboardSetup");
  auto *keys = dynamic_cast<Vrell::Game::MenuStateKeysetup *>(menu->getState());
  ASSERT_NE(keys, nullptr);
  EXPECT_TRUE(keys->hasTabs()) << "given no slot of the sound tab";

  // The key setup has replaced the sound tab, so it is opened anew before Return can be tried.
  openTab();
  const std::string before = stored("SoundVolumeAmbient");
  stepBack("listBoxVolumeAmbient");
  clickNamed("buttonAbort");
  EXPECT_NE(dynamic_cast<Vrell::Game::MenuStateRoot *>(menu->getState()), nullptr);
  EXPECT_EQ(stored("SoundVolumeAmbient"), before);
  // The list had moved from 40 to 35, yet the setting in memory keeps 40 as well: stepping changes
  // the widget alone.
  EXPECT_EQ(config().getString("SoundVolumeAmbient"), "40");
}

}  // namespace
