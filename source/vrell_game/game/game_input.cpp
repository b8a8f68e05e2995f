// The input side of the match: where each mouse and key event of a running match goes, and the
// selection operations that units and scripts call.
#include <SDL/SDL.h>

#include "facilities/logger.h"
#include "game/chat_manager.h"
#include "game/commander.h"
#include "game/console.h"
#include "game/game.h"
#include "game/script_manager.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "graphics/renderer.h"
#include "gui/gui.h"
#include "gui/selection.h"
#include "network/client_interface.h"
#include "network/game_network_interface.h"
#include "network/network_manager.h"
#include "platform/sdl/ticks.h"
#include "platform/sdl/window.h"
#include "sound/sound.h"
#include "sound/sound_renderer.h"
#include "type_instances/faction.h"
#include "types/faction_type.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec4f;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

// A macro and not a function, so that the location arguments expand in the catch block that uses
// it and name that place.
#define KORVANE_INPUT_LOCATION formatText(KORVANE_LOCATION_FORMAT, KORVANE_LOCATION_ARGS)

namespace {

// A pointer this close to a screen edge, in virtual pixels, scrolls the camera.
constexpr int edgeScrollMargin = 10;
// Degrees the camera turns per virtual pixel of a middle-button drag.
constexpr float dragTurnPerPixel = 0.2f;
// The wheel's step of 120 per notch becomes 2 units of zoom.
constexpr double wheelZoomDivisor = 60.0;
// A ping or marker on the 3D view aims at the cell this far above the pointer, in virtual
// pixels, where the pointer's image shows its tip; an unmark at this distance.
constexpr int markPointerLift = 60;
constexpr int unmarkPointerLift = 35;
// The longest note a cell marker takes.
constexpr int markerNoteMaxLength = 500;
// The music's volume when the setting gives none.
constexpr float defaultMusicVolume = 0.9f;
// Photo mode lets the camera climb this high outside network games; -1 restores the setting.
constexpr float photoModeMaxHeight = 500.0f;
// Bindings GroupUnitsKey1 to GroupUnitsKey10 stand for groups 0 to 9.
constexpr int groupKeyCount = 10;

// Binding names such as SaveGame are looked up in the two key files, while settings such as
// MouseMoveScrollsWorld are read through Config::getInstance without arguments.
const Config &keyConfig() {
  return Config::getInstance({cfgMainKeys, cfgUserKeys},
                             {GameConstants::keysFile, GameConstants::userKeysFile}, {true, false});
}

std::string clippedText(const std::string &text) {
  return text.size() > Game::maxErrorTextLength ? text.substr(0, Game::maxErrorTextLength) : text;
}

}  // namespace

namespace {

// The left and lower bounds belong to the minimap and the far ones do not: at x 10 with width 100,
// pixels 10 to 109 count. This keeps the column that minimapCell computes below the map's width.
bool insideMinimap(int x, int y) {
  const Metrics &metrics = Metrics::getInstance();
  return x >= metrics.getMinimapX() && x < metrics.getMinimapX() + metrics.getMinimapWidth() &&
         y >= metrics.getMinimapY() && y < metrics.getMinimapY() + metrics.getMinimapHeight();
}

// Takes screen coordinates, like insideMinimap. The gui's display calls want them relative to the
// panel, so callers subtract the display's origin afterwards.
bool insideDisplay(int x, int y) {
  const Metrics &metrics = Metrics::getInstance();
  return x >= metrics.getDisplayX() && x < metrics.getDisplayX() + metrics.getDisplayWidth() &&
         y >= metrics.getDisplayY() && y < metrics.getDisplayY() + metrics.getDisplayHeight();
}

}  // namespace

// Holds until init has finished and a frame has been drawn. Presses are then handed to the Logger,
// which runs the loading screen; releases, moves and typed keys are dropped.
bool Game::inputBlocked() const {
  return !gameStarted || framesRendered <= 0;
}

// With modifiersAllowed false, a binding is meant for the bare key; handlers of key releases pass
// true so that a held Shift cannot hide a release.
bool Game::keyMatches(const char *binding, const SDL_KeyboardEvent &key,
                      bool modifiersAllowed) const {
  return Shared::Platform::isKeyPressed(keyConfig().getSDLKey(binding), key, modifiersAllowed);
}

// Index 3 and values out of range both answer with the down key.
bool Game::getCameraKeyDown(int index) const {
  switch (index) {
    case 0:
      return cameraLeftKeyDown;
    case 1:
      return cameraRightKeyDown;
    case 2:
      return cameraUpKeyDown;
    default:
      return cameraDownKeyDown;
  }
}

// Shared end of the event handlers' catch blocks, so that a failing click or key does not unwind
// into the event loop. The players' report carries the location and is clipped, while the local
// box shows the bare message.
void Game::handleInputError(const std::exception &e, const std::string &location,
                            const std::string &extra) {
  reportErrorToPlayers(clippedText(location + " Error [" + e.what() + "]" + extra + "\n"));
  ErrorDisplayMessage(e.what(), true);
}

// Milder than handleInputError, since units and scripts may call the selection operations often:
// the error is logged and not sent through reportErrorToPlayers, and a box that is already open is
// not replaced.
void Game::handleSelectionError(const std::exception &e, const std::string &location) {
  const std::string text = clippedText(location + " Error [" + e.what() + "]\n");
  SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
  if (SystemFlags::isEnabled(SystemFlags::debugSystem)) {
    SystemFlags::handleDebug(SystemFlags::debugSystem, "%s", text.c_str());
  }
  if (!errorMessageBox.getEnabled()) ErrorDisplayMessage(e.what(), true);
}

// Screen y grows upwards and map rows grow downwards, so the row is flipped. On a 64 by 64 map
// with a 128 pixel minimap at (10, 10), a click at (74, 42) gives column 0.5 * 64 = 32 and row 64
// - 0.5 * 32 = 48. A click on the lowest pixel row gives row 64, one past the last, which is why
// the result is checked. The cell is written even when the answer is false, so callers must test
// it first.
bool Game::minimapCell(int x, int y, Vec2i &cell) const {
  const Metrics &metrics = Metrics::getInstance();
  const Map *map = world->getMap();
  // Held as doubles so that the scale below is not an integer division, which would give 0 for a
  // map smaller than its minimap.
  const double mapW = map->getW();
  const double mapH = map->getH();
  const double xm = mapW / metrics.getMinimapWidth() * (x - metrics.getMinimapX());
  const double ym = mapH - mapH / metrics.getMinimapHeight() * (y - metrics.getMinimapY());
  cell = Vec2i(static_cast<int>(xm), static_cast<int>(ym));
  return map->isInside(cell) && map->isInsideSurface(Map::toSurfaceCoords(cell));
}

// The ping shows here at once and is then sent to the others. In a match without a network
// interface it stays local.
void Game::pingCell(const Vec2i &targetPos) {
  const Faction *faction = world->getFaction(world->getThisFactionIndex());
  MarkedCell cell(targetPos, faction, "none", faction->getStartLocationIndex());
  addHighlightedCell(cell);
  if (GameNetworkInterface *network = gameNetworkInterface()) {
    network->sendHighlightCellMessage(targetPos, faction->getIndex());
  }
}

// Only prepares the marker: it waits in pendingMarker while the player types a note in the chat
// line opened here. The mode is switched off first, so one request places one marker.
void Game::markCell(const Vec2i &targetPos, const Vec2i &surfacePos) {
  const Faction *faction = world->getFaction(world->getThisFactionIndex());
  markCellMode = false;
  pendingMarker =
      MarkedCell(targetPos, faction, "placeholder for note", faction->getStartLocationIndex());
  pendingMarkerSurfacePos = surfacePos;
  markerNoteInputActive = true;
  chatManager->switchOnEdit(this, markerNoteMaxLength);
  Renderer::getInstance().invalidateRenderCaches();
}

// Needs no note and no confirmation, so the removal is complete after this call. The local faction
// is passed along with the cell to say who is removing it.
void Game::unmarkCell(const Vec2i &surfacePos) {
  unmarkCellMode = false;
  removeMarkedCell(surfacePos, world->getFaction(world->getThisFactionIndex()));
  Renderer::getInstance().invalidateRenderCaches();
}

// Offers the press in a fixed order: in-game menu, loading screen, popup menus, vote and
// disconnect boxes, script box, then minimap, display panel or 3D view. The error and confirm
// boxes come last and are tested even when something above took the press.
void Game::mouseDownLeft(int x, int y) {
  if (masterserverMode) return;
  try {
    // Cleared before any early return, so a press that ends in a menu cannot leave the flag of an
    // older press behind. mouseMove drags the camera over the minimap only while it is set.
    leftPressOnMap = false;
    if (inGameMenuState != nullptr) {
      inGameMenuState->mouseDownLeft(x, y);
      return;
    }
    if (inputBlocked()) {
      Logger::getInstance().handleMouseClick(x, y);
      return;
    }
    // The modes are noted before any menu runs, and marking below asks for both the old and the
    // present value. A mode switched on by this very click therefore waits for the next one.
    const bool markAtEntry = markCellMode;
    const bool unmarkAtEntry = unmarkCellMode;
    const Map *map = world->getMap();
    const Metrics &metrics = Metrics::getInstance();

    // A confirmation that a menu item opens may lie under that item: the click that asks must
    // not answer too.
    const bool disconnectBoxShownAtEntry = disconnectPlayerConfirmMessageBox.getEnabled();

    // At most one menu takes the click; a click a menu took is no click on the map.
    bool menuTookClick = false;
    PopupMenu *menus[] = {&popupMenu, &popupMenuSwitchTeams, &popupMenuDisconnectPlayer};
    for (PopupMenu *menu : menus) {
      if (!menu->getEnabled() || !menu->getVisible() || !menu->mouseClick(x, y)) continue;
      // The item is looked up while the menu is still open. The menu is then closed before its
      // handler runs, so a menu that the handler opens is not shut again.
      const int item = menu->mouseClickedMenuItem(x, y).first;
      menu->setEnabled(false);
      menu->setVisible(false);
      menuTookClick = true;
      if (menu == &popupMenu) {
        onGameMenuItem(item);
      } else if (menu == &popupMenuSwitchTeams) {
        onSwitchTeamsItem(item);
      } else {
        onDisconnectPlayerItem(item);
      }
      // Stops the loop, so a menu that has just been opened by the handler cannot take the same
      // click.
      break;
    }

    // Filled in by the message boxes. In the confirmations 0 is Yes, the first label that init
    // gives to the confirm box, and other values count as No.
    int button = -1;
    // While the vote box is open the disconnect box gets no clicks, even when the press misses the
    // vote box.
    if (switchTeamConfirmMessageBox.getEnabled()) {
      if (switchTeamConfirmMessageBox.mouseClick(x, y, button)) {
        switchTeamConfirmMessageBox.setEnabled(false);
        Faction *faction = world->getFaction(world->getThisFactionIndex());
        const int asking = faction->getCurrentSwitchTeamVoteFactionIndex();
        // The vote may no longer exist when the player answers; the box then just closes and
        // nothing is sent.
        if (const SwitchTeamVote *stored = faction->getSwitchTeamVote(asking)) {
          // The stored vote changes only when the answer's record runs on every peer.
          SwitchTeamVote answer = *stored;
          answer.voted = true;
          answer.allowSwitchTeam = button == 0;
          // Noted locally at once, because the stored vote itself stays unchanged until the
          // command has run.
          faction->markSwitchTeamVoteAnswered(asking);
          commander->trySwitchTeamVote(faction, &answer);
        }
      }
    } else if (disconnectBoxShownAtEntry && disconnectPlayerConfirmMessageBox.getEnabled() &&
               disconnectPlayerConfirmMessageBox.mouseClick(x, y, button)) {
      // Closes on either answer; only Yes goes on to issue the command.
      disconnectPlayerConfirmMessageBox.setEnabled(false);
      if (button == 0) {
        commander->tryDisconnectNetworkPlayer(world->getFaction(world->getThisFactionIndex()),
                                              disconnectPlayerIndex);
      }
    }

    bool scriptTookClick = false;
    GraphicMessageBox *scriptBox = scriptManager->getMessageBox();
    // An open confirm or error box has precedence, so a press meant for it does not also
    // acknowledge the script's message.
    if (!confirmMessageBox.getEnabled() && !errorMessageBox.getEnabled() &&
        scriptBox->getEnabled() && scriptBox->mouseClick(x, y, button)) {
      scriptManager->onMessageBoxOk(true);
      scriptTookClick = true;
    }

    if (!scriptTookClick && !menuTookClick) {
      const bool inMinimap = insideMinimap(x, y);
      const bool inDisplay = insideDisplay(x, y);
      if (inMinimap) {
        Vec2i cell;
        if (minimapCell(x, y, cell)) {
          // When an order waits for a target, the minimap cell becomes that target. The last
          // argument tells the gui that it gets map cells and not screen coordinates.
          if (gui->isSelectingPos()) {
            gui->mouseDownLeftGraphics(cell.x, cell.y, true);
          } else if (!highlightKeyDown) {
            // Set only when the press really moves the camera. A press that pings or picks a
            // target therefore does not turn into a minimap drag.
            leftPressOnMap = true;
            gameCamera->setPos(Vec2f(static_cast<float>(cell.x), static_cast<float>(cell.y)));
          }
          const Vec2i surfacePos = Map::toSurfaceCoords(cell);
          const Shared::Graphics::Vec3f vertex = map->getSurfaceCell(surfacePos)->getVertex();
          // The vertex's y is its height, so the position on the ground is made of x and z.
          const Vec2i vertexPos(static_cast<int>(vertex.x), static_cast<int>(vertex.z));
          if (highlightKeyDown) pingCell(vertexPos);
          if (markAtEntry && markCellMode) markCell(vertexPos, surfacePos);
          if (unmarkAtEntry && unmarkCellMode) unmarkCell(surfacePos);
        }
      } else if (inDisplay && !gui->isSelectingPos()) {
        const int dx = x - metrics.getDisplayX();
        const int dy = y - metrics.getDisplayY();
        // A press on an empty part of the panel falls through to the map behind it. While a target
        // is being chosen the whole panel is passed over, since the condition above then fails.
        if (gui->mouseValid(dx, dy)) {
          gui->mouseDownLeftDisplay(dx, dy);
        } else {
          gui->mouseDownLeftGraphics(x, y, false);
        }
      } else {
        // The gui gets the press first, even when a marker key or mode is active, so the same
        // click can both select and ping.
        gui->mouseDownLeftGraphics(x, y, false);
        Renderer &renderer = Renderer::getInstance();
        // A point off the map would aim a marker at no cell: it is ignored.
        const auto cellAt = [&](int lift, Vec2i &cell) {
          // The return value is not needed, because the two map checks on the next line decide
          // whether the cell can be used.
          renderer.computePosition(Vec2i(x, y - lift), cell);
          return map->isInside(cell) && map->isInsideSurface(Map::toSurfaceCoords(cell));
        };
        Vec2i cell;
        if (highlightKeyDown && cellAt(markPointerLift, cell)) pingCell(cell);
        if (markAtEntry && markCellMode && cellAt(markPointerLift, cell)) {
          markCell(cell, Map::toSurfaceCoords(cell));
        }
        if (unmarkAtEntry && unmarkCellMode && cellAt(unmarkPointerLift, cell)) {
          unmarkCell(Map::toSurfaceCoords(cell));
        }
      }
    }

    if (errorMessageBox.getEnabled() && errorMessageBox.mouseClick(x, y, button)) {
      errorMessageBox.setEnabled(false);
    }
    if (confirmMessageBox.getEnabled() && confirmMessageBox.mouseClick(x, y, button)) {
      if (button == 0) {
        // The other players are told before quitRequested is set, while the network interface is
        // still in use by the running match.
        if (GameNetworkInterface *network = gameNetworkInterface()) network->quitGame(true);
        quitRequested = true;
        // Leaving after the match has been decided does not count as having left it: with gameOver
        // true this stays false.
        localPlayerLeft = !gameOver;
      } else {
        confirmMessageBox.setEnabled(false);
      }
    }
  } catch (const std::exception &e) {
    handleInputError(e, KORVANE_INPUT_LOCATION);
  }
}

// A press on the minimap ends there even when it hits no valid cell, so it cannot reach the 3D
// view underneath.
void Game::mouseDownRight(int x, int y) {
  if (masterserverMode) return;
  try {
    if (inGameMenuState != nullptr) {
      inGameMenuState->mouseDownRight(x, y);
      return;
    }
    if (inputBlocked()) {
      Logger::getInstance().handleMouseClick(x, y);
      return;
    }
    const bool inMinimap = insideMinimap(x, y);
    if (inMinimap) {
      Vec2i cell;
      if (minimapCell(x, y, cell)) gui->mouseDownRight(cell.x, cell.y, true);
      return;
    }
    Vec2i cell;
    if (Renderer::getInstance().computePosition(Vec2i(x, y), cell) &&
        world->getMap()->isInsideSurface(Map::toSurfaceCoords(cell))) {
      // The computed cell served only to reject points off the map; the gui gets the screen
      // coordinates, marked as such by the last argument.
      gui->mouseDownRight(x, y, false);
    }
  } catch (const std::exception &e) {
    handleInputError(e, KORVANE_INPUT_LOCATION, formatText(" x = %d y = %d", x, y));
  }
}

void Game::mouseUpLeft(int x, int y) {
  if (masterserverMode || inputBlocked()) return;
  try {
    if (inGameMenuState != nullptr) {
      inGameMenuState->mouseUpLeft(x, y);
      return;
    }
    // Sent without asking what lies under the pointer, so that a selection box drawn on the map
    // also ends when the button is released over the display panel.
    gui->mouseUpLeftGraphics(x, y);
  } catch (const std::exception &e) {
    handleInputError(e, KORVANE_INPUT_LOCATION);
  }
}

void Game::mouseDoubleClickLeft(int x, int y) {
  if (masterserverMode || inputBlocked()) return;
  try {
    if (inGameMenuState != nullptr) {
      inGameMenuState->mouseDoubleClickLeft(x, y);
      return;
    }
    const Metrics &metrics = Metrics::getInstance();
    const bool inDisplay = insideDisplay(x, y);
    if (inDisplay && !gui->isSelectingPos() &&
        gui->mouseValid(x - metrics.getDisplayX(), y - metrics.getDisplayY())) {
      // The panel has already handled the single presses. Passing the double click on would also
      // act on units that lie behind the panel.
      return;
    }
    gui->mouseDoubleClickLeftGraphics(x, y);
  } catch (const std::exception &e) {
    handleInputError(e, KORVANE_INPUT_LOCATION);
  }
}

// Tells a click from a drag by cameraDragged: after a drag the release only clears the flag, while
// a plain middle click puts the camera back into its game state.
void Game::mouseUpCenter(int x, int y) {
  if (masterserverMode || inputBlocked()) return;
  try {
    if (inGameMenuState != nullptr) {
      inGameMenuState->mouseUpCenter(x, y);
    } else if (cameraDragged) {
      cameraDragged = false;
    } else {
      gameCamera->setState(GameCamera::csGame);
    }
  } catch (const std::exception &e) {
    handleInputError(e, KORVANE_INPUT_LOCATION);
  }
}

void Game::eventMouseWheel(int x, int y, int zDelta) {
  if (masterserverMode) return;
  try {
    if (inGameMenuState != nullptr) {
      inGameMenuState->eventMouseWheel(x, y, zDelta);
      return;
    }
    // The divisor is a double, so the small steps of a fine wheel are kept: 30 gives 0.5, where an
    // integer division would give 0.
    gameCamera->zoom(static_cast<float>(zDelta / wheelZoomDivisor));
  } catch (const std::exception &e) {
    handleInputError(e, KORVANE_INPUT_LOCATION);
  }
}

// With the middle button down it turns the camera and stops there. Otherwise it handles minimap
// dragging or edge scrolling, then hovering over boxes and panel, and last records the cell under
// the pointer.
void Game::mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) {
  if (masterserverMode || inputBlocked()) return;
  try {
    if (inGameMenuState != nullptr) {
      inGameMenuState->mouseMove(x, y, mouseState);
      return;
    }
    for (PopupMenu *menu : {&popupMenu, &popupMenuSwitchTeams, &popupMenuDisconnectPlayer}) {
      menu->mouseMove(x, y);
    }
    mouseX = x;
    mouseY = y;
    const Metrics &metrics = Metrics::getInstance();

    if (mouseState != nullptr && mouseState->get(Shared::Platform::mbCenter)) {
      // Set even while a unit is followed and no turning happens, so that the release in
      // mouseUpCenter does not end the following.
      cameraDragged = true;
      if (followedUnit == nullptr) {
        const Shared::Platform::MousePosition p = Shared::Platform::Window::getPumpStartMousePos();
        const int screenW = metrics.getScreenW();
        const int screenH = metrics.getScreenH();
        // Window pixels count from the top, virtual ones from the bottom. On a 1920 by 1080 window
        // with a virtual size of 1000 by 750, the pixel (960, 270) becomes (500, 562), the half
        // being cut off.
        const Vec2i s(p.x * metrics.getVirtualWidth() / screenW,
                      (screenH - p.y) * metrics.getVirtualHeight() / screenH);
        lastMousePos = s;
        // The vertical distance goes in first and the horizontal second. A pointer 10 virtual
        // pixels left of the start gives 0.2 * 10 = 2 degrees.
        gameCamera->shiftDestAngles(dragTurnPerPixel * static_cast<float>(s.y - y),
                                    dragTurnPerPixel * static_cast<float>(s.x - x));
      }
      mouseX = lastMousePos.x;
      mouseY = lastMousePos.y;
      // Putting the pointer back makes each move a fresh offset from the same point, so a long
      // drag does not run into the screen's edge.
      Shared::Platform::Window::warpMouseToPumpStart();
      return;
    }

    if (followedUnit == nullptr) {
      // Edge scrolling writes 0 for a pointer away from the edges, which would stop a camera that
      // is being moved by a held key. While such a key is down this whole part is therefore
      // skipped.
      if (!cameraLeftKeyDown && !cameraRightKeyDown && !cameraUpKeyDown && !cameraDownKeyDown) {
        const bool inMinimap = insideMinimap(x, y);
        if (mouseState != nullptr && mouseState->get(Shared::Platform::mbLeft) && inMinimap) {
          Vec2i cell;
          if (minimapCell(x, y, cell)) {
            if (gui->isSelectingPos()) {
              gui->mouseDownLeftGraphics(cell.x, cell.y, true);
            } else if (leftPressOnMap) {
              // Follows the pointer only if the press itself began on the minimap. Dragging onto
              // it from the map, as when drawing a selection box, leaves the camera where it is.
              gameCamera->setPos(Vec2f(static_cast<float>(cell.x), static_cast<float>(cell.y)));
            }
          }
        } else if (Config::getInstance().getBool("MouseMoveScrollsWorld", "true")) {
          const int top = metrics.getVirtualHeight() - edgeScrollMargin;
          const int right = metrics.getVirtualWidth() - edgeScrollMargin;
          // With a virtual height of 750 the upper limit is 740: y 741 scrolls and 740 does not,
          // while at the bottom 0 to 9 do. The zero between them ends a scroll once the pointer
          // moves away from the edge.
          gameCamera->setMoveZ(y < edgeScrollMargin ? -scrollSpeed : y > top ? scrollSpeed : 0.0f);
          gameCamera->setMoveX(x < edgeScrollMargin ? -scrollSpeed
                               : x > right          ? scrollSpeed
                                                    : 0.0f);
        }
      }

      for (GraphicMessageBox *box :
           {&switchTeamConfirmMessageBox, &disconnectPlayerConfirmMessageBox, &confirmMessageBox,
            &errorMessageBox, scriptManager->getMessageBox()}) {
        if (box->getEnabled()) box->mouseMove(x, y);
      }
      gui->mouseMoveGraphics(x, y);
    }

    // While a selection box is drawn or a target is chosen, the panel gets no hover, so its
    // highlighted item does not change under the pointer.
    if (!gui->isSelecting() && !gui->isSelectingPos()) {
      const bool inDisplay = insideDisplay(x, y);
      if (inDisplay) {
        gui->mouseMoveDisplay(x - metrics.getDisplayX(), y - metrics.getDisplayY());
      } else {
        gui->mouseMoveOutsideDisplay();
      }
    }
    lastMousePos = Vec2i(mouseX, mouseY);
    Renderer::getInstance().computePosition(lastMousePos, mouseCellPos);
  } catch (const std::exception &e) {
    handleInputError(e, KORVANE_INPUT_LOCATION);
  }
}

void Game::mouseLeave() {
  // Out of the window the pointer's last position would stay at the edge, scrolling on.
  if (masterserverMode || gameCamera == nullptr) return;
  // Both directions are zeroed before the restore calls, so that movement they set again is not
  // wiped out.
  gameCamera->setMoveX(0.0f);
  gameCamera->setMoveZ(0.0f);
  restoreCameraMoveX();
  restoreCameraMoveZ();
}

// The chat sees a key first and, while its line is open, keeps it. Otherwise the key runs its
// binding, then goes to the gui's hotkeys or turns the free camera, and a save comes last.
void Game::keyDown(SDL_KeyboardEvent key) {
  if (masterserverMode || inputBlocked()) return;
  try {
    // A held key comes again as key-downs without a key-up between them, and only the last key
    // pressed repeats. A save blocks the loop for about a second, so every repeat queued meanwhile
    // would write one more save: only a fresh press saves.
    const bool saveKey = keyMatches("SaveGame", key, true);
    // The first key-down finds the flag false and saves; a repeat finds it true and does not; the
    // release in keyUp clears it. The flag is updated before the in-game menu can take the key, so
    // it stays right there too.
    const bool savePress = saveKey && !saveKeyHeld;
    saveKeyHeld = saveKey;
    if (inGameMenuState != nullptr) {
      inGameMenuState->keyDown(key);
      return;
    }
    // Comparing before and after finds the one key-down that opens the chat line.
    const bool wasEditing = chatManager->getEditEnabled();
    chatManager->keyDown(key);
    if (!wasEditing && chatManager->getEditEnabled()) {
      // Nothing may go on moving the camera while the player types.
      setCameraKeysDown(false, false, false, false);
      gameCamera->stopMove();
    }
    // Also drops a pending save, so typing a letter that is bound to saving does not write a file.
    if (chatManager->getEditEnabled()) return;

    runKeyBinding(key);

    // Tested after the binding has run, so a key that has just changed the camera's mode is
    // already treated by the new one. In the free mode the gui gets no hotkeys.
    if (gameCamera->getState() != GameCamera::csFree) {
      gui->hotKey(key);
    } else if (keyMatches("CameraRotateLeft", key, true)) {
      gameCamera->setRotate(-1.0f);
    } else if (keyMatches("CameraRotateRight", key, true)) {
      gameCamera->setRotate(1.0f);
    } else if (keyMatches("CameraRotateUp", key, true)) {
      gameCamera->setMoveY(1.0f);
    } else if (keyMatches("CameraRotateDown", key, true)) {
      gameCamera->setMoveY(-1.0f);
    }

    // Runs after the rest, because the save holds up the loop and the key's other effects should
    // not wait for it.
    if (savePress) saveGameFromMenu();
  } catch (const std::exception &e) {
    handleInputError(e, KORVANE_INPUT_LOCATION);
  }
}

// The first matching binding wins, so a key bound to two actions runs the one tested earlier.
// Group keys come last and accept modifiers, unlike most bindings here.
void Game::runKeyBinding(const SDL_KeyboardEvent &key) {
  Lang &lang = Lang::getInstance();
  const Vec4f white(1.0f, 1.0f, 1.0f, 1.0f);
  if (keyMatches("RenderNetworkStatus", key, false)) {
    renderNetworkStatus = !renderNetworkStatus;
  } else if (keyMatches("ShowFullConsole", key, false)) {
    showFullConsole = true;
  } else if (const int marker = keyConfig().getSDLKey("SetMarker"); Shared::Platform::isKeyPressed(
                 marker, key, marker == SDLK_LALT || marker == SDLK_RALT)) {
    // Alt is itself a modifier, so when the marker is bound to an Alt key the test has to allow
    // modifiers. The flag stays set until the key is released, and presses on the map ping
    // meanwhile.
    highlightKeyDown = true;
  } else if (keyMatches("TogglePhotoMode", key, false)) {
    photoModeEnabled = !photoModeEnabled;
    // In a network game photo mode still switches on, but the camera's height limit stays as it
    // was.
    if (photoModeEnabled && !gameSettings.isNetworkGame()) {
      gameCamera->setMaxHeight(photoModeMaxHeight);
    } else if (!photoModeEnabled) {
      gameCamera->setMaxHeight(-1.0f);
    }
  } else if (keyMatches("ToggleMusic", key, false)) {
    toggleMusic();
  } else if (keyMatches("CameraModeLeft", key, false)) {
    gameCamera->setMoveX(-1.0f);
    // The flag does more than note the key: while it is set, mouseMove leaves the camera's
    // movement alone.
    cameraLeftKeyDown = true;
  } else if (keyMatches("CameraModeRight", key, false)) {
    gameCamera->setMoveX(1.0f);
    cameraRightKeyDown = true;
  } else if (keyMatches("CameraModeUp", key, false)) {
    gameCamera->setMoveZ(1.0f);
    cameraUpKeyDown = true;
  } else if (keyMatches("CameraModeDown", key, false)) {
    gameCamera->setMoveZ(-1.0f);
    cameraDownKeyDown = true;
  } else if (keyMatches("FreeCameraMode", key, false)) {
    // A camera that follows a unit is left alone here; ResetCameraMode is the binding that ends
    // the following.
    if (gameCamera->getState() != GameCamera::csFollowUnit) {
      const bool toFree = gameCamera->getState() == GameCamera::csGame;
      gameCamera->setState(toFree ? GameCamera::csFree : GameCamera::csGame);
      console->addLine(
          lang.get("CameraModeSet") + " " + lang.get(toFree ? "FreeCamera" : "GameCamera"), false,
          -1, white, false, false);
    }
  } else if (keyMatches("ResetCameraMode", key, false)) {
    // Both lines are needed: mouseMove looks at followedUnit and not at the camera's state, so
    // changing the state alone would keep scrolling and turning switched off.
    followedUnit = nullptr;
    gameCamera->setState(GameCamera::csGame);
  } else if (keyMatches("PauseGame", key, false)) {
    if (isMasterserverAdmin()) {
      // Pausing is issued through the commander, as an order, and not by changing the state here.
      // Players without admin rights press the key without effect.
      if (!isPausedForUpdate()) {
        commander->tryPauseGame(false, false);
      } else {
        commander->tryResumeGame(false, false);
      }
    }
  } else if (keyMatches("ExtraTeamColorMarker", key, false)) {
    cycleRenderExtraTeamColor();
  } else if (keyMatches("ChangeFontColor", key, false)) {
    gui->switchToNextDisplayColor();
  } else if (keyMatches("GameSpeedIncrease", key, false)) {
    // The speed changes directly on this machine, which is only possible when no other peer has to
    // keep in step.
    if (!NetworkManager::getInstance().isNetworkGame()) incSpeed();
  } else if (keyMatches("GameSpeedDecrease", key, false)) {
    if (!NetworkManager::getInstance().isNetworkGame()) decSpeed();
  } else if (keyMatches("BookmarkAdd", key, false)) {
    startMarkCell();
  } else if (keyMatches("BookmarkRemove", key, false)) {
    // Only arms the mode; the next press on the map does the removing.
    unmarkCellMode = true;
  } else if (keyMatches("CameraFollowSelectedUnit", key, false)) {
    followSelectedUnit();
  } else if (keyMatches("ExitKey", key, false)) {
    popupMenu.setEnabled(!popupMenu.getEnabled());
    // Visibility follows the enabled flag, because mouseDownLeft gives clicks to a menu only when
    // both are set.
    popupMenu.setVisible(popupMenu.getEnabled());
  } else {
    // Binding numbers start at 1 and groups at 0: GroupUnitsKey10 reaches group 9.
    for (int g = 1; g <= groupKeyCount; ++g) {
      const std::string binding = "GroupUnitsKey" + std::to_string(g);
      if (keyMatches(binding.c_str(), key, true)) {
        gui->groupKey(g - 1);
        break;
      }
    }
  }
}

// The track's volume itself is the switch, with no separate flag: above 0 means on. A faction
// without music makes the key do nothing.
void Game::toggleMusic() {
  const Faction *faction = world->getFaction(world->getThisFactionIndex());
  Shared::Sound::StrSound *music =
      faction->getType() != nullptr ? faction->getType()->getMusic() : nullptr;
  if (music == nullptr) return;
  Lang &lang = Lang::getInstance();
  const Vec4f white(1.0f, 1.0f, 1.0f, 1.0f);
  if (music->getVolume() > 0.0f) {
    music->setVolume(0.0f);
    console->addLine(lang.get("GameMusic") + " " + lang.get("Off"), false, -1, white, false, false);
  } else {
    // The setting is a percentage, so 80 gives 0.8. A setting of 0 is replaced by 0.9, since the
    // music would otherwise stay silent and the next press would take it for switched off.
    float volume = static_cast<float>(Config::getInstance().getInt("SoundVolumeMusic")) / 100.0f;
    if (volume == 0.0f) volume = defaultMusicVolume;
    music->setVolume(volume);
    console->addLine(lang.get("GameMusic"), false, -1, white, false, false);
  }
}

void Game::keyUp(SDL_KeyboardEvent key) {
  if (masterserverMode) return;
  // Done before any of the returns below, so a release during the loading screen, in a menu or
  // while typing still counts. If it were missed, the next press would be taken for a repeat and
  // would not save.
  if (keyMatches("SaveGame", key, true)) saveKeyHeld = false;
  if (inputBlocked()) return;
  try {
    if (inGameMenuState != nullptr) {
      inGameMenuState->keyUp(key);
      return;
    }
    // Camera movement needs no care here, because keyDown stopped it when the line was opened.
    if (chatManager->getEditEnabled()) {
      chatManager->keyUp(key);
      return;
    }
    // Releases are matched with modifiers allowed. Otherwise a key let go while Shift is held
    // would not match, and its state would stay on.
    if (keyMatches("ShowFullConsole", key, true)) {
      showFullConsole = false;
    } else if (keyMatches("SetMarker", key, true)) {
      highlightKeyDown = false;
    } else if (keyMatches("CameraRotateLeft", key, true) ||
               keyMatches("CameraRotateRight", key, true)) {
      gameCamera->setRotate(0.0f);
    } else if (keyMatches("CameraRotateDown", key, true) ||
               keyMatches("CameraRotateUp", key, true)) {
      gameCamera->setMoveY(0.0f);
    } else if (keyMatches("CameraModeUp", key, true) || keyMatches("CameraModeDown", key, true)) {
      // The movement stops first, then the released key's flag is cleared, and only then is
      // movement restored. With both keys held, the restore must already see the released one as
      // up.
      gameCamera->setMoveZ(0.0f);
      if (keyMatches("CameraModeUp", key, true)) {
        cameraUpKeyDown = false;
      } else {
        cameraDownKeyDown = false;
      }
      restoreCameraMoveZ();
    } else if (keyMatches("CameraModeLeft", key, true) ||
               keyMatches("CameraModeRight", key, true)) {
      gameCamera->setMoveX(0.0f);
      if (keyMatches("CameraModeLeft", key, true)) {
        cameraLeftKeyDown = false;
      } else {
        cameraRightKeyDown = false;
      }
      restoreCameraMoveX();
    }
  } catch (const std::exception &e) {
    handleInputError(e, KORVANE_INPUT_LOCATION);
  }
}

void Game::keyPress(SDL_KeyboardEvent key) {
  if (masterserverMode || inputBlocked()) return;
  try {
    if (inGameMenuState != nullptr) {
      inGameMenuState->keyPress(key);
      return;
    }
    // The chat gets typed characters even while its line is closed; the bindings are handled in
    // keyDown and not here.
    chatManager->keyPress(key);
  } catch (const std::exception &e) {
    handleInputError(e, KORVANE_INPUT_LOCATION);
  }
}

// The selection operations.

Selection *Game::getSelection() const {
  // The match's own selection comes first and the gui's is the fallback. The result is null when
  // neither exists, so each operation below checks it.
  if (selection != nullptr) return selection.get();
  return gui != nullptr ? gui->getSelection() : nullptr;
}

void Game::removeUnitFromSelection(const Unit *unit) {
  try {
    Selection *current = getSelection();
    if (current == nullptr) return;
    for (int i = 0; i < current->getCount(); ++i) {
      if (current->getUnit(i) == unit) {
        // Returns at once, since removing an entry may shift the indexes and the count that the
        // loop relies on. A unit that is not selected changes nothing.
        current->unSelect(i);
        return;
      }
    }
  } catch (const std::exception &e) {
    handleSelectionError(e, KORVANE_INPUT_LOCATION);
  }
}

// False covers several cases alike: no unit, no selection, a unit that the selection refuses, and
// an error that was already reported.
bool Game::addUnitToSelection(Unit *unit) {
  try {
    Selection *current = getSelection();
    return unit != nullptr && current != nullptr && current->select(unit);
  } catch (const std::exception &e) {
    handleSelectionError(e, KORVANE_INPUT_LOCATION);
    return false;
  }
}

void Game::addUnitToGroupSelection(Unit *unit, int groupIndex) {
  try {
    // Mind the order: the selection takes the group before the unit, the reverse of this method's
    // parameters.
    if (Selection *current = getSelection()) current->addUnitToGroup(groupIndex, unit);
  } catch (const std::exception &e) {
    handleSelectionError(e, KORVANE_INPUT_LOCATION);
  }
}

// Takes the unit's id and not a pointer, so the caller needs no Unit object to clear a group
// entry.
void Game::removeUnitFromGroupSelection(int unitId, int groupIndex) {
  try {
    if (Selection *current = getSelection()) current->removeUnitFromGroup(groupIndex, unitId);
  } catch (const std::exception &e) {
    handleSelectionError(e, KORVANE_INPUT_LOCATION);
  }
}

// Without a selection the request is dropped silently, as in the two group operations above.
void Game::recallGroupSelection(int groupIndex) {
  try {
    if (Selection *current = getSelection()) current->recallGroup(groupIndex);
  } catch (const std::exception &e) {
    handleSelectionError(e, KORVANE_INPUT_LOCATION);
  }
}

}  // namespace Game
}  // namespace Vrell
