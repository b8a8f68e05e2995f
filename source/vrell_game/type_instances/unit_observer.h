// The listener of a unit's events: a unit calls unitEvent on every observer registered with it,
// in the order they were added.
#pragma once

namespace Vrell {
namespace Game {

class Unit;

class UnitObserver {
 public:
  enum Event : int {
    eKill = 0,  // the unit was killed
  };

  virtual ~UnitObserver() = default;
  virtual void unitEvent(Event event, const Unit *unit) = 0;
};

}  // namespace Game
}  // namespace Vrell
