/*
 * Resolves text keys against tables read from language files and switches the program between
 * languages. loadLanguage maps a code to a file name, fills currentStrings through loadStrings,
 * then passes the font and keyboard settings found there to Font, the environment and Window. get
 * and hasString read that table, or go through lookupInLanguage to per-language tables kept behind
 * a mutex. Scenario, tech tree and tileset texts are chosen by the language current when they
 * load, so they keep the old language after a switch until loaded again. The discovery methods
 * scan two folders and share a cache of native names.
 */
#include "global/lang.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <vector>

#include "facilities/game_util.h"
#include "global/core_data.h"
#include "graphics/font.h"
#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"
#include "util/conversion.h"
#include "util/path_names.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Font;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;
using Shared::PlatformCommon::endsWith;
using Shared::PlatformCommon::ensureTrailingSlash;
using Shared::PlatformCommon::fileExists;
using Shared::PlatformCommon::findAll;
using Shared::PlatformCommon::isDirectory;
using Shared::PlatformCommon::replaceAll;
using Shared::Util::isPlainFileName;
using Shared::Util::SystemFlags;

namespace {

// Path-cache key of the game data folder.
constexpr const char *dataPathKey = "data";
// Paths are built by plain concatenation, so this needs its trailing slash, and a folder put in
// front of it must end in one too.
constexpr const char *languageFolder = "data/lang/";
constexpr const char *languageExtension = ".lng";
// A value that stands for the English text of the same key.
constexpr const char *useDefaultLanguageValue = "$USE_DEFAULT_LANGUAGE_VALUE";
constexpr const char *allowedSpecialKeysKey = "ALLOWED_SPECIAL_KEYS";
constexpr const char *isoCodeKey = "ISO639-1";
constexpr const char *nativeNameKey = "NativeLanguageName";

// The font code keeps one width entry per character code: a count outside the 16-bit code range
// would size those tables from nonsense.
constexpr int minFontCharCount = 1;
constexpr int maxFontCharCount = 65536;

bool verbose() {
  return SystemFlags::VERBOSE_MODE_ENABLED;
}

std::string missingText(const std::string &key) {
  return "???" + key + "???";
}

// Turns the two characters backslash and n, as written in a language file, into one line break.
// The text is taken by value because the replacement works in place.
std::string withLineBreaks(std::string text) {
  replaceAll(text, "\\n", "\n");
  return text;
}

std::string interfaceTextsPath(const std::string &language) {
  return resolveCoreDataPath(getReadWriteDataPath(dataPathKey),
                             languageFolder + language + languageExtension);
}

// The data folder, and the core-data folder whose language files come first: the customised
// core-data folder, else the user-data folder, else the data folder itself.
struct LanguageFolders {
  std::string data;
  // Can equal data, in which case both scans see the same files and the second adds nothing new.
  std::string coreData;
};

LanguageFolders languageFolders() {
  LanguageFolders folders;
  folders.data = getReadWriteDataPath(dataPathKey);
  // The empty relative path asks for the folder itself rather than for a file in it.
  folders.coreData = resolveCoreDataPath(folders.data, "");
  return folders;
}

// Returns base names without the extension, which languageFilePath appends again. Callers pass
// errorOnNotFound as false for the core-data folder, which may hold no language files, and as true
// for the data folder, which must hold some.
std::vector<std::string> listLanguages(const std::string &folder, bool errorOnNotFound) {
  std::vector<std::string> names;
  findAll(folder + languageFolder + "*" + languageExtension, names, true, errorOnNotFound);
  return names;
}

std::string languageFilePath(const std::string &folder, const std::string &name) {
  return folder + languageFolder + name + languageExtension;
}

// Filled by a background task at start-up and read by the option screens.
struct NativeNameCache {
  Mutex mutex;
  // Keyed by full file path, so copies of one language in two folders have separate entries. Read
  // and written only with mutex held.
  std::map<std::string, std::string> names;
};

// Never destroyed: the start-up task may still be filling it while the process exits.
NativeNameCache &nativeNameCache() {
  // The language guarantees that a local static is initialised once, even when two threads make
  // the first call together.
  static NativeNameCache *cache = new NativeNameCache();
  return *cache;
}

// Before the core data has loaded there are no fonts yet: its load creates them from the language
// then current.
void reloadCoreDataFonts() {
  CoreData &coreData = CoreData::getInstance();
  if (coreData.isLoaded()) coreData.loadFonts();
}

// Several keys can lead to one setting. In fontKeys, heightText is reached only by a "_WINDOWS"
// key and fontFamily only by a plain one.
enum class FontSetting {
  baseSize,
  scale,
  centerHFactor,
  heightText,
  charCount,
  typeName,
  multibyte,
  rightToLeft,
  fontFile,
  fontFamily,
};

struct FontKey {
  const char *key;
  FontSetting setting;
};

// Applied in this order: each "_WINDOWS" key comes after its plain key and so overrides it.
constexpr FontKey fontKeys[] = {
    {"FONT_BASE_SIZE", FontSetting::baseSize},
    {"FONT_SCALE_SIZE", FontSetting::scale},
    {"FONT_SCALE_CENTERH_FACTOR", FontSetting::centerHFactor},
    {"FONT_CHARCOUNT", FontSetting::charCount},
    {"FONT_TYPENAME", FontSetting::typeName},
    {"FONT_MULTIBYTE", FontSetting::multibyte},
    {"FONT_RIGHTTOLEFT", FontSetting::rightToLeft},
    {"KORVANE_FONT", FontSetting::fontFile},
    {"KORVANE_FONT_FAMILY", FontSetting::fontFamily},
    {"FONT_BASE_SIZE_WINDOWS", FontSetting::baseSize},
    {"FONT_SCALE_SIZE_WINDOWS", FontSetting::scale},
    {"FONT_SCALE_CENTERH_FACTOR_WINDOWS", FontSetting::centerHFactor},
    {"FONT_HEIGHT_TEXT_WINDOWS", FontSetting::heightText},
    {"FONT_CHARCOUNT_WINDOWS", FontSetting::charCount},
    {"FONT_TYPENAME_WINDOWS", FontSetting::typeName},
    {"FONT_MULTIBYTE_WINDOWS", FontSetting::multibyte},
    {"FONT_RIGHTTOLEFT_WINDOWS", FontSetting::rightToLeft},
    {"KORVANE_FONT_WINDOWS", FontSetting::fontFile},
};

// A language file may come from a download: an infinite or NaN text scale would reach every text
// width and every position computed from it, so it counts as a value that does not convert.
float parseFiniteFloat(const std::string &value) {
  const float result = Shared::Util::parseFloat(value);
  if (!std::isfinite(result)) {
    throw korvane_runtime_error("Error converting from string to float, found: [" + value + "]");
  }
  return result;
}

// Stores one value in the matching Font field or environment variable. The key serves only to name
// the setting in the range error.
void applyFontSetting(FontSetting setting, const char *key, const std::string &value) {
  using Shared::Util::parseBool;
  using Shared::Util::parseInt;
  switch (setting) {
    case FontSetting::baseSize:
      Font::baseSize = parseInt(value);
      break;
    case FontSetting::scale:
      Font::scaleFontValue = parseFiniteFloat(value);
      break;
    case FontSetting::centerHFactor:
      Font::scaleFontValueCenterHFactor = parseFiniteFloat(value);
      break;
    case FontSetting::heightText:
      Font::langHeightText = value;
      break;
    case FontSetting::charCount: {
      const int count = parseInt(value);
      // Checked before the assignment, so a rejected count leaves Font::charCount as it was. Both
      // ends are allowed: 1 and 65536 pass, 0 and 65537 throw.
      if (count < minFontCharCount || count > maxFontCharCount) {
        throw korvane_runtime_error(std::string(key) + " out of range [" +
                                    std::to_string(minFontCharCount) + ", " +
                                    std::to_string(maxFontCharCount) + "]: " + value);
      }
      Font::charCount = count;
      break;
    }
    case FontSetting::typeName:
      Font::fontTypeName = value;
      break;
    case FontSetting::multibyte:
      Font::fontIsMultibyte = parseBool(value);
      break;
    case FontSetting::rightToLeft:
      Font::fontIsRightToLeft = parseBool(value);
      break;
    case FontSetting::fontFile:
      // The last argument, 1, replaces a value already in the environment. Without it
      // "KORVANE_FONT_WINDOWS" could not override the "KORVANE_FONT" applied before it.
      setenv("KORVANE_FONT", value.c_str(), 1);
      break;
    case FontSetting::fontFamily:
      setenv("KORVANE_FONT_FAMILY", value.c_str(), 1);
      break;
  }
}

}  // namespace

Lang &Lang::getInstance() {
  static Lang instance;
  return instance;
}

void Lang::loadStrings(const std::string &languageName, Properties &target, bool fileMustExist,
                       bool fallbackToDefault) {
  // Cleared before anything can return or throw, so no text of an earlier load stays in target.
  target.clear();
  const bool plain = isPlainFileName(languageName);
  std::string path = interfaceTextsPath(languageName);
  // The name is tested first, so the file system is not asked about a name that holds a path
  // separator.
  const bool exists = plain && fileExists(path);
  if (!fileMustExist && !exists) return;

  // Three cases reach this point. An existing file skips both branches and loads. A missing one
  // becomes English when fallback is allowed, whether or not its name was plain. Without fallback,
  // a name that is not plain throws here, while a plain one goes on to load, which raises its own
  // error.
  if (!exists && fallbackToDefault) {
    KORVANE_TRACE(SystemFlags::debugSystem, " path = [%s]\n", path.c_str());
    std::printf(
        "Language file NOT FOUND, can't open file: [%s] switching to default language: %s\n",
        path.c_str(), defaultLanguage);
    path = interfaceTextsPath(defaultLanguage);
  } else if (!plain) {
    throw korvane_runtime_error("Invalid language name: [" + languageName + "]");
  }
  target.load(path, true);
}

std::string Lang::lookupInLanguage(const std::string &key, const std::string &languageName) {
  // Held through the load and the lookup: another thread can neither see a half-filled table nor
  // change the map meanwhile. The text is returned by value, so the caller needs no lock to use
  // it.
  ScopedMutexLock lock(&loadedLanguagesMutex, KORVANE_MUTEX_OWNER_ID);
  auto found = loadedLanguages.find(languageName);
  if (found == loadedLanguages.end()) {
    // The table is inserted before it is filled. A language without a file therefore keeps an
    // empty table, and later lookups fail at once without searching the disk again.
    found = loadedLanguages.emplace(languageName, Properties()).first;
    loadStrings(languageName, found->second, false, false);
  }
  return found->second.getString(key);
}

std::string Lang::get(const std::string &key, const std::string &useLanguage, bool) {
  std::string text;
  try {
    // Only an empty useLanguage reads currentStrings. Naming the current language explicitly goes
    // through loadedLanguages and loads a separate table for it.
    text = useLanguage.empty() ? currentStrings.getString(key) : lookupInLanguage(key, useLanguage);
  } catch (const std::exception &e) {
    if (verbose() && !Shared::Platform::RuntimeFlags::headless &&
        !currentStrings.getPath().empty()) {
      KORVANE_TRACE(SystemFlags::debugError, " Error [%s] uselanguage [%s] text [%s]\n", e.what(),
                    useLanguage.c_str(), key.c_str());
    }
    if (useLanguage != defaultLanguage && language != defaultLanguage) {
      return get(key, defaultLanguage);
    }
    return missingText(key);
  }

  text = withLineBreaks(text);
  if (text == useDefaultLanguageValue) {
    // Redirected in English itself, the value would name itself without end.
    const bool englishAsked =
        useLanguage == defaultLanguage || (useLanguage.empty() && language == defaultLanguage);
    // A redirected value takes the English text by a second lookup. If English was asked for, by
    // name or as the current language, the key is reported as missing instead.
    return englishAsked ? missingText(key) : get(key, defaultLanguage);
  }
  return text;
}

bool Lang::hasString(const std::string &key, const std::string &useLanguage,
                     bool fallbackToDefault) {
  try {
    if (useLanguage.empty()) {
      // The value is dropped: getString throws for a missing key, and the absence of an exception
      // is the answer.
      currentStrings.getString(key);
    } else {
      lookupInLanguage(key, useLanguage);
    }
    return true;
  } catch (const std::exception &e) {
    if (verbose() && !currentStrings.getPath().empty()) {
      KORVANE_TRACE(SystemFlags::debugError, " Error [%s] for uselanguage [%s]\n", e.what(),
                    useLanguage.c_str());
    }
    if (fallbackToDefault && useLanguage != defaultLanguage && language != defaultLanguage) {
      // Passing false ends the search after English.
      return hasString(key, defaultLanguage, false);
    }
    return false;
  }
}

void Lang::loadScenarioStrings(const std::string &scenarioFolder, const std::string &scenarioName,
                               bool isTutorial) {
  KORVANE_TRACE(SystemFlags::debugSystem, " scenarioDir = [%s] scenarioName = [%s]\n",
                scenarioFolder.c_str(), scenarioName.c_str());
  // Cleared before the name check, so an invalid name leaves no texts of the previous scenario
  // behind.
  scenarioTexts.clear();
  if (scenarioName.empty() || !isPlainFileName(scenarioName)) {
    KORVANE_TRACE(SystemFlags::debugError, " Invalid scenario name [%s]\n", scenarioName.c_str());
    return;
  }

  const std::string ownFile = scenarioName + "_" + language + languageExtension;
  std::string folder = scenarioFolder;
  const std::vector<std::string> paths =
      Config::getInstance().getPathListForType(isTutorial ? dfTutorials : dfScenarios);
  // The second path is the user-data folder. With fewer than two paths there is none to prefer,
  // and the index would be out of range.
  if (paths.size() >= 2) {
    std::string userFolder = paths[1];
    ensureTrailingSlash(userFolder);
    // Only a file in the current language makes the user folder win. A user copy that has just the
    // English file does not replace the given folder.
    if (fileExists(userFolder + scenarioName + "/" + ownFile)) folder = userFolder;
  }

  std::string scenarioDir;
  std::string path;
  if (endsWith(folder, ".xml")) {
    // Keeps everything up to and including the last slash: "a/b/coast.xml" gives "a/b/". Without a
    // slash, find_last_of returns npos, npos + 1 wraps to 0, and the folder is the empty text.
    scenarioDir = folder.substr(0, folder.find_last_of('/') + 1);
    path = scenarioDir + ownFile;
    KORVANE_TRACE(SystemFlags::debugSystem, " path = [%s]\n", path.c_str());
  } else {
    ensureTrailingSlash(folder);
    scenarioDir = folder + scenarioName + "/";
    path = scenarioDir + ownFile;
  }

  if (fileExists(path)) {
    scenarioTexts.load(path, true);
    return;
  }
  KORVANE_TRACE(SystemFlags::debugSystem, " path not found [%s]\n", path.c_str());
  path = scenarioDir + scenarioName + "_" + defaultLanguage + languageExtension;
  KORVANE_TRACE(SystemFlags::debugSystem, " path = [%s]\n", path.c_str());
  if (fileExists(path)) scenarioTexts.load(path, true);
}

std::string Lang::getScenarioString(const std::string &key) {
  try {
    return withLineBreaks(scenarioTexts.getString(key));
  } catch (const std::exception &e) {
    // An empty path means that no file was loaded, where a missing key is expected and not worth
    // an error line.
    if (!scenarioTexts.getPath().empty()) {
      KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    }
    return missingText(key);
  }
}

bool Lang::hasScenarioString(const std::string &key) {
  try {
    scenarioTexts.getString(key);
    return true;
  } catch (const std::exception &e) {
    if (verbose() && !scenarioTexts.getPath().empty()) {
      KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    }
    return false;
  }
}

// Shared by the tech tree and tileset loads; what only labels the trace lines. Both tables are
// cleared first, so a rejected name leaves them empty.
void Lang::loadContentStrings(const char *what, DataFolderKind kind, const std::string &name,
                              Properties &texts, Properties &defaultTexts) {
  KORVANE_TRACE(SystemFlags::debugSystem, " %s = [%s]\n", what, name.c_str());
  texts.clear();
  defaultTexts.clear();
  if (name.empty() || !isPlainFileName(name)) {
    KORVANE_TRACE(SystemFlags::debugError, " Invalid %s name [%s]\n", what, name.c_str());
    return;
  }

  // The data folder comes before the user-data folder, so its copy of the content wins.
  std::string contentFolder;
  for (std::string folder : Config::getInstance().getPathListForType(kind)) {
    ensureTrailingSlash(folder);
    if (isDirectory(folder + name)) {
      contentFolder = folder;
      break;
    }
  }
  // For content "reedmere" in folder "tilesets/" the base is "tilesets/reedmere/lang/reedmere_".
  // With "german" current, the files tried are "reedmere_german.lng", then "reedmere_english.lng",
  // and separately "reedmere_default.lng".
  const std::string base = contentFolder + name + "/lang/" + name + "_";
  std::string path = base + language + languageExtension;
  const std::string pathDefault = base + "default" + languageExtension;
  KORVANE_TRACE(SystemFlags::debugSystem, " path = [%s] pathDefault = [%s]\n", path.c_str(),
                pathDefault.c_str());

  if (fileExists(path)) {
    texts.load(path, true);
  } else {
    KORVANE_TRACE(SystemFlags::debugSystem, " path not found [%s]\n", path.c_str());
    path = base + defaultLanguage + languageExtension;
    KORVANE_TRACE(SystemFlags::debugSystem, " path = [%s]\n", path.c_str());
    if (fileExists(path)) texts.load(path, true);
  }
  // Loaded in addition to the language file, not in place of it, so it can supply single keys
  // which that file lacks.
  if (fileExists(pathDefault)) defaultTexts.load(pathDefault, true);
}

// The fallback works key by key. English is not consulted here: loadContentStrings picks one
// language file, so a key missing from a German file goes to the default table even if an English
// file has it.
std::string Lang::getContentString(const Properties &texts, const Properties &defaultTexts,
                                   const std::string &key, const char *defaultValue) {
  std::string text;
  if (texts.hasString(key)) {
    text = texts.getString(key);
  } else if (defaultTexts.hasString(key)) {
    text = defaultTexts.getString(key);
  } else if (defaultValue != nullptr) {
    // nullptr means that the caller has no default, while an empty defaultValue is a valid answer
    // and is returned as empty text.
    text = defaultValue;
  } else {
    if (!texts.getPath().empty()) {
      const std::string cause =
          "Value not found in propertyMap: " + key + ", loaded from: " + texts.getPath();
      KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", cause.c_str());
    }
    return missingText(key);
  }
  return withLineBreaks(text);
}

void Lang::loadTechTreeStrings(const std::string &techTreeName) {
  loadContentStrings("techTree", dfTechs, techTreeName, techTreeTexts, techTreeDefaultTexts);
}

std::string Lang::getTechTreeString(const std::string &key, const char *defaultValue) {
  return getContentString(techTreeTexts, techTreeDefaultTexts, key, defaultValue);
}

void Lang::loadTilesetStrings(const std::string &tilesetName) {
  loadContentStrings("tileset", dfTilesets, tilesetName, tilesetTexts, tilesetDefaultTexts);
}

std::string Lang::getTilesetString(const std::string &key, const char *defaultValue) {
  return getContentString(tilesetTexts, tilesetDefaultTexts, key, defaultValue);
}

void Lang::loadLanguage(std::string requested, bool loadFonts, bool fallbackToDefault) {
  // Tells a code from a file name by shape alone, so a language file with a two-character base
  // name is also treated as a code. If no language matches, the code comes back unchanged and is
  // then loaded as a file name.
  if (requested.size() == 2 || (requested.size() == 5 && requested[2] == '-')) {
    requested = findLanguageForCode(requested);
  }
  // Compared before language is overwritten below. Loading the current language again refreshes
  // its texts but skips the font and key settings.
  const bool changed = requested != language;

  // Loaded aside first: a language that fails to load leaves the current one intact.
  Properties loaded;
  loadStrings(requested, loaded, true, fallbackToDefault);
  // Holds the requested name even when loadStrings fell back to the English texts.
  language = requested;
  currentStrings = std::move(loaded);
  if (!changed) return;

  // The order matters. A language file sets only some font values, so the reset must come first or
  // the rest would carry over from the previous language. The settings are read from
  // currentStrings, which must already be replaced, and the fonts are rebuilt last, from the final
  // values.
  Font::resetToDefaults();
  applyFontSettings();
  if (hasString(allowedSpecialKeysKey)) {
    Shared::Platform::Window::addAllowedKeys(get(allowedSpecialKeysKey));
  } else {
    Shared::Platform::Window::clearAllowedKeys();
  }
  if (loadFonts) reloadCoreDataFonts();
}

void Lang::applyFontSettings() {
  for (const FontKey &fontKey : fontKeys) {
    // hasString is called without fallback, so a key absent from this language keeps its default
    // instead of taking the English value. A key that holds the redirect marker still gets the
    // English value through get.
    if (hasString(fontKey.key)) applyFontSetting(fontKey.setting, fontKey.key, get(fontKey.key));
  }
}

// Opens the files one by one and stops at the first match, core-data folder first, so a customised
// copy decides before the data folder is scanned.
std::string Lang::findLanguageForCode(const std::string &code) {
  const LanguageFolders folders = languageFolders();
  for (const std::string &name : listLanguages(folders.coreData, false)) {
    if (languageFileHasCode(code, languageFilePath(folders.coreData, name))) return name;
  }
  for (const std::string &name : listLanguages(folders.data, true)) {
    if (languageFileHasCode(code, languageFilePath(folders.data, name))) return name;
  }
  return code;
}

bool Lang::languageFileHasCode(const std::string &code, const std::string &path) {
  Properties file;
  file.load(path, true);
  try {
    // getString throws when the file names no code, which counts as no match. The load stands
    // outside the try block, so its errors reach the caller.
    return file.getString(isoCodeKey) == code;
  } catch (const std::exception &) {
    return false;
  }
}

std::map<std::string, std::string> Lang::getDiscoveredLanguageList(bool searchKeyIsLanguageName) {
  const LanguageFolders folders = languageFolders();
  std::map<std::string, std::string> result;
  // Base names already added. The result cannot answer this itself, because its keys are native
  // names when searchKeyIsLanguageName is false.
  std::set<std::string> listed;
  auto add = [&](const std::string &folder, const std::string &name) {
    const std::string nativeName = readNativeLanguageName(name, languageFilePath(folder, name));
    if (searchKeyIsLanguageName) {
      result[name] = nativeName;
    } else {
      // Two languages with the same native name share one entry here, and the one added last
      // remains.
      result[nativeName] = name;
    }
    listed.insert(name);
  };
  for (const std::string &name : listLanguages(folders.coreData, false))
    add(folders.coreData, name);
  for (const std::string &name : listLanguages(folders.data, true)) {
    // Compares base names: if both folders hold "german.lng", the data folder's copy is neither
    // read nor added.
    if (listed.count(name) == 0) add(folders.data, name);
  }
  return result;
}

std::string Lang::readNativeLanguageName(const std::string &name, const std::string &path) {
  NativeNameCache &cache = nativeNameCache();
  {
    // The lock covers only the map lookup and is released before the file is read, so a slow read
    // does not hold up other threads. Two threads that both miss will each read the file and store
    // an entry under the same path.
    ScopedMutexLock lock(&cache.mutex, KORVANE_MUTEX_OWNER_ID);
    const auto found = cache.names.find(path);
    if (found != cache.names.end()) return found->second;
  }

  Properties file;
  // Outside the try block: a file that fails to load throws to the caller, and only a problem
  // after the load leads to the fallback name.
  file.load(path, true);
  try {
    const std::string nativeName = file.getString(nativeNameKey);
    {
      ScopedMutexLock lock(&cache.mutex, KORVANE_MUTEX_OWNER_ID);
      cache.names[path] = nativeName;
    }
    if (verbose()) {
      std::printf("Caching native language name for [%s] = [%s]\n", path.c_str(),
                  nativeName.c_str());
    }
    return nativeName;
  } catch (const std::exception &e) {
    if (verbose()) {
      std::printf("ERROR Caching native language name for [%s] msg: [%s]\n", path.c_str(),
                  e.what());
    }
  } catch (...) {
    if (verbose()) {
      std::printf("ERROR Caching native language name for [%s] msg: [UNKNOWN]\n", path.c_str());
    }
  }
  return name;
}

std::pair<std::string, std::string> Lang::lookupLanguageByName(const std::string &name) {
  // Asks for base names as keys, so name must be a base name such as "english", not a native one.
  // The returned pair reverses the map entry: value first, key second.
  const std::map<std::string, std::string> languages = getDiscoveredLanguageList(true);
  const auto found = languages.find(name);
  if (found == languages.end()) return {"", ""};
  return {found->second, found->first};
}

}  // namespace Game
}  // namespace Vrell
