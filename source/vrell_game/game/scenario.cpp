/*
 * Turns a scenario's XML file into a ScenarioInfo, a list of scripts and, for a new match,
 * GameSettings. load drives the reading: it adds the file to the checksums, sets the folder that
 * path tags stand for, has loadScenarioInfo check and fill the info, then parses the file again
 * for its scripts. fillGameSettings works from a ScenarioInfo that is already filled and packs its
 * open slots into consecutive factions. The lookups by name take the first listed folder that
 * holds the scenario. Reading also loads the scenario's strings into the shared Lang object, which
 * the description and display name are built from.
 */
#include "game/scenario.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/lang.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/posix/socket.h"
#include "types/type_loading.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/path_names.h"
#include "util/properties.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::PlatformCommon::ensureTrailingSlash;
using Shared::PlatformCommon::fileExists;
using Shared::Util::formatText;
using Shared::Util::Properties;
using Shared::Util::SystemFlags;
using Shared::Xml::XmlNode;
using Shared::Xml::XmlTree;

namespace {

constexpr int minDifficulty = 0;
constexpr int maxDifficulty = 5;
// Team numbers as written; 9 is the observer team. The game settings count teams from 0.
constexpr int minTeam = 1;
constexpr int maxTeam = 9;

// The resource multiplier index counts tenths from the lowest multiplier, rounded to the nearest:
// a file's 1.0 is index 5 as in the lobbies, although its float lies a hair below 1.0.
constexpr double resourceMultiplierStepsPerUnit = 10.0;

struct ControllerName {
  ControlType type;
  // The "control" attribute; nullptr where a scenario cannot name the controller.
  const char *attribute;
  // The language key of its display name; nullptr where it has none.
  const char *languageKey;
};

// One table serves both directions: strToControllerType searches the attributes and
// controllerTypeToStr the language keys. Both skip a nullptr, so a new controller needs a row here
// even if it has only one of the two.
constexpr ControllerName controllerNames[] = {
    {ctClosed, "closed", nullptr},
    {ctCpuEasy, "cpu-easy", "CpuEasy"},
    {ctCpu, "cpu", "Cpu"},
    {ctCpuUltra, "cpu-ultra", "CpuUltra"},
    {ctCpuMega, "cpu-mega", "CpuMega"},
    {ctNetwork, "network", "Network"},
    {ctNetworkUnassigned, nullptr, nullptr},
    {ctHuman, "human", "Human"},
    {ctNetworkCpuEasy, nullptr, "NetworkCpuEasy"},
    {ctNetworkCpu, nullptr, "NetworkCpu"},
    {ctNetworkCpuUltra, nullptr, "NetworkCpuUltra"},
    {ctNetworkCpuMega, nullptr, "NetworkCpuMega"},
};

bool verbose() {
  return SystemFlags::VERBOSE_MODE_ENABLED;
}

// The starting-resource multiplier of a slot whose file gives none.
float defaultResourceMultiplier(ControlType control) {
  switch (control) {
    case ctCpuEasy:
      return 0.5f;
    case ctCpuUltra:
      return 1.5f;
    case ctCpuMega:
      return 2.5f;
    default:
      return 1.0f;
  }
}

// The child, or the scenario's own error when the tree gives none (the tree's lookup raises its
// own error first when the child is missing).
const XmlNode *requiredChild(const XmlNode *parent, const char *name, const char *nullText,
                             const std::string &file) {
  // The text serves as a format string and needs exactly one %s, which receives the file.
  const XmlNode *child = parent->getChild(name);
  if (child == nullptr) throw std::runtime_error(formatText(nullText, file.c_str()));
  return child;
}

std::string childValue(const XmlNode *root, const char *name, const char *nullText,
                       const std::string &file) {
  return requiredChild(root, name, nullText, file)->getAttribute("value")->getValue();
}

bool childBool(const XmlNode *root, const char *name, const char *nullText,
               const std::string &file) {
  return requiredChild(root, name, nullText, file)->getAttribute("value")->getBoolValue();
}

void loadTree(XmlTree &tree, const std::string &file) {
  tree.load(file, Properties::buildTagReplacementMap());
}

}  // namespace

// Looks for <folder>/<name>/<name>.xml and stops at the first hit, so the order of the list
// decides between scenarios of the same name. With "data" listed and the name "duel" the result is
// "data/duel/duel.xml", or just "data", spelled as it was listed, when only the root is wanted. An
// empty string means that nothing was found.
std::string Scenario::getScenarioPath(const std::vector<std::string> &dirList,
                                      const std::string &scenarioName,
                                      bool getMatchingRootDirOnly) {
  // The name comes from a host's settings: one that is more than a file name is never looked up.
  if (!Shared::Util::isPlainFileName(scenarioName)) return "";
  for (const std::string &listed : dirList) {
    std::string folder = listed;
    ensureTrailingSlash(folder);
    const std::string path = folder + scenarioName + "/" + scenarioName + ".xml";
    if (fileExists(path)) return getMatchingRootDirOnly ? listed : path;
  }
  return "";
}

std::string Scenario::getScenarioDir(const std::vector<std::string> &dirList,
                                     const std::string &scenarioName) {
  if (!Shared::Util::isPlainFileName(scenarioName)) return "";
  // The folder is taken by value because the slash is added to it in place, which must not alter
  // the caller's list.
  for (std::string folder : dirList) {
    ensureTrailingSlash(folder);
    if (fileExists(folder + scenarioName + "/" + scenarioName + ".xml")) {
      return folder + scenarioName + "/";
    }
  }
  return "";
}

// Looks for a configured tutorial folder anywhere in the path's text, so the path has to spell the
// folder as the configuration does.
bool Scenario::isTutorialPath(const std::string &path) {
  for (const std::string &folder : Config::getInstance().getPathListForType(dfTutorials)) {
    if (path.find(folder) != std::string::npos) return true;
  }
  return false;
}

// Values are written to the target as they are read and nothing is rolled back, so after a throw
// it may hold a mix of new and earlier ones.
void Scenario::loadScenarioInfo(const std::string &file, ScenarioInfo *scenarioInfo,
                                bool isTutorial) {
  if (verbose()) {
    std::printf(KORVANE_LOCATION_FORMAT " file [%s]\n", KORVANE_LOCATION_ARGS, file.c_str());
  }
  if (scenarioInfo == nullptr)
    throw Shared::Platform::korvane_runtime_error("scenarioInfo == NULL");
  ScenarioInfo &info = *scenarioInfo;

  // For "scenarios/duel/duel.xml" the folder's name is "duel" and its parent is "scenarios"; the
  // language strings further down are looked up by these two.
  const std::string scenarioFolder =
      Shared::Util::removeLastPathComponent(Shared::PlatformCommon::sanitizePath(file));
  const std::string scenarioFolderName = Shared::Util::getLastPathComponent(scenarioFolder);
  const std::string parentFolder = Shared::Util::removeLastPathComponent(scenarioFolder);

  XmlTree tree(dataFileXmlEngine);
  loadTree(tree, file);
  const XmlNode *root = tree.getRootNode();
  if (root == nullptr) {
    throw std::runtime_error(formatText("scenarioNode == NULL for file [%s]\n", file.c_str()));
  }

  const int difficulty =
      requiredChild(root, "difficulty", "difficultyNode == NULL for file [%s]\n", file)
          ->getAttribute("value")
          ->getIntValue();
  if (difficulty < minDifficulty || difficulty > maxDifficulty) {
    throw std::runtime_error(
        formatText("Invalid difficulty value specified in scenario: %d must be between %d and %d",
                   difficulty, minDifficulty, maxDifficulty));
  }
  info.difficulty = difficulty;

  const XmlNode *playersNode =
      requiredChild(root, "players", "playersNode == NULL for file [%s]\n", file);
  const std::vector<XmlNode *> players = playersNode->getChildList("player");
  // The loop runs over the slots and not over the players listed: a slot without a player becomes
  // closed, and players beyond maxSlots are ignored.
  for (int i = 0; i < GameSettings::maxSlots; ++i) {
    ControlType control = ctClosed;
    const XmlNode *player = nullptr;
    if (static_cast<std::size_t>(i) < players.size()) {
      player = players[static_cast<std::size_t>(i)];
      if (player == nullptr) {
        throw std::runtime_error(
            formatText("playerNode == NULL for index = %d for file [%s]\n", i, file.c_str()));
      }
      // The controller has to be known first, since it chooses the multiplier when the file gives
      // none: a "cpu-mega" player without the attribute gets 2.5.
      control = strToControllerType(player->getAttribute("control")->getValue());
      info.resourceMultipliers[i] =
          player->hasAttribute("resource_multiplier")
              ? player->getAttribute("resource_multiplier")->getFloatValue()
              : defaultResourceMultiplier(control);
    }
    info.factionControls[i] = control;
    // Leaving here also protects the code below, which uses the player pointer: it is null only
    // for a slot that stayed closed. A closed player's team and faction are never read, so the
    // file may omit them.
    if (control == ctClosed) {
      info.teams[i] = 0;
      info.factionTypeNames[i].clear();
      continue;
    }

    const int team = player->getAttribute("team")->getIntValue();
    if (team < minTeam || team > maxTeam) {
      throw std::runtime_error(
          formatText("Invalid team value specified in scenario: %d must be between %d and %d", team,
                     minTeam, maxTeam));
    }
    // The lobby and the setup message can only carry multipliers of this range.
    const float multiplier = info.resourceMultipliers[i];
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!(multiplier >= minResourceMultiplier && multiplier <= maxResourceMultiplier)) {
      throw std::runtime_error(formatText(
          "Invalid resource multiplier value specified in scenario: %g must be between %g and %g",
          static_cast<double>(multiplier), static_cast<double>(minResourceMultiplier),
          static_cast<double>(maxResourceMultiplier)));
    }
    // Kept as written, counted from 1; fillGameSettings subtracts the one.
    info.teams[i] = team;
    info.factionTypeNames[i] = player->getAttribute("faction")->getValue();
  }

  info.mapName = childValue(root, "map", "map == NULL for file [%s]\n", file);
  info.tilesetName = childValue(root, "tileset", "tileset == NULL for file [%s]\n", file);
  info.techTreeName = childValue(root, "tech-tree", "tech-tree == NULL for file [%s]\n", file);
  info.defaultUnits =
      childBool(root, "default-units", "default-units == NULL for file [%s]\n", file);
  info.defaultResources =
      childBool(root, "default-resources", "default-resources == NULL for file [%s]\n", file);
  info.defaultVictoryConditions =
      childBool(root, "default-victory-conditions",
                "default-victory-conditions == NULL for file [%s]\n", file);

  Lang &lang = Lang::getInstance();
  std::string playerFaction;
  // The description names the faction of the first human slot; without a human slot the name stays
  // empty.
  for (int i = 0; i < GameSettings::maxSlots; ++i) {
    if (info.factionControls[i] == ctHuman) {
      playerFaction = info.factionTypeNames[i];
      break;
    }
  }
  info.description = lang.get("PlayerFaction") + ": " + formatNameForDisplay(playerFaction) + "\n";
  // The range check on the difficulty limits this key to "Difficulty0" through "Difficulty5".
  info.description += lang.get("Difficulty") + ": " +
                      lang.get("Difficulty" + std::to_string(info.difficulty)) + "\n";
  info.description += lang.get("Map") + ": " + formatNameForDisplay(info.mapName) + "\n";
  info.description += lang.get("Tileset") + ": " + formatNameForDisplay(info.tilesetName) + "\n";
  info.description += lang.get("TechTree") + ": " + formatNameForDisplay(info.techTreeName) + "\n";

  // This has to come before the hasScenarioString calls below, which ask for the strings it loads.
  lang.loadScenarioStrings(parentFolder, scenarioFolderName, isTutorial);
  if (lang.hasScenarioString("DESCRIPTION")) {
    const std::string text = lang.getScenarioString("DESCRIPTION");
    if (!text.empty()) info.description += lang.get("Description") + ": \n" + text + "\n";
  }
  info.displayName.clear();
  if (lang.hasScenarioString("SCENARIO_NAME")) {
    info.displayName = lang.getScenarioString("SCENARIO_NAME");
  }
  // Read after SCENARIO_NAME, so a tutorial name wins when both are present; with neither, the
  // display name stays empty.
  if (lang.hasScenarioString("TUTORIAL_NAME")) {
    info.displayName = lang.getScenarioString("TUTORIAL_NAME");
  }

  // Without the element the fog is on and the map unexplored. "explored" keeps the fog on but
  // reveals the map, and it is tested first because it is not a boolean; other values go to
  // getBoolValue and switch the fog itself.
  info.fogOfWar = true;
  info.fogOfWarExplored = false;
  if (root->hasChild("fog-of-war")) {
    const Shared::Xml::XmlAttribute *value = root->getChild("fog-of-war")->getAttribute("value");
    if (value->getValue() == "explored") {
      info.fogOfWarExplored = true;
    } else {
      info.fogOfWar = value->getBoolValue();
    }
  }

  info.file = file;
  // The file name without its extension, "duel" for "duel.xml". fillGameSettings looks the
  // scenario up by this name, which succeeds only if the folder is called the same.
  info.name = Shared::Util::removeExtension(Shared::PlatformCommon::getFileNameFromPath(file));
}

// Returns the checksum of this one file, while checksumValue adds the file to whatever the object
// has summed before. Scripts are likewise appended to those already held. A standard exception
// from any step leaves as a korvane_runtime_error that names the file.
Shared::Util::Checksum Scenario::load(const std::string &file) {
  Shared::Util::Checksum fileChecksum;
  try {
    fileChecksum.addFile(file);
    checksumValue.addFile(file);

    announceLoading("LogScreenGameLoadingScenario",
                    Shared::Util::removeExtension(Shared::Util::getLastPathComponent(file)));

    // Data files of the scenario name their own folder through the path tag.
    const bool tutorial = isTutorialPath(file);
    const std::string folder =
        Shared::PlatformCommon::getDirectoryFromPath(Shared::PlatformCommon::sanitizePath(file));
    // The folder is set before the file is parsed, because loadTree asks Properties for the tag
    // replacements at that moment.
    if (tutorial) {
      Properties::setTutorialPath(folder);
      if (verbose()) std::printf("==> Set tutorial path to [%s]\n", folder.c_str());
    } else {
      Properties::setScenarioPath(folder);
      if (verbose()) std::printf("==> Set scenario path to [%s]\n", folder.c_str());
    }

    loadScenarioInfo(file, &info, tutorial);

    // Parsed a second time because loadScenarioInfo keeps its tree to itself and hands back only
    // the info.
    XmlTree tree(dataFileXmlEngine);
    loadTree(tree, file);
    // The element is required even for a scenario without scripts, since looking up a missing
    // child raises an error; an empty one gives no scripts.
    const XmlNode *scriptsNode = tree.getRootNode()->getChild("scripts");
    for (unsigned int i = 0; i < scriptsNode->getChildCount(); ++i) {
      const XmlNode *scriptNode = scriptsNode->getChildAt(i);
      scripts.push_back(Script{buildScriptName(scriptNode), scriptNode->getText()});
    }
  } catch (const std::exception &e) {
    // Built whether or not a debug type is enabled, as the error thrown below carries the same
    // text.
    const std::string text =
        formatText(KORVANE_LOCATION_SHORT_FORMAT "\nError loading scenario [%s]:\n%s\n",
                   KORVANE_LOCATION_ARGS, file.c_str(), e.what());
    if (SystemFlags::isEnabled(SystemFlags::debugError)) {
      SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    }
    if (SystemFlags::isEnabled(SystemFlags::debugSystem)) {
      SystemFlags::handleDebug(SystemFlags::debugSystem, "%s", text.c_str());
    }
    throw Shared::Platform::korvane_runtime_error(text, Shared::Platform::carriesStackTrace(e));
  }
  return fileChecksum;
}

// Slots and factions are counted apart. Closed slots are skipped and the open ones get consecutive
// faction indices: with slots 0 and 2 open and slot 1 closed, slot 2 becomes faction 1. Player
// names and ids are stored by slot, the faction's own settings by faction index.
void Scenario::fillGameSettings(const std::vector<std::string> &dirList,
                                const ScenarioInfo *scenarioInfo, GameSettings *gameSettings,
                                const std::string &scenarioDescription) {
  if (scenarioInfo == nullptr)
    throw Shared::Platform::korvane_runtime_error("scenarioInfo == NULL");
  if (gameSettings == nullptr)
    throw Shared::Platform::korvane_runtime_error("gameSettings == NULL");
  const ScenarioInfo &info = *scenarioInfo;
  GameSettings &settings = *gameSettings;
  const Config &config = Config::getInstance();

  settings.setDescription(scenarioDescription);
  settings.setMap(info.mapName);
  settings.setTileset(info.tilesetName);
  settings.setTech(info.techTreeName);
  settings.setScenario(info.name);
  settings.setScenarioDir(getScenarioPath(dirList, info.name));
  settings.setDefaultUnits(info.defaultUnits);
  settings.setDefaultResources(info.defaultResources);
  settings.setDefaultVictoryConditions(info.defaultVictoryConditions);

  int factionCount = 0;
  for (int slot = 0; slot < GameSettings::maxSlots; ++slot) {
    const ControlType control = info.factionControls[slot];
    if (control == ctClosed) continue;
    const uint32_t j = static_cast<uint32_t>(slot);
    const uint32_t k = static_cast<uint32_t>(factionCount);
    if (control == ctHuman) {
      settings.setThisFactionIndex(factionCount);
      // A name that is already set is kept; the configured name, or the host name failing that,
      // only fills an empty one.
      if (settings.getNetworkPlayerName(j).empty()) {
        settings.setNetworkPlayerName(
            j, config.getString("NetPlayerName", Shared::Platform::Socket::getHostName().c_str()));
      }
      settings.setNetworkPlayerUUID(j, config.getString("PlayerId", ""));
    } else if (settings.getNetworkPlayerName(j).empty()) {
      settings.setNetworkPlayerName(j, controllerTypeToStr(control));
    }
    settings.setFactionControl(k, control);
    // Rounding matters because a cast would cut 4.9999 down to 4. With 1.0 at index 5, a
    // multiplier of 1.5 lands on index 10.
    settings.setResourceMultiplierIndex(
        k, static_cast<int>(std::lround((static_cast<double>(info.resourceMultipliers[slot]) -
                                         static_cast<double>(minResourceMultiplier)) *
                                        resourceMultiplierStepsPerUnit)));
    // The slot is used here and not the faction index, so a closed slot in between does not shift
    // the later players to other start positions.
    settings.setStartLocationIndex(k, slot);
    settings.setTeam(k, info.teams[slot] - 1);
    settings.setFactionTypeName(k, info.factionTypeNames[slot]);
    ++factionCount;
  }

  settings.setFactionCount(factionCount);
  settings.setFogOfWar(info.fogOfWar);
  // Only the explored-map bit changes and the other flags keep their values. It is set when the
  // fog is off or the map starts explored, and cleared otherwise so that a bit from earlier
  // settings does not linger.
  uint32_t flags = settings.getFlagTypes1();
  if (!info.fogOfWar || info.fogOfWarExplored) {
    flags |= GameSettings::ft1ExploredMap;
  } else {
    flags &= ~GameSettings::ft1ExploredMap;
  }
  settings.setFlagTypes1(flags);
  settings.setPathFinderType(config.getInt("ScenarioPathFinderType", "0"));
}

// The match is exact and case-sensitive, and an unknown value throws instead of falling back to a
// closed slot.
ControlType Scenario::strToControllerType(const std::string &value) {
  for (const ControllerName &controller : controllerNames) {
    if (controller.attribute != nullptr && value == controller.attribute) return controller.type;
  }
  throw std::runtime_error(
      formatText("Invalid controller value specified in scenario: [%s] must be one of the "
                 "following: closed, cpu-easy, cpu, cpu-ultra, cpu-mega, human",
                 value.c_str()));
}

// A controller without a language key, such as ctClosed, is reported on standard output and gives
// an empty string, not an exception.
std::string Scenario::controllerTypeToStr(const ControlType &ct) {
  for (const ControllerName &controller : controllerNames) {
    if (controller.type == ct && controller.languageKey != nullptr) {
      return Lang::getInstance().get(controller.languageKey);
    }
  }
  std::printf("Error control = %d\n", static_cast<int>(ct));
  return "";
}

// Joins the element's name and its attribute values with underscores: <timer a="x" b="y"> gives
// "timer_x_y". The attributes' names don't appear but their order counts, so swapping the two in
// the file changes the script's name.
std::string Scenario::buildScriptName(const XmlNode *scriptNode) {
  std::string name = scriptNode->getName();
  for (unsigned int i = 0; i < scriptNode->getAttributeCount(); ++i) {
    name += "_";
    name += scriptNode->getAttributeAt(i)->getValue();
  }
  return name;
}

}  // namespace Game
}  // namespace Vrell
