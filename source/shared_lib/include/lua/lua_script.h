// One Lua 5.1 interpreter for a scenario script: the scripting host registers its native
// functions, loads the scenario's code and calls its event functions by name.
//
// Floating point: on 32-bit x87 builds Lua would need double precision switched on around every
// call while the simulation runs the unit at single precision. This engine builds for x86-64 only,
// where both Lua's doubles and the simulation's floats run on SSE2 at their own precision, so
// there is no precision mode to switch and the wrapper does nothing about it.
#pragma once

#include <exception>
#include <string>

struct lua_State;

namespace Shared {
namespace Xml {
class XmlNode;
}
namespace Lua {

using LuaHandle = lua_State;
// A native function callable from Lua; it returns its number of results.
using LuaFunction = int (*)(LuaHandle *);

class LuaScript {
 public:
  // Throws korvane_runtime_error "Can not allocate lua state" when no state can be created.
  LuaScript();
  ~LuaScript();
  LuaScript(const LuaScript &) = delete;
  LuaScript &operator=(const LuaScript &) = delete;

  // Compiles and runs one chunk of source text. Binary (precompiled) chunks are refused: the
  // 5.1 loader does not verify bytecode, and a crafted one can corrupt the interpreter.
  void loadCode(const std::string &code, const std::string &name);

  // An exception thrown by the function is caught before it reaches Lua's non-local jumps,
  // raised as a Lua error with the same text, and rethrown unchanged to the caller of the
  // loadCode or endCall that ran the script (unless the script caught it with pcall).
  void registerFunction(LuaFunction function, const std::string &name);

  void beginCall(const std::string &name);
  // Calling a name that holds no function is not an error: a scenario need not define every
  // event function.
  void endCall();

  // Status text, ": ", then the error value on top of the stack (which is popped).
  std::string errorToString(int errorCode);

  // Writes every global holding a boolean, number, string or table of those as a "LuaScript"
  // child of rootNode; functions and other values are not saved, since the scenario's code is
  // loaded again before a restore.
  void saveGame(Shared::Xml::XmlNode *rootNode);
  // Sets the globals saved under rootNode. Saved games come from other players, so the whole
  // node is checked before any global changes: a bad node throws korvane_runtime_error and
  // leaves every global as it was.
  void loadGame(const Shared::Xml::XmlNode *rootNode);

  // Read when a state is created: the program sets it from the "DisableLuaSandbox" setting.
  static void setDisableSandbox(bool value) { disableSandbox = value; }

 private:
  static int callRegisteredFunction(LuaHandle *state);
  static int invokeRegisteredFunction(LuaHandle *state) noexcept;
  // lua_pcall of the function below its nArgs arguments, no results; afterwards rethrows an
  // exception a registered function threw when it is what made the call fail.
  int protectedCall(int nArgs);
  void applySandbox();
  void guardChunkLoaders();

  static bool disableSandbox;

  LuaHandle *luaState = nullptr;
  std::string currentLuaFunction;
  bool currentLuaFunctionIsValid = false;

  // The exception of the registered function that failed last, and the text it was raised with.
  std::exception_ptr pendingException;
  std::string pendingExceptionText;
};

}  // namespace Lua
}  // namespace Shared
