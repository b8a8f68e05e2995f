// What a running match shows through the renderer's 2D pass: its console and chat line, its
// markers, its switches and pointer, the message boxes that are enabled in their order, the
// scenario's text unless a script message waits, its video and its three popup menus.
#pragma once

#include "game/game_hud_state.h"

namespace Vrell {
namespace Game {

class Game;

class MatchHudState : public GameHudState {
 public:
  explicit MatchHudState(Game &game) : game(game) {}

  const Console *getConsole() const override;
  const ChatManager *getChatManager() const override;
  std::map<Shared::Graphics::Vec2i, MarkedCell> getMapMarkedCellList() const override;
  std::vector<MarkedCell> getHighlightedCells() const override;
  const Shared::Graphics::Texture2D *getHudTexture() const override;
  const Shared::Graphics::Texture2D *getMarkerTexture() const override;
  const Shared::Graphics::Texture2D *getUnmarkerTexture() const override;
  const Shared::Graphics::Texture2D *getHighlightCellTexture() const override;
  bool getVisibleHUD() const override;
  bool getPhotoModeEnabled() const override;
  bool getTimeDisplay() const override;
  bool isMarkCellMode() const override;
  bool isUnMarkCellMode() const override;
  bool getNetworkStatusShown() const override;
  bool getFullConsole() const override;
  Shared::Graphics::Vec2i getMousePosition() const override;
  int getMouse2dAnim() const override;
  std::vector<const GraphicMessageBox *> getMessageBoxes() const override;
  std::string getScriptDisplayText() const override;
  bool isVideoPlaying() const override;
  void playVideoFrame() const override;
  std::vector<const PopupMenu *> getPopupMenus() const override;

 private:
  Game &game;
};

}  // namespace Game
}  // namespace Vrell
