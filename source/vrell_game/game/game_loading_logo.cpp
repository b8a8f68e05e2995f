// The pictures a match shows while it loads.
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "facilities/logger.h"
#include "game/game.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "platform/common/file_search.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

namespace {

// The scenario's folder from the path of its file: ".../battle/battle.xml" gives ".../battle/".
std::string scenarioFolderOf(const GameSettings &settings) {
  // Each step below cuts from the end of a copy, so the settings keep their full path.
  std::string folder = settings.getScenarioDir();
  if (folder.empty()) return folder;
  const std::string extension = ".xml";
  if (folder.size() >= extension.size() &&
      folder.compare(folder.size() - extension.size(), extension.size(), extension) == 0) {
    // With the scenario named "battle", ".../battle/battle.xml" loses four characters here and six
    // more below. What stays ends in the slash, so file names can be appended directly.
    folder.resize(folder.size() - extension.size());
  }
  const std::size_t nameLength = settings.getScenario().size();
  // A name longer than the path gives an empty folder instead of an unsigned subtraction that
  // wraps round; the caller takes empty as having no scenario folder.
  folder.resize(folder.size() >= nameLength ? folder.size() - nameLength : 0);
  return folder;
}

// The size is compared first because the subtraction would wrap for a text shorter than the
// ending.
bool endsWith(const std::string &text, const std::string &end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Of several pictures the one whose width is closest to the screen's, then its height.
std::string closestToScreen(const std::string &folder, const std::vector<std::string> &names,
                            const std::string &filePattern) {
  // names must not be empty, since the first entry is read without a test. An ".xml" pattern does
  // not name pictures, so its first match is returned without loading a texture.
  if (names.size() < 2 || endsWith(filePattern, ".xml")) return folder + names[0];
  const bool verbose = Shared::Platform::RuntimeFlags::verbose;
  if (verbose) {
    std::printf("\nLooking for best logo from a list of: %zu using filter: [%s]\n", names.size(),
                (folder + filePattern).c_str());
  }
  const Metrics &metrics = Metrics::getInstance();
  std::size_t bestIndex = 0;
  int bestWidthDiff = std::numeric_limits<int>::max();
  int bestHeightDiff = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string candidate = folder + names[i];
    if (verbose) std::printf("Looking for best logo: %zu [%s]\n", i, candidate.c_str());
    // A candidate that is missing or does not load leaves the best so far alone. If none can be
    // used, bestIndex stays 0 and the first name is returned, which is why the caller tests the
    // file again.
    if (!Shared::PlatformCommon::fileExists(candidate)) continue;
    const Shared::Graphics::Texture2D *texture = Renderer::preloadTexture(candidate);
    if (texture == nullptr) continue;
    const int width = texture->getPixmap()->getW();
    const int height = texture->getPixmap()->getH();
    const int widthDiff = std::abs(metrics.getScreenW() - width);
    const int heightDiff = std::abs(metrics.getScreenH() - height);
    if (verbose) std::printf("Logo info: %d x %d (%d,%d)\n", width, height, widthDiff, heightDiff);
    // Width decides before height: on a 1920x1080 screen, 1920x1200 (0,120) beats 1600x1080
    // (320,0). A later 1920x1080 (0,0) ties on width and wins by height in the next branch.
    if (widthDiff < bestWidthDiff) {
      bestWidthDiff = widthDiff;
      bestHeightDiff = heightDiff;
      bestIndex = i;
      if (verbose) std::printf("#1 New best logo is [%s]\n", candidate.c_str());
    } else if (widthDiff == bestWidthDiff && heightDiff < bestHeightDiff) {
      bestHeightDiff = heightDiff;
      bestIndex = i;
      if (verbose) std::printf("#2 New best logo is [%s]\n", candidate.c_str());
    }
  }
  return folder + names[bestIndex];
}

}  // namespace

// Returns the folder whether or not a picture was found. Success shows only in result and
// loadingImageUsed, which are left untouched otherwise, so the caller must initialise both.
std::string Game::extractScenarioLogoFile(const GameSettings *settings, std::string &result,
                                          bool &loadingImageUsed, Logger *logger,
                                          const std::string &filePattern) {
  const std::string folder = scenarioFolderOf(*settings);
  if (folder.empty()) return folder;
  std::vector<std::string> names;
  Shared::PlatformCommon::findAll(folder + filePattern, names, false, false);
  if (names.empty()) return folder;
  const std::string chosen = closestToScreen(folder, names, filePattern);
  KORVANE_TRACE(Shared::Util::SystemFlags::debugSystem, " found loading screen '%s'\n",
                chosen.c_str());
  if (Shared::PlatformCommon::fileExists(chosen)) {
    result = chosen;
    if (logger != nullptr) logger->loadLoadingScreen(chosen);
    loadingImageUsed = true;
  }
  return folder;
}

void Game::findLoadingLogoFile(const GameSettings *settings, Logger *logger,
                               const std::string &filePattern) {
  // logger is used without a test here, so it must not be null, although extractScenarioLogoFile
  // accepts a null one.
  logger->setState(Lang::getInstance().get("Loading"));
  std::string result;
  bool loadingImageUsed = false;
  if (settings != nullptr) {
    extractScenarioLogoFile(settings, result, loadingImageUsed, logger, filePattern);
  }
  if (!loadingImageUsed) logger->loadLoadingScreen("");
}

}  // namespace Game
}  // namespace Vrell
