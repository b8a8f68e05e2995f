/*
 * Turns the four path options and two settings into entries of a process-wide path cache and into
 * the font search's folders, and finds the folder that holds the settings file. Both public
 * functions fetch the same cache by its key, so what one stores the other sees. setupCustomPaths
 * takes the options one after another and stops at the first invalid one. locateSettingsFolder
 * reads the settings folder stored that way and, when it has to search by itself, writes the
 * folder it finds back into the cache.
 */
#include "main/custom_paths.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "global/config.h"
#include "global/game_constants.h"
#include "graphics/font_search.h"
#include "main/command_line.h"
#include "platform/common/object_cache.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "util/properties.h"

namespace Vrell {
namespace Game {

using Shared::Platform::RuntimeFlags;

namespace {

using PathCache = std::map<std::string, std::string>;

// The three results lead to different steps: absent lets the caller fall back on a setting,
// invalid makes it return 1, and only valid means that the value was filled in.
enum class PathValue { absent, invalid, valid };

// The option's value with its path tags expanded; an invalid option is reported with the usage
// text.
PathValue readPathOption(int argc, char **argv, const char *option, std::string &value) {
  if (!findCommandArgument(argc, argv, option)) return PathValue::absent;
  const std::vector<std::string> pieces = getCommandArgumentPieces(argc, argv, option);
  if (!hasCommandArgumentValue(pieces)) {
    int index = -1;
    // The form with "=" is looked for first, as getCommandArgumentPieces does, so the message
    // names the argument the pieces came from. If that fails, the plain search must succeed
    // because the same search matched above, so the index is valid for argv.
    if (!findCommandArgument(argc, argv, std::string(option) + "=", &index)) {
      findCommandArgument(argc, argv, option, &index);
    }
    // "--ini-path=" gives two pieces and prints an empty value; "--ini-path" alone gives one
    // piece, so the size is tested before piece 1 is read.
    std::printf("\nInvalid path specified on commandline [%s] value [%s]\n\n", argv[index],
                pieces.size() >= 2 ? pieces[1].c_str() : "");
    printCommandLineHelp(argc > 0 ? argv[0] : "", false);
    return PathValue::invalid;
  }
  value = pieces[1];
  Shared::Util::Properties::expandTagsInValue(value);
  return PathValue::valid;
}

// The format must hold exactly one %s, which takes the value.
void verboseLine(const char *format, const std::string &value) {
  if (RuntimeFlags::verbose) std::printf(format, value.c_str());
}

}  // namespace

int setupCustomPaths(int argc, char **argv, const Config *config) {
  PathCache &pathCache =
      *Shared::PlatformCommon::ObjectCache::getItem<PathCache>(GameConstants::pathCacheKey);

  std::string value;
  switch (readPathOption(argc, argv, "--data-path", value)) {
    case PathValue::invalid:
      return 1;
    case PathValue::valid:
      // The value was not empty before its tags were expanded; this test covers one that expands
      // to nothing, which is stored empty.
      if (!value.empty()) Shared::PlatformCommon::ensureTrailingSlash(value);
      pathCache[GameConstants::dataPathKey] = value;
      verboseLine("Using custom data path [%s]\n", value);
      break;
    case PathValue::absent:
      if (config != nullptr) {
        const std::string setting = config->getString("DataPath", "");
        if (!setting.empty()) {
          std::string folder = setting;
          Shared::PlatformCommon::ensureTrailingSlash(folder);
          pathCache[GameConstants::dataPathKey] = folder;
          verboseLine("Using ini specified data path [%s]\n", setting);
        }
      }
      break;
  }

  switch (readPathOption(argc, argv, "--ini-path", value)) {
    case PathValue::invalid:
      return 1;
    case PathValue::valid:
      // Stored without adding a slash, unlike the data folder; locateSettingsFolder adds one to
      // its own copy before it appends the file name.
      pathCache[GameConstants::iniPathKey] = value;
      verboseLine("Using custom ini path [%s]\n", value);
      break;
    case PathValue::absent:
      break;
  }

  switch (readPathOption(argc, argv, "--log-path", value)) {
    case PathValue::invalid:
      return 1;
    case PathValue::valid:
      pathCache[GameConstants::logsPathKey] = value;
      verboseLine("Using custom logs path [%s]\n", value);
      break;
    case PathValue::absent:
      if (config != nullptr) {
        const std::string setting = config->getString("LogPath", "");
        if (!setting.empty()) {
          pathCache[GameConstants::logsPathKey] = setting;
          verboseLine("Using ini specified logs path [%s]\n", setting);
        }
      }
      break;
  }

  // An absent "data" entry is created empty, as the font search and the data look-ups expect.
  Shared::Graphics::fontSearchDataPath = pathCache[GameConstants::dataPathKey];

  switch (readPathOption(argc, argv, "--font-path", value)) {
    case PathValue::invalid:
      return 1;
    case PathValue::valid:
      Shared::Graphics::fontSearchCustomPath = value;
      verboseLine("Using custom fonts path [%s]\n", value);
      break;
    case PathValue::absent:
      break;
  }
  return 0;
}

int locateSettingsFolder() {
  constexpr const char *settingsFile = "vrell.ini";
  PathCache &pathCache =
      *Shared::PlatformCommon::ObjectCache::getItem<PathCache>(GameConstants::pathCacheKey);
  // A look-up with find, since indexing the map would create an empty entry.
  const auto given = pathCache.find(GameConstants::iniPathKey);
  std::vector<std::string> looked;
  if (given != pathCache.end() && !given->second.empty()) {
    std::string folder = given->second;
    Shared::PlatformCommon::ensureTrailingSlash(folder);
    // A folder that was named explicitly is the only one tried: if the file is not there, the
    // search fails instead of falling back on the working folder.
    if (Shared::PlatformCommon::fileExists(folder + settingsFile)) return 0;
    looked.push_back(folder);
  } else {
    // Found in the working folder, the file needs no cache entry, and the paths stay relative.
    if (Shared::PlatformCommon::fileExists(settingsFile)) return 0;
    std::error_code error;
    // The error_code form does not throw; the result only serves the message at the end.
    looked.push_back(std::filesystem::current_path(error).string() + "/");
    std::filesystem::path folder =
        std::filesystem::path(Shared::PlatformCommon::getDirectoryFromPath(
                                  Shared::Util::Properties::getApplicationPath()))
            .lexically_normal();
    // A path that ends in a slash has an empty last part, and its parent is the same folder
    // without the slash. Without this step the first climb would stay in place and use up one of
    // the three tries.
    if (!folder.has_filename()) folder = folder.parent_path();
    // For a program in /src/build/release this tries /src/build/release/, /src/build/ and /src/.
    // The count also ends the climb at the root, whose parent is the root itself.
    for (int up = 0; up < 3 && !folder.empty(); ++up, folder = folder.parent_path()) {
      const std::string candidate = folder.string() + "/";
      looked.push_back(candidate);
      if (!Shared::PlatformCommon::fileExists(candidate + settingsFile)) continue;
      pathCache[GameConstants::iniPathKey] = candidate;
      std::string &data = pathCache[GameConstants::dataPathKey];
      // A data folder chosen by an option stays; only an empty entry takes the folder found here.
      if (data.empty()) data = candidate;
      Shared::Graphics::fontSearchDataPath = data;
      verboseLine("Using the settings and data of [%s]\n", candidate);
      return 0;
    }
  }
  std::string places;
  for (const std::string &folder : looked) places += (places.empty() ? "[" : ", [") + folder + "]";
  std::fprintf(stderr,
               "No %s in %s: start korvane from the folder that holds its data (the "
               "repository root), or name that folder with --ini-path=<folder> and "
               "--data-path=<folder>.\n",
               settingsFile, places.c_str());
  return 1;
}

}  // namespace Game
}  // namespace Vrell
