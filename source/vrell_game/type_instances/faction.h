// A player's side in a match: its type, units, resources, stores and upgrades. So far it answers
// only what the unit types ask of it when they choose a harvest command; the factions' own code
// fills the rest in place.
#pragma once

namespace Vrell {
namespace Game {

class CommandType;

class Faction {
 public:
  Faction() = default;
  virtual ~Faction() = default;
  Faction(const Faction &) = delete;
  Faction &operator=(const Faction &) = delete;

  // Whether the faction meets the requirements of what the command produces and, for an upgrade
  // command, the upgrade is neither done nor under way. A faction that holds no units and no
  // upgrades yet has nothing to refuse with, so every command passes.
  virtual bool reqsOk(const CommandType *ct) const;
};

}  // namespace Game
}  // namespace Vrell
