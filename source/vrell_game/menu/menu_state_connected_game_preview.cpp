// The preview of the local slot's faction: its video while there is one (the menu music silent
// meanwhile), else its preview picture.
#include <optional>
#include <string>

#include "game/game_settings.h"
#include "graphics/renderer.h"
#include "menu/faction_preview.h"
#include "menu/menu_state_connected_game.h"
#include "network/file_transfer_packet.h"

namespace Vrell {
namespace Game {

namespace {

// Tech trees come from hosts, and the video player would open an address or any file of the
// machine, so an absolute path, a climb out of the folder or anything with a scheme names nothing.
bool namesFileInFolder(const std::string &value) {
  return value.find(':') == std::string::npos && isPlainRelativePath(value);
}

}  // namespace

void MenuStateConnectedGame::playFactionPreview(GameSettings *gameSettings) {
  const std::optional<std::string> image =
      updateFactionPreview(gameSettings, factionPreviewFactionName, namesFileInFolder,
                           {factionPreviewVideo, factionPreviewLogoFile, factionVideoMutedMusic});
  if (image) loadFactionTexture(*image);
}

void MenuStateConnectedGame::loadFactionTexture(const std::string &filePath) {
  if (!factionPreviewEnabled) return;
  factionPreviewTexture = filePath.empty() ? nullptr : Renderer::findTexture(filePath);
}

}  // namespace Game
}  // namespace Vrell
