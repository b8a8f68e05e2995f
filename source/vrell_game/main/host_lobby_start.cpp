/*
 * Opens the host lobby as a screen of the main menu and builds the settings of a match that
 * previews a map. HostLobbyMainMenu runs the base menu's init() first and then swaps in the lobby,
 * passing on the options it was constructed with. previewMapSettings() stands apart: it fills a
 * GameSettings from constants and the configuration and returns it by value.
 */
#include "main/host_lobby_start.h"

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "menu/menu_state_custom_game.h"

namespace Vrell {
namespace Game {

void openHostLobby(Program *program, MainMenu *mainMenu, bool autostart, bool openNetworkSlots,
                   bool headless, GameSettings *settings) {
  // The lobby starts its own server (ending a role left over from before) and ends it when it
  // is left without a match.
  mainMenu->setState(new MenuStateCustomGame(program, mainMenu, openNetworkSlots, lpmNewGame,
                                             autostart, settings, headless));
}

GameSettings previewMapSettings(const std::string &map) {
  const Config &config = Config::getInstance();
  GameSettings settings;
  settings.setMap(map);
  settings.setTileset(GameConstants::packTileset);
  settings.setTech(GameConstants::packTechTree);
  settings.setDefaultUnits(false);
  settings.setDefaultResources(false);
  settings.setFogOfWar(false);
  settings.setDefaultVictoryConditions(true);
  settings.setAllowObservers(true);
  settings.setPathFinderType(0);
  settings.setFactionCount(1);
  settings.setEnableServerControlledAI(config.getBool("ServerControlledAI", "true"));
  settings.setNetworkFramePeriod(config.getInt("NetworkSendFrameCount", "20"));
  // Closes every slot, slot 0 included, so this loop has to run before slot 0 is filled in below.
  for (uint32_t slot = 0; slot < MenuStateCustomGame::slotCount; ++slot) {
    settings.setNetworkPlayerStatuses(slot, 0);
    settings.setFactionControl(slot, ctClosed);
    settings.setStartLocationIndex(slot, static_cast<int>(slot));
    settings.setResourceMultiplierIndex(slot, 10);
    settings.setNetworkPlayerName(slot, "Closed");
  }
  // Slot 0 is the one faction counted above. Its type name goes through formatNameForDisplay(),
  // while its player name keeps the constant unchanged.
  settings.setFactionControl(0, ctHuman);
  settings.setFactionTypeName(0, formatNameForDisplay(MenuStateCustomGame::observerFaction));
  settings.setTeam(0, MenuStateCustomGame::observerTeamIndex);
  settings.setStartLocationIndex(0, 0);
  settings.setNetworkPlayerName(0, MenuStateCustomGame::observerFaction);
  return settings;
}

void HostLobbyMainMenu::init() {
  MainMenu::init();
  openHostLobby(program, this, autostart, openNetworkSlots, headless, settings);
}

}  // namespace Game
}  // namespace Vrell
