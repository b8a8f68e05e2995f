// The pictures of what is started: the loading screen's background from the scenario's, the local
// faction's or the tech tree's folder, the faction's HUD image and the faction previews that the
// lobbies show. Every choice follows from the folder order, the folder's listing (in byte order)
// and the screen size, so nothing here depends on the machine beyond its files.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "facilities/logger.h"
#include "game/game.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "platform/common/file_search.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "types/tech_tree.h"
#include "util/path_names.h"
#include "util/properties.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Platform::RuntimeFlags;
using Shared::PlatformCommon::endsWith;
using Shared::PlatformCommon::ensureTrailingSlash;
using Shared::PlatformCommon::fileExists;
using Shared::PlatformCommon::findAll;
using Shared::PlatformCommon::isDirectory;
using Shared::Util::SystemFlags;

namespace {

// A pattern that names one file is taken as it is listed, never compared by size.
const std::string singleFileSuffix = ".xml";
// Both picture paths are relative and are appended to the data path when used.
const std::string observerImage = "data/core/misc_textures/observer.jpg";
const std::string randomImage = "data/core/misc_textures/random.jpg";
const std::string hudPattern = "hud*.*";

// Folder and pattern arrive as one string, so the folder must already end in a slash; otherwise
// its last name would become part of the pattern.
std::vector<std::string> listing(const std::string &folderAndPattern) {
  std::vector<std::string> names;
  findAll(folderAndPattern, names, false, false);
  return names;
}

std::string withSlash(std::string folder) {
  ensureTrailingSlash(folder);
  return folder;
}

// For example "techs", "alpha" and "elves" give "techs/alpha/factions/elves/". The closing slash
// lets callers append a file name or a pattern directly.
std::string factionFolderOf(const std::string &techFolder, const std::string &techName,
                            const std::string &factionName) {
  return withSlash(withSlash(techFolder) + techName + "/factions/" + factionName);
}

// The tech-tree folders, a tech tree shipped inside the scenario first.
std::vector<std::string> techFolders(const std::string &scenarioFolder) {
  return Config::getInstance().getPathListForType(dfTechs, scenarioFolder);
}

// The listed image closest to the screen: smallest width difference, then smallest height
// difference, then the first listed. Loading a candidate may raise the image layer's error.
std::size_t bestLogoIndex(const std::string &folder, const std::vector<std::string> &names,
                          const std::string &filePattern) {
  // An empty list also yields 0, which is no valid index then, so callers check for an empty
  // listing first.
  if (names.size() < 2 || endsWith(filePattern, singleFileSuffix)) return 0;
  if (RuntimeFlags::verbose) {
    std::printf("\nLooking for best logo from a list of: %zu using filter: [%s]\n", names.size(),
                (folder + filePattern).c_str());
  }
  const Metrics &metrics = Metrics::getInstance();
  std::size_t bestIndex = 0;
  // Starting at the largest int lets the first candidate that loads become the best so far.
  int bestWidthDiff = INT_MAX;
  int bestHeightDiff = INT_MAX;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string candidate = folder + names[i];
    if (RuntimeFlags::verbose) {
      std::printf("Looking for best logo: %u [%s]\n", static_cast<unsigned>(i), candidate.c_str());
    }
    // Entries that are missing or do not load are passed over. If none is left, the result stays 0
    // and acceptLogo makes its own check that the file exists.
    if (!fileExists(candidate)) continue;
    const Shared::Graphics::Texture2D *texture = Renderer::preloadTexture(candidate);
    if (texture == nullptr) continue;
    const int width = texture->getPixmap()->getW();
    const int height = texture->getPixmap()->getH();
    const int widthDiff = std::abs(metrics.getScreenW() - width);
    const int heightDiff = std::abs(metrics.getScreenH() - height);
    if (RuntimeFlags::verbose) {
      std::printf("Logo info: %d x %d (%d,%d)\n", width, height, widthDiff, heightDiff);
    }
    // Width decides before height. On a 1920 x 1080 screen, 1280 x 1080 differs by (640, 0) and
    // leads first; 1920 x 1200 with (0, 120) replaces it despite the worse height; 1920 x 1080
    // with (0, 0) then wins through the second branch.
    if (widthDiff < bestWidthDiff) {
      bestWidthDiff = widthDiff;
      // Taken over even when it is larger than the old value, since the height difference only has
      // meaning among candidates of equal width.
      bestHeightDiff = heightDiff;
      bestIndex = i;
      if (RuntimeFlags::verbose) std::printf("#1 New best logo is [%s]\n", candidate.c_str());
    } else if (widthDiff == bestWidthDiff && heightDiff < bestHeightDiff) {
      bestHeightDiff = heightDiff;
      bestIndex = i;
      if (RuntimeFlags::verbose) std::printf("#2 New best logo is [%s]\n", candidate.c_str());
    }
  }
  return bestIndex;
}

// Takes path when the file is there; the logger's background load may raise the image error.
void acceptLogo(const std::string &path, std::string &result, bool &loadingImageUsed,
                Logger *logger) {
  KORVANE_TRACE(SystemFlags::debugSystem, " looking for loading screen '%s'\n", path.c_str());
  // Leaves result and the flag as they were, which is how the callers know to go on to their next
  // source.
  if (!fileExists(path)) return;
  KORVANE_TRACE(SystemFlags::debugSystem, " found loading screen '%s'\n", path.c_str());
  result = path;
  // The logger is null when only the path is wanted, as for the faction previews.
  if (logger != nullptr) logger->loadLoadingScreen(path);
  // Set after the background has loaded, so a load that throws does not count as a picture in use.
  loadingImageUsed = true;
}

// The tech tree a faction's definition file links to; "" when the file is no link. A broken
// file or a link without its name raises the XML layer's error.
std::string linkedTechName(const std::string &definitionFile) {
  Shared::Xml::XmlTree xmlTree(Shared::Xml::xmlEngineRapidXml);
  xmlTree.load(definitionFile, Shared::Util::Properties::buildTagReplacementMap(), true, true);
  const Shared::Xml::XmlNode *node = xmlTree.getRootNode();
  // Accepts the link element either as the root or as a child of the root. After this step node is
  // the link in both cases, and an ordinary faction file fails the name test below.
  if (node->hasChild("link")) node = node->getChild("link");
  if (node->getName() != "link" || !node->hasChild("techtree")) return "";
  return node->getChild("techtree")->getAttribute("name")->getRestrictedValue();
}

// The first picture of the same faction in the tech tree a link file names.
void acceptLinkedFactionLogo(const std::string &factionFolder, const std::string &factionName,
                             const std::vector<std::string> &folders, std::string &result,
                             bool &loadingImageUsed, Logger *logger,
                             const std::string &filePattern) {
  // The definition file carries its folder's name: the folder ".../factions/elves/" is expected to
  // hold "elves.xml".
  const std::string definitionFile = factionFolder + factionName + singleFileSuffix;
  if (!fileExists(definitionFile)) return;
  const std::string linkedName = linkedTechName(definitionFile);
  // A link names a tech tree right below a data folder; any other name (or none found) would
  // otherwise lead the search below the file system's root.
  if (linkedName.empty() || !Shared::Util::isPlainFolderName(linkedName)) return;
  // The linked tech tree is looked up in the same folder list as the original, so the scenario's
  // own folder has priority here too.
  const std::string linkedTech = TechTree::findPath(linkedName, folders);
  if (linkedTech.empty()) return;
  const std::string linkedFolder = withSlash(withSlash(linkedTech) + "factions/" + factionName);
  KORVANE_TRACE(SystemFlags::debugSystem, " possible loading screen dir '%s'\n",
                linkedFolder.c_str());
  // Only one link is followed: if the linked faction has no matching picture, its own definition
  // file is not opened.
  if (!isDirectory(linkedFolder)) return;
  const std::vector<std::string> names = listing(linkedFolder + filePattern);
  // Takes the first listed picture without comparing sizes, unlike the search in the faction's own
  // folder.
  if (!names.empty()) acceptLogo(linkedFolder + names.front(), result, loadingImageUsed, logger);
}

// The first slot the local player sits in: a human slot, or a network slot at this peer's index.
std::string localFactionName(const GameSettings &settings) {
  for (int i = 0; i < settings.getFactionCount(); ++i) {
    const uint32_t index = static_cast<uint32_t>(i);
    const ControlType control = settings.getFactionControl(index);
    // With this peer at index 2 and the slots computer, network, network, slot 1 belongs to
    // another peer and slot 2 is chosen. A human slot matches at whatever index it has, so one
    // that comes earlier wins.
    if (control == ctHuman || (control == ctNetwork && i == settings.getThisFactionIndex())) {
      return settings.getFactionTypeName(index);
    }
  }
  // No slot matches, for instance when this peer only watches; callers then leave out the
  // faction's pictures.
  return "";
}

}  // namespace

// Turns the path of a scenario file into its folder by cutting lengths: "scenarios/duel/duel.xml"
// with the name "duel" loses ".xml", then 4 more characters, and leaves "scenarios/duel/". The
// removed text is not compared with the name, so the path must really end in it.
std::string Game::scenarioFolderOf(const std::string &scenarioDir,
                                   const std::string &scenarioName) {
  std::string folder = scenarioDir;
  if (endsWith(folder, singleFileSuffix)) folder.resize(folder.size() - singleFileSuffix.size());
  // The minimum keeps the unsigned subtraction from wrapping: a name longer than the remaining
  // path gives an empty folder instead of a huge size.
  folder.resize(folder.size() - std::min(folder.size(), scenarioName.size()));
  return folder;
}

// The return value is the scenario's folder, whether or not a picture was found, because the later
// searches need it to find a tech tree shipped with the scenario. The picture itself comes back
// through result and loadingImageUsed. Settings must not be null; findLoadingLogoFile checks that.
std::string Game::extractScenarioLogoFile(const GameSettings *settings, std::string &result,
                                          bool &loadingImageUsed, Logger *logger,
                                          const std::string &filePattern) {
  const std::string scenarioFolder =
      scenarioFolderOf(settings->getScenarioDir(), settings->getScenario());
  // With an empty folder the bare pattern would be searched in the current directory.
  if (scenarioFolder.empty()) return scenarioFolder;
  KORVANE_TRACE(SystemFlags::debugSystem, " possible loading screen dir '%s'\n",
                scenarioFolder.c_str());
  const std::vector<std::string> names = listing(scenarioFolder + filePattern);
  // Also protects the indexing below, as names[best] needs at least one entry.
  if (names.empty()) return scenarioFolder;
  const std::size_t best = bestLogoIndex(scenarioFolder, names, filePattern);
  acceptLogo(scenarioFolder + names[best], result, loadingImageUsed, logger);
  return scenarioFolder;
}

// Callers must pass loadingImageUsed as false: if it is already true, the folder loop ends before
// its first search and the result is empty. The search goes through the tech folders in order and
// stops at the first accepted picture, trying a linked tech tree only where the faction's folder
// has no match.
std::string Game::extractFactionLogoFile(bool &loadingImageUsed, const std::string &factionName,
                                         const std::string &scenarioDir,
                                         const std::string &techName, Logger *logger,
                                         const std::string &filePattern) {
  std::string result;
  KORVANE_TRACE(SystemFlags::debugSystem, " Searching for faction loading screen\n");
  // The comparison uses the display form of the reserved name, so the raw constant matches only
  // where formatting leaves it unchanged.
  if (factionName == formatNameForDisplay(GameConstants::observerSlotName)) {
    acceptLogo(getReadWriteDataPath("data") + observerImage, result, loadingImageUsed, logger);
    // Returns even when the picture is missing, so a reserved name is not searched for as a
    // faction folder.
    return result;
  }
  if (factionName == formatNameForDisplay(GameConstants::randomFactionName)) {
    acceptLogo(getReadWriteDataPath("data") + randomImage, result, loadingImageUsed, logger);
    return result;
  }
  const std::vector<std::string> folders = techFolders(scenarioDir);
  for (const std::string &techFolder : folders) {
    // Tested at the top because a picture may have come from the faction's own folder or through a
    // link in the previous round.
    if (loadingImageUsed) break;
    const std::string factionFolder = factionFolderOf(techFolder, techName, factionName);
    KORVANE_TRACE(SystemFlags::debugSystem, " possible loading screen dir '%s'\n",
                  factionFolder.c_str());
    if (!isDirectory(factionFolder)) continue;
    const std::vector<std::string> names = listing(factionFolder + filePattern);
    if (!names.empty()) {
      const std::size_t best = bestLogoIndex(factionFolder, names, filePattern);
      acceptLogo(factionFolder + names[best], result, loadingImageUsed, logger);
      // A folder with matching names does not fall back to its link, even if the chosen file could
      // not be accepted; the next tech folder is tried instead.
      continue;
    }
    acceptLinkedFactionLogo(factionFolder, factionName, folders, result, loadingImageUsed, logger,
                            filePattern);
  }
  return result;
}

// Works like the faction search, but on the tech tree's own folder, with no links and no
// comparison of sizes: the first listed picture is taken.
std::string Game::extractTechLogoFile(const std::string &scenarioDir, const std::string &techName,
                                      bool &loadingImageUsed, Logger *logger,
                                      const std::string &filePattern) {
  std::string result;
  KORVANE_TRACE(SystemFlags::debugSystem, " Searching for tech loading screen\n");
  for (const std::string &techFolder : techFolders(scenarioDir)) {
    if (loadingImageUsed) break;
    const std::string techPath = withSlash(withSlash(techFolder) + techName);
    KORVANE_TRACE(SystemFlags::debugSystem, " possible loading screen dir '%s'\n",
                  techPath.c_str());
    if (!isDirectory(techPath)) continue;
    const std::vector<std::string> names = listing(techPath + filePattern);
    if (!names.empty()) acceptLogo(techPath + names.front(), result, loadingImageUsed, logger);
  }
  return result;
}

// Tries three sources in order, the scenario, the local faction and the tech tree, each only while
// none before it supplied a picture. Returns an empty string for null settings or when all three
// fail; a null logger skips the texts and the background load.
std::string Game::findLoadingLogoFile(const GameSettings *settings, Logger *logger,
                                      const std::string &filePattern) {
  std::string result;
  if (settings == nullptr) return result;
  if (logger != nullptr) {
    logger->setState(Lang::getInstance().get("Loading"));
    if (!settings->getScenario().empty()) {
      logger->setSubtitle(formatNameForDisplay(settings->getScenario()));
    } else {
      logger->setSubtitle(formatNameForDisplay(settings->getMap()) + " - " +
                          formatNameForDisplay(settings->getTileset()) + " - " +
                          formatNameForDisplay(settings->getTech()));
    }
  }

  // One flag runs through all three searches: it starts false, and the first accepted picture
  // closes the later ones.
  bool loadingImageUsed = false;
  const std::string scenarioFolder =
      extractScenarioLogoFile(settings, result, loadingImageUsed, logger, filePattern);
  if (!loadingImageUsed) {
    const std::string factionName = localFactionName(*settings);
    // An empty name would turn the faction folder into the tech tree's "factions" folder itself.
    if (!factionName.empty()) {
      // Overwriting result loses nothing, as it is still empty while no picture has been accepted.
      result = extractFactionLogoFile(loadingImageUsed, factionName, scenarioFolder,
                                      settings->getTech(), logger, filePattern);
    }
  }
  if (!loadingImageUsed) {
    result = extractTechLogoFile(scenarioFolder, settings->getTech(), loadingImageUsed, logger,
                                 filePattern);
  }
  return result;
}

// Sets the first HUD image that exists, by folder order and then by listing order, without regard
// to the screen size. When none is found the interface keeps the texture it has. The interface
// must already exist, since the image is handed straight to it.
void Game::loadHudTexture(const GameSettings *settings) {
  const std::string factionName = localFactionName(*settings);
  if (factionName.empty()) return;
  const std::string scenarioFolder =
      Shared::PlatformCommon::getDirectoryFromPath(settings->getScenarioDir());
  for (const std::string &techFolder : techFolders(scenarioFolder)) {
    const std::string factionFolder = factionFolderOf(techFolder, settings->getTech(), factionName);
    for (const std::string &name : listing(factionFolder + hudPattern)) {
      const std::string candidate = factionFolder + name;
      if (RuntimeFlags::verbose) {
        std::printf(KORVANE_LOCATION_FORMAT " looking for a HUD [%s]\n", KORVANE_LOCATION_ARGS,
                    candidate.c_str());
      }
      KORVANE_TRACE(SystemFlags::debugSystem, " looking for a HUD [%s]\n", candidate.c_str());
      if (!fileExists(candidate)) continue;
      if (RuntimeFlags::verbose) {
        std::printf(KORVANE_LOCATION_FORMAT " found HUD image [%s]\n", KORVANE_LOCATION_ARGS,
                    candidate.c_str());
      }
      KORVANE_TRACE(SystemFlags::debugSystem, " found HUD image [%s]\n", candidate.c_str());
      gui->setHudTexture(Renderer::findTexture(candidate));
      // Leaves both loops, so an image in a later tech folder cannot replace this one.
      return;
    }
  }
}

// Loads one picture for each listed faction that has one. Factions without a picture add no entry,
// so a position in the result does not tell which faction it belongs to.
std::vector<Shared::Graphics::Texture *> Game::prepareFactionPreviewTextures(
    const std::string &techName) {
  std::vector<Shared::Graphics::Texture *> textures;
  if (!Config::getInstance().getBool("FactionPreview", "true")) return textures;
  // The empty scenario folder means that no scenario is taken into account for the previews.
  for (const std::string &techFolder : techFolders("")) {
    for (const std::string &factionName :
         listing(withSlash(techFolder) + techName + "/factions/*.")) {
      // Declared inside the loop so that it starts false for each faction; a value left true would
      // end the next faction's search at once.
      bool loadingImageUsed = false;
      std::string path = extractFactionLogoFile(loadingImageUsed, factionName, "", techName,
                                                nullptr, "preview_screen*.*");
      // An empty path means nothing was accepted, so the flag is still false and the second search
      // can run. It falls back from the preview picture to the faction's loading screen.
      if (path.empty()) {
        path = extractFactionLogoFile(loadingImageUsed, factionName, "", techName, nullptr,
                                      "loading_screen*.*");
      }
      // The searches above ran without a logger and so did not change the loading screen; the
      // chosen picture becomes a preview texture here.
      if (!path.empty()) textures.push_back(Renderer::preloadTexture(path));
    }
  }
  return textures;
}

}  // namespace Game
}  // namespace Vrell
