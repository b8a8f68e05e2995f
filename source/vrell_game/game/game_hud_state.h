// What the renderer's 2D pass reads of a running match beyond its world, its interface and its
// camera (which the match owns and hands out itself, to both passes alike): the console and chat
// line, the map markers, the HUD textures, the pass's switches, the mouse, and the message boxes,
// popup menus and video that the match composes. This base answers as a match without any of
// them does; the match puts its own in place.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/marked_cell.h"
#include "graphics/vec.h"

namespace Shared {
namespace Graphics {
class Texture2D;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class ChatManager;
class Console;
class GraphicMessageBox;
class PopupMenu;

class GameHudState {
 public:
  virtual ~GameHudState() = default;

  virtual const Console *getConsole() const { return nullptr; }
  virtual const ChatManager *getChatManager() const { return nullptr; }
  // Keyed by the surface cell of the marker (its target cell halved).
  virtual std::map<Shared::Graphics::Vec2i, MarkedCell> getMapMarkedCellList() const { return {}; }
  virtual std::vector<MarkedCell> getHighlightedCells() const { return {}; }

  virtual const Shared::Graphics::Texture2D *getHudTexture() const { return nullptr; }
  virtual const Shared::Graphics::Texture2D *getMarkerTexture() const { return nullptr; }
  virtual const Shared::Graphics::Texture2D *getUnmarkerTexture() const { return nullptr; }
  virtual const Shared::Graphics::Texture2D *getHighlightCellTexture() const { return nullptr; }

  virtual bool getVisibleHUD() const { return true; }
  virtual bool getPhotoModeEnabled() const { return false; }
  virtual bool getTimeDisplay() const { return true; }
  virtual bool isMarkCellMode() const { return false; }
  virtual bool isUnMarkCellMode() const { return false; }
  virtual bool getNetworkStatusShown() const { return false; }
  virtual bool getFullConsole() const { return false; }
  // In virtual pixels; the cursor's phase runs 0 to 99.
  virtual Shared::Graphics::Vec2i getMousePosition() const { return {}; }
  virtual int getMouse2dAnim() const { return 0; }

  // The match's message boxes in their drawing order, the script's last: each is drawn while it
  // is visible, so the match shows the script's only when no box of its own hides it. The
  // scenario's display text (empty for none) yields to a pending script message in the same way.
  virtual std::vector<const GraphicMessageBox *> getMessageBoxes() const { return {}; }
  virtual std::string getScriptDisplayText() const { return ""; }
  // A video that a script started inside the match: whether it plays, and its next frame drawn
  // into the 2D pass (the match drops a player that has finished).
  virtual bool isVideoPlaying() const { return false; }
  virtual void playVideoFrame() const {}
  // The match's popup menus in their drawing order; each shows while visible and enabled.
  virtual std::vector<const PopupMenu *> getPopupMenus() const { return {}; }
};

}  // namespace Game
}  // namespace Vrell
