// The path tags of settings values and XML attribute values, with this platform's sources for
// the Windows folders they name: USERPROFILE and USERNAME fall back to HOME and USER, and the
// per-user application-data folder is the XDG configuration folder.
#include <cstdlib>

#include "platform/common/path_util.h"
#include "platform/sdl/mutex.h"
#include "platform/win32/wide_path.h"
#include "util/path_tags.h"
#include "util/properties.h"

namespace Shared {
namespace Util {

using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;

namespace {

// The values that the program sets; read by loaders on any thread while the tech-tree and
// scenario loaders change them.
struct TagValues {
  Mutex mutex;
  std::string applicationPath;
  std::string gameVersion;
  std::string techtreePath;
  std::string scenarioPath;
  std::string tutorialPath;
};

// Kept for the life of the process: files may still be loaded from other objects' destructors.
TagValues &tagValues() {
  static TagValues *values = new TagValues();
  return *values;
}

void setTagValue(std::string TagValues::*member, const std::string &value) {
  TagValues &values = tagValues();
  ScopedMutexLock lock(&values.mutex, KORVANE_MUTEX_OWNER_ID);
  values.*member = value;
}

std::string getTagValue(std::string TagValues::*member) {
  TagValues &values = tagValues();
  ScopedMutexLock lock(&values.mutex, KORVANE_MUTEX_OWNER_ID);
  return values.*member;
}

// An unset variable reads as nullptr, a set but empty one as "".
const char *environmentValue(const char *name) {
  return std::getenv(name);
}

std::string homeText() {
  const char *value = environmentValue("USERPROFILE");
  if (value == nullptr) value = environmentValue("HOME");
  return value == nullptr ? std::string() : std::string(value);
}

std::string userNameText() {
  const char *value = environmentValue("USERNAME");
  if (value == nullptr) value = environmentValue("USER");
  return value == nullptr ? std::string() : std::string(value);
}

// False when the platform gives no such folder; the application-data tags then stay as written.
bool applicationDataFolder(std::string &folder) {
  const char *configHome = environmentValue("XDG_CONFIG_HOME");
  if (configHome != nullptr && configHome[0] != '\0') {
    folder = Shared::Platform::widePathToUtf8(configHome);
    return true;
  }
  const char *home = environmentValue("HOME");
  if (home != nullptr && home[0] != '\0') {
    folder = Shared::Platform::widePathToUtf8(std::string(home) + "/.config");
    return true;
  }
  return false;
}

// The built-in tags in their fixed order, with the values of this moment.
Properties::PropertyVector builtInTags() {
  const std::string home = homeText();
  // "~/" stands for the home folder and its separator, so "~/x" names x inside the home folder.
  std::string homeWithSlash = home;
  if (!home.empty()) Shared::PlatformCommon::ensureTrailingSlash(homeWithSlash);
  const std::string userName = userNameText();
  const std::string applicationPath = getTagValue(&TagValues::applicationPath);

  Properties::PropertyVector tags = {
      {"~/", homeWithSlash},     {"$HOME", home},        {"%%HOME%%", home},
      {"%%USERPROFILE%%", home}, {"%%HOMEPATH%%", home}, {"{HOMEPATH}", home},
  };
  std::string appData;
  if (applicationDataFolder(appData)) {
    tags.push_back({"$APPDATA", appData});
    tags.push_back({"%%APPDATA%%", appData});
    tags.push_back({"{APPDATA}", appData});
  }
  const Properties::PropertyVector rest = {
      {"$USERNAME", userName},
      {"%%USERNAME%%", userName},
      {"{USERNAME}", userName},
      {"$APPLICATIONPATH", applicationPath},
      {"%%APPLICATIONPATH%%", applicationPath},
      {"{APPLICATIONPATH}", applicationPath},
      {"$APPLICATIONDATAPATH", applicationPath},
      {"%%APPLICATIONDATAPATH%%", applicationPath},
      {"{APPLICATIONDATAPATH}", applicationPath},
      {"{TECHTREEPATH}", getTagValue(&TagValues::techtreePath)},
      {"{SCENARIOPATH}", getTagValue(&TagValues::scenarioPath)},
      {"{TUTORIALPATH}", getTagValue(&TagValues::tutorialPath)},
      {"$GAMEVERSION", getTagValue(&TagValues::gameVersion)},
  };
  tags.insert(tags.end(), rest.begin(), rest.end());
  return tags;
}

}  // namespace

bool Properties::expandTagsInValue(std::string &value, const PropertyMap *tagMap) {
  const PathTagExpander expander =
      tagMap == nullptr ? PathTagExpander(builtInTags()) : PathTagExpander(*tagMap);
  return expander.expandInPlace(value);
}

PathTagExpander Properties::builtInTagExpander() {
  return PathTagExpander(builtInTags());
}

Properties::PropertyMap Properties::buildTagReplacementMap(const PropertyMap *extraTags) {
  PropertyMap result;
  for (const PropertyEntry &tag : builtInTags()) result[tag.first] = tag.second;
  if (extraTags != nullptr) {
    for (const auto &tag : *extraTags) result[tag.first] = tag.second;
  }
  return result;
}

void Properties::setApplicationPath(const std::string &value) {
  setTagValue(&TagValues::applicationPath, value);
}

std::string Properties::getApplicationPath() {
  return getTagValue(&TagValues::applicationPath);
}

void Properties::setGameVersion(const std::string &value) {
  setTagValue(&TagValues::gameVersion, value);
}

void Properties::setTechtreePath(const std::string &value) {
  setTagValue(&TagValues::techtreePath, value);
}

void Properties::setScenarioPath(const std::string &value) {
  setTagValue(&TagValues::scenarioPath, value);
}

void Properties::setTutorialPath(const std::string &value) {
  setTagValue(&TagValues::tutorialPath, value);
}

}  // namespace Util
}  // namespace Shared
