// The units the local player has selected in a running match, in selection order, and the ten
// numbered groups. A unit that is killed leaves the selection and every group. Units are not
// owned. Main thread only.
#pragma once

#include <vector>

#include "type_instances/unit_observer.h"

namespace Vrell {
namespace Game {

class Unit;

class Selection : public UnitObserver {
 public:
  // Groups 0 to 9, one per number key.
  static constexpr int maxGroups = 10;
  using UnitContainer = std::vector<Unit *>;

  Selection() = default;
  Selection(const Selection &) = delete;
  Selection &operator=(const Selection &) = delete;

  bool isEmpty() const { return selectedUnits.empty(); }
  bool hasUnit(const Unit *unit) const;
  int getCount() const { return static_cast<int>(selectedUnits.size()); }
  // Entries are never null in play.
  const Unit *getUnit(int i) const { return selectedUnits[i]; }
  Unit *getUnit(int i) { return selectedUnits[i]; }
  // Removes the unit at that position; an index outside the selection changes nothing.
  void unSelect(int unitIndex);

  // On a kill, every occurrence of the unit leaves the selection and the groups.
  void unitEvent(Event event, const Unit *unit) override;

 protected:
  UnitContainer selectedUnits;
  UnitContainer groups[maxGroups];
};

}  // namespace Game
}  // namespace Vrell
