/*
 * Runs the first menu screen: it places the buttons and the version label, draws them with the
 * logos, and turns clicks and keys into a new screen or the end of the program. Two message boxes
 * share the screen, one for the exit question and one for errors, and an open box takes clicks
 * before the buttons do. Clicks pass through mouseClick(), which turns an exception into the error
 * box. In automatic tests update() lets the test drive the menu instead.
 */
#include "menu/menu_state_root.h"

#include <cstdio>
#include <exception>
#include <string>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "graphics/renderer.h"
#include "main/auto_test.h"
#include "main/program.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_about.h"
#include "menu/menu_state_load_game.h"
#include "menu/menu_state_mods.h"
#include "menu/menu_state_new_game.h"
#include "menu/menu_state_options.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"
#include "sound/sound_renderer.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

namespace {

// Serves both as the container under which the widgets are registered and as the start of the
// configuration keys read by renderLogos().
constexpr const char *container = "MainMenu";
// The longest error text that the box shows, as the message format allows.
constexpr std::size_t errorTextSize = 8096;
// Standard width of the main logo; its default x centres a logo of this width whatever width
// the settings give it.
constexpr int mainLogoDefaultW = 300;
// Together with the height below, this puts the version line at 420 + 150 + 8 = 578.
constexpr int mainLogoDefaultY = 420;
constexpr int mainLogoDefaultH = 150;
// The version line stands just above the logo, clear of its glyphs and of the buttons below it.
constexpr int versionLabelY = mainLogoDefaultY + mainLogoDefaultH + 8;

const char *const devVersionSuffix = "-dev";

// The length is tested first, because the unsigned subtraction would wrap around for a text
// shorter than the suffix. "1.2-dev" matches on its last four characters; "dev" is too short.
bool isDevVersion(const std::string &version) {
  const std::size_t n = std::char_traits<char>::length(devVersionSuffix);
  return version.size() >= n && version.compare(version.size() - n, n, devVersionSuffix) == 0;
}

// The configuration takes its default as text. The temporary string lives until the call has
// returned, so the pointer stays valid that long.
int configInt(const std::string &key, int defaultValue) {
  return Config::getInstance().getInt(key, std::to_string(defaultValue).c_str());
}

}  // namespace

MenuStateRoot::MenuStateRoot(Program *program, MainMenu *mainMenu)
    : MenuState(program, mainMenu, "root"),
      buttonNewGame(container, "buttonNewGame"),
      buttonLoadGame(container, "buttonLoadGame"),
      buttonMods(container, "buttonMods"),
      buttonOptions(container, "buttonOptions"),
      buttonAbout(container, "buttonAbout"),
      buttonExit(container, "buttonExit"),
      mainMessageBox(container, "mainMessageBox"),
      errorMessageBox(container, "errorMessageBox") {
  widgetContainer = container;
  labelVersion.registerGraphicComponent(widgetContainer, "labelVersion");
  // The column is centred on x = 500 (425 + 150 / 2), and each button stands 40 below the one
  // before.
  buttonNewGame.init(425, 385, 150, 22);
  buttonLoadGame.init(425, 345, 150, 22);
  buttonMods.init(425, 305, 150, 22);
  buttonOptions.init(425, 265, 150, 22);
  buttonAbout.init(425, 225, 150, 22);
  buttonExit.init(425, 185, 150, 22);
  buildVersionLabel(true);
  setCaptions();
  mainMessageBox.setVisible(false);
  errorMessageBox.setVisible(false);
  // Has to come last, so that custom layout values replace the defaults set above.
  GraphicComponent::loadAllCustomProperties(widgetContainer);
}

// Called by the constructor and again by reloadUI(), so it sets only texts and leaves the buttons
// where they are.
void MenuStateRoot::setCaptions() {
  Lang &lang = Lang::getInstance();
  buttonNewGame.setText(lang.get("NewGame"));
  buttonLoadGame.setText(lang.get("LoadGame"));
  buttonMods.setText(lang.get("Mods"));
  buttonOptions.setText(lang.get("Options"));
  buttonAbout.setText(lang.get("About"));
  buttonExit.setText(lang.get("Exit"));
  // The order matters: handleClick() takes index 0 as "Yes", which ends the program, and index 1
  // as "No".
  mainMessageBox.init(lang.get("Yes"), lang.get("No"));
  errorMessageBox.init(lang.get("Ok"));
}

std::string MenuStateRoot::versionLabelText(const std::string &version) {
  if (!isDevVersion(version)) return version;
  return version + " [" + getBuildDateTime() + ", " + getRevisionString() + "]";
}

// The longer development text starts 120 units further left to make room for the date and
// revision.
int MenuStateRoot::versionLabelX(const std::string &version) {
  return isDevVersion(version) ? 405 : 525;
}

// With placeIt false only the text is renewed. reloadUI() uses that, so a position changed by a
// custom layout survives.
void MenuStateRoot::buildVersionLabel(bool placeIt) {
  const std::string version = getGameVersion();
  if (placeIt) {
    labelVersion.init(versionLabelX(version), versionLabelY, 70, 20, false,
                      GraphicComponent::getCustomMenuTextColor());
  }
  labelVersion.setText(versionLabelText(version));
}

void MenuStateRoot::showMessageBox(const std::string &text, const std::string &header,
                                   bool toggle) {
  showMenuMessageBox(mainMessageBox, text, header, toggle);
}

void MenuStateRoot::showErrorMessageBox(const std::string &text, const std::string &header,
                                        bool toggle) {
  showMenuMessageBox(errorMessageBox, text, header, toggle);
}

// Keeps an error in a click from leaving the menu: a standard exception is logged and shown in the
// error box, and the player stays on this screen.
void MenuStateRoot::mouseClick(int x, int y, int /*button*/) {
  try {
    handleClick(x, y);
  } catch (const std::exception &e) {
    // snprintf() cuts a longer message to fit and still ends it with a null character, so at most
    // 8095 characters are shown.
    char text[errorTextSize];
    std::snprintf(text, sizeof text, KORVANE_LOCATION_FORMAT "\nError in menu event:\n%s\n",
                  KORVANE_LOCATION_ARGS, e.what());
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text);
    showErrorMessageBox(text, "", true);
  }
}

// Asks the exit question first, then the error box, then the buttons. An open box uses up the
// click even if it hits none of the box's buttons, so nothing behind it can be pressed.
void MenuStateRoot::handleClick(int x, int y) {
  CoreData &coreData = CoreData::getInstance();
  SoundRenderer &sound = SoundRenderer::getInstance();
  if (mainMessageBox.getVisible()) {
    // Stays -1 unless the box reports which of its buttons was hit.
    int clicked = -1;
    if (!mainMessageBox.mouseClick(x, y, clicked)) return;
    if (clicked == 1) {
      mainMessageBox.setVisible(false);
    } else if (clicked == 0) {
      sound.playFx(coreData.getClickSoundA());
      program->exit();
    }
    return;
  }
  if (errorMessageBox.getVisible()) {
    if (errorMessageBox.mouseClick(x, y)) errorMessageBox.setVisible(false);
    return;
  }
  if (buttonNewGame.mouseClick(x, y)) {
    sound.playFx(coreData.getClickSoundB());
    // The new screen is constructed before setState() is called. If its constructor throws, this
    // screen remains the current one and mouseClick() shows the error. The same holds for the
    // other screens opened below.
    mainMenu->setState(new MenuStateNewGame(program, mainMenu));
  } else if (buttonLoadGame.mouseClick(x, y)) {
    sound.playFx(coreData.getClickSoundB());
    mainMenu->setState(new MenuStateLoadGame(program, mainMenu));
  } else if (buttonMods.mouseClick(x, y)) {
    sound.playFx(coreData.getClickSoundB());
    mainMenu->setState(new MenuStateMods(program, mainMenu));
  } else if (buttonOptions.mouseClick(x, y)) {
    sound.playFx(coreData.getClickSoundB());
    mainMenu->setState(new MenuStateOptions(program, mainMenu));
  } else if (buttonAbout.mouseClick(x, y)) {
    sound.playFx(coreData.getClickSoundB());
    mainMenu->setState(new MenuStateAbout(program, mainMenu));
  } else if (buttonExit.mouseClick(x, y)) {
    sound.playFx(coreData.getClickSoundA());
    program->exit();
  }
}

void MenuStateRoot::mouseMove(int x, int y, const Shared::Platform::MouseState * /*mouseState*/) {
  for (GraphicButton *button :
       {&buttonNewGame, &buttonLoadGame, &buttonMods, &buttonOptions, &buttonAbout, &buttonExit}) {
    button->mouseMove(x, y);
  }
  if (mainMessageBox.getVisible()) mainMessageBox.mouseMove(x, y);
  if (errorMessageBox.getVisible()) errorMessageBox.mouseMove(x, y);
}

// The exit key opens the question, and pressing it again closes the box because of the toggle.
// While the question is open, Return counts as "Yes". Keys handled here do not reach the layout
// hot key.
void MenuStateRoot::keyDown(SDL_KeyboardEvent key) {
  if (Shared::Platform::isKeyPressed(menuKeyConfig().getSDLKey("ExitKey"), key, false)) {
    showMessageBox(Lang::getInstance().get("ExitGame?"), Lang::getInstance().get("Exit"), true);
    return;
  }
  if (mainMessageBox.getVisible() && Shared::Platform::isKeyPressed(SDLK_RETURN, key, true)) {
    // Alt+Return belongs to the window.
    if ((key.keysym.mod & Shared::Platform::keyModAlt) == 0) program->exit();
    // Also reached for Alt+Return, which therefore leaves the box open and does nothing more here.
    return;
  }
  saveLayoutOnHotKey(widgetContainer, key);
}

// In an automatic test the exit request is looked at first, so no further test step starts once
// the test wants to end. The console is not updated in that mode.
void MenuStateRoot::update() {
  if (Config::getInstance().getBool("AutoTest")) {
    AutoTest &autoTest = AutoTest::getInstance();
    if (autoTest.getExitGame()) {
      program->exit();
    } else {
      autoTest.updateRoot(program, mainMenu);
    }
    return;
  }
  console.update();
}

bool MenuStateRoot::isHeadlessMenu() {
  return Shared::Platform::RuntimeFlags::headless;
}

void MenuStateRoot::renderLogos() {
  Renderer &renderer = Renderer::getInstance();
  const CoreData &coreData = CoreData::getInstance();
  const float fade = GraphicComponent::getFade();
  const int virtualW = Metrics::getInstance().getVirtualWidth();
  const std::string prefix = std::string(container) + "_";

  // Each part of the place and size can be overridden by its own key, such as MainMenu_MainLogo_x.
  // With a virtual width of 1000 the default x is (1000 - 300) / 2 = 350.
  renderer.renderTextureQuad(configInt(prefix + "MainLogo_x", (virtualW - mainLogoDefaultW) / 2),
                             configInt(prefix + "MainLogo_y", mainLogoDefaultY),
                             configInt(prefix + "MainLogo_w", mainLogoDefaultW),
                             configInt(prefix + "MainLogo_h", mainLogoDefaultH),
                             coreData.getLogoTexture(), fade);

  const int count = static_cast<int>(coreData.getLogoTextureExtraCount());
  // The extra logos form one centred row, so their total width is needed before the first can be
  // placed. For widths of 200 and 100 in a virtual width of 1000 the row starts at (1000 - 300) /
  // 2 = 350 and the second logo stands at 550.
  int totalW = 0;
  for (int i = 0; i < count; ++i) totalW += coreData.getLogoTextureExtra(i)->getTextureWidth();
  int runningX = (virtualW - totalW) / 2;
  for (int i = 0; i < count; ++i) {
    const Shared::Graphics::Texture2D *texture = coreData.getLogoTextureExtra(i);
    // The keys count from 1: the logo at index 0 reads MainMenu_ExtraLogo1_x and its companions.
    const std::string key = prefix + "ExtraLogo" + std::to_string(i + 1) + "_";
    renderer.renderTextureQuad(configInt(key + "x", runningX), configInt(key + "y", 50),
                               configInt(key + "w", texture->getTextureWidth()),
                               configInt(key + "h", texture->getTextureHeight()), texture, fade);
    // Advances by the texture's own width, not by a configured one, so an override for one logo
    // does not shift the defaults of the next.
    runningX += texture->getTextureWidth();
  }
}

// The order of the calls is the order of the layers: logos at the back, then buttons, label and
// console, then the message boxes over them, and the program's own box and popup on top. Without a
// display nothing is drawn.
void MenuStateRoot::render() {
  if (isHeadlessMenu()) return;
  Renderer &renderer = Renderer::getInstance();
  renderLogos();
  for (const GraphicButton *button :
       {&buttonNewGame, &buttonLoadGame, &buttonMods, &buttonOptions, &buttonAbout, &buttonExit}) {
    renderer.renderButton(button);
  }
  renderer.renderLabel(&labelVersion);
  renderer.renderConsole(&console, false, true, -1);
  if (mainMessageBox.getVisible()) renderer.renderMessageBox(&mainMessageBox);
  if (errorMessageBox.getVisible()) renderer.renderMessageBox(&errorMessageBox);
  program->renderMessageBoxAndPopup();
}

void MenuStateRoot::reloadUI() {
  MenuState::reloadUI();
  buildVersionLabel(false);
  setCaptions();
  MenuState::reloadUI();
  GraphicComponent::reloadFontsForRegisteredComponents(widgetContainer);
}

}  // namespace Game
}  // namespace Vrell
