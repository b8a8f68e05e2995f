// The scripts' functions on units, orders, resources and queries. Each reads its arguments
// counted from the last one and acts on the world of the active script manager; orders reach
// the units at once, on every peer alike, and only a morph goes through the commander.
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "game/script_api.h"
#include "game/script_manager.h"
#include "lua/lua_arguments.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/unit.h"
#include "types/skill_type.h"
#include "types/unit_type.h"
#include "world/map.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Lua::LuaArguments;
using Shared::Lua::LuaHandle;
using Shared::Platform::korvane_runtime_error;

namespace {

// One body for both script names, with spaced choosing the trace name and the last argument of
// World::createUnit. The script gets no result, so it does not learn the new unit's id from this
// call.
template <bool spaced>
int createUnit(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld(spaced ? "createUnit" : "createUnitNoSpacing");
  // C++ leaves the order in which these arguments are evaluated open. That does no harm because
  // each read names its own position; the same holds for the other functions that read inside the
  // call.
  world.createUnit(args.getString(-3), args.getInt(-2), args.getVec2i(-1), spaced);
  return args.getReturnCount();
}

// An id that names no unit is ignored without an error, so a script may destroy a unit that has
// already gone.
int destroyUnit(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("destroyUnit");
  Unit *unit = world.findUnitById(args.getInt(-1));
  // A unit already dead waits for its undertaker; killing it again would free its cells twice.
  if (unit == nullptr || !unit->isAlive()) return args.getReturnCount();
  // Its own hit points, not their square, which leaves the int range above 46,340.
  unit->decHp(unit->getHp());
  // The hit points are brought down first, so the unit is at zero when it is killed.
  unit->kill();
  return args.getReturnCount();
}

int giveKills(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("giveKills");
  const int unitId = args.getInt(-2);
  const int count = args.getInt(-1);
  Unit *unit = world.findUnitById(unitId);
  // A count of 0 or below, like an unknown unit, is a quiet no-op; it has to be sorted out before
  // the subtraction below, where a negative count would overflow.
  if (unit == nullptr || count < 1) return args.getReturnCount();
  // The limit is tested against the room left, because adding first could itself overflow. With
  // 2147483640 kills and a count of 10, INT_MAX - 10 is 2147483637, which is less than the kills,
  // so the call throws before any kill is given.
  if (count > maxScriptKillsPerCall || unit->getKills() > INT_MAX - count ||
      unit->getEnemyKills() > INT_MAX - count) {
    throw korvane_runtime_error("Invalid kill count in giveKills: " + std::to_string(count));
  }
  // Against nobody's team: every kill is an enemy kill too and may raise the level.
  for (int i = 0; i < count; ++i) unit->incKills(-1);
  return args.getReturnCount();
}

int morphToUnit(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("morphToUnit");
  // Only exactly 1 sets the flag; 2 counts as false here, unlike in togglePauseGame, where any
  // value but 0 is true.
  world.morphToUnit(args.getInt(-3), args.getString(-2), args.getInt(-1) == 1);
  return args.getReturnCount();
}

int moveToUnit(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("moveToUnit");
  world.moveToUnit(args.getInt(-2), args.getInt(-1));
  return args.getReturnCount();
}

// Places the unit through the world directly; givePositionCommand is the one that issues an order
// by name with a target cell.
int setUnitPosition(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("setUnitPosition");
  world.setUnitPosition(args.getInt(-2), args.getVec2i(-1));
  return args.getReturnCount();
}

int givePositionCommand(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("givePositionCommand");
  world.givePositionCommand(args.getInt(-3), args.getString(-2), args.getVec2i(-1));
  return args.getReturnCount();
}

int giveAttackCommand(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("giveAttackCommand");
  world.giveAttackCommand(args.getInt(-2), args.getInt(-1));
  return args.getReturnCount();
}

// Takes the unit id first and then a name, the same shape as giveUpgradeCommand. Whether the unit
// can carry the order out is left to the world.
int giveProductionCommand(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("giveProductionCommand");
  world.giveProductionCommand(args.getInt(-2), args.getString(-1));
  return args.getReturnCount();
}

int giveUpgradeCommand(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("giveUpgradeCommand");
  world.giveUpgradeCommand(args.getInt(-2), args.getString(-1));
  return args.getReturnCount();
}

int giveAttackStoppedCommand(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("giveAttackStoppedCommand");
  // The last argument follows the rule of morphToUnit: true for exactly 1.
  world.giveAttackStoppedCommand(args.getInt(-3), args.getString(-2), args.getInt(-1) == 1);
  return args.getReturnCount();
}

int giveStopCommand(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("giveStopCommand");
  world.giveStopCommand(args.getInt(-1));
  return args.getReturnCount();
}

// The three arguments are resource name, faction index and amount; resourceAmount takes the first
// two in the same order.
int giveResource(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("giveResource");
  world.giveResource(args.getString(-3), args.getInt(-2), args.getInt(-1));
  return args.getReturnCount();
}

int resourceAmount(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("resourceAmount");
  args.returnInt(world.getResourceAmount(args.getString(-2), args.getInt(-1)));
  return args.getReturnCount();
}

int startLocation(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("startLocation");
  args.returnVec2i(world.getStartLocation(args.getInt(-1)));
  return args.getReturnCount();
}

int unitCount(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("unitCount");
  args.returnInt(world.getUnitCount(args.getInt(-1)));
  return args.getReturnCount();
}

// The faction index comes first and the type name second, the reverse of resourceAmount, where the
// name leads.
int unitCountOfType(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("unitCountOfType");
  args.returnInt(world.getUnitCountOfType(args.getInt(-2), args.getString(-1)));
  return args.getReturnCount();
}

int getUnitsForFaction(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("getUnitsForFaction");
  // The script receives the whole list as one result, not as one result for each unit.
  args.returnVectorInt(
      world.getUnitsForFaction(args.getInt(-3), args.getString(-2), args.getInt(-1)));
  return args.getReturnCount();
}

int isUnitAlive(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("isUnitAlive");
  args.returnInt(world.getIsUnitAlive(args.getInt(-1)) ? 1 : 0);
  return args.getReturnCount();
}

int unitPosition(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("unitPosition");
  args.returnVec2i(world.getUnitPosition(args.getInt(-1)));
  return args.getReturnCount();
}

int unitFaction(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("unitFaction");
  args.returnInt(world.getUnitFactionIndex(args.getInt(-1)));
  return args.getReturnCount();
}

int unitName(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("unitName");
  args.returnString(world.getUnitName(args.getInt(-1)));
  return args.getReturnCount();
}

// The field is also available as property code 4 of getUnitProperty, which reads it from the unit
// itself and answers -1 when there is no such unit.
int getUnitCurrentField(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("getUnitCurrentField");
  args.returnInt(world.getUnitCurrentField(args.getInt(-1)));
  return args.getReturnCount();
}

// The property codes of getUnitProperty and getUnitPropertyName; read without sign, so that a
// negative code is an unknown one.
enum UnitPropertyCode : unsigned int {
  // The numbers are part of the interface to the scripts, which pass them as plain ints, so
  // existing values must keep their meaning.
  upcNone = 0,
  upcHp = 1,
  upcEp = 2,
  upcLevel = 3,
  upcField = 4,
  upcSkill = 5,
};

// Negative answers tell a script why there is no value: -2 for code 0, -3 for a unit without a
// level, -4 for one without a current skill and -1000 for an unknown code. getUnitProperty adds -1
// for a missing unit.
int unitProperty(const Unit &unit, unsigned int code) {
  switch (code) {
    case upcNone:
      return -2;
    case upcHp:
      return unit.getHp();
    case upcEp:
      return unit.getEp();
    case upcLevel:
      // This is the kill count stored in the level, not the number of kills the unit has made.
      return unit.getLevel() != nullptr ? unit.getLevel()->getKills() : -3;
    case upcField:
      return unit.getCurrField();
    case upcSkill:
      return unit.getCurrSkill() != nullptr ? static_cast<int>(unit.getCurrSkill()->getClass())
                                            : -4;
    default:
      return -1000;
  }
}

// Accepts the same codes as unitProperty. Only level and skill have names; the other known codes
// give an empty string, and so does a unit that lacks the level or skill, so getUnitProperty is
// needed to tell these cases apart.
std::string unitPropertyName(const Unit &unit, unsigned int code) {
  switch (code) {
    case upcNone:
    case upcHp:
    case upcEp:
    case upcField:
      return "";
    case upcLevel:
      return unit.getLevel() != nullptr ? unit.getLevel()->getName(false) : "";
    case upcSkill:
      return unit.getCurrSkill() != nullptr ? unit.getCurrSkill()->getName() : "";
    default:
      return "???";
  }
}

int getUnitProperty(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("getUnitProperty");
  const Unit *unit = world.findUnitById(args.getInt(-2));
  const auto code = static_cast<unsigned int>(args.getInt(-1));
  args.returnInt(unit != nullptr ? unitProperty(*unit, code) : -1);
  return args.getReturnCount();
}

int getUnitPropertyName(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("getUnitPropertyName");
  const Unit *unit = world.findUnitById(args.getInt(-2));
  const auto code = static_cast<unsigned int>(args.getInt(-1));
  args.returnString(unit != nullptr ? unitPropertyName(*unit, code) : "");
  return args.getReturnCount();
}

// Every cell of the size x size square from pos, x outer and y inner: one off the map answers
// 0 at once, the field is checked at the first one on it, and a cell of the given unit counts
// as free. The cells are counted wide, so that a script's size cannot wrap them; the walk ends
// at the map's edge.
bool freeCells(const Map &map, const Vec2i &pos, int size, int field, const Unit *unit) {
  // With a size of 0 or less neither loop runs and the answer is true, without a look at position
  // or field. For pos {3, 5} and size 2 the order is (3,5), (3,6), (4,5), (4,6).
  for (int64_t i = 0; i < size; ++i) {
    for (int64_t j = 0; j < size; ++j) {
      const int64_t x = pos.x + i;
      const int64_t y = pos.y + j;
      // Has to come before any cell is fetched, and it also bounds the work: from {0, 0} on a map
      // 128 cells high, a size of 1000000 stops at y = 128 in the first column at the latest.
      if (x < 0 || y < 0 || x >= map.getW() || y >= map.getH()) return false;
      // Only land and air exist: any other field would index past a cell's units.
      if (field < 0 || field >= fieldCount) {
        throw korvane_runtime_error("Invalid field value" + std::to_string(field));
      }
      // The narrowing loses nothing, since both values have just been found to lie between 0 and
      // the map's int dimensions.
      const Vec2i cell(static_cast<int>(x), static_cast<int>(y));
      // A unit that covers (10,10) to (11,11) and is asked about {11, 10} overlaps itself in two
      // cells, which are skipped; (12,10) and (12,11) must really be free. isFreeCells passes
      // nullptr, so this line never applies there.
      if (unit != nullptr && map.getCell(cell)->getUnit(field) == unit) continue;
      if (!map.isFreeCell(cell, field)) return false;
    }
  }
  return true;
}

int isFreeCells(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("isFreeCells");
  // Here the script gives the size itself, followed by field and position; isFreeCellsOrHasUnit
  // has field and unit id in front of the position instead.
  const int size = args.getInt(-3);
  const int field = args.getInt(-2);
  args.returnInt(freeCells(*world.getMap(), args.getVec2i(-1), size, field, nullptr) ? 1 : 0);
  return args.getReturnCount();
}

int isFreeCellsOrHasUnit(LuaHandle *L) {
  LuaArguments args(L);
  World &world = enterScriptWorld("isFreeCellsOrHasUnit");
  const int field = args.getInt(-3);
  const int unitId = args.getInt(-2);
  const Vec2i pos = args.getVec2i(-1);
  // The lookup comes after all arguments are read, and a missing unit throws here, whereas most
  // functions above answer with a value or do nothing: without the unit there is no size to check.
  const Unit *unit = world.findUnitById(unitId);
  // The square is the unit's own size.
  if (unit == nullptr) {
    throw korvane_runtime_error("Can not find unit to check free cells unitId = " +
                                std::to_string(unitId));
  }
  args.returnInt(freeCells(*world.getMap(), pos, unit->getType()->getSize(), field, unit) ? 1 : 0);
  return args.getReturnCount();
}

// createUnit and createUnitNoSpacing are the two instances of one template. The table is searched
// before the other two, so a name repeated there would resolve to the function listed here.
const ScriptApiFunction unitFunctions[] = {
    {"createUnit", createUnit<true>},
    {"createUnitNoSpacing", createUnit<false>},
    {"destroyUnit", destroyUnit},
    {"giveKills", giveKills},
    {"morphToUnit", morphToUnit},
    {"moveToUnit", moveToUnit},
    {"setUnitPosition", setUnitPosition},
    {"givePositionCommand", givePositionCommand},
    {"giveAttackCommand", giveAttackCommand},
    {"giveProductionCommand", giveProductionCommand},
    {"giveUpgradeCommand", giveUpgradeCommand},
    {"giveAttackStoppedCommand", giveAttackStoppedCommand},
    {"giveStopCommand", giveStopCommand},
    {"giveResource", giveResource},
    {"resourceAmount", resourceAmount},
    {"startLocation", startLocation},
    {"unitCount", unitCount},
    {"unitCountOfType", unitCountOfType},
    {"getUnitsForFaction", getUnitsForFaction},
    {"isUnitAlive", isUnitAlive},
    {"unitPosition", unitPosition},
    {"unitFaction", unitFaction},
    {"unitName", unitName},
    {"getUnitCurrentField", getUnitCurrentField},
    {"getUnitProperty", getUnitProperty},
    {"getUnitPropertyName", getUnitPropertyName},
    {"isFreeCells", isFreeCells},
    {"isFreeCellsOrHasUnit", isFreeCellsOrHasUnit},
};

}  // namespace

// Hands out a view of the static table, not a copy; the entries are const and cannot be changed
// through it.
std::span<const ScriptApiFunction> getUnitScriptApi() {
  return unitFunctions;
}

}  // namespace Game
}  // namespace Vrell
