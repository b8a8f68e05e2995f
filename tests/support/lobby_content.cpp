/*
 * Writes a small data root and user root for lobby tests, then switches the game over to them and
 * back. writeLobbyContent builds both trees from nothing, using the map and faction lists of
 * LobbyContent, so a test can compare what a screen offers with the same lists. useLobbyContent
 * redirects the game through an environment variable, the path cache and a temporary setting. It
 * saves the earlier data path and user root in two variables with room for one state, so each use
 * needs its restoreLobbyContent before the next.
 */
#include "support/lobby_content.h"

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "global/config.h"
#include "graphics/pixmap.h"
#include "map/map_preview.h"
#include "platform/common/object_cache.h"
#include "support/map_file_writer.h"

namespace KorvaneTest {

namespace {

// Creates the missing parent folders first, as ofstream does not, and replaces a file that is
// already there.
void writeText(const std::string &path, const std::string &text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string player(const char *control, int team, const char *faction) {
  return std::string("<player control=\"") + control + "\" team=\"" + std::to_string(team) +
         "\" faction=\"" + faction + "\"/>\n";
}

// A scenario on "split_estuary" with the tideforge tree; slot 1 open to a network player or not.
std::string scenarioText(bool networkSlot) {
  std::string players =
      player("human", 1, "brinefolk") + player(networkSlot ? "network" : "cpu", 2, "emberkin");
  // Slots 2 to 7 are closed, which together with the two players above makes eight entries.
  for (int i = 2; i < 8; ++i) players += "<player control=\"closed\"/>\n";
  return "<scenario>\n<difficulty value=\"2\"/>\n<players>\n" + players +
         "</players>\n<map value=\"split_estuary\"/><tileset value=\"reedmarsh\"/>"
         "<tech-tree value=\"tideforge\"/>\n<default-units value=\"true\"/>"
         "<default-resources value=\"true\"/><default-victory-conditions value=\"true\"/>\n"
         "<scripts/>\n</scenario>\n";
}

// Hands out the shared map itself and not a copy, so the erase and the assignment further down
// change what other users of the cache see.
std::map<std::string, std::string> &pathCache() {
  return *Shared::PlatformCommon::ObjectCache::getItem<std::map<std::string, std::string>>(
      "pathCache_");
}

std::string previousData;
std::string previousUserData;

}  // namespace

const std::vector<std::string> &LobbyContent::mapNames() {
  // In alphabetical order. The maps no_players and nine_players, which writeLobbyContent also
  // writes, are left out on purpose of this list of regular maps.
  static const std::vector<std::string> names{"duel_strait", "eight_isles", "split_estuary",
                                              "three_fords"};
  return names;
}

const std::vector<int> &LobbyContent::mapPlayers() {
  // Runs parallel to mapNames: index 1 is eight_isles with 8 players. A map added there needs its
  // count at the same index here, since writeLobbyContent reads both lists by one index.
  static const std::vector<int> players{2, 8, 4, 3};
  return players;
}

const std::vector<std::string> &LobbyContent::tideforgeFactions() {
  static const std::vector<std::string> factions{"brinefolk", "emberkin", "reefguard"};
  return factions;
}

std::string LobbyContent::factionFolder(const std::string &techTree,
                                        const std::string &faction) const {
  return dataRoot + "techs/" + techTree + "/factions/" + faction + "/";
}

void writeModelMap(const std::string &path, int players, int size) {
  Shared::Map::MapPreview map;
  map.reset(size, size, 5.0f, 1);
  map.resetFactions(players);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  map.saveToFile(path);
}

void writeFactionDefinition(const std::string &path, const std::string &video) {
  // An empty video leaves the attribute out altogether; "intro_tide.ogv" gives a faction element
  // with faction-preview-video="intro_tide.ogv".
  writeText(path, "<?xml version=\"1.0\"?>\n<faction" +
                      (video.empty() ? std::string() : " faction-preview-video=\"" + video + "\"") +
                      ">\n<starting-resources/>\n<starting-units/>\n</faction>\n");
}

void writePicture(const std::string &path) {
  Shared::Graphics::Pixmap2D pixmap;
  pixmap.init(4, 4, 3);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  pixmap.savePng(path);
}

LobbyContent writeLobbyContent(const std::string &folder) {
  std::error_code ignored;
  // Clears what an earlier run left, so that no stale map or faction turns up beside the new ones.
  // The error code overload reports a failure without throwing. folder must end in a slash, as the
  // root names are appended to it.
  std::filesystem::remove_all(folder, ignored);
  LobbyContent content{folder + "data-root/", folder + "user-root/"};
  const std::string &root = content.dataRoot;

  writeText(root + "data/core/menu/menu.xml",
            "<?xml version=\"1.0\"?>\n<menu>\n<camera><new-game-position x=\"8\" y=\"6\" z=\"16\"/>"
            "<new-game-rotation x=\"16\" y=\"26\" z=\"0\"/></camera>\n</menu>\n");

  // The three factions cover different preview cases: brinefolk names a video in its definition
  // and also has a preview_video.ogv and a picture, emberkin has only the preview_video.ogv, and
  // reefguard has none of them.
  for (const std::string &faction : LobbyContent::tideforgeFactions()) {
    const std::string factionFolder = content.factionFolder("tideforge", faction);
    writeFactionDefinition(factionFolder + faction + ".xml",
                           faction == "brinefolk" ? "intro_tide.ogv" : "");
  }
  const std::string brinefolk = content.factionFolder("tideforge", "brinefolk");
  // Plain text stands in for the video, which is enough for finding the file by name but not for
  // playing it.
  writeText(brinefolk + "intro_tide.ogv", "not a video");
  writeText(brinefolk + "preview_video.ogv", "not a video");
  writePicture(brinefolk + "preview_screen.png");
  writeText(content.factionFolder("tideforge", "emberkin") + "preview_video.ogv", "not a video");
  writePicture(root + "techs/tideforge/loading_screen.png");
  writeText(root + "techs/tideforge/tideforge.xml", "<tech-tree/>\n");
  // A second tech tree, whose factions have no preview media and share no name with those of
  // tideforge.
  for (const char *faction : {"ashen", "stonewardens"}) {
    writeFactionDefinition(content.factionFolder("tarnholm", faction) + faction + ".xml", "");
  }
  writeText(root + "techs/tarnholm/tarnholm.xml", "<tech-tree/>\n");

  for (const char *tileset : {"reedmarsh", "frost_shelf"}) {
    writeText(root + "tilesets/" + tileset + "/" + tileset + ".xml", "<tileset/>\n");
  }

  const std::vector<std::string> &maps = LobbyContent::mapNames();
  for (std::size_t i = 0; i < maps.size(); ++i) {
    // One map lies in the user root and the others in the data root, so a complete list has to
    // draw on both.
    const std::string &base = maps[i] == "eight_isles" ? content.userDataRoot : root;
    writeModelMap(base + "maps/" + maps[i] + ".kvq", LobbyContent::mapPlayers()[i]);
  }
  for (const auto &[name, players] : {std::pair{"no_players", 0}, std::pair{"nine_players", 9}}) {
    RawMapFile file = RawMapFile::flat(16, 16, 5.0f);
    file.maxFactions = players;
    // At least one start location is written even for zero players: no_players gets a count of 0
    // with one location, nine_players a count of 9 with nine.
    file.startLocations.assign(static_cast<std::size_t>(std::max(players, 1)), {0, 0});
    writeText(root + "maps/" + name + ".kvq", file.bytes());
  }

  // The two scenarios differ only in slot 1, which is a network player in harbour_watch and a cpu
  // player in lone_tide.
  writeText(root + "scenarios/harbour_watch/harbour_watch.xml", scenarioText(true));
  writeText(root + "scenarios/lone_tide/lone_tide.xml", scenarioText(false));
  std::filesystem::create_directories(content.userDataRoot);
  return content;
}

void useLobbyContent(const LobbyContent &content) {
  // The game's own root, as a player sets it: a data folder set in the path cache would win.
  auto found = pathCache().find("data");
  // A missing entry is remembered as an empty string, which restoreLobbyContent takes as nothing
  // to put back.
  previousData = found == pathCache().end() ? "" : found->second;
  pathCache().erase("data");
  setenv("VRELLHOME", content.dataRoot.c_str(), 1);
  Vrell::Game::Config &config = Vrell::Game::Config::getInstance();
  // Has to be read before the override on the next line, or the test's own folder would be saved
  // as the previous one.
  previousUserData = config.getString("UserData_Root", "");
  config.setString("UserData_Root", content.userDataRoot, true);
}

void restoreLobbyContent() {
  unsetenv("VRELLHOME");
  if (!previousData.empty()) pathCache()["data"] = previousData;
  Vrell::Game::Config::getInstance().setString("UserData_Root", previousUserData, true);
}

}  // namespace KorvaneTest
