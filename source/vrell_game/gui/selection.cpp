/*
 * Keeps the selection and the numbered groups as lists of unit pointers that the units' kill
 * events keep up to date. Units enter the selection through select, which applies the rules on
 * mixing types and factions, or through loadGame, which restores a saved list as it was. The query
 * methods lean on those rules and often look at the front unit alone. Every way into a list makes
 * this object an observer of the unit, so that unitEvent can drop the pointer on a kill. GUI calls
 * go through notifyGui, while clear and loadGame stay silent.
 */
#include "gui/selection.h"

#include <algorithm>
#include <string>

#include "global/config.h"
#include "gui/gui.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/unit_type.h"
#include "world/world.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

namespace {

// Compares pointers, takes out repeated entries too and keeps the order of the rest, so the
// selection stays sorted by type id. A unit that is not in the list changes nothing.
void removeAll(Selection::UnitContainer &units, const Unit *unit) {
  units.erase(std::remove(units.begin(), units.end(), unit), units.end());
}

// Units are written by id because pointers mean nothing in another run; loadGame turns each id
// back into a unit through the world.
void saveUnits(Shared::Xml::XmlNode *node, const Selection::UnitContainer &units) {
  for (const Unit *unit : units) {
    node->addChild("selectedUnits")->addAttribute("unitId", std::to_string(unit->getId()));
  }
}

}  // namespace

Selection::~Selection() {
  selectedUnits.clear();
  for (UnitContainer &group : groups) group.clear();
}

void Selection::init(Gui *guiValue, int factionIndexValue, int teamIndexValue) {
  gui = guiValue;
  factionIndex = factionIndexValue;
  teamIndex = teamIndexValue;
}

void Selection::notifyGui() {
  if (gui != nullptr) gui->onSelectionChanged();
}

// The checks run from refusal to replacement: nothing is cleared until the new unit is certain to
// be accepted. A unit that is already selected is not inserted twice and causes no GUI call.
bool Selection::select(Unit *unit) {
  // Read on every call: a lowered limit refuses more units but keeps those selected.
  const int maxUnitSelectCount =
      Config::getInstance().getInt("MaxUnitSelectCount", defaultMaxUnitSelectCount);
  if (getCount() >= maxUnitSelectCount || unit == nullptr) return false;
  if (hasUnit(unit)) return true;
  if (!unit->isAlive()) return false;
  // A type without multi-select can only enter an empty selection; it never pushes out what is
  // there.
  if (!unit->getType()->getMultiSelect() && !isEmpty()) return false;
  // A unit of another faction is only ever selected alone.
  if (unit->getFactionIndex() != factionIndex && !isEmpty()) return false;
  // From here a lone unit that may not share the selection gives way to the new one. If this line
  // clears, the count is 0 and the next line does not touch front(). The silent clear is enough,
  // since notifyGui follows the insertion.
  if (getCount() == 1 && selectedUnits.front()->getFactionIndex() != factionIndex) clear();
  if (getCount() == 1 && !selectedUnits.front()->getType()->getMultiSelect()) clear();

  unit->addObserver(this);
  const int typeId = unit->getType()->getId();
  // Finds the first unit whose type id is not lower, so the new unit goes ahead of its own type.
  // With type ids 3, 5, 5, 8 selected, a new 5 lands at index 1; a new 9 finds no such place and
  // goes to the end.
  auto at = std::find_if(selectedUnits.begin(), selectedUnits.end(),
                         [typeId](const Unit *u) { return u->getType()->getId() >= typeId; });
  selectedUnits.insert(at, unit);
  notifyGui();
  return true;
}

void Selection::selectUnits(const UnitContainer &units) {
  for (Unit *unit : units) select(unit);
}

// Units that are not selected are skipped, and the GUI is told once per unit removed. The observer
// registration stays, as the unit may still be in a group.
void Selection::unSelect(const UnitContainer &units) {
  for (const Unit *unit : units) {
    auto at = std::find(selectedUnits.begin(), selectedUnits.end(), unit);
    if (at == selectedUnits.end()) continue;
    selectedUnits.erase(at);
    notifyGui();
  }
}

void Selection::unSelect(int unitIndex) {
  if (unitIndex < 0 || unitIndex >= getCount()) return;
  selectedUnits.erase(selectedUnits.begin() + unitIndex);
  notifyGui();
}

void Selection::clear() {
  selectedUnits.clear();
}

bool Selection::hasUnit(const Unit *unit) const {
  return std::find(selectedUnits.begin(), selectedUnits.end(), unit) != selectedUnits.end();
}

Shared::Graphics::Vec3f Selection::getRefPos() const {
  return getFrontUnit()->getCurrVector();
}

bool Selection::isUniform() const {
  if (isEmpty()) return true;
  const UnitType *type = selectedUnits.front()->getType();
  return std::all_of(selectedUnits.begin(), selectedUnits.end(),
                     [type](const Unit *u) { return u->getType() == type; });
}

// Looking at a single unit is enough because select never lets a unit of another faction share the
// selection.
bool Selection::isOtherFaction() const {
  return getCount() == 1 && selectedUnits.front()->getFactionIndex() != factionIndex;
}

bool Selection::isObserver() const {
  return getCount() == 1 && teamIndex == observerTeamIndex;
}

// Several units need no further check: select admits only living units of the own faction side by
// side, and a kill removes its unit. A lone unit may belong to another faction, so it is tested.
bool Selection::isCommandable() const {
  if (isEmpty()) return false;
  if (getCount() > 1) return true;
  const Unit *unit = selectedUnits.front();
  return unit->getFactionIndex() == factionIndex && unit->isAlive();
}

bool Selection::isCancelable() const {
  return getCount() > 1 || (getCount() == 1 && selectedUnits.front()->hasAnyCommand(true));
}

bool Selection::isMeetable() const {
  // The order matters: isUniform is true for an empty selection, so isCommandable has to rule that
  // out before front() is read.
  return isCommandable() && isUniform() && selectedUnits.front()->getType()->getMeetingPoint();
}

void Selection::checkGroupIndex(int groupIndex) const {
  if (groupIndex < 0 || groupIndex >= maxGroups) {
    throw Shared::Platform::korvane_runtime_error("Invalid value for groupIndex = " +
                                                  std::to_string(groupIndex));
  }
}

// Replaces the group's former content. Without a list the current selection is copied, so an empty
// selection empties the group.
void Selection::assignGroup(int groupIndex, const UnitContainer *units) {
  checkGroupIndex(groupIndex);
  groups[groupIndex] = units != nullptr ? *units : selectedUnits;
  // Units of a group that were never selected must leave it when they die as well.
  for (Unit *unit : groups[groupIndex]) {
    if (!hasUnit(unit)) unit->addObserver(this);
  }
}

// The unit is appended without a search for an earlier entry, so a group can hold it more than
// once.
void Selection::addUnitToGroup(int groupIndex, Unit *unit) {
  checkGroupIndex(groupIndex);
  if (unit == nullptr) return;
  groups[groupIndex].push_back(unit);
  unit->addObserver(this);
}

void Selection::removeUnitFromGroup(int groupIndex, int unitId) {
  checkGroupIndex(groupIndex);
  UnitContainer &group = groups[groupIndex];
  auto at = std::find_if(group.begin(), group.end(),
                         [unitId](const Unit *u) { return u->getId() == unitId; });
  if (at != group.end()) group.erase(at);
}

Selection::UnitContainer Selection::getUnitsForGroup(int groupIndex) const {
  checkGroupIndex(groupIndex);
  return groups[groupIndex];
}

void Selection::recallGroup(int groupIndex) {
  checkGroupIndex(groupIndex);
  clear();
  // A copy: select may tell the GUI, which may change the groups.
  const UnitContainer group = groups[groupIndex];
  for (Unit *unit : group) select(unit);
}

// Handling the same kill again is harmless: the lists no longer hold the unit and the selection
// does not change from filled to empty twice. The GUI is told only when the kill takes the last
// selected unit.
void Selection::unitEvent(Event event, const Unit *unit) {
  if (event != eKill) return;
  const bool wasEmpty = isEmpty();
  removeAll(selectedUnits, unit);
  for (UnitContainer &group : groups) removeAll(group, unit);
  if (isEmpty() && !wasEmpty) notifyGui();
}

void Selection::saveGame(Shared::Xml::XmlNode *rootNode) const {
  Shared::Xml::XmlNode *node = rootNode->addChild("Selection");
  node->addAttribute("factionIndex", std::to_string(factionIndex));
  node->addAttribute("teamIndex", std::to_string(teamIndex));
  saveUnits(node, selectedUnits);
  // Empty groups get a node as well, because loadGame matches groups by position and has no index
  // to read.
  for (const UnitContainer &group : groups) saveUnits(node->addChild("groups"), group);
}

void Selection::loadGame(const Shared::Xml::XmlNode *rootNode, World *world) {
  const Shared::Xml::XmlNode *node = rootNode->getChild("Selection");
  factionIndex = node->getAttribute("factionIndex")->getIntValue();
  teamIndex = node->getAttribute("teamIndex")->getIntValue();
  // Appends to the list it is given, so loading expects empty lists. Saved order is kept, which
  // preserves the sorting by type id without going through select.
  auto loadUnits = [&](const Shared::Xml::XmlNode *parent, UnitContainer &units) {
    for (const Shared::Xml::XmlNode *unitNode : parent->getChildList("selectedUnits")) {
      Unit *unit = world->findUnitById(unitNode->getAttribute("unitId")->getIntValue());
      if (unit == nullptr) continue;
      unit->addObserver(this);
      units.push_back(unit);
    }
  };
  loadUnits(node, selectedUnits);
  const std::vector<Shared::Xml::XmlNode *> groupNodes = node->getChildList("groups");
  for (std::size_t i = 0; i < groupNodes.size() && i < maxGroups; ++i) {
    loadUnits(groupNodes[i], groups[i]);
  }
}

}  // namespace Game
}  // namespace Vrell
