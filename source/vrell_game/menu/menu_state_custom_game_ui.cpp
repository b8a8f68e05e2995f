// The host lobby's texts in the current language: captions, the translated lists' items, the
// version and address lines, and their refresh after a change of language.
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "menu/lobby_lists.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_custom_game.h"
#include "platform/common/path_util.h"
#include "platform/posix/socket.h"

namespace Vrell {
namespace Game {

namespace {

const Shared::Graphics::Vec3f white(1.0f, 1.0f, 1.0f);

}  // namespace

// Builds the address line from the local addresses and two ports. With addresses A and B and
// neither port configured, the text after the caption is "A, B  ( 61357 / 61357 )"; with no
// address at all the word "none" takes their place.
std::string MenuStateCustomGame::localAddressText() const {
  std::string addresses;
  for (const std::string &address : Shared::Platform::Socket::getLocalIPAddressList()) {
    // The separator depends on what has been gathered so far, so the first address gets no leading
    // comma and the last no trailing one.
    addresses += (addresses.empty() ? "" : ", ") + address;
  }
  if (addresses.empty()) addresses = "none";
  const Config &config = Config::getInstance();
  const std::string serverPort = config.getString("PortServer", "61357");
  // The external port falls back to the server port read just above, so a host that sets
  // PortServer alone sees the same number twice.
  const std::string externalPort = config.getString("PortExternal", serverPort.c_str());
  return Lang::getInstance().get("LanIP") + addresses + "  ( " + serverPort + " / " + externalPort +
         " )";
}

void MenuStateCustomGame::setCaptions() {
  Lang &lang = Lang::getInstance();
  const std::string version = getGameVersion();
  // Only a version ending in "-dev" carries the build time and revision in brackets; any other
  // version is shown bare.
  labelLocalGameVersion.setText(Shared::PlatformCommon::endsWith(version, "-dev")
                                    ? version + " [" + getBuildDateTime() + ", " +
                                          getRevisionString() + "]"
                                    : version);
  labelLocalIP.setText(localAddressText());

  labelMap.setText(lang.get("Map") + ":");
  labelMapFilter.setText(lang.get("MapFilter") + ":");
  labelGameNameLabel.setText(lang.get("KVGameTitle") + ":");
  // The qualified name is needed: inside this member a plain setCaptions would find the member
  // itself, which takes no arguments, and hide the namespace's function.
  Vrell::Game::setCaptions(
      {{&labelTileset, "Tileset"},
       {&labelTechTree, "TechTree"},
       {&labelFogOfWar, "FogOfWar"},
       {&labelAllowObservers, "AllowObservers"},
       {&labelEnableSwitchTeamMode, "EnableSwitchTeamMode"},
       {&labelAllowInGameJoinPlayer, "AllowInGameJoinPlayer"},
       {&labelAISwitchTeamAcceptPercent, "AISwitchTeamAcceptPercent"},
       {&labelAdvanced, "AdvancedGameOptions"},
       {&labelPublishServer, "PublishServer"},
       {&labelNetworkPauseGameForLaggedClients, "NetworkPauseGameForLaggedClients"},
       {&labelControl, "Control"},
       {&labelFaction, "Faction"},
       {&labelTeam, "Team"},
       {&buttonClearBlockedPlayers, "BlockPlayerClear"},
       {&buttonReturn, "Return"},
       {&buttonPlayNow, "PlayNow"},
       {&buttonRestoreLastSettings, "ReloadLastGameSettings"},
       {&labelFallbackCpuMultiplier, "FallbackCpuMultiplier"},
       {&labelScenario, "Scenario"}});
  for (int i = 0; i < slotCount; ++i) {
    const std::size_t s = static_cast<std::size_t>(i);
    buttonBlockPlayers[s].setText(lang.get("BlockPlayer"));
    // Player captions count from 0, as the slots do, so the first slot reads 0 after the
    // translated word.
    labelPlayers[s].setText(lang.get("Player") + " " + std::to_string(i));
  }
}

// Runs the base class's refresh first, then replaces the texts made from the old language. The
// captions come from the same setCaptions, so a new caption belongs there and not here.
void MenuStateCustomGame::reloadUI() {
  Lang &lang = Lang::getInstance();
  MenuState::reloadUI();
  mainMessageBox.init(lang.get("Ok"));
  setCaptions();

  // The choices stay: a reset would close the host's own slot at the next push and turn every
  // client out of its slot, and the typed title would be published in place of the host's.
  replaceItemsKeepingSelection(listBoxFogOfWar,
                               {lang.get("Enabled"), lang.get("Explored"), lang.get("Disabled")});
  // The translated items are built once and given to each slot's list, so the lists agree in
  // content and order; update() compares their selected index with the ct constants, which makes
  // that order matter.
  const std::vector<std::string> controls = controllerItems();
  for (GraphicListBox &list : listBoxControls) replaceItemsKeepingSelection(list, controls);
  replaceItemsKeepingSelection(listBoxPlayerStatus,
                               {lang.get("PlayerStatusSetup"), lang.get("PlayerStatusBeRightBack"),
                                lang.get("PlayerStatusReady")});

  CoreData &coreData = CoreData::getInstance();
  // Both the 2D and the 3D font are set, so these labels keep the big menu font in either text
  // mode.
  for (GraphicLabel *label :
       {&labelGameName, &labelControl, &labelRMultiplier, &labelFaction, &labelTeam}) {
    label->setFont(coreData.getMenuFontBig());
    label->setFont3D(coreData.getMenuFontBig3D());
  }

  // If no key is configured for ToggleMusic, the line still appears, with empty quotes.
  console.addLine(lang.get("ToSwitchOffMusicPress") + " - \"" +
                      menuKeyConfig().getString("ToggleMusic", "") + "\"",
                  false, -1, white, false, false);
  chatManager.init(&console, -1, true, "");
  GraphicComponent::reloadFontsForRegisteredComponents(widgetContainer);
}

}  // namespace Game
}  // namespace Vrell
