// The cells a unit walks next and how often in a row it found its way blocked. The path finder
// fills the queue and counts the failed attempts; the count's two limits tell it that the unit is
// blocked (try again differently) or stuck. Every unit owns one path.
//
// No lock: the main thread and, during the world step, the faction worker of the unit's faction
// use it, and the frame hand-off keeps the two apart.
#pragma once

#include <string>
#include <vector>

#include "graphics/vec.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class Map;

class UnitPathInterface {
 public:
  virtual ~UnitPathInterface() = default;

  virtual bool isBlocked() const = 0;
  virtual bool isEmpty() const = 0;
  virtual bool isStuck() const = 0;

  virtual void clear() = 0;
  virtual void clearBlockCount() = 0;
  virtual void incBlockCount() = 0;
  virtual void add(const Shared::Graphics::Vec2i &path) = 0;

  virtual int getBlockCount() const = 0;
  virtual int getQueueCount() const = 0;
  virtual std::vector<Shared::Graphics::Vec2i> getQueue() const = 0;

  virtual std::string toString() const = 0;

  // Adds the path's node to rootNode; loadGame reads the first such child of rootNode (required)
  // and changes nothing when it fails.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) const = 0;
  virtual void loadGame(const Shared::Xml::XmlNode *rootNode) = 0;

  virtual void setMap(const Map *value) = 0;
  virtual const Map *getMap() const = 0;

  virtual void clearCaches() = 0;
};

class UnitPathBasic : public UnitPathInterface {
 public:
  // Consecutive blocked attempts after which a unit counts as blocked: half a second of world
  // frames at the rate the program started with (20 at 40 updates per second). Stuck takes twice
  // as many.
  static const int maxBlockCount;

  UnitPathBasic() = default;

  bool isBlocked() const override { return blockCount >= maxBlockCount; }
  bool isEmpty() const override { return pathQueue.empty(); }
  bool isStuck() const override;

  // Both queues emptied and the count reset.
  void clear() override;
  void clearBlockCount() override { blockCount = 0; }
  // A blocked attempt also throws the path away.
  void incBlockCount() override;
  // Appends the cell after checking it against the map, when one is set: "Invalid map path
  // position = ..." for a cell outside the cell grid, "Invalid map surface path position = ..."
  // for one whose surface cell lies outside the surface grid. A refused cell changes nothing.
  void add(const Shared::Graphics::Vec2i &path) override;

  int getBlockCount() const override { return blockCount; }
  int getQueueCount() const override { return static_cast<int>(pathQueue.size()); }
  std::vector<Shared::Graphics::Vec2i> getQueue() const override { return pathQueue; }

  // "unit path blockCount = <n> pathQueue size = <n>" and " index = <i> <cell>" per cell.
  std::string toString() const override;

  // "UnitPathBasic" with "blockCount" and one "pathQueue" and "lastPathCacheQueue" child per
  // cell, each with its "vec".
  void saveGame(Shared::Xml::XmlNode *rootNode) const override;
  void loadGame(const Shared::Xml::XmlNode *rootNode) override;

  void setMap(const Map *value) override { map = value; }
  const Map *getMap() const override { return map; }

  void clearCaches() override { clear(); }

  // The front cell, removed when removeFrontPos is set; an empty path throws
  // "pathQueue.size() = 0".
  Shared::Graphics::Vec2i pop(bool removeFrontPos = true);
  // The check of add without storing anything.
  void checkLastPathCell(const Shared::Graphics::Vec2i &path) const;

 private:
  const Map *map = nullptr;  // not owned; none means no check
  int blockCount = 0;
  // Front first, in cell coordinates.
  std::vector<Shared::Graphics::Vec2i> pathQueue;
  // The cells of the last computed path. Nothing in play adds to it; saved games write and read
  // it, and it is emptied with pathQueue.
  std::vector<Shared::Graphics::Vec2i> lastPathCacheQueue;
};

}  // namespace Game
}  // namespace Vrell
