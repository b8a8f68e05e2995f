/*
 * Loads a map file into two grids, the surface cells and the finer cells that units stand on,
 * derives the terrain from them, and keeps both in step with units and saved games. load decodes
 * into local buffers and moves them into the members at the end; init then smooths the heights and
 * derives normals, cell heights, near-water marks and colours. prepareTerrain levels the ground
 * for a unit and repeats part of that work around it. putUnitCells and clearUnitCells record which
 * unit holds which cell and field. loadGame applies saved differences to a map that is already
 * loaded.
 */
#include "world/map.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "facilities/logger.h"
#include "global/config.h"
#include "global/lang.h"
#include "map/map_file_format.h"
#include "map/map_file_handle.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "type_instances/command.h"
#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "types/type_loading.h"
#include "types/unit_type.h"
#include "util/byte_reader.h"
#include "util/conversion.h"
#include "util/deterministic_math.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/path_names.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/tileset.h"
#include "world/world.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatInt64;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;
using Shared::Util::truncateToDecimals;
using Shared::Xml::XmlNode;

namespace {

// The vector text form with every digit a float needs to come back unchanged: a resumed game
// (or a player joining one) must stand on the very heights the saving peer had.
std::string exactComponent(float value) {
  std::ostringstream out;
  // A global locale with a decimal comma or digit grouping would otherwise change the text.
  out.imbue(std::locale::classic());
  // For a float max_digits10 is 9 significant digits: 0.1f is written as 0.100000001, which reads
  // back as the same bits.
  out << std::setprecision(std::numeric_limits<float>::max_digits10) << value;
  return out.str();
}

// checkSavedSurfaceCell reads this form back through Vec3f::fromString, so the two must keep
// agreeing on it.
std::string exactVectorText(const Vec3f &v) {
  return "x [" + exactComponent(v.x) + "] y [" + exactComponent(v.y) + "] z [" +
         exactComponent(v.z) + "]";
}

// The land field of a cell, which levelling tests.
constexpr int landField = 0;
// Surface cells per side of the largest map a file may describe: its grids (about 1 GB) fit a
// player's memory, and every flat index of its cell grid (4096 per side) stays far inside 32 bits.
constexpr int32_t maxMapSide = 2048;
// Header height factors above this are in hundredths.
constexpr float hundredthsHeightFactorFrom = 100.0f;
// File water and cliff levels lie this much above the world level they give, in file units.
constexpr float levelBias = 0.01f;
// Cliff levels and camera heights of version-2 headers outside this range mean none.
constexpr int32_t minHeaderLevel = 1;
constexpr int32_t maxHeaderLevel = 4999;
// A cliff level at or below this switches cliff detection off (world units).
constexpr float noCliffLevel = 0.1f;
// The near-water window runs from one surface cell before to two after, along each axis.
constexpr int nearWaterWindowFrom = -1;
// With -1 to 2 the window is four surface cells wide, 16 in all: for column 10 it covers columns 9
// to 12.
constexpr int nearWaterWindowTo = 2;
// Deep water is darkened by a divisor in this range.
constexpr float minDeepWaterDivisor = 1.0f;
constexpr float maxDeepWaterDivisor = 1.5f;
// Saved flags are written in batches of this many surface cells (the first holds one more).
constexpr int savedFlagBatchSize = 100;
// Saved flags cover the player teams, not the observer team.
constexpr int savedTeamFlagCount = observerTeamIndex;

// "on line: %d" of the short-read texts: one number per read of the body, stable so that a
// user's report can be matched to the read.
enum MapReadSite : int {
  siteStartLocationX = 413,
  siteStartLocationY = 421,
  siteHeight = 440,
  siteSurface = 457,
  siteObject = 474,
};

std::string shortReadText(MapReadSite site) {
  // Each element counts as one read, so the count read of a short read is always 0.
  return formatText("fread returned wrong size = %zu on line: %d.", std::size_t{0},
                    static_cast<int>(site));
}

// The read of the first element that a body of bodyBytes bytes lacks.
MapReadSite firstMissingRead(uint64_t bodyBytes, int32_t players, int32_t width, int32_t height) {
  using namespace Shared::Map::MapFileLayout;
  const uint64_t startBytes = startLocationSize * static_cast<uint64_t>(players);
  if (bodyBytes < startBytes) {
    // A location is two 4-byte numbers, x before y. With two players and a body of 13 bytes, 13 %
    // 8 = 5 lies in the second half of a location, so a y is what is missing.
    return bodyBytes % startLocationSize < startLocationSize / 2 ? siteStartLocationX
                                                                 : siteStartLocationY;
  }
  bodyBytes -= startBytes;
  // Each section that is complete is taken off bodyBytes before the next is tested. The products
  // are formed in 64 bits.
  const uint64_t cellCount = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (bodyBytes < heightSize * cellCount) return siteHeight;
  bodyBytes -= heightSize * cellCount;
  if (bodyBytes < surfaceSize * cellCount) return siteSurface;
  // load calls this for a file that is too short, so when the other sections are complete the gap
  // is in the object bytes.
  return siteObject;
}

// 0, negative sizes and sizes that are no power of two are refused alike.
void checkMapSide(int32_t side, const char *name) {
  // A power of two shares no bit with its predecessor: 64 & 63 is 0, while 96 & 95 is 64 and is
  // refused. The sign test has to stand first, because 0 would pass the bit test.
  if (side <= 0 || (side & (side - 1)) != 0) {
    throw korvane_runtime_error(formatText("Map %s is not a power of 2", name));
  }
  // 2048 is accepted; the next power of two, 4096, ends here.
  if (side > maxMapSide) {
    throw korvane_runtime_error(formatText("Map %s is above %d", name, maxMapSide));
  }
}

// The header's scales cut toward zero to six decimals from the exact product with 10^6 (a
// float times a power of ten below 2^24 is exact in double): 1.01f, just below 1.01, keeps
// 1.009999. The shared truncation rounds that product to single first and would give 1.01.
float truncateHeaderScale(float value) {
  constexpr double scale = 1e6;
  // The scale above is written out as 1e6; this stops the build if heightDecimals changes without
  // it.
  static_assert(heightDecimals == 6);
  return static_cast<float>(std::trunc(static_cast<double>(value) * scale) / scale);
}

// A level of the header in world units: (level - 0.01) / f in double from the widened single
// values, rounded once and cut to six decimals.
float worldLevel(int32_t fileLevel, float heightFactor) {
  // A file level of 5 with a height factor of 10 gives (5 - 0.01) / 10, about 0.499. The factor is
  // a divisor and must not be 0; load refuses headers whose factor is not above 0.
  const double level = (static_cast<double>(fileLevel) - static_cast<double>(levelBias)) /
                       static_cast<double>(heightFactor);
  return truncateHeaderScale(static_cast<float>(level));
}

bool isHeaderLevel(int32_t value) {
  return value >= minHeaderLevel && value <= maxHeaderLevel;
}

// Each component of a cross product and each squared length is formed in double from single
// operands and rounded once, as every peer does.
Vec3f crossOnce(const Vec3f &u, const Vec3f &v) {
  // The cast on the first factor lifts the whole product to double; without it each product would
  // be rounded to single before the subtraction.
  return Vec3f(static_cast<float>(static_cast<double>(u.y) * v.z - static_cast<double>(u.z) * v.y),
               static_cast<float>(static_cast<double>(u.z) * v.x - static_cast<double>(u.x) * v.z),
               static_cast<float>(static_cast<double>(u.x) * v.y - static_cast<double>(u.y) * v.x));
}

Vec3f normalisedOnce(const Vec3f &v) {
  // Requires a vector other than zero, since the division below does not test the length.
  const float length = Shared::Util::DetMath::sqrt(
      static_cast<float>(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y +
                         static_cast<double>(v.z) * v.z));
  return Vec3f(v.x / length, v.y / length, v.z / length);
}

// Flags set for teams 0 and 2 start the text with "1|0|1". The loop ends before the observer team,
// whose flag is not saved.
std::string teamFlags(const bool (&flags)[teamFlagCount]) {
  std::string text;
  for (int team = 0; team < savedTeamFlagCount; ++team) {
    if (team > 0) text += "|";
    text += flags[team] ? "1" : "0";
  }
  return text;
}

// The flags of one saved list attribute, cell by cell from the running counter on; checked
// against the map's size before anything is set.
void readFlagList(const XmlNode *batch, const char *attribute, int surfaceSize,
                  std::vector<std::vector<bool>> &cells) {
  // cells grows across calls, so its size is the index of the next surface cell: a first batch of
  // 101 entries fills 0 to 100, and the next call goes on at 101. The batch's own "batchIndex" is
  // not consulted; the order of the calls decides.
  std::vector<std::string> pieces;
  Shared::PlatformCommon::splitByDelimiter(batch->getAttribute(attribute)->getValue(), pieces, ",");
  for (const std::string &piece : pieces) {
    // Tested before the entry is added, so a list that exactly fills the map passes and one entry
    // more is refused.
    if (static_cast<int>(cells.size()) >= surfaceSize) {
      throw korvane_runtime_error(
          formatText("Saved %s holds flags of more surface cells than the map has (%d)", attribute,
                     surfaceSize));
    }
    std::vector<std::string> flags;
    Shared::PlatformCommon::splitByDelimiter(piece, flags, "|");
    // Fewer flags than teams are accepted; loadGame then leaves the flags of the remaining teams
    // as they are.
    if (static_cast<int>(flags.size()) > savedTeamFlagCount) {
      throw korvane_runtime_error(formatText(
          "Saved %s holds %d flags for surface cell %d; a cell has at most %d", attribute,
          static_cast<int>(flags.size()), static_cast<int>(cells.size()), savedTeamFlagCount));
    }
    std::vector<bool> cell;
    for (const std::string &flag : flags) {
      int value = 0;
      if (!Shared::Util::tryParseInt(flag, &value)) {
        throw korvane_runtime_error(
            formatText("Saved %s holds a flag that is no number: [%s]", attribute, flag.c_str()));
      }
      // Any number other than 0 counts as set.
      cell.push_back(value != 0);
    }
    cells.push_back(std::move(cell));
  }
}

// What a saved "SurfaceCell<i>" node holds, read and checked before the cell changes.
struct SavedSurfaceCell {
  bool hasVertex = false;
  Vec3f vertex;
  bool objectDeleted = false;
};

// Throws without having changed anything. Map::loadGame calls it for every saved cell before it
// touches the first, and SurfaceCell::loadGame calls it again to get the values.
SavedSurfaceCell checkSavedSurfaceCell(const XmlNode *cellNode, const SurfaceCell &cell) {
  SavedSurfaceCell saved;
  if (cellNode->hasAttribute("vertex")) {
    const std::string text = cellNode->getAttribute("vertex")->getValue();
    saved.vertex = Vec3f::fromString(text);
    // A NaN or an infinity would spread from this vertex into the normals and cell heights around
    // it.
    if (!std::isfinite(saved.vertex.x) || !std::isfinite(saved.vertex.y) ||
        !std::isfinite(saved.vertex.z)) {
      throw korvane_runtime_error("Invalid vertex [" + text + "] in saved map node \"" +
                                  cellNode->getName() + "\"");
    }
    saved.hasVertex = true;
  }
  const XmlNode *objectNode = cellNode->getChild("Object");
  // The presence of the attribute decides, not its value. The saver writes it for a changed cell
  // that has no object.
  saved.objectDeleted = objectNode->hasAttribute("isDeleted");
  if (!saved.objectDeleted && cell.getObject() == nullptr) {
    throw korvane_runtime_error("Saved map node \"" + cellNode->getName() +
                                "\" holds the state of an object, but the map has no object there");
  }
  return saved;
}

}  // namespace

// ---- Cell

void Cell::throwInvalidField(int field) {
  throw korvane_runtime_error("Invalid field value" + Shared::Util::formatInt64(field));
}

bool Cell::isFree(int field) const {
  const Unit *unit = getUnit(field);
  // A unit whose dead count is not 0 may still be entered in the cell, but it no longer blocks it.
  return unit == nullptr || unit->getDeadCount() != 0;
}

void Cell::setHeight(float value) {
  height = truncateToDecimals(truncateToDecimals(value, heightDecimals), heightDecimals);
}

void Cell::loadGame(const Shared::Xml::XmlNode *rootNode, int cellIndex, World *world) {
  const std::string cellNodeName = "Cell" + Shared::Util::formatInt64(cellIndex);
  // The saver writes no node for a cell without units, so a missing node is normal and leaves the
  // cell unchanged.
  if (!rootNode->hasChild(cellNodeName)) return;
  const Shared::Xml::XmlNode *cellNode = rootNode->getChild(cellNodeName);

  // Read into copies first, so that a bad entry leaves the cell as it was.
  Cell restored = *this;
  const unsigned int childCount = static_cast<unsigned int>(cellNode->getChildCount());
  // Entries of both kinds are fetched by their index among children of the same name. Neither kind
  // can have more entries than the node has children, so this bound reaches them all.
  for (unsigned int i = 0; i < childCount; ++i) {
    if (cellNode->hasChildAtIndex("units", i)) {
      const Shared::Xml::XmlNode *unitNode = cellNode->getChild("units", i);
      const int field = Shared::Xml::savedIntAttribute(unitNode, "field");
      // The entry holds an id, so the unit must already exist in world when the cells are loaded.
      restored.setUnit(field,
                       world->findUnitById(Shared::Xml::savedIntAttribute(unitNode, "unitid")));
    }
    if (cellNode->hasChildAtIndex("unitsWithEmptyCellMap", i)) {
      const Shared::Xml::XmlNode *unitNode = cellNode->getChild("unitsWithEmptyCellMap", i);
      const int field = Shared::Xml::savedIntAttribute(unitNode, "field");
      restored.setUnitWithEmptyCellMap(
          field, world->findUnitById(Shared::Xml::savedIntAttribute(unitNode, "unitid")));
    }
  }
  *this = restored;
}

void Cell::saveGame(XmlNode *rootNode, int cellIndex) const {
  bool holdsUnit = false;
  for (int field = 0; field < cellFieldCount; ++field) {
    holdsUnit = holdsUnit || units[field] != nullptr || unitsWithEmptyCellMap[field] != nullptr;
  }
  // Keeps empty cells out of the saved game; Cell::loadGame relies on that meaning.
  if (!holdsUnit) return;
  XmlNode *cellNode = rootNode->addChild("Cell" + formatInt64(cellIndex));
  addInt(cellNode, "index", cellIndex);
  for (int field = 0; field < cellFieldCount; ++field) {
    if (units[field] == nullptr) continue;
    XmlNode *unitNode = cellNode->addChild("units");
    addInt(unitNode, "field", field);
    addInt(unitNode, "unitid", units[field]->getId());
  }
  for (int field = 0; field < cellFieldCount; ++field) {
    if (unitsWithEmptyCellMap[field] == nullptr) continue;
    XmlNode *unitNode = cellNode->addChild("unitsWithEmptyCellMap");
    addInt(unitNode, "field", field);
    addInt(unitNode, "unitid", unitsWithEmptyCellMap[field]->getId());
  }
  // Cell::loadGame does not read the height back; Map::loadGame works the cell heights out again
  // from the surface.
  addFloat(cellNode, "height", getHeight());
}

// ---- SurfaceCell

SurfaceCell::SurfaceCell() = default;

SurfaceCell::~SurfaceCell() {
  // The cell owns its object; deleting a null pointer does nothing.
  delete object;
}

bool SurfaceCell::isFree() const {
  return object == nullptr || object->getWalkable();
}

Resource *SurfaceCell::getResource() const {
  return object == nullptr ? nullptr : object->getResource();
}

bool SurfaceCell::decAmount(int amount) {
  // Marks the cell so that the next saved game includes it. The line after needs an object with a
  // resource, as neither pointer is tested.
  changedSinceLoad = true;
  return object->getResource()->decAmount(amount);
}

void SurfaceCell::deleteResource() {
  changedSinceLoad = true;
  // The whole object goes, not just its resource, so the cell counts as free afterwards.
  delete object;
  object = nullptr;
}

void SurfaceCell::end() {
  if (object != nullptr) object->end();
}

void SurfaceCell::setHeight(float height, bool changed) {
  vertex.y = truncateToDecimals(height, heightDecimals);
  // smoothHeights sets heights without the mark, because loading the map file again gives the same
  // result; flattenTerrain passes true, as its levelling exists nowhere but in the saved game.
  if (changed) changedSinceLoad = true;
}

void SurfaceCell::loadGame(const XmlNode *cellNode, const TechTree *techTree) {
  // Everything that can be refused here is refused before the first change. The object's state is
  // then loaded while the object still exists, and a deletion comes last.
  const SavedSurfaceCell saved = checkSavedSurfaceCell(cellNode, *this);
  if (object != nullptr && !saved.objectDeleted) object->loadGame(cellNode, techTree);
  // A restored cell still differs from the map file, so the next saved game has to write it again.
  changedSinceLoad = true;
  if (saved.hasVertex) vertex = saved.vertex;
  if (saved.objectDeleted) {
    delete object;
    object = nullptr;
  }
}

void SurfaceCell::saveGame(XmlNode *mapNode, int index) const {
  // A cell that was not changed is left out: loading the map file brings it back.
  if (!changedSinceLoad) return;
  XmlNode *cellNode = mapNode->addChild("SurfaceCell" + formatInt64(index));
  addInt(cellNode, "index", index);
  cellNode->addAttribute("vertex", exactVectorText(vertex));
  if (object != nullptr) {
    object->saveGame(cellNode);
  } else {
    cellNode->addChild("Object")->addAttribute("isDeleted", "1");
  }
}

// ---- Map

Map::Map() = default;

const std::vector<SurfaceCell *> &Map::getObjectCells() const {
  const uint64_t placements = SurfaceCell::getObjectPlacements();
  // The list is rebuilt when the grid has been replaced or the placement count has moved on, and
  // is otherwise returned as it stands. deleteResource changes neither, so a listed cell may have
  // lost its object since. The pointers lead into surfaceCells and end with that grid.
  if (objectCellsGrid != surfaceCells.get() || objectCellsPlacements != placements) {
    objectCells.clear();
    for (int i = 0; i < surfaceSize; ++i) {
      if (surfaceCells[i].getObject() != nullptr) objectCells.push_back(&surfaceCells[i]);
    }
    objectCellsGrid = surfaceCells.get();
    objectCellsPlacements = placements;
  }
  return objectCells;
}

Map::~Map() {
  Logger::getInstance().add(Lang::getInstance().get("LogScreenGameUnLoadingMapCells"), true);
  cells.reset();
  // Each surface cell was given a pointer into surfaceFog, so the cells go before the flags they
  // point to.
  surfaceCells.reset();
  surfaceFog.reset();
  startLocations.reset();
}

void Map::takeSurfaceCells(std::unique_ptr<SurfaceCell[]> grid, std::size_t count) {
  auto fog = std::make_unique<SurfaceFogFlags[]>(count);
  // Ties each cell to the flags of the same index, which start at 0. Moving the unique_ptr below
  // hands over the array without relocating it, so these pointers stay valid.
  for (std::size_t i = 0; i < count; ++i) grid[i].keepFogFlagsIn(&fog[i]);
  surfaceCells = std::move(grid);
  surfaceFog = std::move(fog);
}

void Map::clearVisibleFlags() {
  if (surfaceFog == nullptr) return;
  // Walks the flag array directly instead of going through the cells; what has been explored
  // stays.
  for (int i = 0; i < surfaceSize; ++i) surfaceFog[i].visible = 0;
}

std::string Map::getMapPath(const std::string &mapName, const std::string &scenarioDir,
                            bool errorOnNotFound) {
  // The name comes from a host's settings: one that is more than a file name is never looked up.
  if (Shared::Util::isPlainFileName(mapName)) {
    // The first hit wins, and the folder counts before the extension: a ".vxb" in the first folder
    // is taken ahead of a ".kvq" in the second. The folder is copied because a slash may be
    // appended.
    for (std::string folder : Config::getInstance().getPathListForType(dfMaps, scenarioDir)) {
      Shared::PlatformCommon::ensureTrailingSlash(folder);
      for (const char *extension : {".kvq", ".vxb"}) {
        const std::string path = folder + mapName + extension;
        if (Shared::PlatformCommon::fileExists(path)) return path;
      }
    }
  }
  if (errorOnNotFound) {
    throw korvane_runtime_error("Map not found [" + mapName + "]\nScenario [" + scenarioDir + "]");
  }
  // A refused name and a file that was not found both end here, so a caller that passes
  // errorOnNotFound as false has to expect the empty text.
  return "";
}

// Everything is read and judged in local buffers, and the members change after the last read, so a
// file that is refused leaves the map as it was. Objects belong to their surface cell as soon as
// they are set and are freed with it on an error.
Shared::Util::Checksum Map::load(const std::string &path, const TechTree *techTree,
                                 const Tileset *tileset) {
  using namespace Shared::Map;
  try {
    if (techTree == nullptr) throw korvane_runtime_error("techTree == NULL");
    if (tileset == nullptr) throw korvane_runtime_error("tileset == NULL");
    MapFileHandle file = openMapFile(path, "rb");
    if (file == nullptr) throw korvane_runtime_error("Can't open file");
    Shared::Util::ByteReader reader(file.get(), path);

    unsigned char headerBytes[mapFileHeaderSize];
    // The text is what a failing read reports, so it is set anew before each section.
    reader.setFailureText("Invalid map header detected for file: " + path);
    reader.read(headerBytes, sizeof(headerBytes));
    const MapFileHeader header = decodeMapFileHeader(headerBytes);

    // Every count is checked, and the file's length against them, before anything is
    // allocated: a lying header must not make the loader reserve what the file does not hold.
    checkMapSide(header.width, "width");
    checkMapSide(header.height, "height");
    if (header.maxFactions < 1 || header.maxFactions > MAX_MAP_FACTIONCOUNT) {
      throw korvane_runtime_error(
          formatText("Max Players must be in the range %d-%d", 1, MAX_MAP_FACTIONCOUNT));
    }
    // Heights and levels are divided by this factor.
    if (header.heightFactor <= 0) {
      throw korvane_runtime_error(
          formatText("Height factor must be above 0, found: %d", header.heightFactor));
    }
    // size() covers the whole file, while remaining() starts after the header, which is what
    // firstMissingRead expects. Bytes beyond the needed size are not refused.
    if (reader.size() < mapFileSize(header.width, header.height, header.maxFactions)) {
      throw korvane_runtime_error(shortReadText(
          firstMissingRead(reader.remaining(), header.maxFactions, header.width, header.height)));
    }

    float loadedHeightFactor = static_cast<float>(header.heightFactor);
    // 100 stays 100, while 250 becomes 2.5.
    if (loadedHeightFactor > hundredthsHeightFactorFrom) {
      loadedHeightFactor = truncateHeaderScale(loadedHeightFactor / hundredthsHeightFactorFrom);
    }
    float loadedCliffLevel = 0;
    int loadedCameraHeight = 0;
    // For other versions the cliff level and the camera height stay 0, and a cliff level of 0
    // switches cliff detection off in smoothHeights.
    if (header.version == mapver_2) {
      if (isHeaderLevel(header.cliffLevel)) {
        loadedCliffLevel = worldLevel(header.cliffLevel, loadedHeightFactor);
      }
      if (isHeaderLevel(header.cameraHeight)) loadedCameraHeight = header.cameraHeight;
    }
    const int sw = header.width;
    const int sh = header.height;
    const int players = header.maxFactions;

    auto loadedStartLocations = std::make_unique<Vec2i[]>(static_cast<std::size_t>(players));
    for (int i = 0; i < players; ++i) {
      reader.setFailureText(shortReadText(siteStartLocationX));
      const int32_t x = reader.i32();
      reader.setFailureText(shortReadText(siteStartLocationY));
      const int32_t y = reader.i32();
      // On the map: units are placed around it, and the cells of the map are all there is.
      if (x < 0 || y < 0 || x >= sw || y >= sh) {
        throw korvane_runtime_error(
            formatText("Invalid start location [%d,%d] of player %d", x, y, i));
      }
      loadedStartLocations[i] = toCellCoords(Vec2i(x, y));
    }

    // The cast makes the whole product size_t. The largest map has 2048 * 2048 surface cells,
    // which makes 16,777,216 cells.
    auto loadedCells = std::make_unique<Cell[]>(static_cast<std::size_t>(sw) * sh *
                                                cellsPerSurfaceCell * cellsPerSurfaceCell);
    auto loadedSurfaceCells = std::make_unique<SurfaceCell[]>(static_cast<std::size_t>(sw) * sh);
    auto surfaceCellAt = [&](int sx, int sy) -> SurfaceCell & {
      return loadedSurfaceCells[static_cast<std::size_t>(sx) + static_cast<std::size_t>(sy) * sw];
    };

    // One row per read: the stream is buffered, and each row is checked as it arrives.
    std::vector<float> heightRow(static_cast<std::size_t>(sw));
    reader.setFailureText(shortReadText(siteHeight));
    for (int j = 0; j < sh; ++j) {
      reader.read(heightRow.data(), heightRow.size() * sizeof(float));
      for (int i = 0; i < sw; ++i) {
        const float fileHeight = heightRow[i];
        // Smoothing averages each height with its neighbours, so one NaN or infinity would spread
        // over the cells around it.
        if (!std::isfinite(fileHeight)) {
          throw korvane_runtime_error(formatText("Invalid height at surface cell [%d,%d]", i, j));
        }
        // The grid lies in x and z, cellsPerSurfaceCell units apart, with the height in y: a file
        // height of 25 with a factor of 2.5 gives 10.
        surfaceCellAt(i, j).setVertex(Vec3f(static_cast<float>(cellsPerSurfaceCell * i),
                                            fileHeight / loadedHeightFactor,
                                            static_cast<float>(cellsPerSurfaceCell * j)));
      }
    }

    std::vector<uint8_t> byteRow(static_cast<std::size_t>(sw));
    reader.setFailureText(shortReadText(siteSurface));
    for (int j = 0; j < sh; ++j) {
      reader.read(byteRow.data(), byteRow.size());
      for (int i = 0; i < sw; ++i) {
        const int surface = byteRow[i];
        if (surface < minSurfaceType || surface > maxSurfaceType) {
          throw korvane_runtime_error(
              formatText("Invalid surface type [%d] at surface cell [%d,%d]", surface, i, j));
        }
        // Stored counting from 0, so the lowest type of the file becomes 0.
        surfaceCellAt(i, j).setSurfaceType(surface - minSurfaceType);
      }
    }

    reader.setFailureText(shortReadText(siteObject));
    for (int j = 0; j < sh; ++j) {
      reader.read(byteRow.data(), byteRow.size());
      for (int i = 0; i < sw; ++i) {
        const int value = byteRow[i];
        if (value > maxObjectByte) {
          throw korvane_runtime_error(
              formatText("Invalid object [%d] at surface cell [%d,%d]", value, i, j));
        }
        if (value == 0) continue;
        SurfaceCell &sc = surfaceCellAt(i, j);
        const Vec2i cellPos = toCellCoords(Vec2i(i, j));
        // A byte above the offset names a resource of the tech tree, counted from the offset, and
        // its object has no tileset type. Other bytes from 1 up name a tileset object, counted
        // from 0 as value - 1.
        if (value > resourceObjectByteOffset) {
          const ResourceType *resourceType =
              techTree->getTechResourceType(value - resourceObjectByteOffset);
          sc.setObject(new Object(nullptr, sc.getVertex(), cellPos));
          sc.getObject()->setResource(resourceType, cellPos);
          continue;
        }
        sc.setObject(new Object(tileset->getObjectType(value - 1), sc.getVertex(), cellPos));
        // Each matching tileset resource replaces the one before: the last stays.
        for (int r = 0; r < techTree->getResourceTypeCount(); ++r) {
          const ResourceType *resourceType = techTree->getResourceType(r);
          // getTilesetObject counts like the file, from 1: a resource type with tileset object 3
          // matches the byte 3, whose object type has the index 2.
          if (resourceType->getClass() == rcTileset && resourceType->getTilesetObject() == value) {
            sc.getObject()->setResource(resourceType, cellPos);
          }
        }
      }
    }
    // The file is closed here; the checksums below read it again by its path.
    file.reset();

    title = header.title;
    setWater(worldLevel(header.waterLevel, loadedHeightFactor), loadedHeightFactor);
    cliffLevel = loadedCliffLevel;
    cameraHeight = loadedCameraHeight;
    surfaceW = sw;
    surfaceH = sh;
    surfaceSize = sw * sh;
    // w and h must be set before takeCells, which derives the columns and rows of its lookup
    // tables from w.
    w = sw * cellsPerSurfaceCell;
    h = sh * cellsPerSurfaceCell;
    maxPlayers = players;
    takeCells(std::move(loadedCells), static_cast<std::size_t>(w) * h);
    takeSurfaceCells(std::move(loadedSurfaceCells), static_cast<std::size_t>(sw) * sh);
    startLocations = std::move(loadedStartLocations);
    mapFile = path;
    // The member keeps the file in the map's own checksum; the returned one covers this file
    // alone.
    fileChecksum.addFile(path);
    Shared::Util::Checksum checksum;
    checksum.addFile(path);
    return checksum;
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    throw korvane_runtime_error("Error loading map: " + path + "\n" + e.what(),
                                Shared::Platform::carriesStackTrace(e));
  }
}

void Map::init(const Tileset *tileset) {
  Logger::getInstance().add(Lang::getInstance().get("LogScreenGameUnLoadingMap"), true);
  maxMapHeight = 0;
  // Smoothing comes first, because the normals, the cell heights and the colours all read the
  // smoothed heights. It is not repeatable: a second init would average the averages.
  smoothHeights(tileset);
  computeNormals();
  computeInterpolatedHeights();
  markNearWater();
  computeSurfaceColors();
}

void Map::smoothHeights(const Tileset *tileset) {
  // Every window reads the heights as loaded, never a neighbour already smoothed.
  std::vector<float> loaded(static_cast<std::size_t>(surfaceSize));
  for (int i = 0; i < surfaceSize; ++i) loaded[i] = surfaceCells[i].getHeight();
  auto loadedAt = [&](int sx, int sy) { return loaded[sx + sy * surfaceW]; };
  const bool cliffs = cliffLevel > noCliffLevel;

  // The border is left out so that the 3 by 3 window stays inside the grid; border surface cells
  // keep the heights of the file.
  for (int x = 1; x < surfaceW - 1; ++x) {
    for (int y = 1; y < surfaceH - 1; ++y) {
      SurfaceCell *sc = getSurfaceCell(x, y);
      const float centre = loadedAt(x, y);
      float sum = 0;
      float count = 0;
      for (int k = -1; k <= 1; ++k) {
        for (int l = -1; l <= 1; ++l) {
          const float neighbour = loadedAt(x + l, y + k);
          // Without cliffs all nine heights are averaged. With a cliff level of 2, a centre of 5,
          // seven neighbours at 5 and one at 9, the 9 differs by 4 and is left out: the height
          // stays 5 instead of 49 / 9 = 5.44, and the cell becomes a cliff below.
          if (!cliffs || cliffLevel > std::fabs(centre - neighbour)) {
            sum += neighbour;
            count += 1;
            continue;
          }
          sc->setSurfaceType(cliffSurfaceKind);
          Object *object = sc->getObject();
          // A walkable object or one with a resource makes way for the cliff object; a blocking
          // object without a resource stays. The old object is deleted by hand before the cell is
          // emptied.
          if (object != nullptr && (object->getWalkable() || object->getResource() != nullptr)) {
            delete object;
            sc->setObject(nullptr);
          }
          if (sc->getObject() == nullptr) {
            sc->setObject(
                new Object(tileset->getObjectType(cliffObjectClass), sc->getVertex(), Vec2i(x, y)));
          }
        }
      }
      // The centre always passes, so count is at least 1.
      const float height = sum / count;
      // init starts the maximum at 0, so it stays 0 where all smoothed heights are below that.
      // Border cells do not enter it.
      if (height > maxMapHeight) maxMapHeight = height;
      sc->setHeight(height);
      // The object was placed at the height of the file and has to follow the ground.
      if (sc->getObject() != nullptr) sc->getObject()->setHeight(height);
    }
  }
}

void Map::computeNormals() {
  computeNormalsIn(wholeSurface());
}

// Both ends of the area are included. Callers may pass one that reaches over the edge: it is cut
// to the inner surface cells, since a border cell lacks one of the four neighbours.
void Map::computeNormalsIn(const SurfaceArea &area) {
  const int x1 = std::min(area.x1, surfaceW - 2);
  const int y1 = std::min(area.y1, surfaceH - 2);
  for (int x = std::max(area.x0, 1); x <= x1; ++x) {
    for (int y = std::max(area.y0, 1); y <= y1; ++y) {
      const Vec3f centre = getSurfaceCell(x, y)->getVertex();
      const Vec3f around[4] = {
          getSurfaceCell(x, y - 1)->getVertex(), getSurfaceCell(x + 1, y)->getVertex(),
          getSurfaceCell(x, y + 1)->getVertex(), getSurfaceCell(x - 1, y)->getVertex()};
      // The grid spacing keeps the vertical component of every cross product above 0, so no
      // length is 0.
      Vec3f sum(0, 0, 0);
      for (int i = 0; i < 4; ++i) {
        const Vec3f &a = around[i];
        const Vec3f &b = around[(i + 1) % 4];
        // b before a makes the normal point up: on flat ground with a spacing of 2, a = (0, 0, -2)
        // and b = (2, 0, 0) give (0, 4, 0). Each of the four triangles is brought to length 1
        // before the sum, so a steep, larger one weighs no more than the others.
        sum = sum + normalisedOnce(crossOnce(b - centre, a - centre));
      }
      getSurfaceCell(x, y)->setNormal(normalisedOnce(sum));
    }
  }
}

void Map::computeInterpolatedHeights() {
  computeInterpolatedHeightsIn(wholeSurface());
}

void Map::computeInterpolatedHeightsIn(const SurfaceArea &area) {
  const int x1 = std::min(area.x1, surfaceW - 1);
  const int y1 = std::min(area.y1, surfaceH - 1);
  for (int i = std::max(area.x0, 0); i <= x1; ++i) {
    for (int j = std::max(area.y0, 0); j <= y1; ++j) {
      const int x = i * cellsPerSurfaceCell;
      const int y = j * cellsPerSurfaceCell;
      // The last column and row have no neighbour to the right or below to interpolate with; the
      // first ones are kept flat in the same way.
      if (i == 0 || j == 0 || i == surfaceW - 1 || j == surfaceH - 1) {
        // A border surface cell's cells are not interpolated.
        const float height = getSurfaceCell(i, j)->getHeight();
        for (int k = 0; k < cellsPerSurfaceCell; ++k) {
          for (int l = 0; l < cellsPerSurfaceCell; ++l) getCell(x + k, y + l)->setHeight(height);
        }
        continue;
      }
      // Sums and products in double in this order, rounded once to single.
      const double h00 = getSurfaceCell(i, j)->getHeight();
      const double h10 = getSurfaceCell(i + 1, j)->getHeight();
      const double h01 = getSurfaceCell(i, j + 1)->getHeight();
      const double h11 = getSurfaceCell(i + 1, j + 1)->getHeight();
      // With h00 = 4, h10 = 6, h01 = 8 and h11 = 10 the four cells get 4, 6, 5 and 7 in the order
      // written here. The four assignments stand for two cells per side, so they depend on
      // cellsPerSurfaceCell being 2.
      getCell(x, y)->setHeight(static_cast<float>(h00));
      getCell(x, y + 1)->setHeight(static_cast<float>((h00 + h01) * 0.5));
      getCell(x + 1, y)->setHeight(static_cast<float>((h00 + h10) * 0.5));
      getCell(x + 1, y + 1)->setHeight(static_cast<float>((((h00 + h01) + h10) + h11) * 0.25));
    }
  }
}

void Map::markNearWater() {
  // The last column and the last row are not visited.
  for (int x = 0; x < surfaceW - 1; ++x) {
    for (int y = 0; y < surfaceH - 1; ++y) {
      bool nearWater = false;
      // Both loops stop at the first submerged surface cell. The inside test has to stand before
      // the lookup, because the window reaches over the edge of the map.
      for (int k = nearWaterWindowFrom; k <= nearWaterWindowTo && !nearWater; ++k) {
        for (int l = nearWaterWindowFrom; l <= nearWaterWindowTo && !nearWater; ++l) {
          nearWater = isInsideSurface(x + k, y + l) && isSubmerged(getSurfaceCell(x + k, y + l));
        }
      }
      getSurfaceCell(x, y)->setNearWater(nearWater);
    }
  }
}

void Map::computeSurfaceColors() {
  for (int i = 0; i < surfaceSize; ++i) {
    SurfaceCell &sc = surfaceCells[i];
    if (!isDeepWater(&sc)) {
      sc.setColor(Vec3f(1, 1, 1));
      continue;
    }
    // With the water at 10, a ground of 6 gives 10 - 9 = 1 and full brightness; 5.8 gives 1.3 and
    // a shade of 0.77; 2 gives 7, which is held to 1.5 for a shade of 0.67.
    const float divisor =
        Shared::Util::clamp(static_cast<float>(static_cast<double>(waterLevel) -
                                               static_cast<double>(sc.getHeight()) * 1.5),
                            minDeepWaterDivisor, maxDeepWaterDivisor);
    const float shade = 1.0f / divisor;
    sc.setColor(Vec3f(shade, shade, shade));
  }
}

void Map::flattenTerrain(const Unit *unit) {
  const float referenceHeight =
      getSurfaceCell(toSurfaceCoords(unit->getCenteredPos()))->getHeight();
  const int size = unit->getType()->getSize();
  // The window is the footprint plus one cell on each side: size 2 runs from -1 to 2, which is 4
  // by 4 cells. levellingArea computes the same window and must change with it.
  for (int i = -1; i <= size; ++i) {
    for (int j = -1; j <= size; ++j) {
      const Vec2i pos = unit->getPos() + Vec2i(i, j);
      if (!isInside(pos) || !isInsideSurface(toSurfaceCoords(pos))) continue;
      SurfaceCell *sc = getSurfaceCell(toSurfaceCoords(pos));
      const Unit *standing = getCell(pos)->getUnit(landField);
      // Ground under an object, or under another unit on land, is not levelled from that cell.
      // Several cells share one surface cell, though, and one of them passing is enough to level
      // it.
      if (sc->getObject() == nullptr && (standing == nullptr || standing == unit)) {
        // The mark makes the saved game keep the levelled height.
        sc->setHeight(referenceHeight, true);
      }
    }
  }
}

Map::SurfaceArea Map::levellingArea(const Unit *unit) const {
  // The levelling window runs one cell beyond the footprint on every side.
  const int size = unit->getType()->getSize();
  const Vec2i from(std::max(unit->getPos().x - 1, 0), std::max(unit->getPos().y - 1, 0));
  const Vec2i to(std::min(unit->getPos().x + size, w - 1),
                 std::min(unit->getPos().y + size, h - 1));
  // An end before its start means an empty area. It stays empty after prepareTerrain widens it:
  // the normals would run from column 1 to 0, the cell heights from 0 to -1.
  if (from.x > to.x || from.y > to.y) return {0, 0, -1, -1};
  const Vec2i surfaceFrom = toSurfaceCoords(from);
  const Vec2i surfaceTo = toSurfaceCoords(to);
  return {surfaceFrom.x, surfaceFrom.y, surfaceTo.x, surfaceTo.y};
}

void Map::prepareTerrain(const Unit *unit) {
  // The stopwatch runs only for the log that reads it; it is not reset between the steps.
  const Shared::Util::ScopeTimer timer(SystemFlags::isEnabled(SystemFlags::debugPerformance));
  // Levelling comes first; the two steps after it read the new heights.
  flattenTerrain(unit);
  if (timer.millis() > 0) {
    KORVANE_TRACE(SystemFlags::debugPerformance, " took msecs: %lld\n",
                  static_cast<long long>(timer.millis()));
  }
  // Only a levelled height can have changed: a normal reads its own and its four neighbours'
  // heights, the cells of a surface cell read it and its neighbours to the right and below.
  const SurfaceArea levelled = levellingArea(unit);
  computeNormalsIn({levelled.x0 - 1, levelled.y0 - 1, levelled.x1 + 1, levelled.y1 + 1});
  if (timer.millis() > 0) {
    KORVANE_TRACE(SystemFlags::debugPerformance, " took msecs: %lld\n",
                  static_cast<long long>(timer.millis()));
  }
  // Widened to the left and above only: with columns 5 and 6 levelled, column 4 reads 5 on its
  // right, while column 7 reads 7 and 8, which are unchanged. The normals need 4 to 7.
  computeInterpolatedHeightsIn({levelled.x0 - 1, levelled.y0 - 1, levelled.x1, levelled.y1});
  if (timer.millis() > 0) {
    KORVANE_TRACE(SystemFlags::debugPerformance, " took msecs: %lld\n",
                  static_cast<long long>(timer.millis()));
  }
}

void Map::saveGame(XmlNode *rootNode) const {
  XmlNode *mapNode = rootNode->addChild("Map");
  // Map::loadGame does not read these values back; it takes them from the map that is already
  // loaded.
  mapNode->addAttribute("title", title);
  addFloat(mapNode, "waterLevel", waterLevel);
  addFloat(mapNode, "heightFactor", heightFactor);
  addFloat(mapNode, "cliffLevel", cliffLevel);
  addInt(mapNode, "cameraHeight", cameraHeight);
  addInt(mapNode, "w", w);
  addInt(mapNode, "h", h);
  addInt(mapNode, "surfaceW", surfaceW);
  addInt(mapNode, "surfaceH", surfaceH);
  addInt(mapNode, "maxPlayers", maxPlayers);

  std::string exploredList;
  std::string visibleList;
  auto addBatch = [&](int batchIndex) {
    XmlNode *batch = mapNode->addChild("SurfaceCell");
    addInt(batch, "batchIndex", batchIndex);
    batch->addAttribute("exploredList", exploredList);
    batch->addAttribute("visibleList", visibleList);
    exploredList.clear();
    visibleList.clear();
  };
  for (int i = 0; i < surfaceSize; ++i) {
    const SurfaceCell &sc = surfaceCells[i];
    bool explored[teamFlagCount];
    bool visible[teamFlagCount];
    for (int team = 0; team < teamFlagCount; ++team) {
      explored[team] = sc.isExplored(team);
      visible[team] = sc.isVisible(team);
    }
    if (!exploredList.empty()) exploredList += ",";
    exploredList += teamFlags(explored);
    if (!visibleList.empty()) visibleList += ",";
    visibleList += teamFlags(visible);
    // Cell nodes and flag batches end up mixed under one parent; loadGame tells them apart by the
    // index at the end of the name.
    sc.saveGame(mapNode, i);
    // The test on i > 0 keeps cell 0 from forming a batch alone. With 256 surface cells the
    // batches are 0 to 100, 101 to 200 and, written after the loop, 201 to 255.
    if (i > 0 && i % savedFlagBatchSize == 0) addBatch(i);
  }
  // Both lists grow in step, so testing one is enough.
  if (!exploredList.empty()) addBatch(surfaceSize);

  for (int i = 0; i < maxPlayers; ++i) {
    mapNode->addChild("startLocations")->addAttribute("location", startLocations[i].toString());
  }
  addFloat(mapNode, "maxMapHeight", maxMapHeight);
  mapNode->addAttribute("mapFile", mapFile);
}

void Map::loadGame(const XmlNode *rootNode, World *world) {
  const XmlNode *mapNode = rootNode->getChild("Map");

  // The per-cell nodes by index in one walk (a name lookup per cell would walk the children
  // once per cell), and the batches in document order.
  const std::string cellPrefix = "SurfaceCell";
  // One slot per surface cell; a slot left null means the saved game has no change for that cell.
  std::vector<const XmlNode *> cellNodes(static_cast<std::size_t>(surfaceSize), nullptr);
  std::vector<const XmlNode *> batches;
  for (std::size_t c = 0; c < mapNode->getChildCount(); ++c) {
    const XmlNode *child = mapNode->getChildAt(static_cast<unsigned int>(c));
    const std::string &name = child->getName();
    if (name == cellPrefix) {
      batches.push_back(child);
      continue;
    }
    if (name.compare(0, cellPrefix.size(), cellPrefix) != 0) continue;
    const std::string digits = name.substr(cellPrefix.size());
    int index = 0;
    // Only the name the saver writes ("SurfaceCell" and the index in decimal) counts.
    if (!Shared::Util::tryParseInt(digits, &index) || formatInt64(index) != digits || index < 0 ||
        index >= surfaceSize || cellNodes[index] != nullptr) {
      // Such a node is passed over, not refused: "SurfaceCell007" does not match the 7 written
      // back as text, and of two nodes with the same index the first one counts.
      continue;
    }
    cellNodes[index] = child;
  }

  // Everything the map reads is checked before the first cell changes.
  for (int i = 0; i < surfaceSize; ++i) {
    // Called for its exceptions; the result is dropped, and SurfaceCell::loadGame works it out
    // again.
    if (cellNodes[i] != nullptr) checkSavedSurfaceCell(cellNodes[i], surfaceCells[i]);
  }
  std::vector<std::vector<bool>> explored;
  std::vector<std::vector<bool>> visible;
  for (const XmlNode *batch : batches) {
    readFlagList(batch, "exploredList", surfaceSize, explored);
    readFlagList(batch, "visibleList", surfaceSize, visible);
  }

  const TechTree *techTree = world->getTechTree();
  for (int i = 0; i < surfaceSize; ++i) {
    if (cellNodes[i] != nullptr) surfaceCells[i].loadGame(cellNodes[i], techTree);
  }
  // readFlagList has held the lists to the size of the map, so the index fits. Cells beyond the
  // end of a shorter list keep their flags.
  for (std::size_t i = 0; i < explored.size(); ++i) {
    for (std::size_t team = 0; team < explored[i].size(); ++team) {
      surfaceCells[i].setExplored(static_cast<int>(team), explored[i][team]);
    }
  }
  for (std::size_t i = 0; i < visible.size(); ++i) {
    for (std::size_t team = 0; team < visible[i].size(); ++team) {
      surfaceCells[i].setVisible(static_cast<int>(team), visible[i][team]);
    }
  }
  // Neither result is taken from the saved game, and a restored vertex also affects its
  // neighbours, so both are derived again for the whole map. Smoothing is not repeated, as it
  // would alter the restored heights.
  computeNormals();
  computeInterpolatedHeights();
}

void Map::end() {
  KORVANE_TRACE(Shared::Util::SystemFlags::debugSystem, "\n");
  Logger::getInstance().add(Lang::getInstance().get("LogScreenGameUnLoadingMap"), true);
  for (int sy = 0; sy < surfaceH; ++sy) {
    for (int sx = 0; sx < surfaceW; ++sx) getSurfaceCell(sx, sy)->end();
  }
  KORVANE_TRACE(Shared::Util::SystemFlags::debugSystem, "\n");
}

// On a map 128 cells wide, x = -3 becomes 0 and x = 130 becomes 127.
void Map::clampPos(Vec2i &pos) const {
  if (pos.x < 0) pos.x = 0;
  if (pos.y < 0) pos.y = 0;
  if (pos.x >= w) pos.x = w - 1;
  if (pos.y >= h) pos.y = h - 1;
}

void Map::throwCellIndexError(int64_t arrayIndex) const {
  throw korvane_runtime_error(
      formatText("arrayIndex >= getCellArraySize(), arrayIndex = %lld w = %d h = %d",
                 static_cast<long long>(arrayIndex), w, h));
}

void Map::throwSurfaceIndexError(int64_t arrayIndex, int sx, int sy) const {
  throw korvane_runtime_error(formatText(
      "arrayIndex >= getSurfaceCellArraySize(), arrayIndex = %lld surfaceW = %d surfaceH = %d "
      "sx: %d sy: %d",
      static_cast<long long>(arrayIndex), surfaceW, surfaceH, sx, sy));
}

void Map::throwMissingArray(const char *text) {
  throw korvane_runtime_error(text);
}

void Map::setWater(float level, float factor) {
  waterLevel = level;
  heightFactor = factor;
  // The threshold is derived from the two values above, so all three are set together here.
  deepWaterThreshold = deepWaterThresholdOf(level, factor);
}

// Water at 10 with a height factor of 2.5 gives 10 - 0.6 = 9.4.
float Map::deepWaterThresholdOf(float waterLevel, float heightFactor) {
  // Formed in double from the two floats and rounded once, as every peer does.
  return static_cast<float>(static_cast<double>(waterLevel) -
                            1.5 / static_cast<double>(heightFactor));
}

namespace {

// Whether the type's cell map leaves the footprint cell (i, j) unoccupied at the facing.
bool isOutsideCellMap(const UnitType *unitType, int i, int j, int facing) {
  // A type without a cell map occupies its whole square footprint.
  return unitType->hasCellMap() && !unitType->getCellMapCell(i, j, facing);
}

bool standsInEmptyCellMap(const UnitType *unitType) {
  return unitType->getAllowEmptyCellMap() && unitType->hasEmptyCellMap();
}

// The target of a morph that the unit is carrying out, else none.
const MorphCommandType *activeMorph(const Unit *unit) {
  // Each test that fails ends in a null pointer, so callers check just that. The skill and the
  // command must both be a morph.
  if (unit->getCurrSkill() == nullptr || unit->getCurrSkill()->getClass() != scMorph) {
    return nullptr;
  }
  const Command *command = unit->getCurrentCommand();
  if (command == nullptr) return nullptr;
  const CommandType *ct = requireCommandType(command);
  if (ct->getClass() != ccMorph) return nullptr;
  return dynamic_cast<const MorphCommandType *>(ct);
}

}  // namespace

void Map::checkFootprintInside(const Vec2i &pos, int size) const {
  // The full square is tested, including cells that a cell map leaves open, because the loops of
  // the callers fetch every one of them.
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      if (!isInside(pos + Vec2i(i, j))) throw korvane_runtime_error("isInside(currPos) == false");
    }
  }
}

void Map::putUnitCells(Unit *unit, const Vec2i &pos, bool ignoreMorph) {
  if (unit == nullptr) throw korvane_runtime_error("ut == NULL");
  putUnitCellsForType(unit, pos, unit->getType(), false);
  if (ignoreMorph) return;
  if (const MorphCommandType *morph = activeMorph(unit)) {
    // While a morph is under way the unit also reserves ground for the type it turns into.
    putUnitCellsForType(unit, pos, morph->getMorphUnit(), true);
    // Tells clearUnitCells that a reservation exists and has to be taken back.
    unit->setMorphCellsReserved(true);
  }
}

const Unit *Map::footprintOccupant(const Unit *unit, const Vec2i &pos, const UnitType *unitType,
                                   bool isMorph) const {
  const int field = unitType->getField();
  const int size = unitType->getSize();
  const int facing = unit->getModelFacing();
  checkFootprintInside(pos, size);
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      if (isOutsideCellMap(unitType, i, j, facing)) continue;
      const Unit *other = getCell(pos + Vec2i(i, j))->getUnit(field);
      // The unit itself does not count as an obstacle, so it can be entered again where it already
      // stands.
      if (other != nullptr && other != unit) return other;
      // The morph pass writes the first cell only.
      if (isMorph) return nullptr;
    }
  }
  return nullptr;
}

void Map::putUnitCellsForType(Unit *unit, const Vec2i &pos, const UnitType *unitType,
                              bool isMorph) {
  if (unit == nullptr || unitType == nullptr) throw korvane_runtime_error("ut == NULL");
  const int field = unitType->getField();
  const int size = unitType->getSize();
  const int facing = unit->getModelFacing();

  // Every cell is judged before one is written, so that a blocked step leaves no cell holding a
  // unit that is not positioned there.
  if (const Unit *other = footprintOccupant(unit, pos, unitType, isMorph); other != nullptr) {
    const bool moving =
        unit->getCurrSkill() != nullptr && unit->getCurrSkill()->getClass() == scMove;
    // A moving unit that finds its way blocked is left where it was: no cell is written and its
    // position does not change. For a unit that is not moving, a taken cell is an error.
    if (moving) return;
    throw korvane_runtime_error(formatText(
        "Trying to move unit [%d - %s] into occupied cell [%s] and field = %d, unit already in "
        "cell [%d - %s] ",
        unit->getId(), unitType->getName(false).c_str(), pos.toString().c_str(), field,
        other->getId(),
        other->getType() != nullptr ? other->getType()->getName(false).c_str() : ""));
  }

  bool wroteMorphCell = false;
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      Cell *cell = getCell(pos + Vec2i(i, j));
      if (isOutsideCellMap(unitType, i, j, facing)) {
        // An open cell of such a type is noted in a separate slot. footprintOccupant does not look
        // at that slot, so the cell stays available to others.
        if (standsInEmptyCellMap(unitType)) {
          cell->setUnitWithEmptyCellMap(unit->getCurrField(), unit);
        }
      } else if (isMorph) {
        // The reservation marks a single cell, the first in loop order that the cell map occupies.
        if (!wroteMorphCell) setCellUnit(cell, field, unit);
        wroteMorphCell = true;
      } else {
        setCellUnit(cell, unit->getCurrField(), unit);
      }
    }
  }
  // The normal pass updates the position once its cells are written; a morph pass that has written
  // its cell leaves the position alone.
  if (!wroteMorphCell) unit->setPos(pos, false);
}

void Map::clearUnitCells(Unit *unit, const Vec2i &pos, bool ignoreMorph) {
  if (unit == nullptr) throw korvane_runtime_error("unit == NULL");
  const UnitType *unitType = unit->getType();
  int field = unit->getCurrField();
  if (!ignoreMorph && unit->getMorphCellsReserved()) {
    const MorphCommandType *morph = activeMorph(unit);
    const UnitType *target = morph != nullptr ? morph->getMorphUnit() : nullptr;
    // The target's footprint is used when it is at least as large as the unit's own: for a unit of
    // size 2 turning into size 3, sweeping 3 by 3 cells covers the 2 by 2. For a smaller target
    // the unit's own footprint is cleared and the reservation flag stays set.
    if (target != nullptr && unitType->getSize() <= target->getSize()) {
      unitType = target;
      field = target->getField();
      unit->setMorphCellsReserved(false);
    }
  }
  const int size = unitType->getSize();
  // The facing selects which cells count as occupied, so it has to be the same as when the cells
  // were put.
  const int facing = unit->getModelFacing();
  checkFootprintInside(pos, size);
  for (int i = 0; i < size; ++i) {
    for (int j = 0; j < size; ++j) {
      Cell *cell = getCell(pos + Vec2i(i, j));
      if (isOutsideCellMap(unitType, i, j, facing)) {
        if (standsInEmptyCellMap(unitType)) cell->setUnitWithEmptyCellMap(field, nullptr);
      } else if (cell->getUnit(field) == unit) {
        // A cell is emptied only where it holds this very unit; another unit's entry stays.
        setCellUnit(cell, field, nullptr);
      }
    }
  }
}

void Map::takeCells(std::unique_ptr<Cell[]> grid, std::size_t count) {
  cells = std::move(grid);
  // One byte per cell and field. make_unique sets the array to 0, the state of a grid that no unit
  // holds yet.
  cellFieldsHeld = std::make_unique<uint8_t[]>(count * cellFieldCount);
  // The grid is w by h here; a grid of no width has no columns.
  const std::size_t columns = w > 0 ? static_cast<std::size_t>(w) : 0;
  const std::size_t rows = columns > 0 ? count / columns : 0;
  // Rounded up to whole words per column: with 64 bits a word, 130 rows need (130 + 63) / 64 = 3.
  heldColumnWords = (rows + heldBitsPerWord - 1) / heldBitsPerWord;
  heldColumnBits = std::make_unique<uint64_t[]>(columns * heldColumnWords * cellFieldCount);
}

Vec2i Map::getStartLocation(int locationIndex) const {
  // Valid indices run from 0 to maxPlayers - 1.
  if (locationIndex < 0 || locationIndex >= maxPlayers) {
    const std::string message =
        locationIndex < 0
            ? formatText("locationIndex < 0 [%d] [%d]", locationIndex, maxPlayers)
            : formatText("locationIndex >= maxPlayers [%d] [%d]", locationIndex, maxPlayers);
    std::printf("%s\n", message.c_str());
    throw korvane_runtime_error(message);
  }
  if (startLocations == nullptr) throw korvane_runtime_error("startLocations == NULL");
  return startLocations[locationIndex];
}

}  // namespace Game
}  // namespace Vrell
