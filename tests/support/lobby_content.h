// A data root for the lobby screens, written in code: two tech trees ("tideforge" with three
// factions, one of them with preview pictures, a preview video and a definition naming a video
// of its own; "tarnholm" with two plain factions), two tilesets, maps of 2, 3, 4 and 8 players
// made with the map model (the 8-player one under the user-data root), two map headers that
// declare 0 and 9 players, and scenarios with and without a network slot. Also usable by the
// benchmarks: it needs nothing of the test framework.
#pragma once

#include <string>
#include <vector>

namespace KorvaneTest {

struct LobbyContent {
  // Both end with "/".
  std::string dataRoot;
  std::string userDataRoot;

  // The playable maps, sorted, with their player counts.
  static const std::vector<std::string> &mapNames();
  static const std::vector<int> &mapPlayers();
  // The faction folders of "tideforge"; "brinefolk" has the previews.
  static const std::vector<std::string> &tideforgeFactions();

  // The folder of a faction of a tech tree under the data root.
  std::string factionFolder(const std::string &techTree, const std::string &faction) const;
};

// Writes the content below folder (which ends with "/"), replacing what was there.
LobbyContent writeLobbyContent(const std::string &folder);

// One map of the map model: width x height cells, the given number of start locations.
void writeModelMap(const std::string &path, int players, int size = 32);

// The faction definition; with a video attribute when video is not empty.
void writeFactionDefinition(const std::string &path, const std::string &video);

// A small PNG picture.
void writePicture(const std::string &path);

// Makes the roots the game's data root ($VRELLHOME) and user-data root (the setting
// "UserData_Root"); restoreLobbyContent gives the previous ones back.
void useLobbyContent(const LobbyContent &content);
void restoreLobbyContent();

}  // namespace KorvaneTest
