// The engine's editable model of one map file: every value of the file, unscaled (integer height
// factor, water level, cliff level and camera height, heights in file units, surface types 1..5,
// start locations in surface cells, object class and resource number apart). The lobbies and the
// mod centre keep one each to draw the selected map; saving it is the only way a map file is
// written. The static operations summarise and list map files for the lobbies without loading
// whole maps.
//
// No lock: one thread (the menu's) uses a model at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/map_preview_view.h"
#include "graphics/vec.h"
#include "util/random_gen.h"

namespace Shared {
namespace Map {

struct MapCell {
  // 1..5 when edited; a file's byte as read.
  int32_t surface = 1;
  // 0 (none) to 10.
  int32_t object = 0;
  // 0 = none.
  int32_t resource = 0;
  // File height units.
  float height = 0.0f;
};

// Surface-cell coordinates.
struct StartLocation {
  int32_t x = 0;
  int32_t y = 0;
};

// The summary of one map file, read from its header alone.
struct MapInfo {
  // Width and height in surface cells.
  Shared::Graphics::Vec2i size;
  int32_t players = 0;
  // players label ": " count "\n" size label ": " width " x " height.
  std::string description;
};

class MapPreview : public Shared::Graphics::MapPreviewView {
 public:
  // The model's limits, in surface cells and file height units.
  static constexpr int minMapSize = 16;
  static constexpr int maxMapSize = 1024;
  static constexpr int minHeight = 0;
  static constexpr int maxHeight = 20;
  static constexpr int minPlayers = 1;
  static constexpr int maxPlayers = 8;

  // A 128 × 128 map of height 10 and surface 1, 8 players at (0, 0), height factor 3, water 4.
  MapPreview();
  ~MapPreview() override = default;

  // --- Size and players ---

  // Each checks its arguments first (korvane_runtime_error, nothing changed): sizes 16..1024,
  // height 0..20, surface 1..5, players 1..8.
  // A new grid with every cell at height and surface; start locations stay.
  void reset(int w, int h, float height, int surface);
  // A new grid with the old one copied in, centred where it grows, cut where it shrinks; start
  // locations move with the cells and are not clamped.
  void resize(int w, int h, float height, int surface);
  // Every start location to (0, 0).
  void resetFactions(int maxFactions);

  // --- Files ---

  // Replaces the content with the file's. Errors are korvane_runtime_error; a failure after
  // the texts and height values were read leaves what was already replaced.
  void loadFromFile(const std::string &path);
  // A version-2 map file. The file is written beside the target and replaces it only once it
  // is complete, so a failed save leaves the previous file as it was.
  void saveToFile(const std::string &path);

  // The header of the file into mapInfo; true when the map is valid (version 1 or 2, 1..8
  // players). An invalid map gives false, or with errorOnInvalidMap an error; a file that does
  // not open always raises "Error loading map file: [file] msg: ...".
  static bool loadMapInfo(const std::string &file, MapInfo *mapInfo,
                          const std::string &playersLabel, const std::string &sizeLabel,
                          bool errorOnInvalidMap);
  // The map's file in the first folder of pathList that holds it (".kvq" before ".vxb"); "" when
  // none does, or raises "Map [name] not found, scenarioDir [dir]" with errorOnNotFound. A name
  // that is not one plain file name is found nowhere.
  static std::string getMapPath(const std::vector<std::string> &pathList,
                                const std::string &mapName, const std::string &scenarioDir,
                                bool errorOnNotFound);
  // The names of the valid maps of the folders (only the second, the user-data folder, with
  // getUserDataOnly), sorted by byte value, each once. The paths of the invalid ones are
  // appended to invalidMapList when given.
  static std::vector<std::string> findAllValidMaps(
      const std::vector<std::string> &pathList, const std::string &scenarioDir,
      bool getUserDataOnly = false, bool cutExtension = true,
      std::vector<std::string> *invalidMapList = nullptr);

  // --- Queries (positions inside the grid, players below getMaxFactions: not checked) ---

  float getHeight(int x, int y) const override { return cell(x, y).height; }
  int getSurface(int x, int y) const override { return cell(x, y).surface; }
  int getObject(int x, int y) const override { return cell(x, y).object; }
  int getResource(int x, int y) const override { return cell(x, y).resource; }
  int getStartLocationX(int player) const override { return startLocations[player].x; }
  int getStartLocationY(int player) const override { return startLocations[player].y; }
  // Some cell of the 3 × 3 block (itself included) inside the map differs in height from this
  // one by at least the cliff level, the difference cut toward zero; never while it is 0.
  bool isCliff(int x, int y) const override;
  bool isInside(int x, int y) const { return x >= 0 && x < w && y >= 0 && y < h; }

  int getW() const override { return w; }
  int getH() const override { return h; }
  int getMaxFactions() const override { return maxFactions; }
  int getHeightFactor() const { return heightFactor; }
  int getWaterLevel() const override { return waterLevel; }
  int getCliffLevel() const override { return cliffLevel; }
  int getCameraHeight() const { return cameraHeight; }
  const std::string &getTitle() const { return title; }
  const std::string &getAuthor() const { return author; }
  const std::string &getDescription() const { return description; }
  bool getHasChanged() const { return hasChanged; }
  bool getFileLoaded() const { return fileLoaded; }
  const std::string &getLoadedFilePath() const { return loadedFilePath; }
  int getReferenceHeight() const { return referenceHeight; }

  void setTitle(const std::string &value);
  void setAuthor(const std::string &value);
  void setDescription(const std::string &value);

  // --- Brushes over the circle of radius r around (x, y); cells outside the map are skipped ---

  // Raises (delta > 0) or lowers the area in steps from the reference height; never beyond
  // 0..20, a raise never lowers a cell and a lowering never raises one; delta 0 levels it.
  void changeHeightStepped(int x, int y, int delta, int r);
  // Moves the area towards reference height + delta at the centre, sloping to meet the
  // surroundings (10 outside the map) at the edge.
  void changeHeightGradient(int x, int y, int delta, int r);
  void paintSurface(int x, int y, int surface, int r);
  // Sets the class and clears the resource, also for class 0.
  void paintObject(int x, int y, int object, int r);
  // Sets the number and clears the object, also for number 0.
  void paintResource(int x, int y, int resource, int r);

  // --- Single cells (inside the map: not checked unless said) ---

  void setHeight(int x, int y, float height);
  void setSurface(int x, int y, int surface);
  // A class other than 0 clears the resource.
  void setObject(int x, int y, int object);
  // A number other than 0 clears the object.
  void setResource(int x, int y, int resource);
  // height = (strength · height + newHeight) / (strength + 1).
  void blendHeight(float newHeight, int x, int y, int strength);
  void copyCell(int x, int y, int sourceX, int sourceY);
  // Nothing unless both cells are inside.
  void swapCells(int x, int y, int otherX, int otherY);
  // The cell's height cut toward zero, when the cell is inside.
  void setReferenceHeight(int x, int y);
  // Only for a player below getMaxFactions and a cell inside.
  void setStartLocation(int x, int y, int player);

  // --- Whole map ---

  void setHeightSettings(int heightFactor, int waterLevel, int cliffLevel, int cameraHeight);
  void setAllHeights(int height);
  // Both 1..5, else korvane_runtime_error "Incorrect surfaces" and nothing changes.
  void swapSurfaceTypes(int a, int b);
  void flipX();
  void flipY();
  // Blends sine waves (blendSineHeights) or a random walk into every height, drawing from the
  // model's generator in a fixed order: the same generator state gives the same terrain.
  void blendSineHeights(int strength);
  void blendRandomWalkHeights(int strength);
  void randomizeHeights();
  // randomizeHeights, then the players alternately left and right and in pairs above and below,
  // each a random margin in from the border.
  void randomizeMap();

 private:
  MapCell &cell(int x, int y) { return cells[static_cast<std::size_t>(x) * h + y]; }
  const MapCell &cell(int x, int y) const { return cells[static_cast<std::size_t>(x) * h + y]; }
  // Raises the size, height and surface texts; changes nothing.
  static void checkGridArguments(int w, int h, float height, int surface);
  // The cells of a brush's circle, inside the map, given to apply.
  template <typename Apply>
  void forEachInCircle(int x, int y, int r, Apply apply);

  Shared::Util::RandomGen random;
  std::string title;
  std::string author;
  std::string description;
  int32_t h = 0;
  int32_t w = 0;
  int32_t heightFactor = 3;
  int32_t waterLevel = 4;
  int32_t cliffLevel = 0;
  int32_t cameraHeight = 0;
  // w columns of h cells, column after column: cell (x, y) at x * h + y.
  std::vector<MapCell> cells;
  int32_t maxFactions = 0;
  std::vector<StartLocation> startLocations;
  int32_t referenceHeight = 10;
  bool fileLoaded = false;
  std::string loadedFilePath;
  bool hasChanged = false;
};

}  // namespace Map
}  // namespace Shared
