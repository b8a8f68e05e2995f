// The cursor a registered native function builds on entry: it reads the arguments from the Lua
// stack as game values, pushes the results and counts them. The scripting host addresses the
// arguments from the top: of n arguments the first is at index -n and the last at -1.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/vec.h"
#include "lua/lua_script.h"

namespace Shared {
namespace Lua {

using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using Shared::Graphics::Vec4i;

// Thrown by a getter for an error that belongs to the script, such as Lua's own "bad argument":
// the registered-function boundary raises it as an ordinary Lua run-time error instead of
// passing the exception through to the caller.
class LuaScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LuaArguments {
 public:
  explicit LuaArguments(LuaHandle *luaState);

  int getArgumentCount() const;
  // Whether the stack can take that many more values.
  bool hasStackRoom(int values) const;

  // Numbers are rounded to the nearest integer, halves to even. A value outside the int range
  // fails like a non-number.
  int getInt(int argumentIndex) const;
  float getFloat(int argumentIndex) const;
  std::string getString(int argumentIndex) const;
  // The argument's text when it is a text or a number (which is converted in place on the
  // stack), else null. Valid while the argument stays on the stack; never fails.
  const char *getRawArgument(int argumentIndex) const;

  // Arrays of exactly the vector's size; elements are read raw.
  Vec2i getVec2i(int argumentIndex) const;
  Vec4i getVec4i(int argumentIndex) const;
  Vec2f getVec2f(int argumentIndex) const;
  Vec3f getVec3f(int argumentIndex) const;
  Vec4f getVec4f(int argumentIndex) const;

  void returnInt(int value);
  void returnFloat(float value);
  void returnString(const std::string &value);
  void returnVec2i(const Vec2i &value);
  void returnVec4i(const Vec4i &value);
  void returnVectorInt(const std::vector<int> &values);
  // The argument itself (nil when absent) as a result.
  void returnArgument(int argumentIndex);

  int getReturnCount() const { return returnCount; }

  // Throws korvane_runtime_error "Lua error: " + message + the stack dump.
  [[noreturn]] void throwLuaError(const std::string &message) const;
  std::string getStackText() const;

 private:
  bool isPresent(int argumentIndex) const;
  void readVectorElements(int argumentIndex, int size, const char *typeName, double *out,
                          bool numbersRequired) const;
  void pushIntArray(const int *values, int count);

  LuaHandle *luaState;
  int returnCount = 0;
};

}  // namespace Lua
}  // namespace Shared
