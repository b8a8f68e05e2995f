/*
 * Builds, reads, changes and saves the layered settings stores, and finds content folders and
 * files with their help. getInstance() keeps one store per main file type in a locked registry and
 * constructs it on demand; the constructor settles the paths, loads the main file and then the
 * user file, whose folder the settings can move. Typed reads pass through layerFor() and typed
 * writes through writableLayer(), so these two must agree on when the user layer counts. reload()
 * builds a fresh store and assigns it over the registered one, which keeps references already
 * handed out valid.
 */
#include "global/config.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <map>

#include "facilities/game_util.h"
#include "platform/common/folder_operations.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/mutex.h"
#include "platform/win32/wide_path.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;
using Shared::PlatformCommon::collapseDotSegments;
using Shared::PlatformCommon::ensureTrailingSlash;
using Shared::PlatformCommon::fileExists;
using Shared::PlatformCommon::isDirectory;
using Shared::Util::SystemFlags;

namespace {

// Makes the missing folders of a file's path; the error number of the first folder that could
// not be made, 0 when the folder is there.
int createFolderOf(const std::string &filePath) {
  const std::string folder = Shared::PlatformCommon::getDirectoryFromPath(filePath);
  // An empty folder means a bare file name, which lies in the current folder, so there is nothing
  // to make.
  if (folder.empty() || isDirectory(folder)) return 0;
  const int error = Shared::PlatformCommon::createDirectoryPaths(folder);
  if (error != 0) return error;
  // Looks again after a reported success: if the path is still no folder, the caller gets ENOTDIR
  // instead of failing later when it opens the file.
  return isDirectory(folder) ? 0 : ENOTDIR;
}

// Path-cache key of the folder that holds the settings files.
constexpr const char *iniPathKey = "ini";
// Path-cache key of the game data folder.
constexpr const char *dataPathKey = "data";

// In DataFolderKind order.
constexpr const char *dataFolderNames[] = {"maps", "scenarios", "techs", "tilesets", "tutorials"};
constexpr int dataFolderCount = sizeof(dataFolderNames) / sizeof(dataFolderNames[0]);

const char *dataFolderName(DataFolderKind kind) {
  // The kind is used directly as an array index, so anything outside 0 to 4 has to stop here.
  // dfTechs, which is 2, gives "techs".
  if (kind < 0 || kind >= dataFolderCount) {
    throw korvane_runtime_error("Unknown content folder kind: " + std::to_string(kind));
  }
  return dataFolderNames[kind];
}

// The stores by their main file type. A std::map does not move its elements when others are added,
// so the references that getInstance() returns outlast later registrations.
struct Registry {
  Mutex mutex;
  std::map<ConfigType, Config> instances;
};

// Lives until process exit: references handed out must stay valid for the whole run.
Registry &registry() {
  static Registry *instance = new Registry();
  return *instance;
}

// True when types and names are both one of the two standard pairs. The constructor passes the
// names after the settings folder has been put in front, so with such a folder the names no longer
// match and the search beside the program is skipped.
bool isDefaultFileSet(const Config::ConfigTypes &types, const Config::FileNames &names) {
  return (types == Config::ConfigTypes(cfgMainGame, cfgUserGame) &&
          names == Config::FileNames("vrell.ini", "vrelluser.ini")) ||
         (types == Config::ConfigTypes(cfgMainKeys, cfgUserKeys) &&
          names == Config::FileNames("vrellkeys.ini", "vrelluserkeys.ini"));
}

bool verbose() {
  return SystemFlags::VERBOSE_MODE_ENABLED;
}

// Stored content paths may come from a peer or a download: a ".." segment would lead the
// relocated path out of the content folder it is meant to land in.
bool climbsOutOfItsFolder(const std::string &relative) {
  // Cuts the path at both kinds of slash and compares whole segments: "a/../b" climbs, "a..b/c"
  // does not. After a trailing slash start equals the size; the segment is then empty and the loop
  // ends.
  std::size_t start = 0;
  while (start <= relative.size()) {
    const std::size_t end = relative.find_first_of("/\\", start);
    const std::size_t length = (end == std::string::npos ? relative.size() : end) - start;
    if (relative.compare(start, length, "..") == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}

}  // namespace

Config &Config::getInstance(ConfigTypes types, FileNames names, MustExist mustExist) {
  Registry &reg = registry();
  // Held while the store is built, so two threads cannot build the same one. Building the
  // key-binding store calls getInstance() again on this thread, so the mutex must let its owner
  // lock it a second time.
  ScopedMutexLock lock(&reg.mutex, KORVANE_MUTEX_OWNER_ID);
  const auto found = reg.instances.find(types.first);
  if (found != reg.instances.end()) return found->second;

  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  // Built completely before it is entered in the registry, so an exception from the constructor
  // leaves no half-loaded store behind.
  Config config(types, names, mustExist);
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  Config &registered = reg.instances.emplace(types.first, config).first->second;
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  return registered;
}

// The order of the steps matters: the main file must be loaded before the user file's path is
// final, because the main file can name the folder of the user file. requestedNames keeps the
// names as passed in, while fileName becomes the resolved paths.
Config::Config(ConfigTypes types, FileNames names, MustExist mustExist)
    : configTypes(types), requestedNames(names), fileName(names), fileLoadedFlags(false, false) {
  const std::string iniFolder = getReadWriteDataPath(iniPathKey);
  if (!iniFolder.empty()) {
    fileName.first = iniFolder + fileName.first;
    fileName.second = iniFolder + fileName.second;
  }

  const std::string programFolder =
      Shared::PlatformCommon::getDirectoryFromPath(Properties::getApplicationPath());
  bool foundPath = false;
  // Looks beside the program for the standard files. A file with the "windows_" prefix is tried
  // first and wins over the plain one.
  if (isDefaultFileSet(configTypes, fileName)) {
    if (verbose()) {
      std::printf("-=-=-=-=-=-=-= looking for file in possible location  [%s]\n",
                  programFolder.c_str());
    }
    const std::string platformFile = programFolder + "windows_" + fileName.first;
    if (verbose()) {
      std::printf("-=-=-=-=-=-=-= looking for windows specific file in possible location  [%s]\n",
                  platformFile.c_str());
    }
    if (fileExists(platformFile)) {
      // The prefix applies to the main file alone: with the program in "game/",
      // "game/windows_vrell.ini" is paired with "game/vrelluser.ini".
      fileName.first = platformFile;
      fileName.second = programFolder + fileName.second;
      foundPath = true;
    } else if (fileExists(programFolder + fileName.first)) {
      fileName.first = programFolder + fileName.first;
      fileName.second = programFolder + fileName.second;
      foundPath = true;
    }
  }
  if (verbose()) std::printf("foundPath = [%d]\n", foundPath ? 1 : 0);
  // Last attempt for a required main file that is not at its path so far. If it is not beside the
  // program either, the load below reports the path tried here.
  if (mustExist.first && !fileExists(fileName.first)) {
    fileName.first = programFolder + fileName.first;
  }

  collapseDotSegments(fileName.first);
  if (verbose()) {
    std::printf("-=-=-=-=-=-=-= About to load fileName.first = [%s]\n", fileName.first.c_str());
  }
  // A required file is loaded even when it is missing, so that the load raises the error. An
  // optional missing file is passed over and its flag stays false.
  if (mustExist.first || fileExists(fileName.first)) {
    fileProperties.first.load(fileName.first, true);
    fileLoadedFlags.first = true;
  }

  if (configTypes.first == cfgMainGame || configTypes.first == cfgMainKeys) {
    // The game store reads its own main layer here, because it is not registered yet and
    // getInstance() would start building it again. The key-binding store asks the finished game
    // store, where overrides and user values count too.
    auto setting = [&](const char *key) {
      return configTypes.first == cfgMainGame ? fileProperties.first.getString(key, notFoundValue)
                                              : Config::getInstance().getString(key, notFoundValue);
    };
    std::string userFolder = setting("UserData_Root");
    // The second setting is consulted when the first is absent; when both are present,
    // "UserData_Root" decides.
    if (userFolder == notFoundValue) userFolder = setting("UserOverrideFile");
    if (userFolder != notFoundValue) {
      ensureTrailingSlash(userFolder);
      // Starts from the requested name, because fileName.second may already carry the settings or
      // program folder, which would otherwise end up in the middle of the new path.
      fileName.second = userFolder + requestedNames.second;
    }
    collapseDotSegments(fileName.second);
  }

  if (verbose()) {
    std::printf("-=-=-=-=-=-=-= About to load fileName.second = [%s]\n", fileName.second.c_str());
  }
  if (mustExist.second || fileExists(fileName.second)) {
    fileProperties.second.load(fileName.second, true);
    fileLoadedFlags.second = true;
  }

  // On a first run the user file does not exist yet. It is created and loaded empty, so the user
  // layer is in use at once and later setters write there instead of into the main layer.
  if (!fileName.second.empty() && !fileExists(fileName.second)) {
    try {
      if (verbose()) {
        KORVANE_TRACE(SystemFlags::debugSystem,
                      " attempting to auto-create cfgFile.second = [%s]\n",
                      fileName.second.c_str());
      }
      createUserFile();
      fileProperties.second.load(fileName.second, true);
      fileLoadedFlags.second = true;
    } catch (const std::exception &e) {
      // The user file stays the one in use: the user's changes belong there, and saving them into
      // the shipped main file would overwrite the game's defaults. A later save names the user
      // file and why it cannot be written.
      fileLoadedFlags.second = true;
      KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
      KORVANE_TRACE(SystemFlags::debugSystem,
                    " ERROR trying to auto-create cfgFile.second = [%s]\n",
                    fileName.second.c_str());
    }
  }
  // Has to come last: it goes through the layers whose loaded flags are set, and both flags are
  // final here.
  if (configTypes.first == cfgMainKeys) reportBindingsThatAreNoNumber();
}

// Leaves an existing, empty file at the user path, creating its missing folders first. An
// existing file is never truncated.
void Config::createUserFile() {
  // The folders come first, since open() creates a file but not the folders above it.
  if (const int error = createFolderOf(fileName.second); error != 0) {
    throw korvane_runtime_error(
        "Cannot create the user settings file [" + fileName.second + "]: " + std::strerror(error),
        true);
  }
  const std::string systemPath = Shared::Platform::utf8PathToWide(fileName.second);
  // O_EXCL makes the test for existence and the creation one step, so a file that appears in
  // between is not touched. EEXIST then counts as success, and there is no descriptor to close.
  const int fd = ::open(systemPath.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (fd < 0 && errno != EEXIST) {
    throw korvane_runtime_error(
        "Cannot create the user settings file [" + fileName.second + "]: " + std::strerror(errno),
        true);
  }
  if (fd >= 0) ::close(fd);
}

// The members are copied by hand, so a new member must be added here or reload() will not refresh
// it. The copy constructor, unlike this operator, does copy the overrides.
Config &Config::operator=(const Config &other) {
  if (this == &other) return *this;
  fileProperties = other.fileProperties;
  configTypes = other.configTypes;
  requestedNames = other.requestedNames;
  fileName = other.fileName;
  fileLoadedFlags = other.fileLoadedFlags;
  return *this;
}

// Picks the layer by its text and leaves conversion to the typed getter. With 30 in the main file
// and 60 in the user file getInt() gives 60, and after a temporary 90 it gives 90. The main layer
// is returned untested, so its getter deals with a missing key.
const Shared::Util::Properties &Config::layerFor(const std::string &key) const {
  if (overrides.getString(key, notFoundValue) != notFoundValue) return overrides;
  if (fileLoadedFlags.second &&
      fileProperties.second.getString(key, notFoundValue) != notFoundValue) {
    return fileProperties.second;
  }
  return fileProperties.first;
}

std::string Config::getString(const std::string &key, const char *defaultValue) const {
  return layerFor(key).getString(key, defaultValue);
}

// The key must not be null, because a std::string is built from it; the same holds for the other
// overloads that take a plain text key.
std::string Config::getString(const char *key, const char *defaultValue) const {
  return getString(std::string(key), defaultValue);
}

int Config::getInt(const std::string &key, const char *defaultValue) const {
  return layerFor(key).getInt(key, defaultValue);
}

int Config::getInt(const char *key, const char *defaultValue) const {
  return getInt(std::string(key), defaultValue);
}

bool Config::getBool(const std::string &key, const char *defaultValue) const {
  return layerFor(key).getBool(key, defaultValue);
}

bool Config::getBool(const char *key, const char *defaultValue) const {
  return getBool(std::string(key), defaultValue);
}

float Config::getFloat(const std::string &key, const char *defaultValue) const {
  return layerFor(key).getFloat(key, defaultValue);
}

float Config::getFloat(const char *key, const char *defaultValue) const {
  return getFloat(std::string(key), defaultValue);
}

// An override hides later lasting changes: after setInt(key, 5, true) and setInt(key, 7),
// getInt(key) still gives 5, while the 7 waits in the layer that save() writes.
Shared::Util::Properties &Config::writableLayer(bool tempValue) {
  if (tempValue) return overrides;
  return fileLoadedFlags.second ? fileProperties.second : fileProperties.first;
}

void Config::setString(const std::string &key, const std::string &value, bool tempValue) {
  writableLayer(tempValue).setString(key, value);
}

void Config::setInt(const std::string &key, int value, bool tempValue) {
  writableLayer(tempValue).setInt(key, value);
}

void Config::setBool(const std::string &key, bool value, bool tempValue) {
  writableLayer(tempValue).setBool(key, value);
}

void Config::setFloat(const std::string &key, float value, bool tempValue) {
  writableLayer(tempValue).setFloat(key, value);
}

bool Config::save(const std::string &path, std::string *failure) {
  const bool userLayer = fileLoadedFlags.second;
  // A reference into fileName, so a path passed in is remembered, and it stays remembered when the
  // save fails.
  std::string &target = userLayer ? fileName.second : fileName.first;
  if (!path.empty()) target = path;
  if (verbose()) {
    std::printf(KORVANE_LOCATION_FORMAT " save file [%s]\n", KORVANE_LOCATION_ARGS, target.c_str());
  }
  // A user file that could not be made at start-up may have no folder yet; when the folder
  // cannot be made either, that is the cause to tell, not the missing folder it leaves.
  if (const int error = createFolderOf(target); error != 0) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [cannot save properties file [%s]: %s]\n",
                  target.c_str(), std::strerror(error));
    // The caller may pass null when it needs no error text; the log line is written either way.
    if (failure != nullptr) *failure = std::strerror(error);
    return false;
  }
  return (userLayer ? fileProperties.second : fileProperties.first).save(target, failure);
}

void Config::reload() {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  // Built from requestedNames so that the folder search runs anew on bare names. If the main file
  // has gone, the constructor throws here and the registered store keeps its values. Changes that
  // were not saved are lost, as is a path given to save().
  const Config fresh(configTypes, requestedNames, MustExist(true, false));
  Registry &reg = registry();
  ScopedMutexLock lock(&reg.mutex, KORVANE_MUTEX_OWNER_ID);
  const auto found = reg.instances.find(configTypes.first);
  if (found != reg.instances.end()) {
    // Assigned in place rather than erased and inserted, so references to the store stay valid and
    // its overrides stay. A store whose type is not registered refreshes itself instead.
    found->second = fresh;
  } else {
    *this = fresh;
  }
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

namespace {
// Copies the pairs, so later changes to the layer do not show in a list already returned.
Shared::Util::Properties::PropertyVector entriesOf(const Shared::Util::Properties &layer) {
  Shared::Util::Properties::PropertyVector entries;
  for (int i = 0; i < layer.getPropertyCount(); ++i) {
    entries.push_back({layer.getKeyAt(i), layer.getValueAt(i)});
  }
  return entries;
}
}  // namespace

Shared::Util::Properties::PropertyVector Config::getMainEntries() const {
  return entriesOf(fileProperties.first);
}

Shared::Util::Properties::PropertyVector Config::getUserEntries() const {
  return entriesOf(fileProperties.second);
}

// Adds or replaces the given keys; keys of the user layer that are not in the list stay as they
// are.
void Config::setUserEntries(const Properties::PropertyVector &entries) {
  for (const auto &entry : entries) fileProperties.second.setString(entry.first, entry.second);
}

Shared::Util::Properties::PropertyVector Config::getMergedProperties() const {
  Properties::PropertyVector merged = getMainEntries();
  const Properties::PropertyVector user = getUserEntries();
  // Position of each main key in the result, so that a user value replaces in place. Main a=1, b=2
  // with user b=5, c=7 gives a=1, b=5, c=7.
  std::map<std::string, std::size_t> positions;
  for (std::size_t i = 0; i < merged.size(); ++i) positions.emplace(merged[i].first, i);
  for (const auto &entry : user) {
    const auto found = positions.find(entry.first);
    if (found != positions.end()) {
      merged[found->second].second = entry.second;
    } else {
      merged.push_back(entry);
    }
  }
  return merged;
}

std::vector<std::string> Config::getPathListForType(DataFolderKind kind,
                                                    const std::string &scenarioFolder) const {
  // Resolved first, so an invalid kind throws before any folder is created on disk.
  const char *folderName = dataFolderName(kind);
  const std::string dataFolder = getReadWriteDataPath(dataPathKey);
  std::string userDataFolder = getString("UserData_Root", "");
  if (!userDataFolder.empty()) {
    ensureTrailingSlash(userDataFolder);
    auto createIfMissing = [](const std::string &folder) {
      if (isDirectory(folder)) return;
      if (verbose()) {
        std::printf(KORVANE_LOCATION_FORMAT " creating path [%s]\n", KORVANE_LOCATION_ARGS,
                    folder.c_str());
      }
      // The result is not used: a folder that could not be made is still listed, and a search in
      // it finds nothing.
      Shared::PlatformCommon::createDirectoryPaths(folder);
    };
    createIfMissing(userDataFolder);
    for (const char *name : dataFolderNames) createIfMissing(userDataFolder + name);
  }

  std::vector<std::string> result;
  if (!scenarioFolder.empty()) {
    if (verbose()) std::printf("Scenario path [%s]\n", scenarioFolder.c_str());
    result.push_back(scenarioFolder);
  }
  // Joined without a separator, so the data path must already end in a slash; the user folder was
  // given one above.
  result.push_back(dataFolder + folderName);
  if (!userDataFolder.empty()) result.push_back(userDataFolder + folderName);
  return result;
}

std::string Config::relocateDataFilePath(const std::string &path) {
  // Tested in this order; the first that occurs decides.
  static const std::pair<const char *, DataFolderKind> markers[] = {
      {"maps/", dfMaps},           {"tilesets/", dfTilesets},   {"techs/", dfTechs},
      {"scenarios/", dfScenarios}, {"tutorials/", dfTutorials},
  };
  // The order of the table decides, not the position in the path: "techs/a/maps/b.xml" is taken as
  // a map with the relative part "b.xml".
  for (const auto &[marker, kind] : markers) {
    const std::size_t position = path.find(marker);
    if (position == std::string::npos) continue;
    // For "old/install/techs/x/y.xml" the marker is at 12 and is 6 long, so the rest from 18 on is
    // "x/y.xml".
    const std::string relative = path.substr(position + std::strlen(marker));
    if (climbsOutOfItsFolder(relative)) {
      // Not the path itself either: opened as it stands it would lead out just the same.
      KORVANE_TRACE(SystemFlags::debugError,
                    " Error [content path [%s] leaves its folder; it is not relocated]\n",
                    path.c_str());
      return std::string();
    }
    std::string result = path;
    // No scenario folder is passed, so the data folder is tried before the user's and wins when
    // both hold the file.
    for (std::string folder : getInstance().getPathListForType(kind)) {
      ensureTrailingSlash(folder);
      if (fileExists(folder + relative)) {
        result = folder + relative;
        break;
      }
    }
    if (verbose()) {
      std::printf("Found file [%s] @ %zu [%s]\nNew File [%s]\n", path.c_str(), position,
                  relative.c_str(), result.c_str());
    }
    return result;
  }
  return path;
}

}  // namespace Game
}  // namespace Vrell
