// The world's diagnostic dump: every faction's state and the units waiting to be undertaken, in
// the world log file or in short on the standard output, with the whole match saved beside it.
// Asked for when an order cannot be resolved and by a key of the match.
#include <cstdio>
#include <exception>
#include <string>

#include "facilities/game_util.h"
#include "game/game.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "util/system_flags.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

namespace {

std::string dumpFilePath() {
  const Config &config = Config::getInstance();
  const std::string fileName = config.getString("DebugWorldLogFile", "debugWorld.log");
  const std::string logsFolder = getReadWriteDataPath("logs");
  if (!logsFolder.empty()) return logsFolder + fileName;
  std::string userData = config.getString("UserData_Root", "");
  if (!userData.empty()) userData += "/";
  return userData + fileName;
}

void reportDumpFailure(const std::string &path) {
  if (SystemFlags::isEnabled(SystemFlags::debugError)) {
    SystemFlags::handleDebug(SystemFlags::debugError, "Cannot write the world debug dump to [%s]\n",
                             path.c_str());
  }
}

}  // namespace

std::string World::dumpWorldToLog(bool consoleOnly) const {
  const std::string path = dumpFilePath();
  if (consoleOnly) {
    std::printf("World debug information:\n========================\n");
    for (int i = 0; i < getFactionCount(); ++i) {
      const Faction *faction = factions[static_cast<std::size_t>(i)];
      std::printf("Faction detail for index: %d\n--------------------------\n", i);
      std::printf("FactionName = %s\n", faction->getType()->getName(false).c_str());
      std::printf("FactionIndex = %d\n", faction->getIndex());
      std::printf("teamIndex = %d\n", faction->getTeam());
      std::printf("startLocationIndex = %d\n", faction->getStartLocationIndex());
      std::printf("thisFaction = %d\n", faction->getThisFaction() ? 1 : 0);
      std::printf("control = %d\n", static_cast<int>(faction->getControlType()));
    }
  } else {
    std::string text = "World debug information:\n========================\n";
    for (int i = 0; i < getFactionCount(); ++i) {
      text += "Faction detail for index: " + std::to_string(i) + "\n--------------------------\n";
      text += factions[static_cast<std::size_t>(i)]->toString() + "\n";
    }
    text += "Undertake stats:\n";
    for (const Faction *faction : factions) {
      text += "Faction: " + faction->getType()->getName(false) + "\n";
      for (int i = faction->getUnitCount() - 1; i >= 0; --i) {
        const Unit *unit = faction->getUnit(i);
        if (!unit->getToBeUndertaken()) continue;
        text += "Undertake unit index = " + std::to_string(i) + unit->getFullName() + "\n";
      }
    }
    std::FILE *file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
      reportDumpFailure(path);
    } else {
      const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
      if (std::fclose(file) != 0 || !written) reportDumpFailure(path);
    }
  }
  if (game != nullptr) {
    // The dump serves the error that asked for it: a save that fails must not take its place.
    try {
      game->saveGame(GameConstants::savedGameDefaultFile, "saved/");
    } catch (const std::exception &e) {
      SystemFlags::handleDebug(SystemFlags::debugError,
                               "Cannot save the game beside the world debug dump: %s\n", e.what());
    }
  }
  return path;
}

}  // namespace Game
}  // namespace Vrell
