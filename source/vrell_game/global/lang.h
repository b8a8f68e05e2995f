// The texts of the user interface and of the loaded content in the chosen language. Every text a
// user sees is a key looked up at display time; a key without a text shows as "???key???". Beside
// the interface texts of the current language, other languages are loaded on first request (a
// host translates network messages once per language of its players), and three content tables
// hold the texts of the running scenario, the loaded tech tree and the loaded tileset.
//
// The language switch and the content loads run on the main thread; lookups in other languages
// and the native-name cache may be used from other threads and are guarded.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "global/config.h"
#include "platform/sdl/mutex.h"
#include "util/properties.h"

namespace Vrell {
namespace Game {

class Lang {
 public:
  using Properties = Shared::Util::Properties;

  static Lang &getInstance();

  Lang(const Lang &) = delete;
  Lang &operator=(const Lang &) = delete;

  // --- Interface texts ---

  // Fills target with the interface texts of a language, read from "data/lang/<language>.lng"
  // (a user-data or customised core-data copy first). A missing file leaves target empty when it
  // need not exist, loads the English texts instead with fallbackToDefault, and otherwise throws
  // the load error. A language name that is not a plain file name (it holds a path separator)
  // counts as a language without a file, so a peer's language name cannot reach other files.
  void loadStrings(const std::string &language, Properties &target, bool fileMustExist,
                   bool fallbackToDefault);

  // The text of key in the current language (empty language) or in the named one, with "\n"
  // pairs turned into line breaks. A key missing in a language other than English falls back to
  // the English text, except when English is current and another language is named; a key
  // missing in English too gives "???key???". Never throws for a missing key. The third argument
  // does not change the result.
  std::string get(const std::string &key, const std::string &language = "", bool unused = false);
  // True when the language's table holds the key, with any value.
  bool hasString(const std::string &key, const std::string &language = "",
                 bool fallbackToDefault = false);
  bool isCurrentLanguage(const std::string &name) const { return name == language; }
  const std::string &getLanguage() const { return language; }
  static std::string getDefaultLanguage() { return defaultLanguage; }

  // --- Content texts ---

  // "<folder>/<name>/<name>_<language>.lng", else the "_english.lng" file beside it; a copy
  // under the user-data scenarios (tutorials) folder is preferred. A scenarioFolder ending in
  // ".xml" names the scenario file itself and its folder is used.
  void loadScenarioStrings(const std::string &scenarioFolder, const std::string &scenarioName,
                           bool isTutorial);
  std::string getScenarioString(const std::string &key);
  bool hasScenarioString(const std::string &key);

  // "<techs folder>/<name>/lang/<name>_<language>.lng", else "_english.lng", and the
  // language-independent "<name>_default.lng"; the first tech folder that holds <name> is used.
  void loadTechTreeStrings(const std::string &techTreeName);
  // The language text, else the default-file text, else defaultValue, else "???key???".
  std::string getTechTreeString(const std::string &key, const char *defaultValue = nullptr);
  void loadTilesetStrings(const std::string &tilesetName);
  std::string getTilesetString(const std::string &key, const char *defaultValue = nullptr);

  // --- Whole languages ---

  // Makes language current: a file base name ("english"), or a code of two characters ("de") or
  // five with '-' in the middle ("pt-BR") that is first mapped to its language. A change of
  // language restores the font defaults and applies the language's font settings and its extra
  // text-input keys. A load error leaves the previous language and its texts in place.
  void loadLanguage(std::string language, bool loadFonts = true, bool fallbackToDefault = false);
  // The installed languages, base name to native name when searchKeyIsLanguageName, else native
  // name to base name. Copies in the core-data folder are listed before and instead of those in
  // the data folder; a data folder without a language file throws "No files found in: ...".
  std::map<std::string, std::string> getDiscoveredLanguageList(bool searchKeyIsLanguageName);
  // The base name of the language whose "ISO639-1" equals code, or code itself.
  std::string findLanguageForCode(const std::string &code);
  bool languageFileHasCode(const std::string &code, const std::string &path);
  // The "NativeLanguageName" of the file, cached per path; name when the file lacks one (not
  // cached, so the file is read again next time).
  std::string readNativeLanguageName(const std::string &name, const std::string &path);
  // (native name, base name) of an installed language, or two empty texts.
  std::pair<std::string, std::string> lookupLanguageByName(const std::string &name);

 private:
  static constexpr const char *defaultLanguage = "english";

  Lang() = default;

  // The text of key in a language other than the current one, loading its table on first use.
  // Throws when the table lacks the key.
  std::string lookupInLanguage(const std::string &key, const std::string &languageName);
  void applyFontSettings();
  void loadContentStrings(const char *what, DataFolderKind kind, const std::string &name,
                          Properties &texts, Properties &defaultTexts);
  std::string getContentString(const Properties &texts, const Properties &defaultTexts,
                               const std::string &key, const char *defaultValue);

  std::string language;
  Properties currentStrings;
  Properties scenarioTexts;
  Properties techTreeTexts;
  Properties techTreeDefaultTexts;
  Properties tilesetTexts;
  Properties tilesetDefaultTexts;
  std::map<std::string, Properties> loadedLanguages;
  Shared::Platform::Mutex loadedLanguagesMutex;
};

}  // namespace Game
}  // namespace Vrell
