// One Lua 5.1 interpreter for a scenario script: the scripting host registers its native
// functions, loads the scenario's code and calls its event functions by name.
//
// Floating point: on 32-bit x87 builds Lua would need double precision switched on around every
// call while the simulation runs the unit at single precision. This engine builds for x86-64 only,
// where both Lua's doubles and the simulation's floats run on SSE2 at their own precision, so
// there is no precision mode to switch and the wrapper does nothing about it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

struct lua_State;
struct lua_Debug;

namespace Shared {
namespace Xml {
class XmlNode;
}
namespace Lua {

using LuaHandle = lua_State;
// A native function callable from Lua; it returns its number of results.
using LuaFunction = int (*)(LuaHandle *);

// Work bounds of one outermost loadCode or endCall run, nested calls and coroutines included: a
// downloaded scenario's endless loop or hoard would otherwise freeze every peer of the match.
// Script instructions count, and so does the work that one library call does inside itself: each
// step of the pattern matchers and each allocationBytesPerInstruction bytes allocated (string.rep
// and concatenation build their results in one call). None of it depends on time or the machine,
// so every peer stops a script at the same instruction.
constexpr int64_t maxScriptInstructions = 100000000;
// A run may allocate some 800 MB in all before the bound stops it (building a string of n bytes
// in a library buffer allocates it some log2(n / 8 KiB) times over). Fresh large blocks cost
// their page faults and copies, a few nanoseconds a byte: at 16 bytes an instruction the
// allocations alone took some four seconds, longer than the instructions of the bound.
constexpr std::size_t allocationBytesPerInstruction = 8;
// Instructions between two looks at the count; the count moves by this step.
constexpr int scriptInstructionCheckInterval = 1000;
static_assert(maxScriptInstructions % scriptInstructionCheckInterval == 0);
// Bytes a state may hold; past them an allocation fails as Lua's own memory error.
constexpr std::size_t maxScriptMemoryBytes = std::size_t{512} * 1024 * 1024;
// A script that hoards what it allocates meets the memory bound before the work bound.
static_assert(maxScriptMemoryBytes <
              static_cast<std::size_t>(maxScriptInstructions) * allocationBytesPerInstruction);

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
  static bool getDisableSandbox() { return disableSandbox; }

  // The work counted in the current (or last) outermost run.
  int64_t getInstructionCount() const { return instructionCount; }
  // Adds units of work done inside a library call to the running script's count; past the bound
  // raises the bound's error (by longjmp, as every Lua error).
  static void chargeWork(LuaHandle *state, int64_t units);
  std::size_t getAllocatedBytes() const { return allocatedBytes; }

 private:
  // Marks an outermost run: the count starts at 0 and the bound's state is cleared at its end.
  class RunScope {
   public:
    explicit RunScope(LuaScript *script);
    ~RunScope();
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

   private:
    LuaScript *script;
  };

  static void *allocate(void *owner, void *block, std::size_t oldSize, std::size_t newSize);
  static void countHook(LuaHandle *state, lua_Debug *debug);
  // Raises the bound's error; from then on every instruction of every thread fails too.
  [[noreturn]] void raiseBoundError(LuaHandle *state);
  // Every thread of the state looks at the count after interval instructions.
  void setHookInterval(LuaHandle *state, int interval);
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

  int runDepth = 0;
  int64_t instructionCount = 0;
  std::size_t allocatedBytes = 0;
  // Inside a registered function an allocation past the bound is granted (Lua may not jump
  // over its C++ frames); the memory error is raised as the outermost one returns.
  int registeredFunctionDepth = 0;
  bool memoryErrorPending = false;
};

}  // namespace Lua
}  // namespace Shared
