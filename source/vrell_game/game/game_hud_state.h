// What the renderer's 2D pass reads of a running match beyond its world: the interface, the
// console and chat line, the map markers, the HUD textures, the pass's switches and the mouse.
// This base answers as a match without any of them does; the match puts its own in place.
#pragma once

#include <map>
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
class Gui;

// The game camera as the minimap's view cone shows it: position on the map in world units and
// its horizontal angle in degrees.
struct HudCameraView {
  float x = 0.0f;
  float z = 0.0f;
  float hAng = 0.0f;
};

class GameHudState {
 public:
  virtual ~GameHudState() = default;

  virtual const Gui *getGui() const { return nullptr; }
  virtual const Console *getConsole() const { return nullptr; }
  virtual const ChatManager *getChatManager() const { return nullptr; }
  virtual HudCameraView getCameraView() const { return {}; }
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
};

}  // namespace Game
}  // namespace Vrell
