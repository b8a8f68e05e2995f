// The match's three popup menus: the game menu and its entries, the team switch, the
// disconnection of a network player, and the key set-up shown over the match.
#include <algorithm>

#include "game/commander.h"
#include "game/game.h"
#include "global/lang.h"
#include "global/text_format.h"
#include "graphics/renderer.h"
#include "main/crash_report.h"
#include "menu/main_menu.h"
#include "menu/menu_state_keysetup.h"
#include "network/client_interface.h"
#include "network/connection_slot.h"
#include "network/game_network_interface.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/sdl/ticks.h"
#include "type_instances/faction.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

namespace {

// The menus' size in virtual pixels before their items widen them.
constexpr int menuSize = 100;
// The item that asks for a team of its own, and the one that only closes the menu.
constexpr int newTeamItem = -100;
// Both special values are negative, so they can share the menu maps with team numbers and faction
// indexes, which count from 0.
constexpr int cancelItem = -1;
constexpr int observerPersonalityType = 1;
// A player whose computer took the faction over when the player left.
constexpr int playerStatusLeftForComputer = 4;
// Teams 0 to 7 can be chosen; the observers' team lies beyond.
constexpr int playableTeamCount = 8;
// Formatted menu texts are cut to this many characters.
constexpr std::size_t maxMenuTextLength = 8096;
// The notices leave before anything else goes out on the network.
constexpr int noticeDelayMilliseconds = 10;

// The fallback has to take the same placeholders as the translation, in the same order, because
// either one is formatted with the same texts and numbers.
std::string menuText(const std::string &key, const std::string &fallback,
                     const std::vector<std::string> &texts, const std::vector<int> &numbers,
                     const std::string &language = "") {
  Lang &lang = Lang::getInstance();
  const std::string format = lang.hasString(key, language) ? lang.get(key, language) : fallback;
  std::string text = formatTranslation(format, texts, numbers);
  if (text.size() > maxMenuTextLength) text.resize(maxMenuTextLength);
  return text;
}

}  // namespace

// The host is always an admin. A client is one only while its session key equals the one in the
// game settings, which setupPopupMenus can change during the match; any other role is refused.
bool Game::isMasterserverAdmin() const {
  NetworkManager &network = NetworkManager::getInstance();
  if (network.getNetworkRole() == nrServer) return true;
  if (network.getNetworkRole() != nrClient) return false;
  const ClientInterface *client = network.getClientInterface(false);
  return client != nullptr && client->getSessionKey() == gameSettings.getMasterserver_admin();
}

// A player counts as joining while the slot is connected but its frame count has not risen above
// 0. Slots are looked up by start location, which need not equal the faction index.
bool Game::playerJoiningOnHost() const {
  ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
  if (server == nullptr) return false;
  for (int i = 0; i < world->getFactionCount(); ++i) {
    ConnectionSlot *slot = server->getSlot(world->getFaction(i)->getStartLocationIndex());
    if (slot != nullptr && slot->isConnected() && slot->getCurrentFrameCount() <= 0) return true;
  }
  return false;
}

// Item positions start at 0, so -1 marks an entry that the current menu does not have.
// setupPopupMenus resets them all first, because it assigns only the entries it adds.
void Game::clearPopupMenuIndexes() {
  for (int *index : {&exitGamePopupMenuIndex, &joinTeamPopupMenuIndex, &pauseGamePopupMenuIndex,
                     &saveGamePopupMenuIndex, &loadGamePopupMenuIndex, &keyboardSetupPopupMenuIndex,
                     &disconnectPlayerPopupMenuIndex}) {
    *index = -1;
  }
}

// The keys are the language keys used to build the menu, so their spelling must match exactly,
// "DisconnectNetorkPlayer" included. An unknown key gives the same -1 as an entry that is absent.
int Game::getPopupMenuIndex(const std::string &key) const {
  if (key == "ExitGame?") return exitGamePopupMenuIndex;
  if (key == "JoinOtherTeam") return joinTeamPopupMenuIndex;
  if (key == "PauseResumeGame") return pauseGamePopupMenuIndex;
  if (key == "SaveGame") return saveGamePopupMenuIndex;
  if (key == "LoadGame") return loadGamePopupMenuIndex;
  if (key == "DisconnectNetorkPlayer") return disconnectPlayerPopupMenuIndex;
  if (key == "Keyboardsetup") return keyboardSetupPopupMenuIndex;
  return -1;
}

// With checkOnly the menus stay as they are unless the rights or the joining players call for
// other entries; without it they are rebuilt unconditionally.
void Game::setupPopupMenus(bool checkOnly) {
  NetworkManager &network = NetworkManager::getInstance();
  const NetworkRole role = network.getNetworkRole();
  if (checkOnly) {
    bool rebuild = false;
    if (role == nrServer) {
      // Once the disconnect entry has been added its index is no longer -1, so the host does not
      // rebuild again for the same joining player.
      rebuild = disconnectPlayerPopupMenuIndex == -1 && playerJoiningOnHost();
    } else if (role == nrClient) {
      ClientInterface *client = network.getClientInterface(false);
      if (client != nullptr && client->getSessionKey() != gameSettings.getMasterserver_admin() &&
          client->isMasterserverAdmin()) {
        // Storing the client's own key makes isMasterserverAdmin true for the rebuild below and
        // makes the keys equal at the next check, so the promotion is handled once.
        gameSettings.setMasterserver_admin(client->getSessionKey());
        gameSettings.setMasterserver_admin_factionIndex(client->getHumanPlayerIndex());
        rebuild = true;
      }
    }
    if (!rebuild) return;
  }

  // Read after the check above, which may just have made this client the admin.
  const bool admin = isMasterserverAdmin();
  clearPopupMenuIndexes();

  Lang &lang = Lang::getInstance();
  std::vector<std::string> items;
  // The index is taken before the item is pushed and so equals its position. A player who is no
  // admin and may not switch teams gets exit at 0, key set-up at 1 and cancel at 2.
  const auto add = [&](const std::string &text, int &index) {
    index = static_cast<int>(items.size());
    items.push_back(text);
  };
  add(lang.get("ExitGame?"), exitGamePopupMenuIndex);
  const int thisFactionIndex = world->getThisFactionIndex();
  // An index outside the faction list leaves own null, and the team entry is then left out.
  const Faction *own = thisFactionIndex >= 0 && thisFactionIndex < world->getFactionCount()
                           ? world->getFaction(thisFactionIndex)
                           : nullptr;
  if ((gameSettings.getFlagTypes1() & GameSettings::ft1AllowTeamSwitching) != 0 && own != nullptr &&
      own->getPersonalityType() != observerPersonalityType) {
    add(lang.get("JoinOtherTeam"), joinTeamPopupMenuIndex);
  }
  if (admin) {
    add(lang.get("PauseResumeGame"), pauseGamePopupMenuIndex);
    // Saving and disconnecting exclude each other: an admin sees the first in a local match and
    // the second in a network match.
    if (!gameSettings.isNetworkGame()) {
      add(lang.get("SaveGame"), saveGamePopupMenuIndex);
    } else {
      add(lang.get("DisconnectNetorkPlayer"), disconnectPlayerPopupMenuIndex);
    }
  }
  add(lang.get("Keyboardsetup"), keyboardSetupPopupMenuIndex);
  // Cancel gets no index of its own, so choosing it matches no branch in onGameMenuItem and does
  // nothing there.
  items.push_back(lang.get("Cancel"));

  popupMenu.setW(menuSize);
  popupMenu.setH(menuSize);
  popupMenu.setMenuItems(lang.get("GameMenu"), items);
  // A rebuild also closes whichever of the three menus is open, as the positions of its entries
  // may have changed.
  for (PopupMenu *menu : {&popupMenu, &popupMenuSwitchTeams, &popupMenuDisconnectPlayer}) {
    menu->setEnabled(false);
    menu->setVisible(false);
  }
}

// Teams 0, 1 and 3 in use give 2. Teams outside the playable range are ignored, and -1 comes back
// when all eight are taken.
int Game::getFirstUnusedTeamNumber() const {
  bool used[playableTeamCount] = {};
  for (int i = 0; i < world->getFactionCount(); ++i) {
    const int team = world->getFaction(i)->getTeam();
    if (team >= 0 && team < playableTeamCount) used[team] = true;
  }
  for (int team = 0; team < playableTeamCount; ++team) {
    if (!used[team]) return team;
  }
  return -1;
}

void Game::showMessageBox(const std::string &text, const std::string &header, bool toggle) {
  // With toggle, a second request closes the open box and leaves its text and header as they were.
  if (toggle && confirmMessageBox.getEnabled()) {
    confirmMessageBox.setEnabled(false);
    return;
  }
  confirmMessageBox.setText(messageBoxText(text));
  confirmMessageBox.setHeader(header);
  confirmMessageBox.setEnabled(true);
}

void Game::onGameMenuItem(int index) {
  Lang &lang = Lang::getInstance();
  if (index == exitGamePopupMenuIndex) {
    showMessageBox(lang.get("ExitGame?"), lang.get("Exit"), true);
  } else if (index == joinTeamPopupMenuIndex) {
    showSwitchTeamsMenu();
  } else if (index == pauseGamePopupMenuIndex) {
    // The right is tested again when the item is chosen, not only when the menu was built.
    if (!isMasterserverAdmin()) return;
    if (!isPausedForUpdate()) {
      // The request goes through the commander instead of calling setPaused, because in a network
      // match the peers have to change state together.
      commander->tryPauseGame(false, false);
    } else {
      commander->tryResumeGame(false, false);
    }
  } else if (index == saveGamePopupMenuIndex) {
    saveGameFromMenu();
  } else if (index == disconnectPlayerPopupMenuIndex) {
    showDisconnectPlayerMenu();
  } else if (index == keyboardSetupPopupMenuIndex) {
    openKeySetup();
  }
}

void Game::showSwitchTeamsMenu() {
  Lang &lang = Lang::getInstance();
  switchTeamIndexMap.clear();
  std::vector<int> teams;
  std::vector<std::string> items;
  // The menu entry leading here is added only when the player has a faction of its own, so own is
  // used without a null test.
  const Faction *own = world->getFaction(world->getThisFactionIndex());
  for (int i = 0; i < world->getFactionCount(); ++i) {
    const Faction *faction = world->getFaction(i);
    if (faction->getPersonalityType() == observerPersonalityType) continue;
    // Teams are gathered before the player's own team is skipped, so teams holds every distinct
    // non-observer team and its size tells whether another can be opened.
    if (std::find(teams.begin(), teams.end(), faction->getTeam()) == teams.end()) {
      teams.push_back(faction->getTeam());
    }
    // Allies are left out, but each player of another team gets an entry. Two opponents on team 3
    // therefore give two items that both map to 3.
    if (faction == own || faction->getTeam() == own->getTeam()) continue;
    switchTeamIndexMap[static_cast<int>(items.size())] = faction->getTeam();
    items.push_back(
        menuText("JoinPlayerTeam", "Join player #%d - %s on Team: %d",
                 {gameSettings.getNetworkPlayerName(static_cast<uint32_t>(faction->getIndex()))},
                 {faction->getIndex(), faction->getTeam()}));
  }
  // With eight distinct teams in play there is no number left to give, so the entry for a new team
  // is not offered.
  if (static_cast<int>(teams.size()) < playableTeamCount) {
    switchTeamIndexMap[static_cast<int>(items.size())] = newTeamItem;
    items.push_back(lang.get("CreateNewTeam"));
  }
  switchTeamIndexMap[static_cast<int>(items.size())] = cancelItem;
  items.push_back(lang.get("Cancel"));

  popupMenuSwitchTeams.setW(menuSize);
  popupMenuSwitchTeams.setH(menuSize);
  popupMenuSwitchTeams.setMenuItems(lang.get("SwitchTeams"), items);
  popupMenuSwitchTeams.setEnabled(true);
  popupMenuSwitchTeams.setVisible(true);
}

void Game::onSwitchTeamsItem(int index) {
  const auto found = switchTeamIndexMap.find(index);
  if (found == switchTeamIndexMap.end() || found->second == cancelItem) return;
  int team = found->second;
  // The free number is looked up at the time of the choice, because teams may have changed since
  // the menu was opened.
  if (team == newTeamItem) team = getFirstUnusedTeamNumber();
  commander->trySwitchTeam(world->getFaction(world->getThisFactionIndex()), team);
}

void Game::showDisconnectPlayerMenu() {
  Lang &lang = Lang::getInstance();
  disconnectPlayerIndexMap.clear();
  // Only the host can look into the connection slots. For a client that is admin, server stays
  // null and the list rests on the settings alone.
  ServerInterface *server = NetworkManager::getInstance().getNetworkRole() == nrServer
                                ? NetworkManager::getInstance().getServerInterface(false)
                                : nullptr;
  std::vector<std::string> items;
  const int thisFactionIndex = world->getThisFactionIndex();
  for (int i = 0; i < world->getFactionCount(); ++i) {
    const Faction *faction = world->getFaction(i);
    bool listed = false;
    if (server != nullptr) {
      ConnectionSlot *slot = server->getSlot(faction->getStartLocationIndex());
      // This is the joining test of playerJoiningOnHost; it lets the host list a player who is
      // still loading whatever control type the faction has.
      listed = slot != nullptr && slot->isConnected() && slot->getCurrentFrameCount() <= 0;
    }
    // Otherwise a faction is listed only if a network player other than this one controls it, does
    // not merely observe, and has not already left it to the computer.
    if (!listed && faction->getPersonalityType() != observerPersonalityType &&
        i != thisFactionIndex && faction->getControlType() == ctNetwork &&
        gameSettings.getNetworkPlayerStatuses(static_cast<uint32_t>(i)) !=
            playerStatusLeftForComputer) {
      listed = true;
    }
    if (!listed) continue;
    // Item positions and faction indexes drift apart as factions are skipped. If only factions 1
    // and 3 are listed, item 0 maps to 1, item 1 to 3, and cancel at 2 to -1; the labels read #2
    // and #4.
    disconnectPlayerIndexMap[static_cast<int>(items.size())] = i;
    items.push_back(menuText("DisconnectNetorkPlayerIndex", "Disconnect player #%d - %s:",
                             {gameSettings.getNetworkPlayerName(static_cast<uint32_t>(i))},
                             {i + 1}));
  }
  disconnectPlayerIndexMap[static_cast<int>(items.size())] = cancelItem;
  items.push_back(lang.get("Cancel"));

  popupMenuDisconnectPlayer.setW(menuSize);
  popupMenuDisconnectPlayer.setH(menuSize);
  popupMenuDisconnectPlayer.setMenuItems(lang.get("DisconnectNetorkPlayer"), items);
  popupMenuDisconnectPlayer.setEnabled(true);
  popupMenuDisconnectPlayer.setVisible(true);
}

void Game::onDisconnectPlayerItem(int index) {
  const auto found = disconnectPlayerIndexMap.find(index);
  if (found == disconnectPlayerIndexMap.end() || found->second == cancelItem) return;
  const int f = found->second;
  Lang &lang = Lang::getInstance();
  const GameSettings *settings = world->getGameSettings();
  const std::string name = settings->getNetworkPlayerName(static_cast<uint32_t>(f));
  // Nothing is disconnected here: the box only asks, and disconnectPlayerIndex keeps the target
  // for when it is answered.
  disconnectPlayerConfirmMessageBox.setText(menuText("DisconnectNetorkPlayerIndexConfirm",
                                                     "Confirm disconnection for player #%d - %s?",
                                                     {name}, {f + 1}));
  disconnectPlayerConfirmMessageBox.init(lang.get("Yes"), lang.get("No"));
  disconnectPlayerConfirmMessageBox.setEnabled(true);
  // This is the start location, by which the slots are addressed, and not the faction index f that
  // the texts show as f + 1.
  disconnectPlayerIndex = world->getFaction(f)->getStartLocationIndex();

  if (GameNetworkInterface *network = gameNetworkInterface()) {
    // The warning goes out once per language in use, each time translated into that language.
    for (const std::string &language : settings->getUniqueNetworkPlayerLanguages()) {
      const std::string notice = menuText(
          "DisconnectNetorkPlayerIndexConfirmed",
          "Notice - Admin is warning to disconnect player #%d - %s!", {name}, {f + 1}, language);
      network->sendTextMessage(notice, -1, lang.isCurrentLanguage(language), language);
    }
    Shared::Platform::sleep(noticeDelayMilliseconds);
  }
}

void Game::openKeySetup() {
  auto mainMenu = std::make_unique<MainMenu>(program);
  MainMenu *menu = mainMenu.get();
  // Ownership moves to inGameMenuState before the menu is set up. The object itself does not move,
  // so the plain pointer handed to the renderer and the key set-up stays valid as long as
  // inGameMenuState holds it.
  inGameMenuState = std::move(mainMenu);
  Renderer::getInstance().setInGameMenu(menu);
  menu->init();
  menu->setState(new MenuStateKeysetup(program, menu, &inGameMenuState));
}

}  // namespace Game
}  // namespace Vrell
