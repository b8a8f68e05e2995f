/*
 * Answers the renderer by reading the match's own members at the moment of the call, so nothing is
 * cached here and this object must not outlive the match it refers to. Markers and highlights go
 * out as copies, while textures, boxes and menus go out as plain pointers that pass no ownership.
 * The message boxes and the scenario's text both consult the script's message queue, which keeps a
 * waiting message and that text from being offered together.
 */
#include "game/match_hud_state.h"

#include "game/game.h"
#include "game/script_manager.h"
#include "graphics/video_player.h"
#include "gui/gui.h"

namespace Vrell {
namespace Game {

const Console *MatchHudState::getConsole() const {
  return game.console.get();
}

const ChatManager *MatchHudState::getChatManager() const {
  return game.chatManager.get();
}

std::map<Shared::Graphics::Vec2i, MarkedCell> MatchHudState::getMapMarkedCellList() const {
  return game.cellMarkers;
}

std::vector<MarkedCell> MatchHudState::getHighlightedCells() const {
  return game.cellHighlights;
}

// Null while the match has no interface, so a caller has to cope with a missing texture.
const Shared::Graphics::Texture2D *MatchHudState::getHudTexture() const {
  return game.gui != nullptr ? game.gui->getHudTexture() : nullptr;
}

const Shared::Graphics::Texture2D *MatchHudState::getMarkerTexture() const {
  return game.markCellTexture;
}

const Shared::Graphics::Texture2D *MatchHudState::getUnmarkerTexture() const {
  return game.unmarkCellTexture;
}

const Shared::Graphics::Texture2D *MatchHudState::getHighlightCellTexture() const {
  return game.highlightCellTexture;
}

bool MatchHudState::getVisibleHUD() const {
  return game.visibleHUD;
}

bool MatchHudState::getPhotoModeEnabled() const {
  return game.photoModeEnabled;
}

bool MatchHudState::getTimeDisplay() const {
  return game.timeDisplay;
}

bool MatchHudState::isMarkCellMode() const {
  return game.markCellMode;
}

bool MatchHudState::isUnMarkCellMode() const {
  return game.unmarkCellMode;
}

bool MatchHudState::getNetworkStatusShown() const {
  return game.renderNetworkStatus;
}

bool MatchHudState::getFullConsole() const {
  return game.showFullConsole;
}

Shared::Graphics::Vec2i MatchHudState::getMousePosition() const {
  return Shared::Graphics::Vec2i(game.mouseX, game.mouseY);
}

int MatchHudState::getMouse2dAnim() const {
  return game.mouse2d;
}

std::vector<const GraphicMessageBox *> MatchHudState::getMessageBoxes() const {
  std::vector<const GraphicMessageBox *> boxes;
  for (const GraphicMessageBox *box :
       {&game.switchTeamConfirmMessageBox, &game.disconnectPlayerConfirmMessageBox,
        &game.errorMessageBox, &game.confirmMessageBox}) {
    if (box->getEnabled()) boxes.push_back(box);
  }
  // The script's box comes last and waits while a confirmation or an error is open. The two other
  // boxes don't hold it back: with the disconnect question open and a script message queued, the
  // list holds both.
  const ScriptManager *script = game.scriptManager.get();
  if (script != nullptr && !game.confirmMessageBox.getEnabled() &&
      !game.errorMessageBox.getEnabled() && !script->getMessageQueueEmpty()) {
    boxes.push_back(script->getMessageBox());
  }
  return boxes;
}

std::string MatchHudState::getScriptDisplayText() const {
  const ScriptManager *script = game.scriptManager.get();
  if (script == nullptr || !script->getMessageQueueEmpty()) return "";
  return script->getDisplayText();
}

bool MatchHudState::isVideoPlaying() const {
  return game.videoPlayer != nullptr && game.videoPlayer->isPlaying();
}

// Call this only after isVideoPlaying has returned true, because the player pointer is used here
// without a null check.
void MatchHudState::playVideoFrame() const {
  game.videoPlayer->playFrame(false);
}

std::vector<const PopupMenu *> MatchHudState::getPopupMenus() const {
  return {&game.popupMenu, &game.popupMenuSwitchTeams, &game.popupMenuDisconnectPlayer};
}

}  // namespace Game
}  // namespace Vrell
