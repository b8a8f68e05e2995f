#include "facilities/game_util.h"

#include <cstdlib>

#include "global/config.h"
#include "platform/common/object_cache.h"
#include "platform/common/path_util.h"

namespace Vrell {
namespace Game {

using Shared::PlatformCommon::endsWith;
using Shared::PlatformCommon::ensureTrailingSlash;
using Shared::PlatformCommon::fileExists;

namespace {
// The source revision that the network version carries: peers of different revisions refuse
// each other, so it changes whenever what peers exchange or simulate changes.
constexpr const char *sourceRevision = "4394";
}  // namespace

const std::string gameVersion = "v3.8-dev";
const std::string sharedLibraryVersion = "v0.4.1";
const std::string revisionText = std::string("Rev: ") + sourceRevision;

std::map<std::string, std::string> customSettings;

namespace {

// The platform name and the compiler tag go into the network version that peers compare in
// their handshake, so they are fixed for every build of this project rather than read from the
// build machine: two peers built from the same sources with another g++ release must still
// accept each other. Builds must agree on the compiler flags that keep the simulation
// bit-identical (see CMakeLists.txt), not on the compiler's minor version. The tag names the
// project's toolchain, g++ 12.
constexpr const char *platformName = "Linux";
constexpr const char *compilerShortName = "GCC";
constexpr int compilerVersionNumber = 12;

// The object-cache key of the path cache, a map from lookup key to folder.
constexpr const char *pathCacheKey = "pathCache_";
constexpr const char *currentModNameKey = "current_mod_name";

std::string withTrailingSeparator(std::string folder) {
  if (!folder.empty() && !endsWith(folder, "/") && !endsWith(folder, "\\")) folder += "/";
  return folder;
}

char upperCaseAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

std::string getGameVersion() {
  return gameVersion;
}

std::string getRevisionString() {
  return revisionText;
}

// The caches are built once, on first use from whichever thread comes first.
std::string getCompilerVersionText() {
  static const std::string text =
      std::string(compilerShortName) + ": " + std::to_string(compilerVersionNumber);
  return text;
}

std::string getBuildDateTime() {
  static const std::string text = std::string(__DATE__) + " " + __TIME__;
  return text;
}

std::string getNetworkVersionWithRevision() {
  static const std::string text = gameVersion + "-" + getCompilerVersionText() + "-" + revisionText;
  return text;
}

std::string getNetworkVersionWithBuildDate() {
  static const std::string text =
      gameVersion + "-" + getCompilerVersionText() + "-" + getBuildDateTime();
  return text;
}

std::string getPlatformName() {
  static const std::string text = platformName;
  return text;
}

std::string getCrashDumpFileName() {
  return "korvane" + gameVersion + ".dmp";
}

void precomputeVersionTexts() {
  getCrashDumpFileName();
  getPlatformName();
  getRevisionString();
  getCompilerVersionText();
  getNetworkVersionWithBuildDate();
  getNetworkVersionWithRevision();
  getGameVersion();
  getBuildDateTime();
}

std::string formatNameForDisplay(std::string name) {
  if (!name.empty()) name[0] = upperCaseAscii(name[0]);
  bool upperNext = false;
  for (char &c : name) {
    if (c == '_') {
      c = ' ';
    } else if (upperNext) {
      c = upperCaseAscii(c);
      upperNext = false;
    }
    if (c == '\n' || c == '(' || c == ' ') upperNext = true;
  }
  return name;
}

std::string getCustomSetting(const std::string &key) {
  // A read never inserts: other threads read the map once start-up has filled it.
  const auto found = customSettings.find(key);
  return found == customSettings.end() ? std::string() : found->second;
}

std::string getReadWriteDataPath(const std::string &lookupKey) {
  std::string result;
  if (!lookupKey.empty()) {
    using PathCache = std::map<std::string, std::string>;
    const PathCache *cache = Shared::PlatformCommon::ObjectCache::getItem<PathCache>(pathCacheKey);
    const auto found = cache->find(lookupKey);
    if (found != cache->end()) result = withTrailingSeparator(found->second);
  }
  if (result.empty()) {
    if (const char *home = std::getenv("VRELLHOME")) result = withTrailingSeparator(home);
  }
  return result;
}

std::string resolveCoreDataPath(std::string basePath, const std::string &fileName) {
  if (!basePath.empty()) ensureTrailingSlash(basePath);
  std::string userData = Config::getInstance().getString("UserData_Root", "");
  if (!userData.empty()) ensureTrailingSlash(userData);
  std::string modFolder = getCustomSetting(currentModNameKey);
  if (!modFolder.empty()) ensureTrailingSlash(modFolder);

  if (!modFolder.empty() && (fileName.empty() || fileExists(modFolder + fileName))) {
    return modFolder + fileName;
  }
  if (!userData.empty() && (fileName.empty() || fileExists(userData + fileName))) {
    return userData + fileName;
  }
  return basePath + fileName;
}

}  // namespace Game
}  // namespace Vrell
