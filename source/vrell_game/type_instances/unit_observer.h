// The listener of a unit's events: a unit calls unitEvent on every observer registered with it,
// in the order they were added.
#pragma once

namespace Shared {
namespace Xml {
class XmlNode;
}  // namespace Xml
}  // namespace Shared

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
  // Adds the observer's own child to a saved game's node.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) const = 0;
};

}  // namespace Game
}  // namespace Vrell
