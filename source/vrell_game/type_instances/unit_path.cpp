/*
 * Queues the cells a unit walks next and counts its blocked attempts. Cells enter at the back
 * through add, which checks them first, and leave at the front through pop; neither touches the
 * count. A blocked attempt drops the queue but raises the count, while clear resets both, so
 * failures add up only as long as clear is not called between them. Saving writes both queues and
 * the count, and loading replaces all three together.
 */
#include "type_instances/unit_path.h"

#include <utility>
#include <vector>

#include "global/game_constants.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/conversion.h"
#include "world/map.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatInt64;

// Taken once at start: a later change of the update rate (game speed) leaves it.
const int UnitPathBasic::maxBlockCount = GameConstants::updateFps / 2;

// The doubling works on the already halved and rounded-down limit: 25 updates per second give 12
// for blocked and 24, not 25, for stuck.
bool UnitPathBasic::isStuck() const {
  return isBlocked() && blockCount >= maxBlockCount * 2;
}

void UnitPathBasic::clear() {
  pathQueue.clear();
  lastPathCacheQueue.clear();
  blockCount = 0;
}

void UnitPathBasic::incBlockCount() {
  pathQueue.clear();
  lastPathCacheQueue.clear();
  ++blockCount;
}

void UnitPathBasic::add(const Vec2i &path) {
  checkLastPathCell(path);
  pathQueue.push_back(path);
}

// The first failing test decides the message, so a cell outside the cell grid is never converted
// to surface coordinates.
void UnitPathBasic::checkLastPathCell(const Vec2i &path) const {
  if (map == nullptr) return;
  if (!map->isInside(path)) {
    throw korvane_runtime_error("Invalid map path position = " + path.toString() + " map w x h = " +
                                formatInt64(map->getW()) + " " + formatInt64(map->getH()));
  }
  if (!map->isInsideSurface(Map::toSurfaceCoords(path))) {
    throw korvane_runtime_error("Invalid map surface path position = " + path.toString() +
                                " map surface w x h = " + formatInt64(map->getSurfaceW()) + " " +
                                formatInt64(map->getSurfaceH()));
  }
}

Vec2i UnitPathBasic::pop(bool removeFrontPos) {
  if (pathQueue.empty()) {
    throw korvane_runtime_error("pathQueue.size() = " + formatInt64(pathQueue.size()));
  }
  // A copy, not a reference: the erase below shifts the remaining cells forward and would leave a
  // reference showing the next cell.
  const Vec2i front = pathQueue.front();
  if (removeFrontPos) pathQueue.erase(pathQueue.begin());
  return front;
}

std::string UnitPathBasic::toString() const {
  std::string text = "unit path blockCount = " + formatInt64(blockCount) +
                     " pathQueue size = " + formatInt64(pathQueue.size());
  for (std::size_t i = 0; i < pathQueue.size(); ++i) {
    text += " index = " + formatInt64(static_cast<int64_t>(i)) + " " + pathQueue[i].toString();
  }
  return text;
}

void UnitPathBasic::saveGame(Shared::Xml::XmlNode *rootNode) const {
  Shared::Xml::XmlNode *pathNode = rootNode->addChild("UnitPathBasic");
  pathNode->addAttribute("blockCount", formatInt64(blockCount));
  // Written front first, so the order of the children is the walking order.
  for (const Vec2i &cell : pathQueue) {
    pathNode->addChild("pathQueue")->addAttribute("vec", cell.toString());
  }
  for (const Vec2i &cell : lastPathCacheQueue) {
    pathNode->addChild("lastPathCacheQueue")->addAttribute("vec", cell.toString());
  }
}

void UnitPathBasic::loadGame(const Shared::Xml::XmlNode *rootNode) {
  const Shared::Xml::XmlNode *pathNode = rootNode->getChild("UnitPathBasic");
  const int loadedBlockCount = Shared::Xml::savedIntAttribute(pathNode, "blockCount");
  const auto cellsOf = [pathNode](const char *childName) {
    std::vector<Vec2i> cells;
    for (const Shared::Xml::XmlNode *cellNode : pathNode->getChildList(childName)) {
      cells.push_back(Vec2i::fromString(cellNode->getAttribute("vec")->getValue()));
    }
    return cells;
  };
  std::vector<Vec2i> loadedQueue = cellsOf("pathQueue");
  std::vector<Vec2i> loadedCache = cellsOf("lastPathCacheQueue");
  // Members change only from here on, after everything that can throw on a missing or malformed
  // value has run on locals.
  blockCount = loadedBlockCount;
  pathQueue = std::move(loadedQueue);
  lastPathCacheQueue = std::move(loadedCache);
}

}  // namespace Game
}  // namespace Vrell
