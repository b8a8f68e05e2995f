/*
 * Reads a Lua function's arguments from the state's stack as C++ values and pushes its results,
 * counting them in returnCount. Getters check presence and type first and report a mismatch by a
 * C++ exception, usually with a dump of the stack. The vector getters share one table reader and
 * the integer arrays one writer. A pushed result shifts what a negative index refers to, so
 * arguments read by negative index have to be read before results are returned.
 */
#include "lua/lua_arguments.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <lua.hpp>

#include "platform/common/korvane_runtime_error.h"

using Shared::Platform::korvane_runtime_error;

namespace Shared {
namespace Lua {

namespace {

// Halves go to the even neighbour, as the x87 unit rounds by default. NaN and values beyond
// the int range have no sound integer and are refused.
bool roundToInt(double value, int &out) {
  // With the default rounding mode 2.5 becomes 2 and 3.5 becomes 4.
  const double rounded = std::nearbyint(value);
  // Written as a negated "in range" test so that NaN, which fails every comparison, is refused
  // too. 2147483647.4 rounds into range, while 2147483647.5 goes to 2147483648 and is refused.
  if (!(rounded >= static_cast<double>(std::numeric_limits<int>::min()) &&
        rounded <= static_cast<double>(std::numeric_limits<int>::max())))
    return false;
  out = static_cast<int>(rounded);
  return true;
}

// A negative index counts from the top; pushing values would move what it points at.
int absoluteIndex(lua_State *L, int index) {
  // With three values on the stack, -1 becomes 3 + (-1) + 1 = 3. Pseudo-indices, at or below
  // LUA_REGISTRYINDEX, are not stack positions and pass through unchanged.
  return index < 0 && index > LUA_REGISTRYINDEX ? lua_gettop(L) + index + 1 : index;
}

// Lua's own text for a wrong argument type, as luaL_argerror composes it, without the non-local
// jump: the registered-function boundary raises it once no C++ frame is left.
std::string badArgumentText(lua_State *L, int argumentIndex, const char *expectedType,
                            int valueIndex) {
  // The type name is taken first, because luaL_where pushes a string and a relative valueIndex
  // such as -1 would then name that string.
  const std::string extra =
      std::string(expectedType) + " expected, got " + luaL_typename(L, valueIndex);
  lua_Debug record;
  if (lua_getstack(L, 0, &record) == 0)
    return "bad argument #" + std::to_string(argumentIndex) + " (" + extra + ")";
  lua_getinfo(L, "n", &record);
  // Level 1 is the caller of the running function, so the text starts with the script's own
  // position.
  luaL_where(L, 1);
  std::string text = lua_tostring(L, -1);
  lua_pop(L, 1);
  if (record.namewhat != nullptr && std::strcmp(record.namewhat, "method") == 0) {
    // In a method call self is argument 1, so the numbers shift down: stack argument 2 is reported
    // as #1, and argument 1 becomes 0, which means self itself was wrong.
    --argumentIndex;
    if (argumentIndex == 0)
      return text + "calling '" + (record.name ? record.name : "?") + "' on bad self (" + extra +
             ")";
  }
  return text + "bad argument #" + std::to_string(argumentIndex) + " to '" +
         (record.name ? record.name : "?") + "' (" + extra + ")";
}

}  // namespace

LuaArguments::LuaArguments(LuaHandle *luaState) : luaState(luaState) {}

// This is the height of the stack, so it grows with each result already pushed.
int LuaArguments::getArgumentCount() const {
  return lua_gettop(luaState);
}

bool LuaArguments::hasStackRoom(int values) const {
  return lua_checkstack(luaState, values) != 0;
}

// A script may pass fewer arguments than a function reads: an index below the first argument
// would read the caller's stack slots, so it reads as no value.
bool LuaArguments::isPresent(int argumentIndex) const {
  const int top = lua_gettop(luaState);
  // With two values on the stack, 1, 2, -1 and -2 are present; 0, 3 and -3 are not.
  return argumentIndex > 0 ? argumentIndex <= top : argumentIndex < 0 && -argumentIndex <= top;
}

// A missing argument is returned as nil and still counts as a result, so the number of results
// does not depend on what the script passed.
void LuaArguments::returnArgument(int argumentIndex) {
  if (isPresent(argumentIndex))
    lua_pushvalue(luaState, argumentIndex);
  else
    lua_pushnil(luaState);
  ++returnCount;
}

int LuaArguments::getInt(int argumentIndex) const {
  int value = 0;
  // Presence is tested first, since the type checks need an index that lies on the stack.
  // lua_isnumber also accepts numeric strings, so "7" reads as 7.
  if (!isPresent(argumentIndex) || !lua_isnumber(luaState, argumentIndex) ||
      !roundToInt(lua_tonumber(luaState, argumentIndex), value))
    throwLuaError("Can not get int from Lua state");
  return value;
}

float LuaArguments::getFloat(int argumentIndex) const {
  if (!isPresent(argumentIndex) || !lua_isnumber(luaState, argumentIndex))
    throwLuaError("Can not get float from Lua state");
  return static_cast<float>(lua_tonumber(luaState, argumentIndex));
}

std::string LuaArguments::getString(int argumentIndex) const {
  if (!isPresent(argumentIndex) || !lua_isstring(luaState, argumentIndex))
    throwLuaError("Can not get string from Lua state");
  // Converted on a copy, so that a number argument stays a number on the stack.
  lua_pushvalue(luaState, argumentIndex);
  size_t length = 0;
  const char *text = lua_tolstring(luaState, -1, &length);
  // Copied by length, which keeps embedded zero bytes, and before the pop, after which Lua may
  // collect the converted text.
  std::string value(text, length);
  lua_pop(luaState, 1);
  return value;
}

// Gives null instead of throwing. The characters belong to Lua and last only while the value is
// kept alive there. Unlike getString, this turns a number argument into a string on the stack
// itself.
const char *LuaArguments::getRawArgument(int argumentIndex) const {
  if (!isPresent(argumentIndex) || !lua_isstring(luaState, argumentIndex)) return nullptr;
  return lua_tostring(luaState, argumentIndex);
}

void LuaArguments::readVectorElements(int argumentIndex, int size, const char *typeName,
                                      double *out, bool numbersRequired) const {
  // Fixed before elements are pushed, so that a negative index keeps naming the table inside the
  // loop.
  const int table = absoluteIndex(luaState, argumentIndex);
  if (!isPresent(argumentIndex) || !lua_istable(luaState, table))
    throwLuaError(std::string("Can not get ") + typeName +
                  " from Lua state, value on the stack is not a table");
  // The length must match exactly: a table of three elements is refused as a vec2i rather than cut
  // short.
  if (static_cast<int>(lua_objlen(luaState, table)) != size)
    throwLuaError(std::string("Can not get ") + typeName + " from Lua state, array size not " +
                  std::to_string(size));
  for (int k = 1; k <= size; ++k) {
    lua_rawgeti(luaState, table, k);
    // Where numbers are not required, an element that is no number is read as 0 by lua_tonumber,
    // so {"a", 5} gives 0 and 5.
    if (numbersRequired && !lua_isnumber(luaState, -1)) {
      // The text is composed while the element is still at -1, and the pop then restores the stack
      // before the exception leaves.
      std::string text = badArgumentText(luaState, argumentIndex, "number", -1);
      lua_pop(luaState, 1);
      throw LuaScriptError(text);
    }
    out[k - 1] = lua_tonumber(luaState, -1);
    lua_pop(luaState, 1);
  }
}

Vec2i LuaArguments::getVec2i(int argumentIndex) const {
  double v[2];
  readVectorElements(argumentIndex, 2, "vec2i", v, false);
  int x = 0, y = 0;
  // Fractions are rounded, not refused: {1.5, 2.5} gives 2 and 2.
  if (!roundToInt(v[0], x) || !roundToInt(v[1], y))
    throwLuaError("Can not get vec2i from Lua state, element out of range");
  return Vec2i{x, y};
}

Vec4i LuaArguments::getVec4i(int argumentIndex) const {
  double v[4];
  // The only vector getter that insists on numbers, so a wrong element raises Lua's own argument
  // message here instead of becoming 0.
  readVectorElements(argumentIndex, 4, "vec4i", v, true);
  int x = 0, y = 0, z = 0, w = 0;
  if (!roundToInt(v[0], x) || !roundToInt(v[1], y) || !roundToInt(v[2], z) || !roundToInt(v[3], w))
    throwLuaError("Can not get vec4i from Lua state, element out of range");
  return Vec4i{x, y, z, w};
}

Vec2f LuaArguments::getVec2f(int argumentIndex) const {
  double v[2];
  readVectorElements(argumentIndex, 2, "vec2f", v, false);
  return Vec2f{static_cast<float>(v[0]), static_cast<float>(v[1])};
}

Vec3f LuaArguments::getVec3f(int argumentIndex) const {
  double v[3];
  readVectorElements(argumentIndex, 3, "vec3f", v, false);
  return Vec3f{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

Vec4f LuaArguments::getVec4f(int argumentIndex) const {
  double v[4];
  readVectorElements(argumentIndex, 4, "vec4f", v, false);
  return Vec4f{static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]),
               static_cast<float>(v[3])};
}

void LuaArguments::returnInt(int value) {
  lua_pushinteger(luaState, value);
  ++returnCount;
}

void LuaArguments::returnFloat(float value) {
  lua_pushnumber(luaState, value);
  ++returnCount;
}

void LuaArguments::returnString(const std::string &value) {
  lua_pushlstring(luaState, value.data(), value.size());
  ++returnCount;
}

// The whole table counts as one result. After each push the table is at -2, and keys start at 1 as
// Lua arrays do; a count of 0 gives an empty table.
void LuaArguments::pushIntArray(const int *values, int count) {
  lua_createtable(luaState, count, 0);
  for (int i = 0; i < count; ++i) {
    lua_pushinteger(luaState, values[i]);
    lua_rawseti(luaState, -2, i + 1);
  }
  ++returnCount;
}

void LuaArguments::returnVec2i(const Vec2i &value) {
  const int values[] = {value.x, value.y};
  pushIntArray(values, 2);
}

void LuaArguments::returnVec4i(const Vec4i &value) {
  const int values[] = {value.x, value.y, value.z, value.w};
  pushIntArray(values, 4);
}

void LuaArguments::returnVectorInt(const std::vector<int> &values) {
  pushIntArray(values.data(), static_cast<int>(values.size()));
}

// The dump shows the stack as it is at the throw, so callers pop their own temporaries first.
void LuaArguments::throwLuaError(const std::string &message) const {
  throw korvane_runtime_error("Lua error: " + message + "\n\nLua Stack:\n" + getStackText());
}

std::string LuaArguments::getStackText() const {
  std::string text;
  const int top = lua_gettop(luaState);
  // Goes from the top of the stack down, labelling entries by their negative index: the top value
  // is "-1".
  for (int i = 1; i <= top; ++i) {
    text += '-';
    text += std::to_string(i);
    text += ": ";
    // Numbers are tested before strings because lua_isstring holds for numbers too. A numeric
    // string therefore shows as a number: "12" appears as 12.00.
    if (lua_isnumber(luaState, -i)) {
      // to_chars is locale-independent, as the "C" numeric locale requires.
      char buffer[512];
      // The longest finite double has 309 digits before the point; with sign, point and two
      // decimals that is 313 characters, so 512 is enough.
      const auto result = std::to_chars(buffer, buffer + sizeof(buffer), lua_tonumber(luaState, -i),
                                        std::chars_format::fixed, 2);
      text += "Number: ";
      text.append(buffer, result.ptr);
    } else if (lua_isstring(luaState, -i)) {
      size_t length = 0;
      // Numbers were handled above, so this value is already a string and lua_tolstring changes
      // nothing on the stack.
      const char *value = lua_tolstring(luaState, -i, &length);
      text += "String: ";
      text.append(value, length);
    } else if (lua_istable(luaState, -i)) {
      text += "Table (" + std::to_string(lua_objlen(luaState, -i)) + ")\n";
    } else {
      text += "Unknown";
    }
    text += "\n";
  }
  return text;
}

}  // namespace Lua
}  // namespace Shared
