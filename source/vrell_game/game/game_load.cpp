// The load phase of a match: the loading screen, the network layer's error hook and the content
// that the match setup names, read into the world in a fixed order.
#include <SDL/SDL.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "facilities/game_util.h"
#include "facilities/logger.h"
#include "game/game.h"
#include "game/phase_timing.h"
#include "game/scenario.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "main/crash_report.h"
#include "network/network_interface.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/chrono.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "sound/sound_renderer.h"
#include "types/type_loading.h"
#include "util/format.h"
#include "util/path_names.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace {

std::string withTrailingSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// Between two loaders: the window stays responsive and its pending events are handled.
void yieldToWindow() {
  Shared::Platform::sleep(0);
  processLoaderEvents();
}

// Whether path lies below folder once both are made absolute and ".." folded.
bool liesInside(const std::string &path, const std::string &folder) {
  std::error_code error;
  const std::filesystem::path file = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  const std::filesystem::path base = std::filesystem::weakly_canonical(folder, error);
  if (error || base.empty()) return false;
  const std::filesystem::path relative = file.lexically_relative(base);
  return !relative.empty() && *relative.begin() != "..";
}

}  // namespace

std::string Game::resolveScenarioFile() const {
  const std::string &name = gameSettings.getScenario();
  const std::string &given = gameSettings.getScenarioDir();
  if (given.empty()) return given;
  const Config &config = Config::getInstance();
  std::vector<std::string> folders = config.getPathListForType(dfScenarios);
  for (const std::string &folder : config.getPathListForType(dfTutorials)) {
    folders.push_back(folder);
  }
  // Without a name no scenario runs, yet its folder is still searched for the match's content.
  if (name.empty()) {
    for (const std::string &folder : folders) {
      if (liesInside(given, folder)) return given;
    }
    return "";
  }
  // The name becomes two components of the path: one that climbs out would reach a file
  // outside every configured folder.
  if (!Shared::Util::isPlainFolderName(name)) {
    throw korvane_runtime_error(
        formatText("Error loading scenario [%s]: a scenario name must be a plain folder name",
                   name.c_str()),
        true);
  }
  // A host names the folder: one outside the configured ones could make the match read and run
  // whatever it points at, so only the scenario of that name in a configured folder is used.
  const bool isScenarioFile = std::filesystem::path(given).filename().string() == name + ".xml";
  if (isScenarioFile) {
    for (const std::string &folder : folders) {
      if (liesInside(given, folder)) return given;
    }
  }
  const std::string found = Scenario::getScenarioPath(folders, name);
  if (!found.empty()) return found;
  // Where the scenario would lie: the scenario loader then reports it missing.
  return folders.empty() ? name + ".xml"
                         : withTrailingSlash(folders.front()) + name + "/" + name + ".xml";
}

void Game::load(int loadTypes) {
  // Keyframes and the lag correction divide world frames by it.
  if (gameSettings.getNetworkFramePeriod() < 1) {
    throw korvane_runtime_error(
        formatText("Invalid networkFramePeriod = %d in the match setup: the world frames between "
                   "two network keyframes must be 1 or more",
                   gameSettings.getNetworkFramePeriod()),
        true);
  }

  Shared::Util::ScopeTimer perf = phaseTimer();
  KORVANE_PHASE_LINE(perf);
  LoadedFileList loadedFiles;

  if (!displayMessageHookInstalled) {
    previousDisplayMessageHook = NetworkInterface::getDisplayMessageFunction();
    displayMessageHookInstalled = true;
  }
  NetworkInterface::setDisplayMessageFunction(&Game::ErrorDisplayMessage);

  KORVANE_TRACE(SystemFlags::debugSystem, " loadTypes = %d, gameSettings = [%s]\n", loadTypes,
                gameSettings.toString().c_str());

  SoundRenderer::getInstance().stopAllSounds(fadeMusicMilliseconds);

  const std::string mapName = gameSettings.getMap();
  const std::string tilesetName = gameSettings.getTileset();
  const std::string techName = gameSettings.getTech();
  const std::string scenarioName = gameSettings.getScenario();
  const std::string dataFolder = withTrailingSlash(getReadWriteDataPath("data"));
  const std::string userFolder =
      withTrailingSlash(Config::getInstance().getString("UserData_Root", ""));

  Logger &logger = Logger::getInstance();
  Lang &lang = Lang::getInstance();
  const std::string hintsOf = "data/lang/hint/hint_";
  const std::string englishHints =
      resolveCoreDataPath(dataFolder, hintsOf + Lang::getDefaultLanguage() + ".lng");
  std::string languageHints =
      resolveCoreDataPath(dataFolder, hintsOf + lang.getLanguage() + ".lng");
  const std::string userLanguageHints = userFolder + hintsOf + lang.getLanguage() + ".lng";
  if (Shared::PlatformCommon::fileExists(userLanguageHints)) languageHints = userLanguageHints;
  if (!Shared::PlatformCommon::fileExists(languageHints)) languageHints = englishHints;
  if (!Shared::PlatformCommon::fileExists(englishHints)) {
    KORVANE_TRACE(SystemFlags::debugError, " file [%s] not found\n", englishHints.c_str());
  } else {
    logger.loadGameHints(englishHints, languageHints, true);
  }

  // The pictures are looked for beside the scenario file the load reads, never in a folder
  // outside the configured ones that a host named.
  const std::string scenarioFile = resolveScenarioFile();
  GameSettings picturedSettings = gameSettings;
  picturedSettings.setScenarioDir(scenarioFile);
  if ((loadTypes & loadLoadingImage) != 0) {
    findLoadingLogoFile(&picturedSettings, &logger, "loading_screen*.*");
    processLoaderEvents();
  }
  KORVANE_PHASE_LINE(perf);
  loadHudTexture(&picturedSettings);

  markCellTexture = Renderer::findTexture(dataFolder + "data/core/misc_textures/mark_cell.png");
  unmarkCellTexture = Renderer::findTexture(dataFolder + "data/core/misc_textures/unmark_cell.png");
  highlightCellTexture = Renderer::findTexture(dataFolder + "data/core/misc_textures/pointer.png");

  const std::string scenarioFolder = scenarioFolderOf(scenarioFile, scenarioName);
  KORVANE_PHASE_LINE(perf);

  const Config &config = Config::getInstance();
  if ((loadTypes & loadTileset) != 0) {
    world->loadTileset(config.getPathListForType(dfTilesets, scenarioFolder), tilesetName,
                       &checksum, loadedFiles);
  }
  KORVANE_PHASE_LINE(perf);
  yieldToWindow();

  std::set<std::string> factionTypes;
  for (int i = 0; i < gameSettings.getFactionCount(); ++i) {
    factionTypes.insert(gameSettings.getFactionTypeName(static_cast<uint32_t>(i)));
  }
  KORVANE_PHASE_LINE(perf);
  if ((loadTypes & loadTechTree) != 0) {
    world->loadTech(config.getPathListForType(dfTechs, scenarioFolder), techName, factionTypes,
                    &checksum, loadedFiles);
  }
  KORVANE_PHASE_LINE(perf);
  yieldToWindow();

  if ((loadTypes & loadMap) != 0) {
    world->loadMap(Map::getMapPath(mapName, scenarioFolder, true), &checksum);
  }
  KORVANE_PHASE_LINE(perf);
  yieldToWindow();

  if ((loadTypes & loadScenario) != 0 && !scenarioName.empty()) {
    const bool isTutorial = Scenario::isTutorialPath(scenarioFile);
    lang.loadScenarioStrings(scenarioFile, scenarioName, isTutorial);
    world->loadScenario(scenarioFile, &checksum, false, loadGameNode);
  }
  KORVANE_PHASE_LINE(perf);
  Shared::Platform::sleep(0);
  if (!Shared::Platform::RuntimeFlags::headless && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    SDL_PumpEvents();
  }

  perf.printKeptIfSlow(phaseReportMilliseconds);
}

void Game::ErrorDisplayMessage(const char *msg, bool /*exitApp*/) {
  const char *text = msg != nullptr ? msg : "";
  KORVANE_TRACE(SystemFlags::debugSystem, " %s\n", text);
  if (Shared::Platform::RuntimeFlags::headless) {
    // Nobody looks at a headless match's box: the operator reads the error output.
    std::fprintf(stderr, "%s\n", text);
    SystemFlags::handleDebug(SystemFlags::debugError, "%s\n", text);
  }
  if (activeGame == nullptr) return;
  activeGame->showErrorMessageBox(text, "Error detected", false);
}

void Game::showErrorMessageBox(const std::string &text, const std::string &header, bool toggle) {
  if (!toggle) errorMessageBox.setEnabled(false);
  if (errorMessageBox.getEnabled()) {
    errorMessageBox.setEnabled(false);
    return;
  }
  errorMessageBox.setText(messageBoxText(text));
  errorMessageBox.setHeader(header);
  errorMessageBox.setEnabled(true);
}

}  // namespace Game
}  // namespace Vrell
