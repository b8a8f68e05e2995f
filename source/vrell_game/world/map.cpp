#include "world/map.h"

#include <cstdio>

#include "facilities/logger.h"
#include "global/lang.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "util/conversion.h"
#include "util/deterministic_math.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/world.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatText;
using Shared::Util::truncateToDecimals;

// ---- Cell

void Cell::throwInvalidField(int field) {
  throw korvane_runtime_error("Invalid field value" + Shared::Util::formatInt64(field));
}

float Cell::getHeight() const {
  return truncateToDecimals(height, heightDecimals);
}

void Cell::setHeight(float value) {
  height = truncateToDecimals(value, heightDecimals);
}

void Cell::loadGame(const Shared::Xml::XmlNode *rootNode, int cellIndex, World *world) {
  const std::string cellNodeName = "Cell" + Shared::Util::formatInt64(cellIndex);
  if (!rootNode->hasChild(cellNodeName)) return;
  const Shared::Xml::XmlNode *cellNode = rootNode->getChild(cellNodeName);

  // Read into copies first, so that a bad entry leaves the cell as it was.
  Cell restored = *this;
  const unsigned int childCount = static_cast<unsigned int>(cellNode->getChildCount());
  for (unsigned int i = 0; i < childCount; ++i) {
    if (cellNode->hasChildAtIndex("units", i)) {
      const Shared::Xml::XmlNode *unitNode = cellNode->getChild("units", i);
      const int field = unitNode->getAttribute("field")->getIntValue();
      restored.setUnit(field, world->findUnitById(unitNode->getAttribute("unitid")->getIntValue()));
    }
    if (cellNode->hasChildAtIndex("unitsWithEmptyCellMap", i)) {
      const Shared::Xml::XmlNode *unitNode = cellNode->getChild("unitsWithEmptyCellMap", i);
      const int field = unitNode->getAttribute("field")->getIntValue();
      restored.setUnitWithEmptyCellMap(
          field, world->findUnitById(unitNode->getAttribute("unitid")->getIntValue()));
    }
  }
  *this = restored;
}

// ---- SurfaceCell

SurfaceCell::SurfaceCell() = default;

SurfaceCell::~SurfaceCell() {
  delete object;
}

bool SurfaceCell::isFree() const {
  return object == nullptr || object->getWalkable();
}

Resource *SurfaceCell::getResource() const {
  return object == nullptr ? nullptr : object->getResource();
}

bool SurfaceCell::decAmount(int amount) {
  changedSinceLoad = true;
  return object->getResource()->decAmount(amount);
}

void SurfaceCell::deleteResource() {
  changedSinceLoad = true;
  delete object;
  object = nullptr;
}

void SurfaceCell::end() {
  if (object != nullptr) object->end();
}

void SurfaceCell::setHeight(float height, bool changed) {
  vertex.y = truncateToDecimals(height, heightDecimals);
  if (changed) changedSinceLoad = true;
}

// ---- Map

Map::Map() = default;

Map::~Map() {
  Logger::getInstance().add(Lang::getInstance().get("LogScreenGameUnLoadingMapCells"), true);
  cells.reset();
  surfaceCells.reset();
  startLocations.reset();
}

void Map::end() {
  KORVANE_TRACE(Shared::Util::SystemFlags::debugSystem, "\n");
  Logger::getInstance().add(Lang::getInstance().get("LogScreenGameUnLoadingMap"), true);
  for (int sy = 0; sy < surfaceH; ++sy) {
    for (int sx = 0; sx < surfaceW; ++sx) getSurfaceCell(sx, sy)->end();
  }
  KORVANE_TRACE(Shared::Util::SystemFlags::debugSystem, "\n");
}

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

float Map::getDeepWaterThreshold() const {
  // Formed in double from the two floats and rounded once, as every peer does.
  return static_cast<float>(static_cast<double>(waterLevel) -
                            1.5 / static_cast<double>(heightFactor));
}

bool Map::isDeepWater(const SurfaceCell *sc) const {
  return getDeepWaterThreshold() > sc->getHeight();
}

bool Map::isDeepWater(const Cell *c) const {
  return getDeepWaterThreshold() > c->getHeight();
}

Vec2i Map::getStartLocation(int locationIndex) const {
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
