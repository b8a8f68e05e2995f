/*
 * Tracks upgrades from their start to their finish and sums the finished ones into a unit's total.
 * Started and loaded records both enter through append, which keeps the list and the type-to-index
 * map in step. The state queries go through find and so see the record started last for a type,
 * while totals, text and saving walk the whole list. A type has to be started or loaded before it
 * can be finished or cancelled.
 */
#include "type_instances/upgrade.h"

#include "platform/common/korvane_runtime_error.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "types/upgrade_type.h"
#include "util/format.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;

std::string Upgrade::toString() const {
  std::string text =
      " state = " + std::to_string(state) + " factionIndex = " + std::to_string(factionIndex);
  if (type != nullptr) text += " type = " + type->getDesc();
  return text;
}

void Upgrade::saveGame(Shared::Xml::XmlNode *rootNode) const {
  Shared::Xml::XmlNode *upgradeNode = rootNode->addChild("Upgrade");
  upgradeNode->addAttribute("state", std::to_string(state));
  upgradeNode->addAttribute("factionIndex", std::to_string(factionIndex));
  // A pointer would mean nothing in a later run, so the type is stored by name, and loadGame gives
  // that name to the faction's type to get the pointer back.
  upgradeNode->addAttribute("type", type != nullptr ? type->getName(false) : std::string());
}

std::unique_ptr<Upgrade> Upgrade::loadGame(const Shared::Xml::XmlNode *upgradeNode,
                                           const Faction *faction) {
  auto upgrade = std::make_unique<Upgrade>();
  upgrade->state = static_cast<UpgradeState>(Shared::Xml::savedIntAttribute(upgradeNode, "state"));
  upgrade->factionIndex = Shared::Xml::savedIntAttribute(upgradeNode, "factionIndex");
  upgrade->type = faction->getType()->getUpgradeType(upgradeNode->getAttribute("type")->getValue());
  return upgrade;
}

void UpgradeManager::startUpgrade(const UpgradeType *upgradeType, int factionIndex) {
  append(std::make_unique<Upgrade>(upgradeType, factionIndex));
}

void UpgradeManager::append(std::unique_ptr<Upgrade> upgrade) {
  // Read before the move, which leaves upgrade null.
  const UpgradeType *type = upgrade->getType();
  upgrades.push_back(std::move(upgrade));
  // Assignment, not insertion: for a type already in the map it replaces the old index, so lookups
  // move on to the new record.
  upgradesLookup[type] = upgrades.size() - 1;
}

void UpgradeManager::cancelUpgrade(const UpgradeType *upgradeType) {
  auto iterFind = upgradesLookup.find(upgradeType);
  if (iterFind == upgradesLookup.end()) {
    throw korvane_runtime_error("Error canceling upgrade, upgrade not found in upgrade manager");
  }
  // Copied out because erasing iterFind below invalidates it, while the renumbering still needs
  // the index.
  const std::size_t removed = iterFind->second;
  // Checked before either container is touched, so a throw here also leaves list and map as they
  // were.
  if (removed >= upgrades.size()) {
    throw korvane_runtime_error(Shared::Util::formatText(
        "Error canceling upgrade, iterFind->second >= upgrades.size() - [%d] : [%d]",
        static_cast<int>(removed), static_cast<int>(upgrades.size())));
  }
  upgrades.erase(upgrades.begin() + static_cast<std::ptrdiff_t>(removed));
  upgradesLookup.erase(iterFind);
  // Erasing moved every later record down one place, so their indices must follow. With A, B, C at
  // 0, 1, 2, cancelling B leaves A at 0 and takes C from 2 to 1; without this step C's index would
  // lie past the end.
  for (auto &entry : upgradesLookup) {
    if (entry.second > removed) --entry.second;
  }
}

void UpgradeManager::finishUpgrade(const UpgradeType *upgradeType) {
  auto iterFind = upgradesLookup.find(upgradeType);
  if (iterFind == upgradesLookup.end()) {
    throw korvane_runtime_error("Error finishing upgrade, upgrade not found in upgrade manager");
  }
  // The record keeps its place in the list, so the map needs no change.
  upgrades[iterFind->second]->setState(upgraded);
}

const Upgrade *UpgradeManager::find(const UpgradeType *upgradeType) const {
  auto iterFind = upgradesLookup.find(upgradeType);
  return iterFind != upgradesLookup.end() ? upgrades[iterFind->second].get() : nullptr;
}

bool UpgradeManager::isUpgradingOrUpgraded(const UpgradeType *upgradeType) const {
  return find(upgradeType) != nullptr;
}

// Judges the newest record alone: when a finished type is started again, this is false until the
// new record finishes too.
bool UpgradeManager::isUpgraded(const UpgradeType *upgradeType) const {
  const Upgrade *upgrade = find(upgradeType);
  return upgrade != nullptr && upgrade->getState() == upgraded;
}

bool UpgradeManager::isUpgrading(const UpgradeType *upgradeType) const {
  const Upgrade *upgrade = find(upgradeType);
  return upgrade != nullptr && upgrade->getState() == upgrading;
}

void UpgradeManager::computeTotalUpgrade(const Unit *unit, TotalUpgrade *totalUpgrade) const {
  totalUpgrade->reset();
  const int unitFactionIndex = unit->getFactionIndex();
  // Goes through the list rather than the map, so an older finished record of a type started again
  // still counts.
  for (const std::unique_ptr<Upgrade> &upgrade : upgrades) {
    if (upgrade->getFactionIndex() == unitFactionIndex &&
        upgrade->getType()->isAffected(unit->getType()) && upgrade->getState() == upgraded) {
      totalUpgrade->sum(upgrade->getType(), unit);
    }
  }
}

std::string UpgradeManager::toString() const {
  std::string text = "UpgradeCount: " + std::to_string(upgrades.size());
  for (std::size_t i = 0; i < upgrades.size(); ++i) {
    text += " index = " + std::to_string(i) + " " + upgrades[i]->toString();
  }
  return text;
}

void UpgradeManager::saveGame(Shared::Xml::XmlNode *rootNode) const {
  Shared::Xml::XmlNode *managerNode = rootNode->addChild("UpgradeManager");
  for (const std::unique_ptr<Upgrade> &upgrade : upgrades) upgrade->saveGame(managerNode);
}

void UpgradeManager::loadGame(const Shared::Xml::XmlNode *rootNode, const Faction *faction) {
  const Shared::Xml::XmlNode *managerNode = rootNode->getChild("UpgradeManager");
  for (const Shared::Xml::XmlNode *upgradeNode : managerNode->getChildList("Upgrade")) {
    // Indices are not saved; append rebuilds them in file order, after any records already held.
    append(Upgrade::loadGame(upgradeNode, faction));
  }
}

}  // namespace Game
}  // namespace Vrell
