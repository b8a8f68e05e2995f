// The units the local player has selected in a running match, in ascending order of unit type
// id, and the ten numbered groups. Which units may be selected together is decided here; a unit
// that is killed leaves the selection and every group. Units are not owned. Main thread only.
#pragma once

#include <vector>

#include "graphics/vec.h"
#include "type_instances/unit_observer.h"

namespace Vrell {
namespace Game {

class Gui;
class Unit;
class World;

class Selection : public UnitObserver {
 public:
  // Groups 0 to 9, one per number key.
  static constexpr int maxGroups = 10;
  // The team of observer slots.
  static constexpr int observerTeamIndex = 8;
  // MaxUnitSelectCount when the settings do not say.
  static constexpr const char *defaultMaxUnitSelectCount = "36";
  using UnitContainer = std::vector<Unit *>;

  Selection() = default;
  ~Selection() override;
  Selection(const Selection &) = delete;
  Selection &operator=(const Selection &) = delete;

  // The GUI told of changes (not owned; may be null) and the local player's faction and team.
  void init(Gui *gui, int factionIndex, int teamIndex);

  // Whether the unit is selected afterwards; refusals leave the selection as it was.
  bool select(Unit *unit);
  void selectUnits(const UnitContainer &units);
  void unSelect(const UnitContainer &units);
  // Removes the unit at that position; an index outside the selection changes nothing.
  void unSelect(int unitIndex);
  // Without telling the GUI.
  void clear();

  bool isEmpty() const { return selectedUnits.empty(); }
  bool hasUnit(const Unit *unit) const;
  int getCount() const { return static_cast<int>(selectedUnits.size()); }
  // Entries are never null in play.
  const Unit *getUnit(int i) const { return selectedUnits[i]; }
  Unit *getUnit(int i) { return selectedUnits[i]; }
  const Unit *getFrontUnit() const { return selectedUnits.front(); }
  Unit *getFrontUnit() { return selectedUnits.front(); }
  // Of the first selected unit; callers check that the selection is not empty.
  Shared::Graphics::Vec3f getRefPos() const;

  bool isUniform() const;
  bool isOtherFaction() const;
  bool isObserver() const;
  bool isCommandable() const;
  bool isCancelable() const;
  bool isMeetable() const;

  // Every group index outside 0 to 9 throws "Invalid value for groupIndex = <index>".
  void assignGroup(int groupIndex, const UnitContainer *units = nullptr);
  void addUnitToGroup(int groupIndex, Unit *unit);
  void removeUnitFromGroup(int groupIndex, int unitId);
  UnitContainer getUnitsForGroup(int groupIndex) const;
  // The selection becomes the group, through the rules of select.
  void recallGroup(int groupIndex);

  // On a kill, every occurrence of the unit leaves the selection and the groups.
  void unitEvent(Event event, const Unit *unit) override;

  void saveGame(Shared::Xml::XmlNode *rootNode) const override;
  // Ids the world does not know are skipped and groups past the tenth ignored; the GUI is not
  // told.
  void loadGame(const Shared::Xml::XmlNode *rootNode, World *world);

 protected:
  int factionIndex = 0;
  int teamIndex = 0;
  UnitContainer selectedUnits;
  UnitContainer groups[maxGroups];
  Gui *gui = nullptr;  // not owned

 private:
  void checkGroupIndex(int groupIndex) const;
  void notifyGui();
};

}  // namespace Game
}  // namespace Vrell
