// The upgrades a faction has started and finished. Each faction owns one manager; a started
// upgrade is one record, upgrading until its skill completes, then upgraded. The records are
// kept in the order they were started (or loaded) and looked up by type through an index map.
// Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class Faction;
class TotalUpgrade;
class Unit;
class UpgradeType;

// Saved games store the numbers.
enum UpgradeState : int {
  upgrading = 0,
  upgraded = 1,
};

class Upgrade {
 public:
  // Faction -1 and no type: what a loader fills.
  Upgrade() = default;
  Upgrade(const UpgradeType *upgradeType, int factionIndex)
      : factionIndex(factionIndex), type(upgradeType) {}

  UpgradeState getState() const { return state; }
  int getFactionIndex() const { return factionIndex; }
  const UpgradeType *getType() const { return type; }
  void setState(UpgradeState value) { state = value; }

  // " state = ", " factionIndex = " and, with a type, " type = " and its description.
  std::string toString() const;
  // Adds an "Upgrade" child with "state", "factionIndex" and "type" (the untranslated name).
  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // The type is looked up by name in the faction's type, which throws for an unknown name.
  static std::unique_ptr<Upgrade> loadGame(const Shared::Xml::XmlNode *upgradeNode,
                                           const Faction *faction);

 private:
  UpgradeState state = upgrading;
  int factionIndex = -1;
  const UpgradeType *type = nullptr;  // not owned
};

class UpgradeManager {
 public:
  UpgradeManager() = default;
  UpgradeManager(const UpgradeManager &) = delete;
  UpgradeManager &operator=(const UpgradeManager &) = delete;

  // A type already started is not refused: the new record is appended and found from then on,
  // the older one stays in the list.
  void startUpgrade(const UpgradeType *upgradeType, int factionIndex);
  // Removes the type's record in either state. Throws korvane_runtime_error when the type has
  // none; nothing changes then.
  void cancelUpgrade(const UpgradeType *upgradeType);
  // Throws korvane_runtime_error when the type has no record.
  void finishUpgrade(const UpgradeType *upgradeType);

  bool isUpgradingOrUpgraded(const UpgradeType *upgradeType) const;
  bool isUpgraded(const UpgradeType *upgradeType) const;
  bool isUpgrading(const UpgradeType *upgradeType) const;

  // Resets the total, then adds, in list order, every finished upgrade of the unit's faction
  // that affects the unit's type.
  void computeTotalUpgrade(const Unit *unit, TotalUpgrade *totalUpgrade) const;

  int getUpgradeCount() const { return static_cast<int>(upgrades.size()); }
  const Upgrade *getUpgrade(int i) const { return upgrades[static_cast<std::size_t>(i)].get(); }

  // "UpgradeCount: " and the count, then " index = ", the index, " " and the record's text.
  std::string toString() const;
  // An "UpgradeManager" child with one "Upgrade" child per record.
  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // Appends the records of the "UpgradeManager" child of rootNode (required); records read
  // before a failure stay.
  void loadGame(const Shared::Xml::XmlNode *rootNode, const Faction *faction);

 private:
  const Upgrade *find(const UpgradeType *upgradeType) const;
  void append(std::unique_ptr<Upgrade> upgrade);

  std::vector<std::unique_ptr<Upgrade>> upgrades;
  // By type identity: the index of the record started last for the type.
  std::map<const UpgradeType *, std::size_t> upgradesLookup;
};

}  // namespace Game
}  // namespace Vrell
