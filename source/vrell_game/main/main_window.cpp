/*
 * Turns window events into calls on the program and its current state, with window-level commands
 * handled on the way. Mouse positions are mapped to the virtual screen, and a press is offered to
 * the language menu, then the message box, then the state. Pressed keys reach the program before
 * the configured hot keys are tested, and active text input in the state stops those hot keys. A
 * language pick is merely recorded in languageChosen and chosenLanguage; applyLanguageChoice later
 * carries it out and clears both. A screenshot needs a free path first, then its console line,
 * then the save.
 */
#include "main/main_window.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <vector>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "global/process_state.h"
#include "global/text_format.h"
#include "graphics/gl/context_gl.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "main/program_state.h"
#include "platform/common/file_search.h"
#include "platform/common/folder_operations.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::MouseButton;

namespace {

// releaseProgram leaves the pointer null, so a handler called after it ends in this exception,
// whose text names the handler, instead of dereferencing null.
void requireProgram(const Program *program, const char *text) {
  if (program == nullptr) throw korvane_runtime_error(text);
}

using ButtonHandler = void (ProgramState::*)(int x, int y);

// Buttons other than the three reach no handler.
void passButton(ProgramState &state, MouseButton button, int vx, int vy, ButtonHandler left,
                ButtonHandler center, ButtonHandler right) {
  // The handlers are pointers to ProgramState methods, and a call through one still dispatches
  // virtually: a left release on the intro screen runs Intro::mouseUpLeft.
  switch (button) {
    case Shared::Platform::mbLeft:
      (state.*left)(vx, vy);
      break;
    case Shared::Platform::mbCenter:
      (state.*center)(vx, vy);
      break;
    case Shared::Platform::mbRight:
      (state.*right)(vx, vy);
      break;
    default:
      break;
  }
}

}  // namespace

// Screenshot names tried before giving up.
constexpr int maxScreenshotNames = 5000;
// The console line of a screenshot is cut to this many bytes.
constexpr std::size_t maxScreenshotMessageBytes = 8096;

MainWindow::MainWindow(Program *program)
    : WindowGl(std::make_unique<Shared::Graphics::Gl::ContextGl>()), program(program) {
  // eventMouseDown and eventKeyDown ask whether the menu is visible, so it must be hidden until
  // showLanguages has filled it and set exitItemIndex.
  closePopup();
}

// Hides the menu without touching a recorded choice, so eventMouseDown can close it first and
// store the picked language afterwards.
void MainWindow::closePopup() {
  popupMenu.setEnabled(false);
  popupMenu.setVisible(false);
}

MainWindow::~MainWindow() {
  if (Shared::Platform::RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
  }
  // Runs in the destructor's body, before popupMenu and the WindowGl base are destroyed, so the
  // program is torn down while the window object still exists.
  releaseProgram();
  if (Shared::Platform::RuntimeFlags::verbose) {
    std::printf(KORVANE_LOCATION_FORMAT "\n", KORVANE_LOCATION_ARGS);
  }
}

void MainWindow::releaseProgram() {
  // The error paths find the shell through the process-wide pointer: it must never outlive it.
  if (mainProgram == program) mainProgram = nullptr;
  // Deleting null does nothing, so the destructor's call after an earlier explicit release has no
  // further effect.
  delete program;
  program = nullptr;
}

// The y axis is flipped in window pixels before the conversion: in a window 600 high, y 0 at the
// top edge is passed on as 600 and y 590 as 10. On false, vx and vy keep the values the caller
// gave them.
bool MainWindow::toVirtual(int x, int y, int &vx, int &vy) const {
  const Metrics &metrics = Metrics::getInstance();
  if (metrics.getScreenW() <= 0 || metrics.getScreenH() <= 0) return false;
  vx = metrics.toVirtualX(x);
  vy = metrics.toVirtualY(getHeight() - y);
  return true;
}

void MainWindow::eventMouseDown(int x, int y, MouseButton button) {
  requireProgram(program, "In [MainWindow::eventMouseDown] ERROR, program == NULL!");
  int vx = 0, vy = 0;
  if (!toVirtual(x, y, vx, vy)) return;
  // The button is not looked at, so a right or middle press picks an item too. A press that
  // mouseClick does not accept leaves the menu open and goes on to the message box and the state.
  if (popupMenu.getVisible() && popupMenu.mouseClick(vx, vy)) {
    const std::pair<int, std::string> item = popupMenu.mouseClickedMenuItem(vx, vy);
    closePopup();
    // Exit is recognised by its index, not its text, because the label is translated and changes
    // with the language.
    if (item.first != exitItemIndex) {
      languageChosen = true;
      chosenLanguage = item.second;
    }
    return;
  }
  if (button == Shared::Platform::mbLeft && program->messageBoxClick(vx, vy)) {
    // The press answered the box, and so does its release.
    leftReleaseAnswersBox = true;
    return;
  }
  ProgramState *state = program->getState();
  if (state == nullptr) return;
  passButton(*state, button, vx, vy, &ProgramState::mouseDownLeft, &ProgramState::mouseDownCenter,
             &ProgramState::mouseDownRight);
}

void MainWindow::eventMouseUp(int x, int y, MouseButton button) {
  requireProgram(program, "In [MainWindow::eventMouseUp] ERROR, program == NULL!");
  // Tested before the position is mapped, so the flag is cleared even when the screen has no size.
  // Left set, it would swallow the release of a later, unrelated press.
  if (button == Shared::Platform::mbLeft && leftReleaseAnswersBox) {
    leftReleaseAnswersBox = false;
    return;
  }
  ProgramState *state = program->getState();
  int vx = 0, vy = 0;
  if (state == nullptr || !toVirtual(x, y, vx, vy)) return;
  passButton(*state, button, vx, vy, &ProgramState::mouseUpLeft, &ProgramState::mouseUpCenter,
             &ProgramState::mouseUpRight);
}

void MainWindow::eventMouseDoubleClick(int x, int y, MouseButton button) {
  requireProgram(program, "In [MainWindow::eventMouseDoubleClick] ERROR, program == NULL!");
  ProgramState *state = program->getState();
  int vx = 0, vy = 0;
  if (state == nullptr || !toVirtual(x, y, vx, vy)) return;
  passButton(*state, button, vx, vy, &ProgramState::mouseDoubleClickLeft,
             &ProgramState::mouseDoubleClickCenter, &ProgramState::mouseDoubleClickRight);
}

void MainWindow::eventMouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) {
  requireProgram(program, "In [MainWindow::eventMouseMove] ERROR, program == NULL!");
  int vx = 0, vy = 0;
  if (!toVirtual(x, y, vx, vy)) return;
  program->mouseMove(vx, vy, mouseState);
  // The state is fetched after the program has handled the move, so it is the one current at that
  // point.
  if (ProgramState *state = program->getState()) state->mouseMove(vx, vy, mouseState);
}

void MainWindow::eventMouseLeave() {
  requireProgram(program, "In [MainWindow::eventMouseLeave] ERROR, program == NULL!");
  if (ProgramState *state = program->getState()) state->mouseLeave();
}

void MainWindow::eventMouseWheel(int x, int y, int zDelta) {
  requireProgram(program, "In [MainWindow::eventMouseWheel] ERROR, program == NULL!");
  ProgramState *state = program->getState();
  int vx = 0, vy = 0;
  if (state != nullptr && toVirtual(x, y, vx, vy)) state->eventMouseWheel(vx, vy, zDelta);
}

void MainWindow::eventKeyDown(SDL_KeyboardEvent key) {
  requireProgram(program, "In [MainWindow::eventKeyDown] ERROR, program == NULL!");
  // Escape ends here while the menu is open, so it does not also reach the program. Other keys
  // pass through to the program with the menu still shown.
  if (popupMenu.getVisible() && Shared::Platform::isKeyPressed(SDLK_ESCAPE, key, true)) {
    closePopup();
    return;
  }
  program->keyDown(key);

  Renderer &renderer = Renderer::getInstance();
  const bool altHeld = (key.keysym.mod & Shared::Platform::keyModAlt) != 0;
  // This stands before the text-input test: lost textures must be reloaded even while the user is
  // typing.
  if (altHeld && key.keysym.sym == SDLK_RETURN) {
    if (Shared::Platform::RuntimeFlags::verbose) {
      std::printf(KORVANE_LOCATION_FORMAT " ALT-ENTER pressed\n", KORVANE_LOCATION_ARGS);
    }
    // The window switched its video mode, which loses every texture in the driver.
    if (Shared::Platform::Window::getAllowAltEnterFullscreenToggle()) renderer.reloadResources();
  }

  // A key typed into a chat line or a text field is no hot key.
  ProgramState *state = program->getState();
  if (state != nullptr && state->isTextInputActive()) return;

  const Config &keys =
      Config::getInstance({cfgMainKeys, cfgUserKeys},
                          {GameConstants::keysFile, GameConstants::userKeysFile}, {true, false});
  // Ctrl still rules the key out; Alt is what picks the level over the switch, so it may be held.
  static const std::vector<int> ctrlOnly = {KMOD_LCTRL, KMOD_RCTRL};
  // For the reload and screenshot keys Shift and Alt rule the key out as well as Ctrl.
  static const std::vector<int> anyModifier = {KMOD_LCTRL, KMOD_RCTRL,  KMOD_LALT,
                                               KMOD_RALT,  KMOD_LSHIFT, KMOD_RSHIFT};
  const bool ctrlHeld = (key.keysym.mod & Shared::Platform::keyModCtrl) != 0;
  // The tests form one chain, so a key press triggers at most one command. Ctrl fails this first
  // test, so even if both commands were bound to the same key, Ctrl with it would reach the
  // language branch.
  if (Shared::Platform::isKeyPressed(keys.getSDLKey("HotKeyShowDebug"), key, ctrlOnly)) {
    if (altHeld) {
      renderer.cycleDebugDisplayLevels();
    } else {
      renderer.setDebugDisplayOn(!renderer.getDebugDisplayOn());
    }
  } else if (ctrlHeld && key.keysym.sym == keys.getSDLKey("SwitchLanguage")) {
    // Ctrl is part of this binding, so only the key itself is compared.
    if ((key.keysym.mod & Shared::Platform::keyModShift) != 0) {
      // The flag is what tells a waiting request for the next language, stored as an empty name,
      // from no request at all.
      languageChosen = true;
      chosenLanguage.clear();
    } else {
      showLanguages();
    }
  } else if (Shared::Platform::isKeyPressed(keys.getSDLKey("ReloadINI"), key, anyModifier)) {
    Config::getInstance().reload();
  } else if (Shared::Platform::isKeyPressed(keys.getSDLKey("Screenshot"), key, anyModifier)) {
    takeScreenshot();
  }
}

std::vector<std::string> MainWindow::findLanguages() {
  const std::string dataFolder = getReadWriteDataPath(GameConstants::dataPathKey);
  std::vector<std::string> languages;
  const std::string customFolder = resolveCoreDataPath(dataFolder, "");
  // When both paths name the same folder, a single search is enough.
  if (!customFolder.empty() && customFolder != dataFolder) {
    // The last argument is false here and true for the data folder: a custom folder without
    // language files is accepted, while a data folder without them throws.
    Shared::PlatformCommon::findAll(customFolder + "data/lang/*.lng", languages, true, false);
  }
  std::vector<std::string> own;
  Shared::PlatformCommon::findAll(dataFolder + "data/lang/*.lng", own, true, true);
  // A name found in both folders is listed once, at its custom-folder place: custom a, b and own
  // b, c give a, b, c. applyLanguageChoice steps through this same order.
  for (const std::string &language : own) {
    if (std::find(languages.begin(), languages.end(), language) == languages.end()) {
      languages.push_back(language);
    }
  }
  return languages;
}

void MainWindow::showLanguages() {
  std::vector<std::string> items = findLanguages();
  Lang &lang = Lang::getInstance();
  items.push_back(lang.get("Exit"));
  // Set anew at each opening because the number of languages can change: three languages make four
  // items, with Exit at index 3.
  exitItemIndex = static_cast<int>(items.size()) - 1;
  popupMenu.setW(100);
  popupMenu.setH(100);
  popupMenu.setMenuItems(lang.get("GameMenuTitle"), items);
  popupMenu.setEnabled(true);
  popupMenu.setVisible(true);
}

// The parameter is a copy. A caller may pass getChosenLanguage(), and a reference to that member
// would be emptied by the clear below before it is read.
void MainWindow::applyLanguageChoice(std::string language) {
  closePopup();
  languageChosen = false;
  chosenLanguage.clear();

  Lang &lang = Lang::getInstance();
  const std::string current = lang.getLanguage();
  // The step wraps round: with a, b, c found, b leads to c and c to a. If the current language is
  // not among the files, it stays selected.
  if (language.empty()) {
    const std::vector<std::string> languages = findLanguages();
    const auto at = std::find(languages.begin(), languages.end(), current);
    language = current;
    if (at != languages.end()) {
      language = std::next(at) == languages.end() ? languages.front() : *std::next(at);
    }
  }
  // Also ends the case of a single language, which wraps to itself, without reloading the
  // interface.
  if (language == current) return;
  // The new texts must be loaded before reloadUI, which would otherwise rebuild the interface from
  // the old ones; the console label below is then in the new language too.
  lang.loadLanguage(language);
  if (program == nullptr) return;
  program->reloadUI();
  program->consoleAddLine(lang.get("Language") + " " + language);
}

void MainWindow::render() {
  if (popupMenu.getVisible()) Renderer::getInstance().renderPopupMenu(&popupMenu);
}

std::string MainWindow::nextScreenshotPath() {
  const bool verbose = Shared::Platform::RuntimeFlags::verbose;
  const Config &config = Config::getInstance();
  // Where the saved games go: the logs folder when there is one (a read-only home's stand-in).
  std::string folder = getReadWriteDataPath(GameConstants::logsPathKey);
  // If this setting is empty as well, the path becomes "screens/", relative to the working
  // directory.
  if (folder.empty()) folder = config.getString("UserData_Root", "");
  if (!folder.empty()) Shared::PlatformCommon::ensureTrailingSlash(folder);
  folder += "screens/";
  if (verbose) std::printf("Screenshot checking path [%s]\n", folder.c_str());
  if (!Shared::PlatformCommon::isDirectory(folder)) {
    Shared::PlatformCommon::createDirectoryPaths(folder);
  }
  // The folder is looked up again instead of relying on a result of the creation; the empty path
  // makes takeScreenshot stop.
  if (!Shared::PlatformCommon::isDirectory(folder)) return "";
  if (verbose) std::printf("Screenshot path [%s]\n", folder.c_str());

  const std::string type = config.getString("ScreenShotFileType", "jpg");
  const int queued = Renderer::getInstance().getSaveScreenQueueSize();
  // The numbering starts at the queue size: with two screenshots queued, the numbers tried run
  // from 2 to 5001.
  for (int i = 0; i < maxScreenshotNames; ++i) {
    const std::string path = folder + "screen" + std::to_string(queued + i) + "." + type;
    // Opening for reading does not create the file, so the returned name is free but not reserved.
    std::ifstream existing(path, std::ios::binary);
    if (!existing.is_open()) return path;
    if (verbose) std::printf("CANNOT save Screenshot [%s]\n", path.c_str());
  }
  return "";
}

std::string MainWindow::screenshotMessage(const std::string &path) {
  Lang &lang = Lang::getInstance();
  // An empty text or one starting with "?" counts as no translation, and the English sentence is
  // used instead.
  const std::string translation = lang.get("ScreenshotSavedTo");
  // A translation may come from a download: it is filled as text, never used as a printf format.
  std::string message = !translation.empty() && translation[0] != '?'
                            ? formatTranslation(translation, {path})
                            : "Screenshot will be saved to: " + path;
  if (message.size() > maxScreenshotMessageBytes) message.resize(maxScreenshotMessageBytes);
  return message;
}

void MainWindow::takeScreenshot() {
  if (Shared::Platform::RuntimeFlags::verbose) std::printf("Screenshot key pressed\n");
  const std::string path = nextScreenshotPath();
  if (path.empty()) return;
  if (!Config::getInstance().getBool("DisableScreenshotConsoleText", "false")) {
    // The program is not tested here because eventKeyDown, which calls this method, has already
    // done so through requireProgram.
    program->consoleAddLine(screenshotMessage(path));
  }
  Renderer::getInstance().saveScreen(path);
}

void MainWindow::eventKeyUp(SDL_KeyboardEvent key) {
  requireProgram(program, "In [MainWindow::eventKeyUp] ERROR, program == NULL!");
  program->keyUp(key);
}

void MainWindow::eventKeyPress(SDL_KeyboardEvent key) {
  requireProgram(program, "In [MainWindow::eventKeyPress] ERROR, program == NULL!");
  program->keyPress(key);
  // Asked for after the program has handled the key, so text input that the key has just opened
  // also blocks the pointer toggle.
  ProgramState *state = program->getState();
  if (state != nullptr && state->isTextInputActive()) return;
  const Config &keys =
      Config::getInstance({cfgMainKeys, cfgUserKeys},
                          {GameConstants::keysFile, GameConstants::userKeysFile}, {true, false});
  if (!Shared::Platform::isKeyPressed(keys.getSDLKey("HotKeyToggleOSMouseEnabled"), key, false)) {
    return;
  }
  // The system pointer shown means no game pointer, and hidden the game's own again.
  const bool showSystemPointer = !Shared::PlatformCommon::isCursorShowing();
  Shared::PlatformCommon::showCursor(showSystemPointer);
  Renderer::getInstance().setNo2DMouseRendering(showSystemPointer);
  // SDL_QUERY returns the pointer's state without changing it, so what is stored is the state SDL
  // reports after the switch, not the one requested.
  Shared::Platform::Window::setLastShowMouseState(SDL_ShowCursor(SDL_QUERY));
  KORVANE_TRACE(Shared::Util::SystemFlags::debugSystem, " Window::lastShowMouseState = %d\n",
                Shared::Platform::Window::getLastShowMouseState());
}

// No size is stored here: toVirtual reads the window height and the metrics anew for each event.
void MainWindow::eventResize(int /*sizeState*/) {
  requireProgram(program, "In [MainWindow::eventResize] ERROR, program == NULL!");
}

}  // namespace Game
}  // namespace Vrell
