// The game's settings store. Every setting is read through a typed getter with a key and a
// default written at the call site; the shipped settings file holds the defaults of record. Each
// store layers temporary overrides (memory only) over the user's file over the shipped main
// file, so that a user's changes never touch the main file. The store also lists the folders in
// which content is searched.
//
// No lock of its own: both stores are created on the main thread at start-up, the setters,
// saving and reloading run on the main thread, and worker threads only read. The registry of
// stores is guarded.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "util/properties.h"

namespace Vrell {
namespace Game {

// The kind of a settings file.
using ConfigType = int;
constexpr ConfigType cfgMainGame = 0;
constexpr ConfigType cfgUserGame = 1;
constexpr ConfigType cfgMainKeys = 3;
constexpr ConfigType cfgUserKeys = 4;

// The kinds of searchable content; their folders are "maps", "scenarios", "techs", "tilesets"
// and "tutorials".
enum DataFolderKind : int {
  dfMaps = 0,
  dfScenarios = 1,
  dfTechs = 2,
  dfTilesets = 3,
  dfTutorials = 4,
};

// The default that the layer tests pass: a layer has a key when its answer differs from it. A
// key with an empty value therefore counts as absent in the override and user layers.
constexpr const char *notFoundValue = "~~NOT FOUND~~";

class Config {
 public:
  using Properties = Shared::Util::Properties;
  using ConfigTypes = std::pair<ConfigType, ConfigType>;
  using FileNames = std::pair<std::string, std::string>;
  using MustExist = std::pair<bool, bool>;

  // The store registered for types.first, built on the first call for that type; later calls
  // ignore the other arguments. A main file that must exist and is missing throws korvane_runtime
  // error "File NOT FOUND, can't open file: [path]" and registers nothing.
  static Config &getInstance(ConfigTypes types = {cfgMainGame, cfgUserGame},
                             FileNames names = {"vrell.ini", "vrelluser.ini"},
                             MustExist mustExist = {true, false});

  // Finds and loads both files; a missing user file is created empty, with its folders.
  Config(ConfigTypes types, FileNames names, MustExist mustExist);
  Config(const Config &other) = default;
  // Takes everything but the overrides, which stay those of the target (reload relies on it).
  Config &operator=(const Config &other);

  // The override layer answers when it has the key, else the user layer when it is in use and
  // has the key, else the main layer, whose missing key gives the default or, without one, the
  // error of Properties naming the main file.
  std::string getString(const char *key, const char *defaultValue = nullptr) const;
  std::string getString(const std::string &key, const char *defaultValue = nullptr) const;
  int getInt(const char *key, const char *defaultValue = nullptr) const;
  int getInt(const std::string &key, const char *defaultValue = nullptr) const;
  bool getBool(const char *key, const char *defaultValue = nullptr) const;
  bool getBool(const std::string &key, const char *defaultValue = nullptr) const;
  float getFloat(const char *key, const char *defaultValue = nullptr) const;
  float getFloat(const std::string &key, const char *defaultValue = nullptr) const;

  // tempValue: into the overrides, which are never saved. Otherwise into the user layer when it
  // is in use, else into the main layer. Nothing is written to disk.
  void setString(const std::string &key, const std::string &value, bool tempValue = false);
  void setInt(const std::string &key, int value, bool tempValue = false);
  void setBool(const std::string &key, bool value, bool tempValue = false);
  void setFloat(const std::string &key, float value, bool tempValue = false);

  // Writes one layer: the user layer when it is in use, else the main layer; a non-empty path
  // replaces that layer's file path for this and later saves. The file's missing folders are
  // made first. Returns false (logged, with the system's error text of the failed call in
  // failure) when the file could not be written.
  bool save(const std::string &path = "", std::string *failure = nullptr);
  // Loads both files again into the registered store of this type; its overrides survive.
  void reload();

  std::string getFilePath(bool userFile) const {
    return userFile ? fileName.second : fileName.first;
  }
  bool isUserFileInUse() const { return fileLoadedFlags.second; }
  bool isMainFileLoaded() const { return fileLoadedFlags.first; }

  // In file order with expanded values.
  Properties::PropertyVector getMainEntries() const;
  Properties::PropertyVector getUserEntries() const;
  // Sets each pair on the user layer, whether or not it is in use.
  void setUserEntries(const Properties::PropertyVector &entries);
  // The main entries in order, each taking the user value of its key, then the user entries
  // the main file lacks, in user order. The overrides are not included.
  Properties::PropertyVector getMergedProperties() const;

  // The folders to search for a kind of content in search order: scenarioFolder when given, the
  // data folder's, then the user-data folder's (created with all five content folders when
  // missing) when "UserData_Root" is set.
  std::vector<std::string> getPathListForType(DataFolderKind kind,
                                              const std::string &scenarioFolder = "") const;
  // A stored content path ("old/install/techs/x/y.xml") mapped onto the first present search
  // folder holding the same relative file; unchanged when none does. A path whose part after the
  // folder marker climbs out with ".." gives the empty path (and an error line in the log):
  // callers take it for a file that is not there.
  static std::string relocateDataFilePath(const std::string &path);

  // Key bindings (the store of the key-binding files). The SDL 1.2 key code bound to an action:
  // the user file's value when it is in use and holds a non-empty one, else the main file's, which
  // must have the key; temporary overrides are not consulted.
  int getSDLKey(const char *key) const;
  // The SDL 1.2 key code of a binding text, tried in this order: a number ("27", "-1"; the empty
  // text is 0, a code that matches no key); a "vk" name ("vkLeft"); a character between
  // apostrophes ("'a'"); an SDL key name ("up"); the first character. Characters count as signed
  // bytes, so a byte above 127 gives a negative code. A text that only begins like a number
  // ("1a", "1 ", "--") skips the first step: "1a" gives 49. An unknown "vk" name throws
  // korvane_runtime_error "Unsupported key translation [<text>]".
  static int translateStringToSDLKey(const std::string &value);

 private:
  const Properties &layerFor(const std::string &key) const;
  Properties &writableLayer(bool tempValue);
  void createUserFile();
  // Key-binding stores name, once as they load, every binding that only begins like a number,
  // in the error log.
  void reportBindingsThatAreNoNumber() const;

  std::pair<Properties, Properties> fileProperties;
  Properties overrides;
  ConfigTypes configTypes;
  FileNames requestedNames;
  FileNames fileName;
  std::pair<bool, bool> fileLoadedFlags;
};

}  // namespace Game
}  // namespace Vrell
