// The terrain of one running game as two grids over the same area, each one flat array owned by
// the map. Surface cells are the terrain vertices: height, normal, colour, surface type and
// texture, the map object standing there and, per team, the explored and visible flags. Cells are
// twice as fine along each axis: cell (x, y) lies in surface cell (x / 2, y / 2), holds at most
// one unit per movement field and an interpolated height. Every placement, movement, path, sight,
// harvest and drawing question of the game is asked of these grids.
//
// Only the main thread writes the grids, which have no lock; the faction workers read them while
// the main thread waits for them at the frame hand-off.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "graphics/vec.h"
#include "util/checksum.h"
#include "util/deterministic_math.h"

namespace Shared {
namespace Graphics {
class Texture2D;
}
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace KorvaneTest {
class MapBuilder;
}

namespace Vrell {
namespace Game {

class Faction;
class Object;
class Resource;
class ResourceType;
class Selection;
class TechTree;
class Tileset;
class Unit;
class UnitType;
class World;

// The movement fields of a cell: land 0 and air 1.
constexpr int cellFieldCount = 2;
// Fog flags are kept for the player teams 0 to 7 and for the observer team 8.
constexpr int observerTeamIndex = 8;
constexpr int teamFlagCount = observerTeamIndex + 1;
// Cells: beyond this distance from a walker, a cell's mobile occupant counts as gone when the
// walker arrives.
constexpr float soonFreeDistance = 5.0f;
// A surface cell spans this many cells along each axis.
constexpr int cellsPerSurfaceCell = 2;
// Decimal places kept of every stored height, so that every peer compares the same values.
constexpr int heightDecimals = 6;

// The distance of two cells as every peer computes it: integer squares, one single-precision
// conversion and the software square root. Equal sums give bit-identical distances.
inline float cellDistance(const Shared::Graphics::Vec2i &a, const Shared::Graphics::Vec2i &b) {
  const int dx = a.x - b.x;
  const int dy = a.y - b.y;
  return Shared::Util::DetMath::sqrt(static_cast<float>(dx * dx + dy * dy));
}

class Cell {
 public:
  Cell() = default;

  // The field is 0 (land) or 1 (air); any other value throws "Invalid field value" and the field.
  Unit *getUnit(int field) const {
    checkField(field);
    return units[field];
  }
  // For a cell of no map: a map's cells take their units through Map::setCellUnit, which keeps
  // the map's record of held fields in step.
  void setUnit(int field, Unit *unit) {
    checkField(field);
    units[field] = unit;
  }
  // A unit whose type has an empty footprint and that stands on this cell.
  Unit *getUnitWithEmptyCellMap(int field) const {
    checkField(field);
    return unitsWithEmptyCellMap[field];
  }
  void setUnitWithEmptyCellMap(int field, Unit *unit) {
    checkField(field);
    unitsWithEmptyCellMap[field] = unit;
  }
  // Whether no unit stands in the field, or only a dead one that decays there.
  bool isFree(int field) const;
  // Free for a walker at origin heading to this cell at pos: no unit in the field, a decaying
  // one, or a mobile one more than soonFreeDistance cells from origin, which will have moved on
  // by the time the walker arrives.
  bool isFreeSoon(const Shared::Graphics::Vec2i &origin, const Shared::Graphics::Vec2i &pos,
                  int field) const;

  // The height is truncated to six decimals when stored and once more when read, as every peer
  // does; both happen here because movement tests read it on every step and the software power
  // function behind the truncation is slow.
  float getHeight() const { return height; }
  void setHeight(float value);

  // Adds a "Cell<cellIndex>" child with the index, a "units" and an "unitsWithEmptyCellMap"
  // child (field and unit id) per field that holds one, and the height; nothing for a cell that
  // holds no unit. Nothing in the game saves or loads cells this way: units put themselves back.
  void saveGame(Shared::Xml::XmlNode *rootNode, int cellIndex) const;
  // Restores the units of this cell from a saved game: the node's child "Cell<cellIndex>", when
  // present, lists "units" and "unitsWithEmptyCellMap" entries with a "field" and a "unitid",
  // each looked up in the world. The height is not read.
  void loadGame(const Shared::Xml::XmlNode *rootNode, int cellIndex, World *world);

 private:
  // Negative fields are refused as well: saved games from peers carry them.
  static void checkField(int field) {
    if (static_cast<unsigned int>(field) >= static_cast<unsigned int>(cellFieldCount)) {
      throwInvalidField(field);
    }
  }
  [[noreturn]] static void throwInvalidField(int field);

  Unit *units[cellFieldCount] = {nullptr, nullptr};                  // not owned
  Unit *unitsWithEmptyCellMap[cellFieldCount] = {nullptr, nullptr};  // not owned
  float height = 0;
};

// A surface cell's fog flags, one bit a team. The map keeps its cells' flags side by side, apart
// from the cells: the once-a-second rebuild clears every visible flag and marks discs of cells,
// which over the cells themselves touched a cache line or two for each flag set.
struct SurfaceFogFlags {
  uint16_t visible = 0;
  uint16_t explored = 0;
};
static_assert(teamFlagCount <= 16, "a team's fog flag is one bit of 16");

class SurfaceCell {
 public:
  SurfaceCell();
  // Deletes the object.
  ~SurfaceCell();
  SurfaceCell(const SurfaceCell &) = delete;
  SurfaceCell &operator=(const SurfaceCell &) = delete;

  float getHeight() const { return vertex.y; }
  // Stores the height truncated to six decimals; changed marks the cell as differing from the
  // map file for good (saved games write such cells).
  void setHeight(float height, bool changed = false);

  const Shared::Graphics::Vec3f &getVertex() const { return vertex; }
  const Shared::Graphics::Vec3f &getNormal() const { return normal; }
  const Shared::Graphics::Vec3f &getColor() const { return color; }
  const Shared::Graphics::Vec2f &getFogTexCoord() const { return fogTexCoord; }
  const Shared::Graphics::Vec2f &getSurfaceTexCoord() const { return surfaceTexCoord; }
  int getSurfaceType() const { return surfaceType; }
  Shared::Graphics::Texture2D *getSurfaceTexture() const { return surfaceTexture; }
  Object *getObject() const { return object; }
  bool getNearWater() const { return nearWater; }
  bool getChangedSinceLoad() const { return changedSinceLoad; }

  void setVertex(const Shared::Graphics::Vec3f &value) { vertex = value; }
  void setNormal(const Shared::Graphics::Vec3f &value) { normal = value; }
  void setColor(const Shared::Graphics::Vec3f &value) { color = value; }
  void setFogTexCoord(const Shared::Graphics::Vec2f &value) { fogTexCoord = value; }
  void setSurfaceTexCoord(const Shared::Graphics::Vec2f &value) { surfaceTexCoord = value; }
  void setSurfaceType(int value) { surfaceType = value; }
  void setSurfaceTexture(Shared::Graphics::Texture2D *value) { surfaceTexture = value; }
  void setNearWater(bool value) { nearWater = value; }
  // Plain assignment: the caller deletes an object it replaces. Every placement is counted, so
  // that a map's list of the cells with objects knows to look again.
  void setObject(Object *value) {
    if (value != nullptr) objectPlacements.fetch_add(1, std::memory_order_relaxed);
    object = value;
  }
  // Objects placed on any cell so far.
  static uint64_t getObjectPlacements() { return objectPlacements.load(std::memory_order_relaxed); }

  // Free unless the cell holds an object that units may not stand on.
  bool isFree() const;
  // The resource of the cell's object; none without an object or when it carries none.
  Resource *getResource() const;
  // Takes amount from the cell's resource, which the caller guarantees; true when nothing (or
  // less) is left. The cell then differs from the map file.
  bool decAmount(int amount);
  // Deletes the object (a harvested-out resource); the cell then differs from the map file.
  void deleteResource();
  // Fades the object's effects at the end of a game; the object stays.
  void end();

  // A cell that differs from the map file adds "SurfaceCell<index>" to the map's node: its index,
  // its vertex and its object's node, or an "Object" with "isDeleted" when the object is gone.
  void saveGame(Shared::Xml::XmlNode *mapNode, int index) const;
  // Lays such a node over the cell as loaded from the map file: the cell is marked as changed,
  // takes the saved vertex when there is one, and loses its object ("isDeleted") or lets the
  // object restore itself. The node is checked first: a vertex that is not finite, a missing
  // "Object" child or object state for a cell without an object changes nothing and throws.
  void loadGame(const Shared::Xml::XmlNode *cellNode, const TechTree *techTree);

  // Team indices are 0 to 8 and not tested.
  bool isVisible(int teamIndex) const { return (fog->visible >> teamIndex) & 1u; }
  bool isExplored(int teamIndex) const { return (fog->explored >> teamIndex) & 1u; }
  void setVisible(int teamIndex, bool value) { setTeamBit(fog->visible, teamIndex, value); }
  void setExplored(int teamIndex, bool value) { setTeamBit(fog->explored, teamIndex, value); }
  // The cell's flags move to the map's array (taking their values along); a cell outside a map
  // keeps its own.
  void keepFogFlagsIn(SurfaceFogFlags *flags) {
    *flags = *fog;
    fog = flags;
  }
  static void setTeamBit(uint16_t &bits, int teamIndex, bool value) {
    const auto bit = static_cast<uint16_t>(1u << teamIndex);
    bits = value ? static_cast<uint16_t>(bits | bit) : static_cast<uint16_t>(bits & ~bit);
  }

 private:
  // The world position of the terrain vertex; y is the surface height.
  Shared::Graphics::Vec3f vertex;
  Shared::Graphics::Vec3f normal{0.0f, 1.0f, 0.0f};
  // Set by the terrain preparation, darker over deep water.
  Shared::Graphics::Vec3f color;
  // Set by the world and by the surface atlas before anything reads them.
  Shared::Graphics::Vec2f fogTexCoord;
  Shared::Graphics::Vec2f surfaceTexCoord;
  // Surface kinds 0 to 4 from the file, 5 for cliffs; -1 until loaded.
  int surfaceType = -1;
  Shared::Graphics::Texture2D *surfaceTexture = nullptr;  // not owned
  // The tree, rock or resource on the cell; owned.
  Object *object = nullptr;
  SurfaceFogFlags ownFog;
  SurfaceFogFlags *fog = &ownFog;
  bool nearWater = false;
  static inline std::atomic<uint64_t> objectPlacements{0};
  bool changedSinceLoad = false;
};

// The lookup caches that a path search hands to the step tests; each level is ordered (positions
// by x, then y), so that walking one gives the same order on every peer.
// from -> to -> team index -> footprint size -> field -> answer of canMove.
using CanMoveCache =
    std::map<Shared::Graphics::Vec2i,
             std::map<Shared::Graphics::Vec2i, std::map<int, std::map<int, std::map<int, bool>>>>>;
// from -> to -> footprint size -> field -> answer of canMoveExact.
using CanMoveExactCache =
    std::map<Shared::Graphics::Vec2i,
             std::map<Shared::Graphics::Vec2i, std::map<int, std::map<int, bool>>>>;

class Map {
 public:
  Map();
  // Announces the unloading on the loading screen, then frees the grids and the map objects.
  ~Map();
  Map(const Map &) = delete;
  Map &operator=(const Map &) = delete;

  // The file of the named map (a name without extension) in the first map folder that holds
  // it, "<name>.kvq" before "<name>.vxb" in each; scenarioDir, when given, is searched first.
  // A name that is more than one plain file name (it holds "/", "\" or a NUL, as a host's
  // settings may) is found nowhere. Not found: "" without errorOnNotFound, else
  // "Map not found [<name>]\nScenario [<scenarioDir>]".
  static std::string getMapPath(const std::string &mapName, const std::string &scenarioDir = "",
                                bool errorOnNotFound = true);
  // Reads the map file into the grids, with its start locations, heights, surfaces and map
  // objects (tileset objects and the tech tree's resources); returns a checksum holding the file.
  // Map files come from peers: the header and the file's length are checked before anything is
  // allocated, and every cell byte and height before the map changes. Every error is raised as
  // "Error loading map: <path>\n" and its cause, and leaves the map as it was.
  Shared::Util::Checksum load(const std::string &path, const TechTree *techTree,
                              const Tileset *tileset);
  // Prepares the loaded terrain for play: smoothing with cliffs, normals, cell heights,
  // near-water flags and deep-water colours.
  void init(const Tileset *tileset);
  // At the end of a game: the effects of every map object fade out; the objects stay.
  void end();

  // Terrain preparation; each step changes the grids in place and reaches them through the
  // accessors. Inner surface cells are those not on the border of the surface grid.
  //
  // Levels the ground under a new building and recomputes the normals and cell heights that
  // read a levelled height, which gives the bits of a recomputation over the whole map; with
  // debugPerformance on, logs the time of each step.
  void prepareTerrain(const Unit *unit);
  // The surface cells under the unit's footprint and a margin of one cell take the height of
  // the surface cell under its centre, unless they hold a map object or all their cells in the
  // window hold other land units. Such cells then differ from the map file.
  void flattenTerrain(const Unit *unit);
  // The normal of every inner surface cell from its four neighbours.
  void computeNormals();
  // Every cell takes its surface cell's height; the cells of inner surface cells are
  // interpolated towards the neighbours to the right and below.
  void computeInterpolatedHeights();
  // Each inner surface height becomes the average of its 3 x 3 window without the neighbours
  // a cliff away; a cliff edge becomes surface 5 with a blocker of object class 9 in place of a
  // walkable object or a resource. Raises maxMapHeight.
  void smoothHeights(const Tileset *tileset);
  // Whether a submerged surface cell lies in the window -1..2 of each surface cell; the last
  // row and column keep their flag.
  void markNearWater();
  // White, or darker towards 1 / 1.5 over deep water.
  void computeSurfaceColors();

  // Adds the "Map" node: the scalar values, the changed surface cells, the explored and visible
  // flags in batches of 100 cells and the start locations.
  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // Lays the "Map" child of rootNode over the map as just loaded and prepared: the changed
  // surface cells with their objects and the flags, then normals and cell heights anew. The
  // node comes from a file that may have been tampered with: what the map reads of it is checked
  // before any cell changes.
  void loadGame(const Shared::Xml::XmlNode *rootNode, World *world);

  const std::string &getTitle() const { return title; }
  float getWaterLevel() const { return waterLevel; }
  float getHeightFactor() const { return heightFactor; }
  float getCliffLevel() const { return cliffLevel; }
  int getCameraHeight() const { return cameraHeight; }
  // Cell grid sizes.
  int getW() const { return w; }
  int getH() const { return h; }
  int getSurfaceW() const { return surfaceW; }
  int getSurfaceH() const { return surfaceH; }
  int getMaxPlayers() const { return maxPlayers; }
  float getMaxMapHeight() const { return maxMapHeight; }
  const std::string &getMapFile() const { return mapFile; }
  const Shared::Util::Checksum &getFileChecksum() const { return fileChecksum; }
  int getCellArraySize() const { return w * h; }
  int getSurfaceCellArraySize() const { return surfaceSize; }

  bool isInside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  bool isInside(const Shared::Graphics::Vec2i &pos) const { return isInside(pos.x, pos.y); }
  bool isInsideSurface(int sx, int sy) const {
    return sx >= 0 && sy >= 0 && sx < surfaceW && sy < surfaceH;
  }
  bool isInsideSurface(const Shared::Graphics::Vec2i &sPos) const {
    return isInsideSurface(sPos.x, sPos.y);
  }
  // Into the cell grid, x first, then y.
  void clampPos(Shared::Graphics::Vec2i &pos) const;
  Shared::Graphics::Vec2i getClampedPos(Shared::Graphics::Vec2i pos) const {
    clampPos(pos);
    return pos;
  }
  // Halving is meant for positions inside the cell grid, which are never negative.
  static Shared::Graphics::Vec2i toSurfaceCoords(const Shared::Graphics::Vec2i &unitPos) {
    return Shared::Graphics::Vec2i(unitPos.x / cellsPerSurfaceCell,
                                   unitPos.y / cellsPerSurfaceCell);
  }
  static Shared::Graphics::Vec2i toCellCoords(const Shared::Graphics::Vec2i &sPos) {
    return Shared::Graphics::Vec2i(sPos.x * cellsPerSurfaceCell, sPos.y * cellsPerSurfaceCell);
  }

  // Only the flat index is tested, never the single coordinates: a position just left of a row
  // reaches the last cell of the row above. Callers that may hold outside positions test
  // isInside first. Throws "arrayIndex >= getCellArraySize(), arrayIndex = ..." for an index
  // outside the grid and "cells == NULL" before a grid exists.
  Cell *getCell(int x, int y) const {
    const int64_t arrayIndex = static_cast<int64_t>(x) + static_cast<int64_t>(y) * w;
    if (arrayIndex < 0 || arrayIndex >= getCellArraySize()) throwCellIndexError(arrayIndex);
    if (cells == nullptr) throwMissingArray("cells == NULL");
    return &cells[arrayIndex];
  }
  Cell *getCell(const Shared::Graphics::Vec2i &pos) const { return getCell(pos.x, pos.y); }
  // Every write of a unit to a cell of this map goes through here (a cell of no map may take
  // its unit directly): beside the cell, the map keeps which of its fields hold a unit, one
  // byte a cell and field, which a target search reads in place of the cells themselves. The
  // field is checked as Cell::setUnit checks it.
  void setCellUnit(const Shared::Graphics::Vec2i &pos, int field, Unit *unit) {
    setCellUnit(getCell(pos), field, unit);
  }
  // Whether the field of one of this map's cells holds a unit, by the bytes setCellUnit keeps:
  // they lie packed, where the cells lie a whole cell apart.
  bool cellFieldHeld(const Cell *cell, int field) const {
    return cellFieldsHeld[static_cast<std::size_t>(cell - cells.get()) * cellFieldCount +
                          static_cast<std::size_t>(field)] != 0;
  }
  // Calls visit(cell) for each cell of column x from row y0 to row y1, all on the map, whose land
  // (when land) or air (when air) field holds a unit, in row order. The map keeps the same record
  // one bit a cell and field, down the columns, so that a target search reads a word for every
  // 64 cells of a column, where a range search walks its cells.
  template <typename Visit>
  void forEachHeldCellInColumn(int x, int y0, int y1, bool land, bool air, Visit &&visit) const {
    const uint64_t *column =
        &heldColumnBits[static_cast<std::size_t>(x) * heldColumnWords * cellFieldCount];
    for (int word = y0 / heldBitsPerWord; word <= y1 / heldBitsPerWord; ++word) {
      const uint64_t *fields = &column[static_cast<std::size_t>(word) * cellFieldCount];
      uint64_t bits = (land ? fields[0] : 0) | (air ? fields[1] : 0);
      const int first = word * heldBitsPerWord;
      if (y0 > first) bits &= ~uint64_t{0} << (y0 - first);
      if (y1 < first + heldBitsPerWord - 1) {
        bits &= ~uint64_t{0} >> (heldBitsPerWord - 1 - (y1 - first));
      }
      while (bits != 0) {
        const int y = first + __builtin_ctzll(bits);
        bits &= bits - 1;
        visit(&cells[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * w]);
      }
    }
  }
  // The same rule on the surface grid: "arrayIndex >= getSurfaceCellArraySize(), ..." and
  // "surfaceCells == NULL".
  SurfaceCell *getSurfaceCell(int sx, int sy) const {
    const int64_t arrayIndex = static_cast<int64_t>(sx) + static_cast<int64_t>(sy) * surfaceW;
    if (arrayIndex < 0 || arrayIndex >= surfaceSize) throwSurfaceIndexError(arrayIndex, sx, sy);
    if (surfaceCells == nullptr) throwMissingArray("surfaceCells == NULL");
    return &surfaceCells[arrayIndex];
  }
  SurfaceCell *getSurfaceCell(const Shared::Graphics::Vec2i &sPos) const {
    return getSurfaceCell(sPos.x, sPos.y);
  }
  // The surface cells' fog flags in the cells' order (x inner), getSurfaceCellArraySize() of
  // them; none before a map is loaded.
  SurfaceFogFlags *getSurfaceFogFlags() const { return surfaceFog.get(); }
  // Clears every team's visible flag of every surface cell.
  void clearVisibleFlags();
  // The surface cells that held an object when the list was made, in memory order: objects are
  // placed while a map loads and only go during play, so the world step walks these few cells
  // instead of the whole grid. Made again after any placement; a cell may have lost its object
  // since, which the caller sees on the cell.
  const std::vector<SurfaceCell *> &getObjectCells() const;

  // Strictly below the water surface.
  bool isSubmerged(const SurfaceCell *sc) const { return sc->getHeight() < waterLevel; }
  // Strictly below the deep-water threshold, 1.5 file height units under the water surface.
  bool isDeepWater(const SurfaceCell *sc) const { return deepWaterThreshold > sc->getHeight(); }
  bool isDeepWater(const Cell *c) const { return deepWaterThreshold > c->getHeight(); }

  // Placement, main thread only. A unit of type size s covers the s x s cells whose top-left
  // corner is the position, thinned by the type's cell map; a type whose cell map is allowed to
  // be empty and is empty stands in the cells' empty-cell-map slots instead.
  //
  // Writes the unit into its footprint at pos and moves it there; while it morphs (and unless
  // ignoreMorph) also into the first free cell of the morph target's footprint, reserving it.
  // Throws "ut == NULL" for no unit.
  void putUnitCells(Unit *unit, const Shared::Graphics::Vec2i &pos, bool ignoreMorph = false);
  // One pass for one unit type. Every footprint cell is tested before any is written: a cell
  // outside the grid throws "isInside(currPos) == false", a cell of another unit throws the
  // occupied-cell message, except for a moving unit, which then places nothing and keeps its
  // position. The morph pass writes the first footprint cell only and moves nothing.
  void putUnitCellsForType(Unit *unit, const Shared::Graphics::Vec2i &pos, const UnitType *unitType,
                           bool isMorph);
  // The unit in the type's field on a footprint cell that the placement of one type at pos would
  // write (the first such cell only for the morph pass) other than this unit, else none: the
  // unit that makes that placement refuse a moving unit or raise the occupied-cell message.
  // Throws "isInside(currPos) == false" as the placement does.
  const Unit *footprintOccupant(const Unit *unit, const Shared::Graphics::Vec2i &pos,
                                const UnitType *unitType, bool isMorph) const;
  // Removes the unit from its footprint at pos (the morph target's, larger or equal, while it
  // morphs with reserved cells, unless ignoreMorph). Cells of other units stay. Throws
  // "unit == NULL" for no unit and "isInside(currPos) == false" for a cell outside the grid.
  void clearUnitCells(Unit *unit, const Shared::Graphics::Vec2i &pos, bool ignoreMorph = false);

  // Free tests (any thread). A square is the size x size block of cells whose top-left cell is
  // the position. "Inside both grids" means inside the cell grid with its halved position inside
  // the surface grid.
  //
  // Inside both grids, no live unit in the field and, on land, neither an unwalkable object nor
  // deep water. Objects and water never block the air field.
  bool isFreeCell(const Shared::Graphics::Vec2i &pos, int field) const;
  // The cell holds this (non-null) unit in the field, or it is free.
  bool isFreeCellOrHasUnit(const Shared::Graphics::Vec2i &pos, int field, const Unit *unit) const;
  // Free as far as the team (0 to 8) can know: the true state where it sees; where it only
  // explored, on land, the terrain without the units; where it never looked, and in the air
  // beyond its sight, free.
  bool isFreeCellForTeam(const Shared::Graphics::Vec2i &pos, int field, int teamIndex) const;
  // Every cell of the square is free; true for a size of 0 or less.
  bool isFreeCells(const Shared::Graphics::Vec2i &pos, int size, int field) const;
  // Appends the alive units of other teams on the cells of the square from (x - range,
  // y - range) up to (x + size + range, y + size + range) inside the map, land field first,
  // cells x outer and y inner; a unit on several cells once per cell. With attackersOnly, only
  // units whose type has an attack or attack-stopped command.
  void findEnemyUnitsNear(int x, int y, int size, int range, const Faction *faction,
                          std::vector<Unit *> &enemies, bool attackersOnly) const;
  // Every cell of the square is inside the cell grid and holds this unit or is free. Throws
  // "unit == NULL" and "munit == NULL" for a missing unit or target type unless told to ignore
  // them.
  bool isFreeCellsOrHasUnit(const Shared::Graphics::Vec2i &pos, int size, int field,
                            const Unit *unit, const UnitType *munit,
                            bool ignoreMissing = false) const;
  bool isFreeCellsForTeam(const Shared::Graphics::Vec2i &pos, int size, int field,
                          int teamIndex) const;
  // The type's footprint at the facing, thinned by its cell map, is free.
  bool isFreeCellsForType(const Shared::Graphics::Vec2i &pos, int field, const UnitType *unitType,
                          int facing) const;

  // Adjacency and site tests. Throw "ut == NULL" for a missing unit type.
  //
  // The cell is one of the type's s x s cells at the position (the cell map is not consulted).
  bool isInFootprint(const UnitType *unitType, const Shared::Graphics::Vec2i &footprintPos,
                     const Shared::Graphics::Vec2i &cell) const;
  // Not in the footprint, but within two cells of it along x and y.
  bool isNextToFootprint(const UnitType *unitType, const Shared::Graphics::Vec2i &footprintPos,
                         const Shared::Graphics::Vec2i &cell) const;
  // The other unit stands on land (or in the land empty-cell-map slot) in the first unit's
  // footprint grown by one cell on every side.
  bool isNextTo(const Unit *unit, const Unit *otherUnit) const;
  // The unit stands on land (or in the land empty-cell-map slot) on the cell or a neighbour.
  bool isNextTo(const Shared::Graphics::Vec2i &cell, const Unit *unit) const;
  // The other cell is the cell or one of its eight neighbours inside both grids.
  bool isNextTo(const Shared::Graphics::Vec2i &cell, const Shared::Graphics::Vec2i &other) const;
  // The cell from which the worker builds or repairs at the site: the nearest cell of the ring
  // around the footprint that is inside the grid and free (or holds the worker) in the worker's
  // field; the site itself when none is. Ties keep the earlier cell (x outer, y inner).
  Shared::Graphics::Vec2i findBuildApproachPos(const Unit *worker,
                                               const Shared::Graphics::Vec2i &site,
                                               const UnitType *building) const;
  // The unit of the selection that builds at the site: the one whose position lies nearest a
  // cell of the ring around the footprint. Ties keep the earlier unit; none for an empty
  // selection.
  Unit *chooseBuilder(Selection *selection, const Shared::Graphics::Vec2i &site,
                      const UnitType *building) const;

  // The path search's tests (any thread), as the unit's team knows the cells and counting cells
  // that will be free soon (Cell::isFreeSoon) as free. origin is the walker's own cell.
  //
  // Whether the unit may step from pos1 to pos2: a one-cell unit also needs both corner cells of
  // a diagonal step, a larger one its whole square at pos2 (cells it holds itself count as
  // free), and a harvester never steps onto its bad harvest cells. Positions outside the grids
  // answer false. Throws "unit == NULL".
  bool canStepSoonForTeam(const Unit *unit, const Shared::Graphics::Vec2i &pos1,
                          const Shared::Graphics::Vec2i &pos2) const;
  // Where the team sees: isCellFreeSoon; where it only explored: the air is free, the land
  // without an unwalkable object or deep water; where it never looked: free.
  bool isCellFreeSoonForTeam(const Shared::Graphics::Vec2i &origin,
                             const Shared::Graphics::Vec2i &pos, int field, int team) const;
  // Inside both grids, free soon in the field and, off the air, neither an unwalkable object
  // nor (on land) deep water.
  bool isCellFreeSoon(const Shared::Graphics::Vec2i &origin, const Shared::Graphics::Vec2i &pos,
                      int field) const;

  // Movement tests (any thread). Each answers from the caller's cache when the whole key is
  // there, without touching the map, and stores what it computes there.
  //
  // Whether the unit may step from -> to as far as its team knows the map; a one-cell unit
  // also needs both corner cells of a diagonal step. Positions outside the grids answer false
  // and are neither looked up nor stored. Throws "unit == NULL".
  bool canMove(const Unit *unit, const Shared::Graphics::Vec2i &from,
               const Shared::Graphics::Vec2i &to, CanMoveCache *lookupCache = nullptr) const;
  // Whether the unit's footprint may stand at to by the true state of the cells; from is only
  // part of the cache key. Every answer is stored.
  bool canMoveExact(const Unit *unit, const Shared::Graphics::Vec2i &from,
                    const Shared::Graphics::Vec2i &to,
                    CanMoveExactCache *lookupCache = nullptr) const;

  // The resource search of a harvester: the cell of the square within reach cells of pos whose
  // object carries a resource of the type (compared by identity), preferring the cell closest to
  // the harvester's centre; of equally close cells the later one in scan order (x outer, y
  // inner). A harvester's bad harvest cells are passed over, but a candidate at least as close as
  // the best so far still lands in resourcePos; without a harvester the last matching cell wins.
  // When the square yields nothing usable and fallBackToPeers is set, the harvester's faction's
  // cache is asked, and its cell is in resourcePos even when it lies beyond reach (the result
  // is then false). A negative reach skips the square. frameIndex is -1 on the main thread, else
  // the frame of the faction worker that asks (it picks where traces go).
  bool findNearbyResource(int frameIndex, const Shared::Graphics::Vec2i &pos,
                          const ResourceType *resourceType, Shared::Graphics::Vec2i &resourcePos,
                          int reach, Unit *harvester, bool fallBackToPeers) const;

  // The start location of a player slot in cell coordinates. An index outside 0 to
  // maxPlayers - 1, as a peer's settings or saved game may hold, is printed and thrown.
  Shared::Graphics::Vec2i getStartLocation(int locationIndex) const;

 private:
  friend class KorvaneTest::MapBuilder;

  // The cell is one of this map's.
  void setCellUnit(Cell *cell, int field, Unit *unit) {
    cell->setUnit(field, unit);
    const std::size_t index = static_cast<std::size_t>(cell - cells.get());
    cellFieldsHeld[index * cellFieldCount + static_cast<std::size_t>(field)] = unit != nullptr;
    const std::size_t x = index % static_cast<std::size_t>(w);
    const std::size_t y = index / static_cast<std::size_t>(w);
    uint64_t &word = heldColumnBits[(x * heldColumnWords + y / heldBitsPerWord) * cellFieldCount +
                                    static_cast<std::size_t>(field)];
    const uint64_t bit = uint64_t{1} << (y % heldBitsPerWord);
    word = unit != nullptr ? word | bit : word & ~bit;
  }
  // Takes a grid of count empty cells, with no field held.
  void takeCells(std::unique_ptr<Cell[]> grid, std::size_t count);
  // Takes a surface grid of count cells, their fog flags moved into the map's array.
  void takeSurfaceCells(std::unique_ptr<SurfaceCell[]> grid, std::size_t count);

  // A rectangle of surface cells, both corners included; empty when a corner passes the other.
  struct SurfaceArea {
    int x0, y0, x1, y1;
  };
  SurfaceArea wholeSurface() const { return {0, 0, surfaceW - 1, surfaceH - 1}; }
  // The surface cells that levelling under the unit may change.
  SurfaceArea levellingArea(const Unit *unit) const;
  // The normals of the inner surface cells in the area.
  void computeNormalsIn(const SurfaceArea &area);
  // The heights of the cells of the surface cells in the area.
  void computeInterpolatedHeightsIn(const SurfaceArea &area);

  [[noreturn]] void throwCellIndexError(int64_t arrayIndex) const;
  [[noreturn]] void throwSurfaceIndexError(int64_t arrayIndex, int sx, int sy) const;
  [[noreturn]] static void throwMissingArray(const char *text);
  static float deepWaterThresholdOf(float waterLevel, float heightFactor);
  // The water surface and the height factor, with the deep-water threshold that they give.
  void setWater(float level, float factor);
  bool isInsideBoth(const Shared::Graphics::Vec2i &pos) const {
    return isInside(pos) && isInsideSurface(toSurfaceCoords(pos));
  }
  // Whether a cell of the square at to blocks the unit: outside the grids, or holding in the
  // field anything but the unit while failing the cell test.
  template <typename CellTest>
  bool footprintBlocked(const Unit *unit, const Shared::Graphics::Vec2i &to, int size, int field,
                        CellTest cellTest) const;
  // The harvest rule of both step tests: a harvester never steps onto its bad harvest cells.
  static bool isBadHarvestStep(const Unit *unit, const Shared::Graphics::Vec2i &to);
  // Throws "isInside(currPos) == false" for a cell of the square outside the grid.
  void checkFootprintInside(const Shared::Graphics::Vec2i &pos, int size) const;

  std::string title;
  // In world units.
  float waterLevel = 0;
  // Divides file heights into world heights.
  float heightFactor = 0;
  // Set with the two above: the free tests of the path finder ask for it on every cell.
  float deepWaterThreshold = deepWaterThresholdOf(0, 0);
  // The height step that makes a cliff; at or below 0.1 the map has none.
  float cliffLevel = 0;
  // Given by the map file; 0 when it gives none.
  int cameraHeight = 0;
  // Cell grid: twice the surface grid along each axis.
  int w = 0;
  int h = 0;
  int surfaceW = 0;
  int surfaceH = 0;
  int surfaceSize = 0;
  // The number of start locations.
  int maxPlayers = 0;
  std::unique_ptr<Cell[]> cells;
  // setCellUnit's bytes: cellFieldCount a cell, in the cells' order.
  std::unique_ptr<uint8_t[]> cellFieldsHeld;
  // And its bits: column by column (x outer), heldColumnWords words a column for each field, the
  // fields' words side by side.
  static constexpr int heldBitsPerWord = 64;
  std::size_t heldColumnWords = 0;
  std::unique_ptr<uint64_t[]> heldColumnBits;
  std::unique_ptr<SurfaceCell[]> surfaceCells;
  // The cells' fog flags, which the cells point into.
  std::unique_ptr<SurfaceFogFlags[]> surfaceFog;
  // getObjectCells' list, the placement count it was made at and the grid it points into.
  mutable std::vector<SurfaceCell *> objectCells;
  mutable uint64_t objectCellsPlacements = 0;
  mutable const SurfaceCell *objectCellsGrid = nullptr;
  std::unique_ptr<Shared::Graphics::Vec2i[]> startLocations;
  Shared::Util::Checksum fileChecksum;
  float maxMapHeight = 0;
  std::string mapFile;
};

}  // namespace Game
}  // namespace Vrell
