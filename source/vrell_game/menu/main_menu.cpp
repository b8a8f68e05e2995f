/*
 * Runs the menu as a program state: frame calls and input events arrive at MainMenu, which passes
 * them to the current MenuState. Ownership of a screen moves from state to the waiting slot
 * replacedState at a switch, and a whole menu can wait likewise in retiredMenu, so that neither is
 * deleted under a call still running in it. Menus share the renderer's menu scope, and liveMenus
 * tells the last one to end it. While a background video exists, it takes the place of the
 * animated scene in both update and render.
 */
#include "menu/main_menu.h"

#include <SDL/SDL.h>

#include <string>

#include "facilities/game_util.h"
#include "facilities/graphic_component.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "graphics/renderer.h"
#include "graphics/video_player.h"
#include "main/program.h"
#include "menu/menu_state_root.h"
#include "platform/sdl/runtime_flags.h"
#include "util/properties.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::rsMenu;
using Shared::Platform::RuntimeFlags;

namespace {

std::unique_ptr<ProgramState> &retiredMenu() {
  static std::unique_ptr<ProgramState> menu;
  return menu;
}

// A menu retired while a match runs can go after the next menu has loaded its scene into the
// shared menu scope; only the last menu alive may end that scope.
int liveMenus = 0;

}  // namespace

std::unique_ptr<MenuState> MainMenu::replacedState;

void MainMenu::retire(std::unique_ptr<ProgramState> menu) {
  // There is room for one menu: the assignment deletes a menu that still waits here.
  retiredMenu() = std::move(menu);
}

void MainMenu::releaseRetired() {
  retiredMenu().reset();
}

MainMenu::MainMenu(Program *program) : ProgramState(program) {
  const std::string color = Config::getInstance().getString("CustomMenuTextColor", "");
  if (!color.empty()) {
    GraphicComponent::setCustomMenuTextColor(Shared::Graphics::Vec3f::fromString(color));
  }
  setState(new MenuStateRoot(program, this));
  // Counted as the last step, because a constructor that throws gets no destructor call to take
  // the count back.
  ++liveMenus;
}

MainMenu::~MainMenu() {
  if (backgroundVideo != nullptr) backgroundVideo->closePlayer();
  backgroundVideo.reset();
  state.reset();
  // The slot is static and would outlive this menu, while the screen in it keeps a pointer to its
  // menu.
  replacedState.reset();
  --liveMenus;
  // When the count goes from 2 to 1, the scope and the text colour are left to the menu that
  // remains.
  if (liveMenus > 0) return;
  Renderer::getInstance().endMenu();
  GraphicComponent::setCustomMenuTextColor(Shared::Graphics::Vec3f(1.0f, 1.0f, 1.0f));
}

// Switching from A to B and then to C works like this: the first call puts A into the waiting
// slot, the second deletes A, lets B wait and shows C. A null newState leaves no current screen,
// which is why the forwarding methods test state first.
void MainMenu::setState(MenuState *newState) {
  MenuState *old = state.release();
  // The waiting screen passed again becomes the current one instead of going.
  if (replacedState.get() == newState) static_cast<void>(replacedState.release());
  // The scene glides on towards a waiting screen's camera only while that screen lives (a switch
  // to no screen keeps the target).
  if (replacedState != nullptr && scene.getTransitionTarget() == replacedState->getCamera()) {
    scene.startCameraTransition(nullptr);
  }
  // A screen passed in its own place stays current and is never also the waiting one.
  replacedState.reset(old == newState ? nullptr : old);
  // state was emptied by the release above, so this deletes nothing, even when newState is the
  // screen shown before.
  state.reset(newState);
  // Restarting the fade also holds clicks back until clicksReachScreen lets them through again.
  GraphicComponent::resetFade();
  if (newState != nullptr) scene.startCameraTransition(newState->getCamera());
}

bool MainMenu::clicksReachScreen() {
  return static_cast<double>(GraphicComponent::getFade()) >= static_cast<double>(clickFade);
}

void MainMenu::update() {
  // A background video hides the scene, so particles and camera glide stand still while there is
  // one.
  if (backgroundVideo == nullptr) Renderer::getInstance().updateParticleManager(rsMenu);
  cursorAnim = (cursorAnim + 1) % 100;
  if (backgroundVideo == nullptr) scene.update();
  if (state != nullptr) state->update();
}

void MainMenu::render() {
  canRender(true);
  // Comes before the return for headless screens, so their frames are counted too.
  incrementFps();
  if (state != nullptr && state->isHeadlessMenu()) return;
  Renderer &renderer = Renderer::getInstance();
  if (!RuntimeFlags::headless) {
    if (state != nullptr && state->isVideoPlaying()) {
      // The screen plays a video of its own.
      if (backgroundVideo != nullptr && backgroundVideo->isPlaying()) {
        backgroundVideo->closePlayer();
        // The empty pointer makes a later frame, once the screen's own video is over, start the
        // background video anew.
        backgroundVideo.reset();
      }
    } else if (backgroundVideo == nullptr) {
      // Tried again at each drawn frame without a video; the call returns early when no video is
      // set up or can be played.
      startBackgroundVideo();
    }
    renderer.clearBuffers();
    renderer.reset3dMenu();
    renderer.clearZBuffer();
    if (backgroundVideo == nullptr) {
      renderer.loadCameraMatrix(scene.getCamera());
      renderer.renderMenuBackground(&scene);
      renderer.renderParticleManager(rsMenu);
    }
    // The scene is drawn in 3D first; from here on drawing is 2D, so the screen's widgets land on
    // top of scene or video.
    renderer.reset2d();
    if (backgroundVideo != nullptr) {
      if (backgroundVideo->isPlaying()) {
        backgroundVideo->playFrame(false);
      } else {
        // A video that has stopped playing is started over, which makes it loop.
        backgroundVideo->restartVideo();
      }
    }
  }
  if (state != nullptr) state->render();
  if (!RuntimeFlags::headless) {
    // The pointer is drawn after the screen so that no widget covers it, and the swap comes last
    // because it shows the finished frame.
    renderer.renderMouse2d(pointerX, pointerY, cursorAnim, 0.0f);
    renderer.renderFPSWhenEnabled(getLastFps());
    renderer.swapBuffers();
  }
}

void MainMenu::init() {
  Renderer::getInstance().initMenu(this);
  startBackgroundVideo();
}

void MainMenu::startBackgroundVideo() {
  const CoreData &coreData = CoreData::getInstance();
  if (RuntimeFlags::headless || !Shared::Graphics::VideoPlayer::isBackendAvailable() ||
      !coreData.hasMainMenuVideoFilename()) {
    return;
  }
  // SDL returns null while no video mode is set. The surface supplies the size and colour depth
  // for the player, and without it the animated scene stays.
  SDL_Surface *surface = SDL_GetVideoSurface();
  if (surface == nullptr) return;
  backgroundVideo = std::make_unique<Shared::Graphics::VideoPlayer>(
      &Renderer::getInstance(), coreData.getMainMenuVideoFilename(),
      coreData.getMainMenuVideoFilenameFallback(), surface, 0, 0, surface->w, surface->h,
      surface->format->BitsPerPixel, true,
      Config::getInstance().getString("VideoPlayerPluginsPath", ""), RuntimeFlags::verbose);
  backgroundVideo->initPlayerWithFallback();
}

void MainMenu::mouseDownLeft(int x, int y) {
  // Only button events wait for the fade; keys and pointer moves reach the screen at once.
  if (state != nullptr && clicksReachScreen()) state->mouseClick(x, y, SDL_BUTTON_LEFT);
}

void MainMenu::mouseDownRight(int x, int y) {
  if (state != nullptr && clicksReachScreen()) state->mouseClick(x, y, SDL_BUTTON_RIGHT);
}

void MainMenu::mouseUpLeft(int x, int y) {
  if (state != nullptr && clicksReachScreen()) state->mouseUp(x, y, SDL_BUTTON_LEFT);
}

void MainMenu::mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) {
  // Stored even without a screen, since render draws the pointer from these values.
  pointerX = x;
  pointerY = y;
  ProgramState::mouseMove(x, y, mouseState);
  if (state != nullptr) state->mouseMove(x, y, mouseState);
}

void MainMenu::keyDown(SDL_KeyboardEvent key) {
  if (state != nullptr) state->keyDown(key);
}

void MainMenu::keyUp(SDL_KeyboardEvent key) {
  if (state != nullptr) state->keyUp(key);
}

void MainMenu::keyPress(SDL_KeyboardEvent key) {
  if (state != nullptr) state->keyPress(key);
}

bool MainMenu::isTextInputActive() {
  return state != nullptr && state->isTextInputActive();
}

void MainMenu::consoleAddLine(std::string line) {
  if (state != nullptr) state->consoleAddLine(line);
}

void MainMenu::reloadUI() {
  if (state != nullptr) state->reloadUI();
}

MenuState::MenuState(Program *program, MainMenu *mainMenu, const std::string &cameraName)
    : program(program), mainMenu(mainMenu) {
  Shared::Sound::StrSound *music = CoreData::getInstance().getMenuMusic();
  // The setting is a percentage: 60 gives a volume of 0.6.
  music->setVolume(static_cast<float>(Config::getInstance().getInt("SoundVolumeMusic")) / 100.0f);

  const std::string data = getReadWriteDataPath(GameConstants::dataPathKey);
  Shared::Xml::XmlTree xmlTree(Shared::Xml::xmlEngineRapidXml);
  xmlTree.load(resolveCoreDataPath(data, MenuBackground::menuFile),
               Shared::Util::Properties::buildTagReplacementMap());
  // The camera is returned by value, so nothing refers to the nodes once xmlTree is destroyed at
  // the end of the constructor.
  camera = readMenuCamera(xmlTree.getRootNode()->getChild("camera"), cameraName);
}

MenuState::~MenuState() = default;

void MenuState::consoleAddLine(const std::string &line) {
  // The destructor puts the old setting back however the function is left, also when addLine
  // throws. The old value is read while restore is initialised, so this has to stay ahead of the
  // call that changes the setting.
  struct Restore {
    Console &console;
    bool storeOnlyPlayerLines;
    ~Restore() { console.setStoreOnlyPlayerLines(storeOnlyPlayerLines); }
  } restore{console, console.getStoreOnlyPlayerLines()};
  console.setStoreOnlyPlayerLines(false);
  console.addLine(line, false, -1, Shared::Graphics::Vec3f(1.0f, 1.0f, 1.0f), false, false);
}

void MenuState::reloadUI() {
  console.resetFonts();
}

}  // namespace Game
}  // namespace Vrell
