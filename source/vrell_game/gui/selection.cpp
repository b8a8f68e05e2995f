#include "gui/selection.h"

#include <algorithm>

namespace Vrell {
namespace Game {

namespace {
void removeAll(Selection::UnitContainer &units, const Unit *unit) {
  units.erase(std::remove(units.begin(), units.end(), unit), units.end());
}
}  // namespace

bool Selection::hasUnit(const Unit *unit) const {
  return std::find(selectedUnits.begin(), selectedUnits.end(), unit) != selectedUnits.end();
}

void Selection::unSelect(int unitIndex) {
  if (unitIndex < 0 || unitIndex >= getCount()) return;
  selectedUnits.erase(selectedUnits.begin() + unitIndex);
}

void Selection::unitEvent(Event event, const Unit *unit) {
  if (event != eKill) return;
  removeAll(selectedUnits, unit);
  for (UnitContainer &group : groups) removeAll(group, unit);
}

}  // namespace Game
}  // namespace Vrell
