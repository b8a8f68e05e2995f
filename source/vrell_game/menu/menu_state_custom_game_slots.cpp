// The host lobby's slots: controllers, the clients' slot-switch requests and the server's
// connection slots.
#include <algorithm>
#include <exception>
#include <initializer_list>
#include <memory>
#include <string>

#include "game/game_settings.h"
#include "global/lang.h"
#include "menu/menu_state_custom_game.h"
#include "network/connection_slot.h"
#include "network/network_manager.h"
#include "network/network_message_lobby.h"
#include "network/server_interface.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/socket.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

// The error log takes one formatted buffer of this size.
constexpr std::size_t maxErrorTextLength = 8095;
// The multiplier item of 1.0, which slots without a computer player keep.
constexpr int neutralMultiplierIndex = 5;
// The request carries the player's name.
constexpr int switchFlagPlayerName = 16;

// site: the operation that caught the error, named with its scopes.
std::string slotErrorText(const Shared::Util::SourceSite &site, const std::string &cause) {
  std::string text =
      Shared::Util::formatText(KORVANE_LOCATION_SHORT_FORMAT "\nError detected:\n%s\n",
                               KORVANE_SITE_ARGS(site), cause.c_str());
  if (text.size() > maxErrorTextLength) text.resize(maxErrorTextLength);
  return text;
}

bool withoutMultiplier(int control) {
  return control == ctClosed || control == ctNetwork || control == ctHuman;
}

// The multiplier item a computer player of the control starts with; -1 for the other controls.
int computerMultiplierIndex(int control) {
  switch (control) {
    case ctCpuEasy:
    case ctNetworkCpuEasy:
      return 0;  // 0.5
    case ctCpu:
    case ctNetworkCpu:
      return 5;  // 1.0
    case ctCpuUltra:
    case ctNetworkCpuUltra:
      return 10;  // 1.5
    case ctCpuMega:
    case ctNetworkCpuMega:
      return 20;  // 2.5
    default:
      return -1;
  }
}

}  // namespace

void MenuStateCustomGame::syncResourceMultiplier(int slot) {
  GraphicListBox &list = listBoxRMultiplier[slotAt(slot)];
  const int control = listBoxControls[slotAt(slot)].getSelectedItemIndex();
  const int computerIndex = computerMultiplierIndex(control);
  if (withoutMultiplier(control)) {
    list.setSelectedItemIndex(neutralMultiplierIndex);
    list.setEnabled(false);
  } else if (computerIndex >= 0) {
    list.setSelectedItemIndex(computerIndex);
    if (!checkBoxScenario.getValue()) list.setEnabled(true);
  }
  list.setEditable(list.getEnabled());
  list.setVisible(!withoutMultiplier(control));
}

void MenuStateCustomGame::syncAllResourceMultipliers() {
  for (int i = 0; i < slotCount; ++i) syncResourceMultiplier(i);
}

void MenuStateCustomGame::updateControlers() {
  try {
    const int players = std::min(mapInfo.players, slotCount);
    const auto controlOf = [this](int i) {
      return listBoxControls[slotAt(i)].getSelectedItemIndex();
    };
    bool humanWithinMap = false;
    for (int i = 0; i < players; ++i) humanWithinMap = humanWithinMap || controlOf(i) == ctHuman;

    if (!humanWithinMap && !headless) {
      int chosen = -1;
      for (int i = 0; i < players && chosen < 0; ++i) {
        if (controlOf(i) == ctClosed) chosen = i;
      }
      for (int i = 0; i < players && chosen < 0; ++i) {
        if (controlOf(i) >= ctCpuEasy && controlOf(i) <= ctCpuMega) chosen = i;
      }
      if (chosen < 0) {
        // Every slot within the map is a network slot: the host takes the first from its client.
        chosen = 0;
        ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
        ConnectionSlot *held = server != nullptr ? server->getSlot(0) : nullptr;
        if (held != nullptr && held->isConnected()) server->removeSlot(0, -1);
      }
      listBoxControls[slotAt(chosen)].setSelectedItemIndex(ctHuman);
      // Emptied first, the label is the first human's and so takes the default name.
      labelPlayerNames[slotAt(chosen)].setText("");
      labelPlayerNames[slotAt(chosen)].setText(getHumanPlayerName());
    }

    for (int i = std::max(players, 0); i < slotCount; ++i) {
      const int control = controlOf(i);
      if (control != ctNetwork && control != ctNetworkUnassigned) {
        listBoxControls[slotAt(i)].setSelectedItemIndex(ctClosed);
      }
    }
  } catch (const std::exception &e) {
    const std::string text = slotErrorText(KORVANE_HERE, e.what());
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    throw korvane_runtime_error(text);
  }
}

void MenuStateCustomGame::applySwitchRequest(const SwitchSetupRequest &request, int row,
                                             ConnectionSlot *connection, bool nameAlways) {
  const std::string faction = request.getSelectedFactionName();
  if (!faction.empty() && connection != nullptr &&
      faction != Lang::getInstance().get("DataMissing", connection->getNetworkPlayerLanguage())) {
    listBoxFactions[slotAt(row)].setSelectedItem(faction);
  }
  GraphicListBox &teams = listBoxTeams[slotAt(row)];
  // A team beyond the list would select an item that does not exist; the rest still applies.
  const int team = request.getToTeam();
  if (team >= 0 && team < teams.getItemCount()) teams.setSelectedItemIndex(team);
  const std::string name = request.getNetworkPlayerName();
  if (nameAlways) {
    if (!name.empty()) labelPlayerNames[slotAt(row)].setText(name);
  } else if ((request.getSwitchFlags() & switchFlagPlayerName) != 0) {
    labelPlayerNames[slotAt(row)].setText(name == unassignedName ? "" : name);
  }
}

void MenuStateCustomGame::switchSetupForSlots(SwitchSetupRequest **requests,
                                              ServerInterface *server, int first, int end,
                                              bool restricted) {
  if (requests == nullptr || server == nullptr) return;
  for (int i = std::max(first, 0); i < std::min(end, slotCount); ++i) {
    const int control = listBoxControls[slotAt(i)].getSelectedItemIndex();
    std::unique_ptr<SwitchSetupRequest> request;
    {
      // Taken out of the table, the request is ours: a slot's thread storing a newer one then
      // makes a new entry instead of writing over the one read here. The host's lock comes first,
      // as where the slots store their requests.
      Shared::Platform::ScopedMutexLock serverLock(server->getServerMutex(),
                                                   KORVANE_MUTEX_OWNER_ID);
      Shared::Platform::ScopedMutexLock tableLock(server->getSwitchSetupRequestsMutex(),
                                                  KORVANE_MUTEX_OWNER_ID);
      if (requests[i] == nullptr) continue;
      const bool takenInRestrictedPass =
          control == ctNetworkUnassigned || (i >= mapInfo.players && control == ctNetwork);
      if (restricted && !takenInRestrictedPass) continue;
      request.reset(requests[i]);
      requests[i] = nullptr;
    }
    if (control != ctNetwork && control != ctNetworkUnassigned) continue;

    // A request that fails half-way is logged and goes; the others are still carried out.
    const auto applyLogged = [operation = __func__](const auto &apply) {
      try {
        apply();
      } catch (const std::exception &e) {
        SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                                 KORVANE_SOURCE_FILE, KORVANE_NAME_ARGS(operation), __LINE__,
                                 e.what());
      }
    };
    const int target = request->getToFactionIndex();
    if (target == -1) {
      applyLogged([&] { applySwitchRequest(*request, i, server->getSlot(i), false); });
      continue;
    }
    if (!server->switchSlot(i, target)) continue;
    applyLogged([&] {
      applySwitchRequest(*request, target, server->getSlot(target), true);
      if (control != ctNetworkUnassigned) return;
      server->removeSlot(i, -1);
      listBoxControls[slotAt(i)].setSelectedItemIndex(ctClosed);
      const bool shown = i < mapInfo.players;
      for (GraphicComponent *widget : std::initializer_list<GraphicComponent *>{
               &labelPlayers[slotAt(i)], &labelPlayerNames[slotAt(i)], &listBoxControls[slotAt(i)],
               &listBoxFactions[slotAt(i)], &listBoxTeams[slotAt(i)], &labelNetStatus[slotAt(i)]}) {
        widget->setVisible(shown);
      }
    });
  }
}

bool MenuStateCustomGame::hasNetworkGameSettings() const {
  for (int i = 0; i < slotCount; ++i) {
    const int control = listBoxControls[slotAt(i)].getSelectedItemIndex();
    if (control == ctNetworkUnassigned) return true;
    if (control == ctNetwork && i < mapInfo.players) return true;
  }
  return false;
}

void MenuStateCustomGame::closeUnusedSlots() {
  try {
    if (checkBoxScenario.getValue()) return;
    ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
    for (int i = 0; i < slotCount; ++i) {
      const int control = listBoxControls[slotAt(i)].getSelectedItemIndex();
      if (control != ctNetwork && control != ctNetworkUnassigned) continue;
      ConnectionSlot *connection = server != nullptr ? server->getSlot(i) : nullptr;
      if (connection != nullptr && connection->isConnected() && connection->getGotIntro()) {
        continue;
      }
      listBoxControls[slotAt(i)].setSelectedItemIndex(ctClosed);
      // A client still in its handshake would keep the slot as an unassigned one; it goes, so
      // that the slot is closed for the launch.
      if (connection != nullptr && connection->isConnected()) server->removeSlot(i, -1);
    }
    updateNetworkSlots();
  } catch (const std::exception &e) {
    const std::string text = slotErrorText(KORVANE_HERE, e.what());
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    throw korvane_runtime_error(text);
  }
}

void MenuStateCustomGame::updateNetworkSlots() {
  try {
    ServerInterface *server = NetworkManager::getInstance().getServerInterface();
    if (hasNetworkGameSettings()) {
      if (!upnpDiscoveryStarted) {
        upnpDiscoveryStarted = true;
        server->getServerSocket()->NETdiscoverUPnPDevices();
      }
    } else {
      upnpDiscoveryStarted = false;
    }

    for (int i = 0; i < slotCount; ++i) {
      GraphicListBox &controls = listBoxControls[slotAt(i)];
      if (server->getSlot(i) == nullptr && controls.getSelectedItemIndex() == ctNetwork) {
        try {
          server->addSlot(i);
        } catch (const std::exception &e) {
          const std::string text = slotErrorText(KORVANE_HERE, e.what());
          SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
          generalErrorPending = true;
          generalErrorText = server->hasBoundGamePort()
                                 ? std::string(e.what())
                                 : Lang::getInstance().get("ErrorBindingPort") + " : " +
                                       std::to_string(server->getGamePort());
          // A computer player takes the slot, which then asks for no connection.
          controls.setSelectedItemIndex(ctCpu);
        }
      }

      ConnectionSlot *connection = server->getSlot(i);
      if (connection == nullptr) continue;
      const int control = controls.getSelectedItemIndex();
      if (control == ctNetwork && (connection->isConnected() || i < mapInfo.players)) {
        if (!connection->getCanAcceptConnections()) connection->setCanAcceptConnections(true);
        continue;
      }
      if (connection->getCanAcceptConnections()) connection->setCanAcceptConnections(false);
      if (connection->isConnected()) {
        // The client stays, without a slot, and may ask for a free one.
        if (control != ctNetworkUnassigned) controls.setSelectedItemIndex(ctNetworkUnassigned);
      } else {
        server->removeSlot(i, -1);
        if (control == ctNetworkUnassigned) controls.setSelectedItemIndex(ctClosed);
      }
    }
  } catch (const std::exception &e) {
    const std::string text = slotErrorText(KORVANE_HERE, e.what());
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    generalErrorPending = true;
    generalErrorText = text;
  }
}

}  // namespace Game
}  // namespace Vrell
