// The general options tab in a window over the repository's data: its rows and the tab bar where
// they stand and as they are drawn, typed text and clicks through the window's event pump, what
// Save stores, the two questions, Return, and the failures of its construction.
#include <SDL/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "lua/lua_script.h"
#include "menu/main_menu.h"
#include "menu/menu_state_options.h"
#include "menu/menu_state_options_sound.h"
#include "menu/menu_state_root.h"
#include "util/properties.h"
#include "vrell_game/game/play_window_support.h"
#include "vrell_game/menu/menu_screen_support.h"

namespace {

using MenuTest::lastConsoleLine;
using MenuTest::stored;
using MenuTest::widget;
using Vrell::Game::Config;
using Vrell::Game::CoreData;
using Vrell::Game::GraphicButton;
using Vrell::Game::GraphicCheckBox;
using Vrell::Game::GraphicComponent;
using Vrell::Game::GraphicLabel;
using Vrell::Game::GraphicListBox;
using Vrell::Game::Lang;
using Vrell::Game::MainMenu;
using Vrell::Game::MenuState;
using Vrell::Game::MenuStateOptions;

// The settings the tab reads without a default and those its tests change, in the user layer
// (the temporary one would hide what Save stores there).
const std::pair<const char *, const char *> storedSettings[] = {
    {"Lang", "english"},
    {"FontSizeAdjustment", "0"},
    {"NetPlayerName", "Tamsin"},
    {"ScreenShotFileType", "png"},
    {"DisableScreenshotConsoleText", "0"},
    {"VisibleHud", "1"},
    {"ChatStaysActive", "0"},
    {"TimeDisplay", "1"},
    {"DisableLuaSandbox", "0"},
    {"TranslationGetURLUser", "ann"},
    {"TranslationGetURLLanguage", "de"},
};

// A null state gives false as well, since dynamic_cast passes null through.
bool showsRootMenu(const MenuState *state) {
  return dynamic_cast<const Vrell::Game::MenuStateRoot *>(state) != nullptr;
}

// Opens the options tab in a main menu over known settings, waits until it has faded in far
// enough, and afterwards clears what a test may have left in the settings, the keyboard modifiers
// and the Lua sandbox switch.
class OptionsDisplayTest : public PlayWindow::ProgramWindowTest {
 protected:
  std::string contentRootName() const override { return "options-window"; }
  void SetUp() override {
    ProgramWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // These have to be stored before the screen is made, because its constructor reads them; an
    // empty Lang, for one, makes it fail.
    for (const auto &[key, value] : storedSettings) config().setString(key, value);
    config().save();
    // The password goes into the temporary layer, unlike the settings above. That is why the save
    // test can expect it to be absent from the stored ones.
    KorvaneTest::overrideGameSettings({{"TranslationGetURLPassword", "pw1"}});
    menu = new MainMenu(program);
    program->setState(menu);
    screen = new MenuStateOptions(program, menu);
    menu->setState(screen);
    ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 0.2f; }));
  }
  void TearDown() override {
    // The modifier state belongs to the process, so a key left held by one test would reach the
    // next.
    SDL_SetModState(KMOD_NONE);
    // Empties the same keys SetUp filled and saves again, so the user file does not carry a test's
    // values on. A key a test stores beyond this table has to be cleared by that test.
    for (const auto &[key, value] : storedSettings) config().setString(key, "");
    config().save();
    KorvaneTest::overrideGameSettings({{"TranslationGetURLPassword", ""}});
    // A static switch of LuaScript: without this, a test that ends with the sandbox off would
    // leave it off for later scripts.
    Shared::Lua::LuaScript::setDisableSandbox(false);
    ProgramWindowTest::TearDown();
  }
  static Config &config() { return Config::getInstance(); }

  // For buttons at hand as objects, such as those of a message box; clickCentre() finds its widget
  // by name.
  void clickButton(const GraphicButton &button) {
    clickAt(button.getX() + button.getW() / 2, button.getY() + button.getH() / 2);
  }
  void clickCentre(const std::string &name) {
    const GraphicComponent &c = widget<GraphicComponent>(name);
    clickAt(c.getX() + c.getW() / 2, c.getY() + c.getH() / 2);
  }
  // The right arrow of a list box.
  void stepList(const std::string &name, Uint8 which = SDL_BUTTON_LEFT) {
    // Aims 11 in from the right edge and 11 up from the bottom, the middle of a 22 by 22 arrow.
    // For listBoxLang, at 330 and 650 with a width of 320, that is 639, 661.
    const GraphicListBox &list = widget<GraphicListBox>(name);
    clickAt(list.getX() + list.getW() - 11, list.getY() + 11, which);
  }
  // Passes the character both as key and as typed code, which suits ASCII text alone.
  void typeText(const std::string &text) {
    for (char c : text) type(static_cast<SDLKey>(c), static_cast<Uint16>(c));
  }

  MainMenu *menu = nullptr;            // the shell's
  MenuStateOptions *screen = nullptr;  // the menu's
};

TEST_F(OptionsDisplayTest, EveryRowAndTheTabBarStandWhereTheTableSays) {
  struct Place {
    const char *name;
    int x, y, w, h;
  };
  // y counts upwards from the window's bottom. The current tab starts at 700 and is 50 high, the
  // others start at 720 and are 30 high, so their tops line up at 750.
  const Place places[] = {
      {"buttonAudioSection", 0, 720, 200, 30},
      {"labelVideoSection", 200, 720, 200, 30},
      {"labelMiscSection", 400, 700, 200, 50},
      {"labelNetworkSettingsSection", 600, 720, 200, 30},
      {"buttonKeyboardSetup", 800, 720, 200, 30},
      {"labelLang", 50, 650, 70, 20},
      {"listBoxLang", 330, 650, 320, 22},
      {"labelPlayerNameLabel", 50, 620, 70, 20},
      {"labelPlayerName", 330, 620, 70, 20},
      {"labelFontSizeAdjustment", 50, 590, 70, 20},
      {"listFontSizeAdjustment", 330, 590, 80, 22},
      {"labelScreenShotType", 50, 560, 70, 20},
      {"listBoxScreenShotType", 330, 560, 80, 22},
      {"lavelDisableScreenshotConsoleText", 50, 530, 70, 20},
      {"checkBoxDisableScreenshotConsoleText", 330, 530, 22, 22},
      {"labelMouseMoveScrollsWorld", 50, 500, 70, 20},
      {"checkBoxMouseMoveScrollsWorld", 330, 500, 22, 22},
      {"lavelVisibleHud", 50, 470, 70, 20},
      {"checkBoxVisibleHud", 330, 470, 22, 22},
      {"labelChatStaysActive", 50, 440, 70, 20},
      {"checkBoxChatStaysActive", 330, 440, 22, 22},
      {"labelTimeDisplay", 50, 410, 70, 20},
      {"checkBoxTimeDisplay", 330, 410, 22, 22},
      {"labelLuaDisableSecuritySandbox", 50, 380, 70, 20},
      {"checkBoxLuaDisableSecuritySandbox", 330, 380, 22, 22},
      {"labelCustomTranslation", 50, 215, 70, 20},
      {"checkBoxCustomTranslation", 330, 215, 22, 22},
      {"labelTransifexUserLabel", 70, 185, 70, 20},
      {"labelTransifexPwdLabel", 270, 185, 70, 20},
      {"labelTransifexI18NLabel", 430, 185, 70, 20},
      {"labelTransifexUser", 70, 155, 70, 20},
      {"labelTransifexPwd", 270, 155, 70, 20},
      {"labelTransifexI18N", 430, 155, 70, 20},
      {"buttonGetNewLanguageFiles", 70, 125, 200, 22},
      {"buttonDeleteNewLanguageFiles", 300, 125, 200, 22},
      {"buttonOk", 170, 50, 100, 22},
      {"buttonAbort", 280, 50, 100, 22},
  };
  for (const Place &p : places) {
    const GraphicComponent &c = widget<GraphicComponent>(p.name);
    // Comparing the four numbers as one vector makes a failure print the whole rectangle beside
    // the name.
    EXPECT_EQ((std::vector<int>{c.getX(), c.getY(), c.getW(), c.getH()}),
              (std::vector<int>{p.x, p.y, p.w, p.h}))
        << p.name;
  }
  // The tabs' font is the very big one; a caption too wide for it in the fonts this process
  // loaded takes the big one (the texts' fit is the fitting test's).
  const CoreData &coreData = CoreData::getInstance();
  for (const char *tab : {"buttonAudioSection", "labelVideoSection", "labelMiscSection",
                          "labelNetworkSettingsSection", "buttonKeyboardSetup"}) {
    const GraphicButton &button = widget<GraphicButton>(tab);
    // The flat and the 3D font have to come from the same size; a mixed pair counts as neither.
    const bool veryBig = button.getFont() == coreData.getMenuFontVeryBig() &&
                         button.getFont3D() == coreData.getMenuFontVeryBig3D();
    const bool big = button.getFont() == coreData.getMenuFontBig() &&
                     button.getFont3D() == coreData.getMenuFontBig3D();
    // The current tab gets no allowance for the smaller font, as its caption "Misc" is short.
    EXPECT_TRUE(veryBig || (big && std::string(tab) != "labelMiscSection")) << tab;
  }
  EXPECT_EQ(widget<GraphicButton>("labelMiscSection").getText(), "Misc");
  EXPECT_EQ(widget<GraphicLabel>("lavelVisibleHud").getText(), "Show the HUD");

  const GraphicListBox &languages = widget<GraphicListBox>("listBoxLang");
  // An entry is the language file's name, a dash and the language's own name. Tests that choose a
  // language compare this whole string.
  EXPECT_EQ(languages.getItems(), (std::vector<std::string>{"deutsch-Deutsch", "english-English"}));
  EXPECT_EQ(languages.getSelectedItem(), "english-English");
  // The range ends at 5, which the construction test relies on when it stores 6.
  EXPECT_EQ(widget<GraphicListBox>("listFontSizeAdjustment").getItems(),
            (std::vector<std::string>{"-5", "-4", "-3", "-2", "-1", "0", "1", "2", "3", "4", "5"}));
  EXPECT_EQ(widget<GraphicListBox>("listFontSizeAdjustment").getSelectedItem(), "0");
  EXPECT_EQ(widget<GraphicListBox>("listBoxScreenShotType").getSelectedItem(), "png");

  const GraphicLabel &name = widget<GraphicLabel>("labelPlayerName");
  EXPECT_EQ(name.getText(), "Tamsin");
  EXPECT_EQ(name.getFont(), coreData.getMenuFontBig());
  struct Field {
    const char *name;
    const char *text;
    int maxInputBytes;
  };
  // The limits count the cursor character too, as the typing test shows with the 16 of the name
  // and the 3 of the language code.
  for (const Field &f :
       {Field{"labelPlayerName", "Tamsin", 16}, Field{"labelTransifexUser", "ann", 60},
        Field{"labelTransifexPwd", "pw1", 60}, Field{"labelTransifexI18N", "de", 3}}) {
    EXPECT_EQ(widget<GraphicLabel>(f.name).getText(), f.text) << f.name;
    EXPECT_EQ(widget<GraphicLabel>(f.name).getMaxInputBytes(), f.maxInputBytes) << f.name;
  }
  EXPECT_TRUE(widget<GraphicLabel>("labelTransifexPwd").getIsPassword());
  EXPECT_FALSE(widget<GraphicCheckBox>("checkBoxCustomTranslation").getValue());
  // The custom translation box starts unticked, so the rows that depend on it start disabled.
  for (const char *blocked :
       {"buttonGetNewLanguageFiles", "buttonDeleteNewLanguageFiles", "labelTransifexUserLabel",
        "labelTransifexPwdLabel", "labelTransifexI18NLabel", "labelTransifexUser",
        "labelTransifexPwd", "labelTransifexI18N"}) {
    EXPECT_FALSE(widget<GraphicComponent>(blocked).getEnabled()) << blocked;
  }

  // Drawn: the current tab reaches down to 700, the tab beside it only to 720; a frame without
  // the current tab differs there and nowhere else.
  ASSERT_TRUE(stepUntil([] { return GraphicComponent::getFade() >= 1.0f; }));
  stepFrames(2);
  // The strips cover y 703 to 716, inside the current tab (700 to 750) and below its neighbour,
  // which ends at 720. Hiding the current tab should therefore change the first strip and hardly
  // touch the second.
  const std::vector<unsigned char> misc = pixels(410, 703, 180, 14);
  const std::vector<unsigned char> video = pixels(210, 703, 180, 14);
  widget<GraphicButton>("labelMiscSection").setVisible(false);
  stepFrames(2);
  // Shares instead of equality, because the background moves between the two frames.
  EXPECT_GT(differingShare(misc, pixels(410, 703, 180, 14)), 0.5);
  EXPECT_LT(differingShare(video, pixels(210, 703, 180, 14)), 0.1);
  // The tab is shown again before the password part, which goes on with the same screen.
  widget<GraphicButton>("labelMiscSection").setVisible(true);

  // The password is drawn masked: two passwords look alike where two user names do not. Both
  // fields stand in the still sky for this, clear of the moving water behind their rows.
  GraphicLabel &password = widget<GraphicLabel>("labelTransifexPwd");
  GraphicLabel &user = widget<GraphicLabel>("labelTransifexUser");
  password.setX(650);
  password.setY(672);
  user.setX(820);
  user.setY(672);
  // Both fields are read at the same size, 150 by 20, so their shares of changed pixels can be
  // compared.
  const auto shown = [this](const GraphicLabel &label) {
    return pixels(label.getX(), label.getY(), 150, 20);
  };
  // Equal texts go into both fields each time, so the masking is what sets the two changes apart.
  password.setText("ab");
  user.setText("ab");
  stepFrames(2);
  const std::vector<unsigned char> shortPassword = shown(password);
  const std::vector<unsigned char> shortUser = shown(user);
  password.setText("WWWWWWWWWW");
  user.setText("WWWWWWWWWW");
  stepFrames(2);
  // The rain passes over both alike.
  const double passwordChange = differingShare(shortPassword, shown(password));
  const double userChange = differingShare(shortUser, shown(user));
  // Shows first that the user name really is drawn differently; otherwise a small change in the
  // password would prove nothing.
  EXPECT_GT(userChange, 0.1);
  // Measured against the user field's change and not a fixed limit. A user change of 0.3, for
  // example, allows the password less than 0.1.
  EXPECT_LT(passwordChange, userChange / 3) << userChange;
}

TEST_F(OptionsDisplayTest, TypedTextAndClicksReachTheRowsWithinTheirLimits) {
  GraphicLabel &name = widget<GraphicLabel>("labelPlayerName");
  clickCentre("labelPlayerName");
  // A label that takes typed keys shows "_" at its end, and getText() includes it. Expected texts
  // in this test carry it while the label is active.
  EXPECT_EQ(name.getText(), "Tamsin_");
  EXPECT_TRUE(screen->isTextInputActive());
  // "Tamsin" is 6 bytes, nine letters make 15 and the cursor 16, so "jkl" is dropped.
  typeText("abcdefghijkl");
  EXPECT_EQ(name.getText(), "Tamsinabcdefghi_") << "16 bytes with the cursor";
  type(SDLK_BACKSPACE, 8);
  EXPECT_EQ(name.getText(), "Tamsinabcdefgh_");

  // The account fields take no click until the block's box is ticked.
  clickCentre("labelTransifexPwd");
  EXPECT_EQ(widget<GraphicLabel>("labelTransifexPwd").getText(), "pw1");
  // The click on the disabled field must not end the entry in the name field either, so the cursor
  // is still there.
  EXPECT_EQ(name.getText(), "Tamsinabcdefgh_");
  clickCentre("checkBoxCustomTranslation");
  EXPECT_TRUE(widget<GraphicComponent>("labelTransifexPwd").getEnabled());
  EXPECT_TRUE(widget<GraphicComponent>("buttonGetNewLanguageFiles").getEnabled());
  // Enabled now, the field takes over the typing, and the name loses its cursor.
  clickCentre("labelTransifexPwd");
  EXPECT_EQ(name.getText(), "Tamsinabcdefgh");
  typeText("zz");
  EXPECT_EQ(widget<GraphicLabel>("labelTransifexPwd").getText(), "pw1zz_");
  EXPECT_TRUE(widget<GraphicLabel>("labelTransifexPwd").getIsPassword());
  clickCentre("labelTransifexI18N");
  // "de" and the cursor already fill the 3 bytes, so none of the letters gets in.
  typeText("xyz");
  EXPECT_EQ(widget<GraphicLabel>("labelTransifexI18N").getText(), "de_") << "3 bytes";
  type(SDLK_RETURN, 13);
  EXPECT_FALSE(screen->isTextInputActive());
  // Unticking the box has to disable the block again, not just tick it open once.
  clickCentre("checkBoxCustomTranslation");
  EXPECT_FALSE(widget<GraphicComponent>("labelTransifexI18N").getEnabled());

  // A right click acts as a left one, on boxes and on arrows alike.
  clickCentre("checkBoxVisibleHud");
  EXPECT_FALSE(widget<GraphicCheckBox>("checkBoxVisibleHud").getValue());
  // The centre of checkBoxVisibleHud, worked out by hand: 330 + 11 and 470 + 11. The right click
  // undoes the left one before it.
  clickAt(341, 481, SDL_BUTTON_RIGHT);
  EXPECT_TRUE(widget<GraphicCheckBox>("checkBoxVisibleHud").getValue());
  // From the stored png the arrow goes to tga, and the left click after it to bmp: both buttons
  // step in the same direction.
  stepList("listBoxScreenShotType", SDL_BUTTON_RIGHT);
  EXPECT_EQ(widget<GraphicListBox>("listBoxScreenShotType").getSelectedItem(), "tga");
  stepList("listBoxScreenShotType");
  EXPECT_EQ(widget<GraphicListBox>("listBoxScreenShotType").getSelectedItem(), "bmp");

  // The tab bar: the current tab stays, another replaces the screen.
  clickButton(widget<GraphicButton>("labelMiscSection"));
  EXPECT_EQ(menu->getState(), screen);
  // The menu now holds another state, so screen is not used after this click.
  clickButton(widget<GraphicButton>("buttonAudioSection"));
  EXPECT_NE(dynamic_cast<Vrell::Game::MenuStateOptionsSound *>(menu->getState()), nullptr);
  // The name was edited, but changing tabs must not store it.
  EXPECT_EQ(stored("NetPlayerName"), "Tamsin") << "nothing before Save";
}

TEST_F(OptionsDisplayTest, SaveStoresEachRowAsTheTableSays) {
  clickCentre("labelPlayerName");
  // Six backspaces for the six letters of "Tamsin"; the cursor is not counted among them.
  for (int i = 0; i < 6; ++i) type(SDLK_BACKSPACE, 8);
  typeText("Rook");
  stepList("listBoxScreenShotType");
  // One click flips a box, so the values expected below are the opposites of the ones the screen
  // started with.
  for (const char *box : {"checkBoxDisableScreenshotConsoleText", "checkBoxMouseMoveScrollsWorld",
                          "checkBoxVisibleHud", "checkBoxChatStaysActive", "checkBoxTimeDisplay"}) {
    clickCentre(box);
  }
  clickCentre("buttonOk");
  struct Expected {
    const char *key;
    const char *value;
  };
  // The screenshot box shows the text, so it stores the negation; the window's settings turned
  // map scrolling off.
  for (const Expected &e :
       {Expected{"NetPlayerName", "Rook"}, Expected{"Lang", "english"},
        Expected{"FontSizeAdjustment", "0"}, Expected{"ScreenShotFileType", "tga"},
        Expected{"DisableScreenshotConsoleText", "1"}, Expected{"MouseMoveScrollsWorld", "1"},
        Expected{"VisibleHud", "0"}, Expected{"ChatStaysActive", "1"}, Expected{"TimeDisplay", "0"},
        Expected{"DisableLuaSandbox", "0"}}) {
    EXPECT_EQ(stored(e.key), e.value) << e.key;
  }
  EXPECT_EQ(widget<GraphicLabel>("labelPlayerName").getText(), "Rook") << "without the cursor";
  EXPECT_EQ(lastConsoleLine(menu->getState()), "Settings saved");
  // The password lives in the temporary layer, and saving with the custom translation box unticked
  // must not copy it into the stored settings.
  EXPECT_EQ(stored("TranslationGetURLPassword"), "(absent)");

  // An empty name keeps the stored one.
  clickCentre("labelPlayerName");
  // "Rook" has four letters; the fifth backspace meets an empty field and must do no harm.
  for (int i = 0; i < 5; ++i) type(SDLK_BACKSPACE, 8);
  clickCentre("buttonOk");
  // The field stays empty on the screen although the setting keeps its old value.
  EXPECT_EQ(widget<GraphicLabel>("labelPlayerName").getText(), "");
  EXPECT_EQ(stored("NetPlayerName"), "Rook");
}

TEST_F(OptionsDisplayTest, SavingAnotherLanguageShowsItsTextsAndKeepsTheList) {
  // A copy taken before the save, to compare with the list once the texts have been reloaded.
  const std::vector<std::string> items = widget<GraphicListBox>("listBoxLang").getItems();
  // "english-English" is the last entry, so this step wraps round to the first.
  stepList("listBoxLang");
  EXPECT_EQ(widget<GraphicListBox>("listBoxLang").getSelectedItem(), "deutsch-Deutsch");
  clickCentre("buttonOk");
  EXPECT_EQ(stored("Lang"), "deutsch");
  // Save has to switch the running program's language too, not just the stored setting; the texts
  // checked below follow from that.
  EXPECT_TRUE(Lang::getInstance().isCurrentLanguage("deutsch"));
  EXPECT_EQ(lastConsoleLine(menu->getState()), "Einstellungen gespeichert");
  EXPECT_EQ(widget<GraphicButton>("buttonOk").getText(), "Speichern");
  EXPECT_EQ(widget<GraphicButton>("labelMiscSection").getText(), "Allgemein");
  EXPECT_EQ(widget<GraphicLabel>("lavelVisibleHud").getText(), "Anzeigen einblenden");
  // New captions must not cost the widgets their fonts: the current tab keeps the very big one and
  // the name field the big one.
  EXPECT_EQ(widget<GraphicButton>("labelMiscSection").getFont(),
            CoreData::getInstance().getMenuFontVeryBig());
  EXPECT_EQ(widget<GraphicLabel>("labelPlayerName").getFont(),
            CoreData::getInstance().getMenuFontBig());
  // The question box is not on show at this point, but its buttons have to be translated as well.
  EXPECT_EQ(screen->getLuaMessageBox().getButton(0).getText(), "Ja");
  EXPECT_EQ(widget<GraphicListBox>("listBoxLang").getItems(), items);
  EXPECT_EQ(widget<GraphicListBox>("listBoxLang").getSelectedItem(), "deutsch-Deutsch");
  // The loaded language is shared by the whole process and TearDown resets settings only. Left in
  // German, later tests would fail on their English captions.
  Lang::getInstance().loadLanguage("english", false);
}

TEST_F(OptionsDisplayTest, AChangedFontSizeIsStoredOnlyAfterTheNoticeAndOpensTheRootMenu) {
  stepList("listFontSizeAdjustment");
  // A second change without a notice of its own, to show that the whole save waits and not the
  // font size alone.
  clickCentre("checkBoxVisibleHud");
  clickCentre("buttonOk");
  const Vrell::Game::GraphicMessageBox &box = screen->getMainMessageBox();
  ASSERT_TRUE(box.getVisible());
  EXPECT_EQ(box.getHeader(), "Font size changed");
  EXPECT_EQ(box.getText(), "The new font size applies after the game is started again.");
  // State 1 marks the box as the font-size notice, whose button goes on to the save.
  EXPECT_EQ(screen->getMainMessageBoxState(), 1);
  // Only the box takes clicks while it is shown.
  clickCentre("checkBoxTimeDisplay");
  EXPECT_TRUE(widget<GraphicCheckBox>("checkBoxTimeDisplay").getValue());
  EXPECT_EQ(stored("FontSizeAdjustment"), "0");
  EXPECT_EQ(stored("VisibleHud"), "1");

  // Confirming stores both changes and replaces the screen by the root menu. The box belongs to
  // the old screen, so neither is touched afterwards.
  clickButton(box.getButton(0));
  EXPECT_TRUE(showsRootMenu(menu->getState()));
  EXPECT_EQ(stored("FontSizeAdjustment"), "1");
  EXPECT_EQ(stored("VisibleHud"), "0");
}

// A settings file that cannot be written: the console says so in place of "Settings saved", and
// the font-size notice keeps the screen, where that line stays to be read.
TEST_F(OptionsDisplayTest, ASaveThatCannotBeWrittenSaysSoAndKeepsTheScreen) {
  const std::string file = config().getFilePath(true);
  const std::string kept = KorvaneTest::readFile(file);
  std::filesystem::remove(file);
  // A directory under the file's name makes opening it for writing fail whatever rights the test
  // runs with.
  std::filesystem::create_directory(file);
  clickCentre("checkBoxVisibleHud");
  clickCentre("buttonOk");
  // Console lines are kept in variables and checked at the end, once the settings file is back in
  // place.
  const std::string plainSave = lastConsoleLine(menu->getState());
  stepList("listFontSizeAdjustment");
  clickCentre("buttonOk");
  ASSERT_TRUE(screen->getMainMessageBox().getVisible());
  // Confirming the notice starts the save, which fails here like the plain one; the screen has to
  // stay open instead of giving way to the root menu.
  clickButton(screen->getMainMessageBox().getButton(0));
  const bool stayed = menu->getState() == screen;
  const std::string fontSave = stayed ? lastConsoleLine(menu->getState()) : "(left the screen)";
  // The directory goes and the old text returns before TearDown, which saves to this same path.
  std::filesystem::remove(file);
  KorvaneTest::writeFile(file, kept);

  for (const std::string &line : {plainSave, fontSave}) {
    // A prefix test: the reason after the colon comes from the system and may differ.
    EXPECT_EQ(line.rfind("The settings could not be saved to [" + file + "]: ", 0), 0u) << line;
  }
  EXPECT_TRUE(stayed);
  EXPECT_FALSE(screen->getMainMessageBox().getVisible());
}

TEST_F(OptionsDisplayTest, TheSandboxSwitchAsksFirstAndSaveAppliesItBothWays) {
  const Vrell::Game::GraphicMessageBox &question = screen->getLuaMessageBox();
  GraphicCheckBox &sandbox = widget<GraphicCheckBox>("checkBoxLuaDisableSecuritySandbox");
  struct Answer {
    int button;
    bool checked;
  };
  // Button 1 declines and leaves the box unticked, button 0 agrees and ticks it. Agreeing comes
  // last because the save below needs a ticked box.
  for (const Answer &answer : {Answer{1, false}, Answer{0, true}}) {
    if (sandbox.getValue()) clickCentre("checkBoxLuaDisableSecuritySandbox");
    clickCentre("checkBoxLuaDisableSecuritySandbox");
    ASSERT_TRUE(question.getVisible());
    // The click alone must not tick the box; it stays off until the question is answered.
    EXPECT_FALSE(sandbox.getValue());
    EXPECT_EQ(question.getHeader(), "Question");
    clickButton(question.getButton(answer.button));
    EXPECT_FALSE(question.getVisible());
    EXPECT_EQ(sandbox.getValue(), answer.checked) << answer.button;
  }
  EXPECT_EQ(stored("DisableLuaSandbox"), "0") << "only Save stores";

  clickCentre("buttonOk");
  EXPECT_EQ(stored("DisableLuaSandbox"), "1");
  // The stored setting and LuaScript's own switch are checked side by side, since scripts go by
  // the latter.
  EXPECT_TRUE(Shared::Lua::LuaScript::getDisableSandbox());
  // Unticking asks nothing; saved, the running program has its sandbox back.
  clickCentre("checkBoxLuaDisableSecuritySandbox");
  EXPECT_FALSE(question.getVisible());
  clickCentre("buttonOk");
  EXPECT_EQ(stored("DisableLuaSandbox"), "0");
  EXPECT_FALSE(Shared::Lua::LuaScript::getDisableSandbox());
}

TEST_F(OptionsDisplayTest, ReturnStoresNothingAndClearsAParentSlot) {
  // Two unsaved edits, one in a box and one in a list, for Return to drop.
  clickCentre("checkBoxVisibleHud");
  stepList("listBoxLang");
  clickCentre("buttonAbort");
  EXPECT_TRUE(showsRootMenu(menu->getState()));
  EXPECT_EQ(stored("VisibleHud"), "1");
  EXPECT_EQ(stored("Lang"), "english");

  // A match's own main menu, held in its field: Return empties the field, and the menu goes
  // once the handler is over.
  std::unique_ptr<Vrell::Game::ProgramState> slot = std::make_unique<MainMenu>(program);
  auto *own = static_cast<MainMenu *>(slot.get());
  // The third argument is the address of the pointer that owns this menu, which is what lets
  // Return empty it.
  auto *options = new MenuStateOptions(program, own, &slot);
  own->setState(options);
  const GraphicComponent &back = *GraphicComponent::getGraphicComponent("Options", "buttonAbort");
  // Called directly, because the window's events go to the program's current state and this menu
  // was never made that. The point lies 5 inside the button, and the right button serves as well
  // as the left.
  options->mouseClick(back.getX() + 5, back.getY() + 5, SDL_BUTTON_RIGHT);
  EXPECT_EQ(slot, nullptr);
  // The menu was set aside while its own handler was running; this call lets go of it, so own and
  // options must not be used any more.
  MainMenu::releaseRetired();
}

TEST_F(OptionsDisplayTest, AConstructionFailureNamesTheOptions) {
  struct Case {
    const char *lang;
    const char *fontSize;
    const char *cause;
  };
  // An empty language fails on the missing setting and is named by it; a font size of 6 lies just
  // outside the list's -5 to 5.
  const Case cases[] = {
      {"", "0", "Lang"},
      {"english", "6", "[listFontSizeAdjustment] Value not found on list box: [6]"},
  };
  for (const Case &c : cases) {
    // Written to the user and the temporary layer alike, so that neither supplies a usable value
    // in place of the bad one.
    for (bool temporary : {false, true}) {
      config().setString("Lang", c.lang, temporary);
      config().setString("FontSizeAdjustment", c.fontSize, temporary);
    }
    std::string message;
    const std::string log = KorvaneTest::errorLogWhile([&] {
      // The constructor is expected to throw, and then the delete does not run. It frees the
      // screen should the construction succeed, in which case the message checks fail.
      message = KorvaneTest::errorMessageOf([&] { delete new MenuStateOptions(program, menu); });
    });
    EXPECT_EQ(message.rfind("Error loading options msg: ", 0), 0u) << message;
    EXPECT_NE(message.find(c.cause), std::string::npos) << message;
    EXPECT_NE(log.find("Error loading options: "), std::string::npos) << log;
  }
  // Empties the temporary values set above; TearDown clears these two keys in the user layer only.
  KorvaneTest::overrideGameSettings({{"Lang", ""}, {"FontSizeAdjustment", ""}});
}

}  // namespace

// The setting names the language by its file or, as the start-up also takes it, by its code; an
// unknown one shows the default language.
TEST_F(OptionsDisplayTest, TheConfiguredLanguageIsSelected) {
  struct Case {
    const char *lang;
    const char *selected;
  };
  // The fixture's screen was built with english, so "deutsch-Deutsch" can only come from the
  // screen made in this loop.
  for (const Case &c : {Case{"deutsch", "deutsch-Deutsch"}, Case{"de", "deutsch-Deutsch"},
                        Case{"klingon", "english-English"}}) {
    config().setString("Lang", c.lang);
    // This screen is never handed to the menu, so the test deletes it itself, after reading the
    // list.
    auto *options = new MenuStateOptions(program, menu);
    EXPECT_EQ(widget<GraphicListBox>("listBoxLang").getSelectedItem(), c.selected) << c.lang;
    delete options;
  }
}

// The layout key saves where the widgets stand, but not while a label takes the typed keys.
TEST_F(OptionsDisplayTest, TheLayoutKeySavesTheWidgetsOnlyOutsideTheTextEntry) {
  clickCentre("labelPlayerName");
  // F11 is sent without a character code, so the label's text stays as it was, cursor included.
  type(SDLK_F11, 0);
  EXPECT_EQ(widget<GraphicLabel>("labelPlayerName").getText(), "Tamsin_");
  EXPECT_EQ(stored("Options_buttonOk_x"), "(absent)");
  // Return ends the text entry; the same key is then free to save the layout.
  type(SDLK_RETURN, 13);
  type(SDLK_F11, 0);
  // The values are the ones the place table lists: buttonOk at x 170 and the current tab at y 700.
  EXPECT_EQ(stored("Options_buttonOk_x"), "170");
  EXPECT_EQ(stored("Options_labelMiscSection_y"), "700");
  // TearDown knows nothing of these entries. Left in the user file, the saved positions would
  // outlast this test.
  for (const auto &[key, value] : config().getUserEntries()) {
    if (key.rfind("Options_", 0) == 0) config().setString(key, "");
  }
}
