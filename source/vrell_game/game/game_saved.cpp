// Saved games and replays of a match. Saved games are files that players keep and pass around:
// everything the load reads of its own is read and checked before a match is built, so that a
// damaged or foreign file leaves the program as it was.
#include <climits>
#include <cstdio>
#include <ctime>

#include "facilities/game_util.h"
#include "game/commander.h"
#include "game/console.h"
#include "game/game.h"
#include "game/saved_game_bounds.h"
#include "game/scenario.h"
#include "game/script_manager.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/text_format.h"
#include "graphics/particle.h"
#include "graphics/renderer.h"
#include "gui/gui.h"
#include "main/program.h"
#include "menu/leave_main_menu.h"
#include "menu/main_menu.h"
#include "network/client_interface.h"
#include "network/network_manager.h"
#include "platform/common/folder_operations.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "util/conversion.h"
#include "util/properties.h"
#include "util/version_check.h"
#include "world/world.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::RuntimeFlags;
using Shared::Xml::savedFlagAttribute;
using Shared::Xml::savedIntAttribute;
using Shared::Xml::savedIntAttributeInRange;
using Shared::Xml::XmlNode;
using Shared::Xml::XmlTree;

namespace {

// Saving writes these names and loading looks for the same ones, so changing one makes existing
// files unreadable.
const char *const rootName = "korvane-saved-game";
const char *const gameNodeName = "Game";
const char *const replaySuffix = ".replay";
const char *const screenshotSuffix = ".jpg";
// The two names that take the local time; every other name is written as it stands.
const char *const timedNames[] = {"korvane-saved_%s.xml", "korvane-auto-saved_%s.xml"};
// The time texts are short; the buffers bound what a foreign locale could make of them.
constexpr std::size_t maxTimeTextLength = 100;
// Caps translated messages, whose length depends on the language file, and also the timed file
// names.
constexpr std::size_t maxMessageLength = 8096;
constexpr int savedFloatDecimals = 16;
// renderExtraTeamColor cycles through 0 to 3: bit 1 rings, bit 2 plates.
constexpr int maxTeamColorMarkerMode = 3;

// The load reads these values back with savedFlagAttribute, so flags go through this one spelling.
std::string flag(bool value) {
  return value ? "1" : "0";
}

std::string savedFloat(float value) {
  return Shared::Util::formatFloat(value, savedFloatDecimals);
}

// When the text does not fit, strftime returns 0 and leaves the buffer undefined. Building the
// string from the returned length gives an empty text then, not garbage.
std::string timeText(const std::tm &time, const char *format) {
  char text[maxTimeTextLength + 1];
  const std::size_t length = std::strftime(text, sizeof text, format, &time);
  return std::string(text, length);
}

// localtime_r fills the caller's own structure, so no static buffer is shared with other threads.
std::tm systemLocalTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// The folder and name below the writable data folder, else below "UserData_Root".
std::string savedGamePath(const std::string &folder, const std::string &name) {
  // The writable folder is joined as it is and has to bring its own trailing slash, while the
  // configured one gets a slash added if needed: "data" and "saved/a.xml" become
  // "data/saved/a.xml". With neither set, the path stays relative to the working directory.
  const std::string path = folder + name;
  const std::string writable = getReadWriteDataPath(GameConstants::logsPathKey);
  if (!writable.empty()) return writable + path;
  std::string userData = Config::getInstance().getString("UserData_Root", "");
  if (userData.empty()) return path;
  Shared::PlatformCommon::ensureTrailingSlash(userData);
  return userData + path;
}

// Gives the save and the replay the same head and returns the node that the caller fills. The
// version written here is the one checkedRoot compares on loading. The node belongs to the tree
// and lives only as long as it does.
XmlNode *startDocument(XmlTree &tree, const std::tm &now) {
  tree.init(rootName);
  XmlNode *root = tree.getRootNode();
  root->addAttribute("version", getGameVersion());
  root->addAttribute("timestamp", timeText(now, "%Y-%m-%d %H:%M:%S"));
  return root->addChild(gameNodeName);
}

// The bounds check comes first, so a file it refuses never reaches the parser. The caller receives
// the tree and must keep it while it uses any of its nodes.
std::unique_ptr<XmlTree> loadDocument(const std::string &path) {
  checkSavedGameBounds(path);
  auto tree = std::make_unique<XmlTree>(Shared::Xml::xmlEngineRapidXml);
  tree->load(path, Shared::Util::Properties::buildTagReplacementMap(), false, true);
  return tree;
}

// The document's root, refused when its version cannot play with this program's.
XmlNode *checkedRoot(XmlNode *root) {
  // The root element may be the given node itself or a child of it; both forms are accepted.
  if (root->hasOwnChild(rootName)) root = root->getChild(rootName);
  const std::string savedVersion = root->getAttribute("version")->getValue();
  const std::string programVersion = getGameVersion();
  // Equal versions pass at once; only differing ones need the compatibility check.
  if (savedVersion != programVersion &&
      !Shared::Util::checkVersionComptability(savedVersion, programVersion)) {
    std::string text = formatTranslation(Lang::getInstance().get("SavedGameBadVersion"),
                                         {savedVersion, programVersion});
    if (text.size() > maxMessageLength) text.resize(maxMessageLength);
    throw korvane_runtime_error(text, true);
  }
  if (RuntimeFlags::verbose) {
    std::printf("Found saved game version that matches your application version: [%s] --> [%s]\n",
                savedVersion.c_str(), programVersion.c_str());
  }
  return root;
}

// A save made elsewhere names its scenario in that machine's folders: it is looked up by name.
GameSettings loadedSettings(const XmlNode *gameNode) {
  GameSettings settings;
  settings.loadGame(gameNode);
  const std::string scenarioDir = settings.getScenarioDir();
  // A folder that exists on this machine is kept, and a game without a scenario has an empty one
  // and skips the lookup.
  if (!scenarioDir.empty() && !Shared::PlatformCommon::fileExists(scenarioDir)) {
    settings.setScenarioDir(Scenario::getScenarioPath(
        Config::getInstance().getPathListForType(dfScenarios), settings.getScenario()));
  }
  return settings;
}

// Ends the present network role before taking the server role, so existing connections do not
// survive this. Callers do it only after the file has been read.
void restartNetworkAsHost() {
  NetworkManager &network = NetworkManager::getInstance();
  network.end();
  network.init(nrServer, true);
}

}  // namespace

// saveGame takes its time from this replaceable function, so another clock changes both the file
// name and the timestamps inside.
std::function<std::tm()> Game::localClock = systemLocalTime;

// Compares the whole name with the two timed ones. A "%s" in any other name stays literal, and no
// name is ever used as a format string.
std::string Game::savedGameFileName(const std::string &name, const std::tm &localTime) {
  for (const char *timed : timedNames) {
    if (name != timed) continue;
    std::string result = name;
    // Puts eight digits of date, an underscore and six digits of time in place of the two
    // characters "%s". With the year first, sorting by name also sorts by time.
    result.replace(result.find("%s"), 2, timeText(localTime, "%Y%m%d_%H%M%S"));
    if (result.size() > maxMessageLength) result.resize(maxMessageLength);
    return result;
  }
  return name;
}

// Writes up to three files side by side: the replay if the setting asks for it, the saved game,
// and a screenshot unless headless. Returns the path of the saved game. The clock is read once, so
// name and timestamps agree.
std::string Game::saveGame(const std::string &name, const std::string &folder) {
  const std::tm now = localClock();
  const std::string path = savedGamePath(folder, savedGameFileName(name, now));
  if (RuntimeFlags::verbose) std::printf("Saving game to [%s]\n", path.c_str());
  // The folder may have been removed since the start.
  const std::string::size_type slash = path.find_last_of('/');
  // Only the part before the last slash is a folder: "saved/a.xml" needs "saved". A path without a
  // slash needs none.
  if (slash != std::string::npos)
    Shared::PlatformCommon::createDirectoryPaths(path.substr(0, slash));

  // The replay holds no world state, only the settings, the last frame and the recorded commands.
  // Running it means starting a new match and feeding it the commands again.
  if (Config::getInstance().getBool("SaveCommandsForReplay", "false")) {
    XmlTree replay(Shared::Xml::xmlEngineRapidXml);
    XmlNode *gameNode = startDocument(replay, now);
    gameSettings.saveGame(gameNode);
    gameNode->addAttribute("LastWorldFrameCount", std::to_string(world->getFrameCount()));
    for (const auto &[frame, command] : recordedNetworkCommands) {
      command.saveGame(gameNode);
      // The command has just appended its own node, so the last child is the one to mark with its
      // frame. This relies on a command adding exactly one child.
      gameNode->getChildAt(static_cast<unsigned int>(gameNode->getChildCount() - 1))
          ->addAttribute("worldFrameCount", std::to_string(frame));
    }
    // Appended to the full name, as in "a.xml.replay"; loadGame looks for exactly this form.
    const std::string replayPath = path + replaySuffix;
    if (RuntimeFlags::verbose) {
      std::printf("Saving game replay commands to [%s]\n", replayPath.c_str());
    }
    replay.save(replayPath);
  }

  XmlTree tree(Shared::Xml::xmlEngineRapidXml);
  XmlNode *gameNode = startDocument(tree, now);
  world->saveGame(gameNode);
  // The list can hold empty entries, which have nothing to save.
  for (const std::unique_ptr<AiInterface> &ai : aiInterfaces) {
    if (ai != nullptr) ai->saveGame(gameNode);
  }
  gui->saveGame(gameNode);
  gameCamera->saveGame(gameNode);
  scriptManager->saveGame(gameNode);

  // Only the values marked for reading come back; the rest is for whoever inspects the file.
  const auto attribute = [gameNode](const char *key, const std::string &value) {
    gameNode->addAttribute(key, value);
  };
  // The sum is taken from a copy, so saving leaves the match's running checksum as it is.
  Shared::Util::Checksum sum = checksum;
  attribute("checksum", std::to_string(sum.getSum()));
  attribute("mouse2d", std::to_string(mouse2d));
  attribute("mouseX", std::to_string(mouseX));
  attribute("mouseY", std::to_string(mouseY));
  attribute("mouseCellPos", mouseCellPos.toString());
  attribute("tickCount", std::to_string(tickCount));
  attribute("paused", flag(paused));
  attribute("gameOver", flag(gameOver));
  attribute("scrollSpeed", savedFloat(scrollSpeed));
  attribute("speed", std::to_string(speed));
  // A match without weather particles has no such system, and its node is then simply absent.
  if (weatherParticleSystem != nullptr) weatherParticleSystem->saveGame(gameNode);
  gameSettings.saveGame(gameNode);
  attribute("lastMousePos", lastMousePos.toString());
  attribute("lastRenderLog2d", std::to_string(lastRenderLog2d));
  attribute("isFirstRender", flag(isFirstRender));
  attribute("original_updateFps", std::to_string(original_updateFps));
  attribute("original_cameraFps", std::to_string(original_cameraFps));
  attribute("captureAvgTestStatus", flag(captureAvgTestStatus));
  attribute("updateFpsAvgTest", std::to_string(updateFpsAvgTest));
  attribute("renderFpsAvgTest", std::to_string(renderFpsAvgTest));
  // The load accepts only 0 to maxTeamColorMarkerMode here; a new marker mode needs that limit
  // raised as well, or its saves are refused.
  attribute("renderExtraTeamColor", std::to_string(renderExtraTeamColor));
  attribute("photoModeEnabled", flag(photoModeEnabled));
  attribute("visibleHUD", flag(visibleHUD));
  attribute("timeDisplay", flag(timeDisplay));
  attribute("withRainEffect", flag(withRainEffect));
  attribute("gameStarted", flag(gameStarted));
  attribute("lastMaxUnitCalcTime", std::to_string(lastMaxUnitCalcTime));
  attribute("lastNetworkPlayerConnectionCheck", std::to_string(lastNetworkPlayerConnectionCheck));
  attribute("lastMasterServerGameStatsDump", std::to_string(lastMasterServerGameStatsDump));
  // Written even when there are no highlights; the entries are keyed by unit id and read back in
  // newGameFromSave.
  XmlNode *highlights = gameNode->addChild("unitHighlightList");
  for (const auto &[unitId, info] : unitHighlightList) {
    XmlNode *entry = highlights->addChild("info");
    entry->addAttribute("unitid", std::to_string(unitId));
    entry->addAttribute("radius", savedFloat(info.radius));
    entry->addAttribute("thickness", savedFloat(info.thickness));
    entry->addAttribute("color", info.color.toString());
  }
  tree.save(path);

  // The passes are called directly, not through renderWorker, so an open in-game menu does not
  // replace the match in the picture, and nothing here swaps the buffers. The saved game is
  // already on disk by then, so a failure while drawing does not cost it.
  if (!masterserverMode) {
    render3d();
    render2d();
    const Config &config = Config::getInstance();
    Renderer::getInstance().saveScreen(path + screenshotSuffix,
                                       config.getInt("SaveGameScreenshotWidth", "800"),
                                       config.getInt("SaveGameScreenshotHeight", "600"));
  }
  return path;
}

// Saves under the timed name for manual saves, tells the player the path, and remembers it as the
// last saved game. The configuration is written at once, so the entry does not depend on a regular
// exit.
void Game::saveGameFromMenu() {
  const std::string path = saveGame(timedNames[0], "saved/");
  std::string text = formatTranslation(Lang::getInstance().get("GameSaved"), {path});
  if (text.size() > maxMessageLength) text.resize(maxMessageLength);
  console->addLine(text, false, -1, Shared::Graphics::Vec4f(1.0f, 1.0f, 1.0f, 1.0f), false, false);
  Config &config = Config::getInstance();
  config.setString("LastSavedGame", path);
  config.save();
}

// Turns a save made from the host's seat into one seen from the joining player's. Settings and
// document nodes are changed together and in place, before the match is built from them.
void Game::rewriteSavedGameForJoin(XmlNode *gameNode, GameSettings &settings, int playerIndex) {
  XmlNode *worldNode = gameNode->getChild("World");
  XmlNode *selectionNode = gameNode->getChild("Gui")->getChild("Selection");
  XmlNode *statsNode = worldNode->getChild("Stats");
  worldNode->getChild("Minimap")->removeChildrenByName("fowPixmap1");
  const std::vector<XmlNode *> factionNodes = worldNode->getChildList("Faction");
  const int factionCount = settings.getFactionCount();
  // The loop below takes one node per faction in the settings; with fewer nodes it would read past
  // the end of the list. Surplus nodes are left untouched.
  if (static_cast<int>(factionNodes.size()) < factionCount) {
    throw korvane_runtime_error("The saved game holds fewer factions than its settings name", true);
  }
  for (int i = 0; i < factionCount; ++i) {
    // Human players count as network players for the one who joins. In the document itself, only
    // the joining player's faction gets the new control type.
    if (settings.getFactionControl(i) == ctHuman) settings.setFactionControl(i, ctNetwork);
    XmlNode *factionNode = factionNodes[static_cast<std::size_t>(i)];
    // playerIndex is a start location, not a faction number. If player 2 joins and faction 0 has
    // start location 2, the index written below is 0.
    if (settings.getStartLocationIndex(i) == playerIndex) {
      const std::string index = std::to_string(i);
      settings.setThisFactionIndex(i);
      settings.setFactionControl(i, ctNetwork);
      // World, selection and statistics each hold their own copy of the index, and the settings
      // another; all have to name the same faction.
      worldNode->getAttribute("thisFactionIndex")->setValue(index);
      factionNode->getAttribute("thisFaction")->setValue("1");
      factionNode->getAttribute("control")->setValue(std::to_string(ctNetwork));
      selectionNode->getAttribute("factionIndex")->setValue(index);
      statsNode->getAttribute("thisFactionIndex")->setValue(index);
    } else {
      // Takes the mark off the faction of whoever saved the game, otherwise two factions would
      // claim to be the local one.
      factionNode->getAttribute("thisFaction")->setValue("0");
    }
  }
}

// Reads and converts its values into locals first, then restarts the network if asked, and only
// then creates the match and fills it. Code that can refuse the file belongs before the restart,
// so that a bad file does not cost the running connections.
std::unique_ptr<Game> Game::newGameFromSave(const std::string &name, Program *program,
                                            bool masterserverMode, const GameSettings *joinSettings,
                                            bool replay, bool withNetworkRestart) {
  // A replay is built from its own file alone; the saved game beside it is not opened. Settings
  // and commands are copied out, so the tree may go at the end of this branch.
  if (replay) {
    const std::unique_ptr<XmlTree> tree = loadDocument(name + replaySuffix);
    const XmlNode *gameNode = checkedRoot(tree->getRootNode())->getChild(gameNodeName);
    const GameSettings settings = loadedSettings(gameNode);
    const int lastFrame = savedIntAttribute(gameNode, "LastWorldFrameCount");
    const std::vector<XmlNode *> commandNodes = gameNode->getChildList("NetworkCommand");
    if (RuntimeFlags::verbose) {
      std::printf("networkCommandNodeList.size() = %zu\n", commandNodes.size());
    }
    std::vector<std::pair<int, NetworkCommand>> commands;
    commands.reserve(commandNodes.size());
    for (const XmlNode *node : commandNodes) {
      NetworkCommand command;
      command.loadGame(node);
      // Keeps each command with the frame it was recorded at, because its timing matters as much
      // as its content.
      commands.emplace_back(savedIntAttribute(node, "worldFrameCount"), command);
    }
    if (withNetworkRestart) restartNetworkAsHost();
    auto game = std::make_unique<Game>(program, settings, masterserverMode);
    game->lastWorldFrameCount = lastFrame;
    // The commander needs a finished match, so the commands wait in a list until it exists.
    for (const auto &[frame, command] : commands) {
      game->commander->addToReplayCommandList(command, frame);
    }
    return game;
  }

  if (RuntimeFlags::verbose) std::printf("Before load of XML\n");
  std::unique_ptr<XmlTree> tree = loadDocument(name);
  if (RuntimeFlags::verbose) std::printf("After load of XML\n");
  XmlNode *gameNode = checkedRoot(tree->getRootNode())->getChild(gameNodeName);
  GameSettings settings;
  // A joining player takes the settings handed in, not those in the file. The client interface
  // must already exist, since its player index selects the faction to take over.
  if (joinSettings != nullptr) {
    settings = *joinSettings;
    ClientInterface *client = NetworkManager::getInstance().getClientInterface();
    rewriteSavedGameForJoin(gameNode, settings, client->getHumanPlayerIndex());
  } else {
    settings = loadedSettings(gameNode);
  }
  if (RuntimeFlags::verbose) std::printf("Game settings loaded\n");

  // The range is checked before the cast: -1 would otherwise turn into an enormous unsigned count.
  const uint64_t tickCount =
      static_cast<uint64_t>(savedIntAttributeInRange(gameNode, "tickCount", 0, INT_MAX));
  const bool paused = savedFlagAttribute(gameNode, "paused");
  const bool gameOver = savedFlagAttribute(gameNode, "gameOver");
  // The 3D pass tests this value bit by bit, so only 0 to 3 are accepted.
  const int renderExtraTeamColor =
      savedIntAttributeInRange(gameNode, "renderExtraTeamColor", 0, maxTeamColorMarkerMode);
  const bool photoModeEnabled = savedFlagAttribute(gameNode, "photoModeEnabled");
  const bool visibleHUD = savedFlagAttribute(gameNode, "visibleHUD");
  const bool timeDisplay = savedFlagAttribute(gameNode, "timeDisplay");
  const bool withRainEffect = savedFlagAttribute(gameNode, "withRainEffect");
  std::map<int, UnitHighlightInfo> highlights;
  // Highlights are not restored for a joining player. A file without the list gives an empty map,
  // and if a unit id occurs twice, the later entry wins.
  if (joinSettings == nullptr && gameNode->hasOwnChild("unitHighlightList")) {
    for (const XmlNode *entry : gameNode->getChild("unitHighlightList")->getChildList("info")) {
      UnitHighlightInfo info;
      info.radius = Shared::Xml::savedFloatAttribute(entry, "radius");
      info.thickness = Shared::Xml::savedFloatAttribute(entry, "thickness");
      info.color = Shared::Graphics::Vec4f::fromString(entry->getAttribute("color")->getValue());
      highlights[savedIntAttribute(entry, "unitid")] = info;
    }
  }
  // Read once into a spare camera, so that a damaged camera node fails before a match exists.
  if (joinSettings == nullptr) GameCamera().loadGame(gameNode);
  const XmlNode *worldNode = gameNode->getChild("World");

  // A joining player is a client already; restarting as host would cut the connection it joins
  // through.
  if (joinSettings == nullptr && withNetworkRestart) restartNetworkAsHost();
  auto game = std::make_unique<Game>(program, settings, masterserverMode);
  game->joinInProgressLoad = joinSettings != nullptr;
  // Points into the tree, as does the world node below. Both stay valid only because the match
  // takes over the tree before it is returned.
  game->loadGameNode = gameNode;
  game->tickCount = tickCount;
  game->paused = paused;
  game->gameOver = gameOver;
  game->renderExtraTeamColor = renderExtraTeamColor;
  game->photoModeEnabled = photoModeEnabled;
  game->visibleHUD = visibleHUD;
  game->timeDisplay = timeDisplay;
  game->withRainEffect = withRainEffect;
  game->unitHighlightList = std::move(highlights);
  // This time the real camera is filled, from the same node the spare one has already read.
  if (joinSettings == nullptr) game->gameCamera->loadGame(gameNode);
  game->world->setLoadWorldNode(worldNode);
  // Moving the pointer hands over ownership without moving the nodes, so the pointers stored above
  // still hold. Without this the tree would be destroyed on return.
  game->loadedSaveTree = std::move(tree);
  return game;
}

// Builds the match completely before the menu is left, so a save that is refused leaves the player
// where they were. The finished match is then released from its owning pointer and handed on.
void Game::loadGame(const std::string &name, Program *program, bool masterserverMode,
                    const GameSettings *joinSettings) {
  if (program == nullptr) throw korvane_runtime_error("A saved game needs the program to run in");
  // The replay takes precedence over the saved state when the setting is on and the file exists. A
  // joining player never gets it, as it must enter the match as it stands now.
  const bool replay = joinSettings == nullptr &&
                      Config::getInstance().getBool("SaveCommandsForReplay", "false") &&
                      Shared::PlatformCommon::fileExists(name + replaySuffix);
  std::unique_ptr<Game> game =
      newGameFromSave(name, program, masterserverMode, joinSettings, replay, true);
  if (RuntimeFlags::verbose) std::printf("Starting Game ...\n");
  // The load-game screen calls this from inside its main menu's click: that menu must outlive
  // the call.
  leaveMainMenu(program, dynamic_cast<MainMenu *>(program->getState()), game.release());
}

}  // namespace Game
}  // namespace Vrell
