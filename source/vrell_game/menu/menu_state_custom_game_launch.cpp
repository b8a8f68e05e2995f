// The host lobby's Play Now: the last checks of the slots and the content, then the match takes
// the program over from the lobby while the network server goes on running.
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "game/game.h"
#include "game/game_settings.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "main/program.h"
#include "menu/menu_state_custom_game.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/wall_clock.h"
#include "sound/sound_renderer.h"
#include "util/source_file.h"

namespace Vrell {
namespace Game {

namespace {

// Once this many draws have failed, the slot takes the first real faction of its list, even if
// another slot has already drawn it.
constexpr int maxFactionDraws = 999;

// The text in the language when it has it there, else the fallback (an empty fallback: the
// translation as the default language gives it).
std::string textIn(const std::string &key, const std::string &language,
                   const std::string &fallback) {
  Lang &lang = Lang::getInstance();
  if (lang.hasString(key, language)) return lang.get(key, language);
  return fallback.empty() ? lang.get(key, language) : fallback;
}

// Sends one message for each distinct language among the network players, so two players who share
// a language cause a single call. Without a settings record on the server there is no list of
// languages to go by, and nothing is sent.
void tellEveryLanguage(ServerInterface *server, const std::string &key,
                       const std::string &fallback) {
  const GameSettings *settings = server->getGameSettings();
  if (settings == nullptr) return;
  for (const std::string &language : settings->getUniqueNetworkPlayerLanguages()) {
    if (language.empty()) continue;
    server->sendTextMessage(textIn(key, language, fallback), -1, true, language);
  }
}

}  // namespace

void MenuStateCustomGame::launchGame() {
  PlayNow(true);
}

// Works in stages: the slots are settled in the widgets, loadGameSettings reads them into a
// record, the record and the slots are checked, and only then does the server launch. A refusal
// returns with the lobby still in place, but slots closed and factions drawn up to that point stay
// as they were changed.
void MenuStateCustomGame::PlayNow(bool saveGame) {
  // Declared before restoreOwnership and so destroyed after it: on the early returns below, the
  // ownership flag is put back while the lobby mutex is still held.
  Shared::Platform::ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  if (saveGame) saveGameSettingsToFile(lastGameSettingsFile);

  const bool ownedServer = ownsNetworkServer;
  ownsNetworkServer = false;
  // A refusal leaves the lobby as the host of its server, as it was.
  struct RestoreOwnership {
    bool &flag;
    bool value;
    bool keep = true;
    ~RestoreOwnership() {
      if (keep) flag = value;
    }
  } restoreOwnership{ownsNetworkServer, ownedServer};

  // Comes before the draw, which skips closed slots.
  closeUnusedSlots();
  SoundRenderer::getInstance().playFx(CoreData::getInstance().getClickSoundC());

  // On a map for 4 players only slots 0 to 3 get a faction drawn; the limit of slotCount keeps the
  // index within the widget arrays.
  const int mapPlayers = std::min(static_cast<int>(mapInfo.players), slotCount);
  const std::string randomItem = formatNameForDisplay(randomFaction);
  const std::string observerItem = formatNameForDisplay(observerFaction);
  std::vector<std::string> drawn;
  int randomSlots = 0;
  auto isDrawn = [&drawn](const std::string &name) {
    return std::find(drawn.begin(), drawn.end(), name) != drawn.end();
  };
  for (int i = 0; i < mapPlayers; ++i) {
    const std::size_t at = static_cast<std::size_t>(i);
    GraphicListBox &factions = listBoxFactions[at];
    if (listBoxControls[at].getSelectedItemIndex() == ctClosed) continue;
    if (factions.getSelectedItem() != randomItem) continue;
    const int itemCount = factions.getItemCount();
    for (int draw = 1; draw <= maxFactionDraws && itemCount > 0; ++draw) {
      // The draw number is part of the seed, so repeated draws within the same millisecond still
      // start from different seeds.
      std::srand(static_cast<unsigned>(Shared::Platform::Chrono::getCurrentMillis() + draw));
      const std::string candidate =
          factions.getItems()[static_cast<std::size_t>(std::rand() % itemCount)];
      // The list also offers the random and observer entries, which are no result of a draw. A
      // faction another slot has drawn is passed over, so the drawn slots differ for as long as
      // the list has enough factions.
      if (candidate == randomItem || candidate == observerItem || isDrawn(candidate)) continue;
      factions.setSelectedItem(candidate);
      drawn.push_back(candidate);
      break;
    }
    // Still on the random entry means that no draw succeeded, for example with three random slots
    // and a tech tree of two factions. The third slot then takes the first real faction, a repeat.
    if (factions.getSelectedItem() == randomItem) {
      int fallback = -1;
      for (int item = 0; item < itemCount && fallback < 0; ++item) {
        const std::string &name = factions.getItems()[static_cast<std::size_t>(item)];
        if (name != randomItem && name != observerItem) fallback = item;
      }
      if (fallback < 0) {
        // Without a real faction there is nothing to play the slot with.
        generalErrorPending = true;
        generalErrorText =
            "[#2] There are no factions for the tech tree [" +
            (techTreeFiles.empty() ? std::string()
                                   : techTreeFiles.at(static_cast<std::size_t>(
                                         std::max(0, listBoxTechTree.getSelectedItemIndex())))) +
            "]";
        return;
      }
      factions.setSelectedItemIndex(fallback);
      drawn.push_back(factions.getSelectedItem());
    }
    ++randomSlots;
  }
  // Stays set if a later check refuses the start, so the drawn factions still count as a change to
  // pass on.
  if (randomSlots > 0) settingsChangePending = true;

  lock.release();
  GameSettings record;
  // Must follow the draw, since the record takes the faction names from the lists. The true closes
  // network slots without a client, unless a scenario is ticked, so the checks below see the slots
  // as the match would have them.
  loadGameSettings(&record, true);
  ServerInterface *server = NetworkManager::getInstance().getServerInterface();
  lock.relock();

  if (record.getMap().empty()) {
    // The match would fail at its start, after the peers were told to load it.
    showMessageBox("Map not found []", "", false);
    return;
  }

  bool contentMismatch = false;
  // Clients' data is compared only when one of the two synchronisation settings is on; otherwise
  // the loop does not run and contentMismatch stays false.
  const bool synchSetting = NetworkInterface::getAllowDownloadDataSynch() ||
                            NetworkInterface::getAllowGameDataSynchCheck();
  for (int i = 0; i < mapPlayers && synchSetting && !contentMismatch; ++i) {
    if (listBoxControls[static_cast<std::size_t>(i)].getSelectedItemIndex() != ctNetwork) continue;
    ConnectionSlot *slot = server->getSlot(i);
    contentMismatch = slot != nullptr && slot->isConnected() && !slot->getDataSynchCheckOk();
  }

  Lang &lang = Lang::getInstance();
  // Looks at all slots, also those beyond the map's player count, and reports before the data
  // mismatch when both apply.
  for (int i = 0; i < slotCount; ++i) {
    if (listBoxControls[static_cast<std::size_t>(i)].getSelectedItemIndex() !=
        ctNetworkUnassigned) {
      continue;
    }
    showMessageBox(lang.hasString("NetworkSlotUnassignedErrorUI")
                       ? lang.get("NetworkSlotUnassignedErrorUI")
                       : "Cannot start game.\nSome player(s) are not in a network game slot!",
                   "", false);
    tellEveryLanguage(server, "NetworkSlotUnassignedError",
                      "Cannot start game, some player(s) are not in a network game slot!");
    return;
  }
  if (contentMismatch) {
    showMessageBox(
        "You cannot start the game because\none or more clients do not have the same game data!",
        "Data Mismatch Error", false);
    return;
  }

  // Drawn factions exist only in this host's widgets and record until now, so they are sent out
  // even when nothing else has changed.
  if ((hasNetworkGameSettings() && settingsChangePending) || randomSlots > 0) {
    server->setGameSettings(&record, true);
    server->broadcastGameSetup(&record);
  }
  settingsChangePending = false;
  lastSettingsChangeTime = Shared::Platform::wallClockSeconds();

  // A headless host is exempt because loadGameSettings has turned its human slots into network
  // slots, and the search would find none.
  if (!isHeadlessMenu()) {
    bool human = false;
    for (int i = 0; i < mapPlayers && !human; ++i) {
      human = listBoxControls[static_cast<std::size_t>(i)].getSelectedItemIndex() == ctHuman;
    }
    if (!human) {
      showMessageBox(lang.get("NetworkSlotNoHumanErrorUI"), "", false);
      tellEveryLanguage(server, "NetworkSlotNoHumanError", "");
      return;
    }
  }

  server->setNeedToRepublishToMasterserver(checkBoxPublishServer.getValue());
  if (!server->launchGame(&record)) return;

  republishPending = false;
  broadcastSettingsPending = false;
  lastPingTime = Shared::Platform::wallClockSeconds();
  // From here the lobby gives up the server for good. The guard's destructor runs after setState
  // and would otherwise write through its reference into this menu, undoing the handover.
  restoreOwnership.keep = false;
  lock.release();
  cleanup();
  Program *owner = program;
  Game *game = new Game(owner, record, headless);
  ownsNetworkServer = false;
  owner->setState(game, true);
}

}  // namespace Game
}  // namespace Vrell
