// Scenarios: prepared matches. A scenario file fixes the map, tileset and tech tree, the eight
// player slots, the difficulty, the starting rules and fog of war, and carries the Lua code of
// its scripts. It lives in a folder of its own named like it: <folder>/<name>/<name>.xml.
// Tutorials are scenarios kept in the tutorial folders.
//
// Everything here runs on the main thread (the menus and the match load); the path tags that
// loading sets are process-wide.
#pragma once

#include <string>
#include <vector>

#include "game/game_settings.h"
#include "util/checksum.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class ScenarioInfo {
 public:
  // 0 to 5.
  int difficulty = 0;
  // Closed slots (control 0) keep team 0, no faction and the multiplier they had.
  ControlType factionControls[GameSettings::maxSlots] = {};
  // 1 to 9 for open slots; 9 is the observer team.
  int teams[GameSettings::maxSlots] = {};
  std::string factionTypeNames[GameSettings::maxSlots];
  float resourceMultipliers[GameSettings::maxSlots] = {};

  std::string mapName;
  std::string tilesetName;
  std::string techTreeName;

  bool defaultUnits = false;
  bool defaultResources = false;
  bool defaultVictoryConditions = false;

  // The lines the menus show: the player's faction, difficulty, map, tileset, tech tree and the
  // scenario's own description.
  std::string description;
  bool fogOfWar = false;
  // Fog of war with the whole map shown as explored.
  bool fogOfWarExplored = false;

  // The path as given, and the file name without folder and extension.
  std::string file;
  std::string name;
  // The translated scenario or tutorial name; empty when the scenario has none.
  std::string displayName;
};

// One script: the event name under which the script manager calls it, and its Lua source.
struct Script {
  std::string name;
  std::string code;
};

class Scenario {
 public:
  // The lowest and highest resource multiplier a scenario may give an open slot: the lobby
  // offers 45 steps of 0.1 from 0.5, and the step index travels in 8 bits.
  static constexpr float minResourceMultiplier = 0.5f;
  static constexpr float maxResourceMultiplier = 4.9f;

  // Adds the file to this scenario's checksum and to the returned one, which holds it alone;
  // fills the info and the scripts. Any error is raised as korvane_runtime_error "In [...]\nError
  // loading scenario [path]:\n<cause>\n"; the scenario may then be partly filled.
  Shared::Util::Checksum load(const std::string &file);

  const ScenarioInfo &getInfo() const { return info; }
  int getScriptCount() const { return static_cast<int>(scripts.size()); }
  const Script *getScript(int i) const { return &scripts[static_cast<std::size_t>(i)]; }
  Shared::Util::Checksum &getChecksum() { return checksumValue; }

  // The scenario file in the first folder that holds it (each folder given a trailing "/"), or
  // with rootOnly that folder exactly as listed; "" when none holds it or the name is not one
  // plain file name.
  static std::string getScenarioPath(const std::vector<std::string> &dirList,
                                     const std::string &scenarioName,
                                     bool getMatchingRootDirOnly = false);
  // The scenario's own folder (with a trailing "/") in the first folder that holds its file.
  static std::string getScenarioDir(const std::vector<std::string> &dirList,
                                    const std::string &scenarioName);
  // Whether the path lies in one of the configured tutorial folders.
  static bool isTutorialPath(const std::string &path);

  // Throws std::runtime_error naming what is wrong (or the XML tree's error first).
  static void loadScenarioInfo(const std::string &file, ScenarioInfo *scenarioInfo,
                               bool isTutorial);
  // The match setup of the scenario: open slots packed from faction 0 on, each keeping its slot
  // number as start location; player names and ids at the slot numbers.
  static void fillGameSettings(const std::vector<std::string> &dirList,
                               const ScenarioInfo *scenarioInfo, GameSettings *gameSettings,
                               const std::string &scenarioDescription);

  // Exactly (case-sensitive) one of "closed", "cpu-easy", "cpu", "cpu-ultra", "cpu-mega",
  // "network", "human"; anything else throws std::runtime_error.
  static ControlType strToControllerType(const std::string &value);
  // The controller's translated name; "" for closed, unassigned network and unknown values.
  static std::string controllerTypeToStr(const ControlType &ct);
  // The element's name, then "_" and each attribute's value in document order.
  static std::string buildScriptName(const Shared::Xml::XmlNode *scriptNode);

 private:
  ScenarioInfo info;
  std::vector<Script> scripts;
  Shared::Util::Checksum checksumValue;
};

}  // namespace Game
}  // namespace Vrell
