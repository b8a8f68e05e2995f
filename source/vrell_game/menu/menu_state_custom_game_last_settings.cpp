// The host lobby's game-settings files: the settings of the last match it started, and the
// default set-ups it opens with.
#include <ctime>
#include <exception>
#include <string>

#include "facilities/game_util.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "menu/menu_state_custom_game.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "platform/common/path_util.h"
#include "platform/sdl/mutex.h"
#include "platform/sdl/wall_clock.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Util::formatText;
using Shared::Util::SystemFlags;

// Returns the bare name if the file is under the user data root or at the name as given, the full
// path if it is only in the data folder, and an empty string if it is in none of them.
std::string MenuStateCustomGame::findGameSetupFile(const std::string &fileName) {
  std::string root = Config::getInstance().getString("UserData_Root", "");
  // Adds the missing separator: "/home/a" becomes "/home/a/". An empty root stays empty, so the
  // name is not turned into a path from the file system's root.
  if (!root.empty() && root.back() != '/' && root.back() != '\\') root += '/';
  if (Shared::PlatformCommon::fileExists(root + fileName) ||
      Shared::PlatformCommon::fileExists(fileName)) {
    return fileName;
  }
  const std::string dataFolder = getReadWriteDataPath(GameConstants::dataPathKey);
  if (!dataFolder.empty() && Shared::PlatformCommon::fileExists(dataFolder + fileName)) {
    return dataFolder + fileName;
  }
  return "";
}

void MenuStateCustomGame::saveGameSettingsToFile(const std::string &fileName) {
  GameSettings record;
  // This overload fills the record from the lobby's widgets; the one that takes a file name goes
  // the other way.
  loadGameSettings(&record, false);
  CoreData::getInstance().saveGameSettingsToFile(fileName, &record, checkBoxAdvanced.getValue());
}

// Returns the settings the lobby ends up with: the file's record, or the earlier state of the
// widgets if nothing was read or an error occurred.
GameSettings MenuStateCustomGame::loadGameSettingsFromFile(const std::string &fileName) {
  GameSettings fallback;
  // Taken before a widget changes, since it supplies a missing map and is what the error path
  // restores.
  loadGameSettings(&fallback, false);
  GameSettings record;
  try {
    // Nothing read leaves the widgets as they are: an empty record would close every slot.
    if (!CoreData::getInstance().loadGameSettingsFromFile(fileName, &record)) return fallback;
    // A file that names no map keeps the map the lobby shows.
    if (record.getMap().empty()) {
      record.setMap(fallback.getMap());
      // The filter goes with the map, so that the map is looked for in its own group.
      record.setMapFilterIndex(fallback.getMapFilterIndex());
    }
    if (headless) {
      for (int i = 0; i < GameSettings::maxSlots; ++i) {
        // A headless host has nobody at the screen, so a slot saved as human is opened to a
        // network player.
        if (record.getFactionControl(i) == ctHuman) record.setFactionControl(i, ctNetwork);
      }
    }
    setupUIFromGameSettings(&record);
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError, KORVANE_LOCATION_FORMAT " Error [%s]\n",
                             KORVANE_LOCATION_ARGS, e.what());
    if (SystemFlags::isEnabled(SystemFlags::debugSystem)) {
      SystemFlags::handleDebug(SystemFlags::debugSystem, KORVANE_LOCATION_FORMAT " ERROR = [%s]\n",
                               KORVANE_LOCATION_ARGS, e.what());
    }
    showMessageBox(e.what(), "Error", false);
    // The set-up may have failed halfway, so the widgets go back to the earlier state and the
    // returned record matches them.
    setupUIFromGameSettings(&fallback);
    record = fallback;
  }
  return record;
}

void MenuStateCustomGame::loadGameSettings(const std::string &fileName) {
  GameSettings record = loadGameSettingsFromFile(fileName);
  // A map can still be missing here, for instance if the lobby showed none; the record is then
  // filled from the widgets again.
  if (record.getMap().empty()) loadGameSettings(&record, false);
  ServerInterface *server = NetworkManager::getInstance().getServerInterface(false);
  if (server != nullptr) handSettingsToServer(server, &record);

  // Locked only now, when the widgets and the server have the new settings. The flags are raised
  // even if the file could not be read.
  Shared::Platform::ScopedMutexLock lock(getLobbyMutex(), KORVANE_MUTEX_OWNER_ID);
  if (checkBoxPublishServer.getValue()) republishPending = true;
  if (hasNetworkGameSettings()) {
    settingsChangePending = true;
    lastSettingsChangeTime = Shared::Platform::wallClockSeconds();
  }
}

void MenuStateCustomGame::RestoreLastGameSettings() {
  loadGameSettings(lastGameSettingsFile);
}

}  // namespace Game
}  // namespace Vrell
