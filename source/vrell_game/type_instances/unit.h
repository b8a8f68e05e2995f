// A unit in play. So far it holds what the tech-tree types read of a unit: its id, hit points
// and energy, its type, its faction's index and team, and its cell; the units' own code fills
// the rest in place.
#pragma once

#include "graphics/vec.h"

namespace KorvaneTest {
class TechTypeBuilder;
}

namespace Vrell {
namespace Game {

class UnitType;

class Unit {
 public:
  // The team of observer slots: every faction counts it as an ally (teams of players are 0 to
  // 7, one per slot).
  static constexpr int observerTeam = 8;

  Unit() = default;
  Unit(const Unit &) = delete;
  Unit &operator=(const Unit &) = delete;

  int getId() const { return id; }
  int getHp() const { return hp; }
  int getEp() const { return ep; }
  const UnitType *getType() const { return type; }
  int getFactionIndex() const { return factionIndex; }
  int getTeam() const { return team; }
  const Shared::Graphics::Vec2i &getPos() const { return pos; }

  // Whether the other unit's faction is an ally of this unit's: the same team, or the other
  // unit is on the observer team. Not symmetric for observers. Throws korvane_runtime_error for
  // a missing unit.
  bool isAlly(const Unit *unit) const;
  // The cell at the centre of the footprint: the position plus half the type's size (integer
  // halves). Throws korvane_runtime_error without a type.
  Shared::Graphics::Vec2i getCenteredPos() const;

 private:
  friend class KorvaneTest::TechTypeBuilder;

  int id = 0;
  int hp = 0;
  int ep = 0;
  const UnitType *type = nullptr;  // not owned
  int factionIndex = 0;
  int team = 0;
  // The cell of the footprint's corner.
  Shared::Graphics::Vec2i pos;
};

}  // namespace Game
}  // namespace Vrell
