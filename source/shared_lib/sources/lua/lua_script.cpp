#include "lua/lua_script.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <lua.hpp>

#include "lua/lua_arguments.h"
#include "lua/lua_pattern.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "util/source_file.h"
#include "util/system_flags.h"

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

namespace Shared {
namespace Lua {

bool LuaScript::disableSandbox = false;

namespace {

const char *const separatorLine = "=========================================================\n";

// The first byte of every precompiled Lua chunk (LUA_SIGNATURE).
constexpr char binaryChunkMark = '\033';
const char *const binaryChunkRefused = "binary chunks are not accepted";

// What a sandboxed script may use: computation, the pure libraries, the clock and calendar, and
// the functions the host registers. Everything else the standard libraries open is removed, so
// no script reaches files, processes, native code, the environment or the debug interface.
const char *const allowedGlobals[] = {"assert", "error",  "ipairs", "next",      "pairs",
                                      "pcall",  "print",  "select", "tonumber",  "tostring",
                                      "type",   "unpack", "xpcall", "coroutine", "string",
                                      "table",  "math",   "os",     "_G",        "_VERSION"};
const char *const allowedOsFunctions[] = {"time", "clock", "date", "difftime"};
// string.dump is the one pure-library way to make bytecode.
const char *const removedStringFunctions[] = {"dump"};

bool isListed(const char *name, const char *const *list, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (std::strcmp(name, list[i]) == 0) return true;
  return false;
}

template <std::size_t N>
bool isListed(const char *name, const char *const (&list)[N]) {
  return isListed(name, list, N);
}

// Removes every string-keyed entry of the table on top of the stack that keep() rejects.
template <typename Keep>
void filterTable(lua_State *L, Keep keep) {
  // Collect first: clearing fields while lua_next walks the table is allowed, but only for
  // fields already visited; keeping the loop read-only is simpler to trust.
  lua_newtable(L);
  int removed = 0;
  lua_pushnil(L);
  while (lua_next(L, -3) != 0) {
    lua_pop(L, 1);
    if (lua_type(L, -1) != LUA_TSTRING || !keep(lua_tostring(L, -1))) {
      lua_pushvalue(L, -1);
      lua_rawseti(L, -3, ++removed);
    }
  }
  for (int i = 1; i <= removed; ++i) {
    lua_rawgeti(L, -1, i);
    lua_pushnil(L);
    lua_rawset(L, -4);
  }
  lua_pop(L, 1);
}

// Chunk loaders for states without the sandbox, which keep loading code from texts and files
// but refuse bytecode. They hold no C++ objects: Lua leaves them by longjmp on errors.
int loadStatusResult(lua_State *L, int status) {
  if (status == 0) return 1;
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int refusedResult(lua_State *L) {
  lua_pushnil(L);
  lua_pushstring(L, binaryChunkRefused);
  return 2;
}

int guardedLoadString(lua_State *L) {
  size_t length = 0;
  const char *text = luaL_checklstring(L, 1, &length);
  const char *chunkName = luaL_optstring(L, 2, text);
  if (length > 0 && text[0] == binaryChunkMark) return refusedResult(L);
  return loadStatusResult(L, luaL_loadbuffer(L, text, length, chunkName));
}

struct PieceReaderState {
  bool firstPiece = true;
};

// Slot 3 keeps the last piece alive while the parser reads it.
const char *guardedPieceReader(lua_State *L, void *data, size_t *size) {
  auto *reader = static_cast<PieceReaderState *>(data);
  luaL_checkstack(L, 2, "too many nested functions");
  lua_pushvalue(L, 1);
  lua_call(L, 0, 1);
  if (lua_isnil(L, -1)) {
    *size = 0;
    return nullptr;
  }
  if (!lua_isstring(L, -1)) luaL_error(L, "reader function must return a string");
  lua_replace(L, 3);
  const char *piece = lua_tolstring(L, 3, size);
  if (reader->firstPiece && *size > 0) {
    reader->firstPiece = false;
    if (piece[0] == binaryChunkMark) luaL_error(L, "%s", binaryChunkRefused);
  }
  return piece;
}

int guardedLoad(lua_State *L) {
  PieceReaderState reader;
  const char *chunkName = luaL_optstring(L, 2, "=(load)");
  luaL_checktype(L, 1, LUA_TFUNCTION);
  lua_settop(L, 3);
  return loadStatusResult(L, lua_load(L, guardedPieceReader, &reader, chunkName));
}

// Looks at the first byte Lua's file loader would parse (after a "#" first line). A file name is
// required: standard input cannot be looked at without consuming it.
bool fileHoldsBinaryChunk(const char *path) {
  FILE *file = std::fopen(path, "rb");
  if (file == nullptr) return false;  // the loader reports the open failure itself
  int c = std::getc(file);
  if (c == '#') {
    while (c != EOF && c != '\n') c = std::getc(file);
    if (c == '\n') c = std::getc(file);
  }
  std::fclose(file);
  return c == static_cast<unsigned char>(binaryChunkMark);
}

int guardedLoadFile(lua_State *L) {
  const char *path = luaL_checkstring(L, 1);
  if (fileHoldsBinaryChunk(path)) return refusedResult(L);
  return loadStatusResult(L, luaL_loadfile(L, path));
}

int guardedDoFile(lua_State *L) {
  const char *path = luaL_checkstring(L, 1);
  if (fileHoldsBinaryChunk(path)) return luaL_error(L, "%s", binaryChunkRefused);
  int n = lua_gettop(L);
  if (luaL_loadfile(L, path) != 0) lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - n;
}

// Lua 5.1's unpack computes its count in int arithmetic whose overflow check the compiler may
// drop, and then pushes that many values past the end of the stack. Lua lets a C function have
// at most this many stack slots (LUAI_MAXCSTACK), so no larger unpack could ever succeed.
constexpr int64_t maxUnpackResults = LUAI_MAXCSTACK;

// The integer Lua 5.1 would take for an argument (its cast truncates), clamped to the range in
// which a double still tells integers apart, so that the range arithmetic below cannot overflow.
int64_t truncatedArgument(lua_Number value) {
  constexpr int64_t limit = int64_t{1} << 53;
  if (!(value == value)) return 0;  // NaN
  if (value >= static_cast<lua_Number>(limit)) return limit;
  if (value <= -static_cast<lua_Number>(limit)) return -limit;
  return static_cast<int64_t>(value);
}

// unpack(list [, i [, j]]) as Lua 5.1 has it, with the count checked before anything is pushed.
int boundedUnpack(lua_State *L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  const int64_t first = truncatedArgument(luaL_optnumber(L, 2, 1));
  const int64_t last = lua_isnoneornil(L, 3) ? static_cast<int64_t>(luaL_getn(L, 1))
                                             : truncatedArgument(luaL_checknumber(L, 3));
  if (first > last) return 0;
  const int64_t count = last - first + 1;
  if (count > maxUnpackResults || !lua_checkstack(L, static_cast<int>(count))) {
    return luaL_error(L, "too many results to unpack");
  }
  for (int64_t index = first; index <= last; ++index) {
    lua_pushnumber(L, static_cast<lua_Number>(index));
    lua_rawget(L, 1);
  }
  return static_cast<int>(count);
}

// Lua 5.1's pattern matcher recurses once per quantifier and capture without any limit, so a long
// pattern overflows the C stack. These bounds are far above any pattern a script writes by hand;
// the quantifier bound is the matcher depth later Lua versions enforce (MAXCCALLS).
constexpr std::size_t maxPatternBytes = 4096;
constexpr int maxPatternRecursions = 200;
static_assert(maxPatternRecursions < static_cast<int>(maxPatternBytes));

// Counts the pattern items that make the matcher recurse: quantifiers and capture brackets,
// skipping escapes, the operands of %b and %f, and character sets as the matcher reads them.
// Quantifier characters that the matcher would take literally are counted too: a few more never
// matter against the bound.
int patternRecursions(const char *pattern, std::size_t length) {
  const char *p = pattern;
  const char *end = pattern + length;
  int recursions = 0;
  const auto skipSet = [&]() {  // p is just past '['
    if (p < end && *p == '^') ++p;
    do {
      if (p >= end) return;
      if (*(p++) == '%' && p < end) ++p;
    } while (p < end && *p != ']');
    if (p < end) ++p;
  };
  while (p < end) {
    const char c = *(p++);
    if (c == '%') {
      if (p >= end) break;
      const char escaped = *(p++);
      if (escaped == 'b') {
        p += std::min<std::ptrdiff_t>(2, end - p);
      } else if (escaped == 'f' && p < end && *p == '[') {
        ++p;
        skipSet();
      }
    } else if (c == '[') {
      skipSet();
    } else if (c == '?' || c == '*' || c == '+' || c == '-' || c == '(' || c == ')') {
      ++recursions;
    }
  }
  return recursions;
}

// Runs the original function (upvalue 1) on every argument once the pattern (argument 2) has
// passed the bounds. With checkPlainFlag, a true fourth argument asks for a plain search, which
// does not use the matcher. Holds no C++ object: Lua errors leave by longjmp.
int guardedPatternCall(lua_State *L, bool checkPlainFlag) {
  const bool plain = checkPlainFlag && lua_toboolean(L, 4);
  if (!plain && lua_type(L, 2) == LUA_TSTRING) {
    size_t length = 0;
    const char *pattern = lua_tolstring(L, 2, &length);
    if (length > maxPatternBytes) {
      return luaL_error(L, "pattern too long (%d bytes, at most %d)", static_cast<int>(length),
                        static_cast<int>(maxPatternBytes));
    }
    const int recursions = patternRecursions(pattern, length);
    if (recursions > maxPatternRecursions) {
      return luaL_error(L, "pattern too complex (%d quantifiers and captures, at most %d)",
                        recursions, maxPatternRecursions);
    }
  }
  const int arguments = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, arguments, LUA_MULTRET);
  return lua_gettop(L);
}

int guardedFind(lua_State *L) {
  return guardedPatternCall(L, true);
}

int guardedPatternFunction(lua_State *L) {
  return guardedPatternCall(L, false);
}

// Replaces string[name] with a closure of guard over the original; a function this build lacks
// stays absent.
void wrapStringFunction(lua_State *L, const char *name, lua_CFunction guard) {
  lua_getglobal(L, "string");
  lua_getfield(L, -1, name);
  if (lua_isfunction(L, -1)) {
    lua_pushcclosure(L, guard, 1);
    lua_setfield(L, -2, name);
  } else {
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
}

// The bound's error leaves the count hook, and Lua runs an error handler before it leaves the
// hook's frame, with hooks off: an endless handler of xpcall would never be stopped. Past the
// bound every instruction of the handler would fail, so the error passes on unhandled.
int boundedErrorHandler(lua_State *L) {
  void *owner = nullptr;
  lua_getallocf(L, &owner);
  if (static_cast<const LuaScript *>(owner)->getInstructionCount() > maxScriptInstructions) {
    lua_settop(L, 1);
    return 1;
  }
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, 1);
  return 1;
}

// xpcall (upvalue 1) with its handler, when it is a function, run through the guard above.
int boundedXpcall(lua_State *L) {
  if (lua_isfunction(L, 2)) {
    lua_pushvalue(L, 2);
    lua_pushcclosure(L, boundedErrorHandler, 1);
    lua_replace(L, 2);
  }
  const int arguments = lua_gettop(L);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, arguments, LUA_MULTRET);
  return lua_gettop(L);
}

// What luaL_newstate installs: an error outside any protected call cannot be recovered from.
int panicHandler(lua_State *L) {
  std::fprintf(stderr, "PANIC: unprotected error in call to Lua API (%s)\n",
               lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error object is not a string)");
  return 0;
}

}  // namespace

LuaScript::LuaScript() {
  luaState = lua_newstate(allocate, this);
  if (luaState == nullptr) throw korvane_runtime_error("Can not allocate lua state");
  lua_atpanic(luaState, panicHandler);
  setHookInterval(luaState, scriptInstructionCheckInterval);
  luaL_openlibs(luaState);
  installCountedPatternFunctions(luaState);
  lua_getglobal(luaState, "xpcall");
  lua_pushcclosure(luaState, boundedXpcall, 1);
  lua_setglobal(luaState, "xpcall");
  if (disableSandbox)
    guardChunkLoaders();
  else
    applySandbox();
}

LuaScript::~LuaScript() {
  lua_close(luaState);
}

void LuaScript::applySandbox() {
  lua_State *L = luaState;
  lua_getglobal(L, "os");
  filterTable(L, [](const char *name) { return isListed(name, allowedOsFunctions); });
  lua_pop(L, 1);
  // Filtered in place, not copied: strings index this very table through their metatable.
  lua_getglobal(L, "string");
  filterTable(L, [](const char *name) { return !isListed(name, removedStringFunctions); });
  lua_pop(L, 1);
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  filterTable(L, [](const char *name) { return isListed(name, allowedGlobals); });
  lua_pop(L, 1);

  // The library functions that a hostile argument makes write past the interpreter's stacks.
  lua_register(L, "unpack", boundedUnpack);
  wrapStringFunction(L, "find", guardedFind);
  // gfind is Lua 5.1's old name of gmatch, kept in builds made with its compatibility switch.
  for (const char *name : {"match", "gmatch", "gfind", "gsub"}) {
    wrapStringFunction(L, name, guardedPatternFunction);
  }
}

void LuaScript::guardChunkLoaders() {
  lua_register(luaState, "loadstring", guardedLoadString);
  lua_register(luaState, "load", guardedLoad);
  lua_register(luaState, "loadfile", guardedLoadFile);
  lua_register(luaState, "dofile", guardedDoFile);
}

LuaScript::RunScope::RunScope(LuaScript *script) : script(script) {
  if (script->runDepth++ > 0) return;
  script->instructionCount = 0;
  script->memoryErrorPending = false;
  script->setHookInterval(script->luaState, scriptInstructionCheckInterval);
}

LuaScript::RunScope::~RunScope() {
  if (--script->runDepth > 0) return;
  script->setHookInterval(script->luaState, scriptInstructionCheckInterval);
}

void LuaScript::setHookInterval(lua_State *state, int interval) {
  lua_sethook(state, countHook, LUA_MASKCOUNT, interval);
}

void *LuaScript::allocate(void *owner, void *block, std::size_t oldSize, std::size_t newSize) {
  auto *script = static_cast<LuaScript *>(owner);
  // Lua 5.1 passes 0 as the old size of a new block.
  const std::size_t others = script->allocatedBytes - oldSize;
  if (newSize == 0) {
    std::free(block);
    script->allocatedBytes = others;
    return nullptr;
  }
  // Shrinking must never fail: Lua counts on it.
  if (newSize > oldSize &&
      newSize > maxScriptMemoryBytes - std::min(others, maxScriptMemoryBytes)) {
    if (script->registeredFunctionDepth == 0) return nullptr;
    script->memoryErrorPending = true;
  }
  void *grown = std::realloc(block, newSize);
  if (grown == nullptr) return nullptr;
  script->allocatedBytes = others + newSize;
  // An allocator may not raise errors: past the bound the very next instruction looks, and
  // raises the bound's error.
  if (newSize > oldSize) {
    script->instructionCount +=
        static_cast<int64_t>((newSize - oldSize) / allocationBytesPerInstruction);
    if (script->instructionCount > maxScriptInstructions) {
      script->setHookInterval(script->luaState, 1);
    }
  }
  return grown;
}

// Holds no C++ object: the errors it raises leave it by longjmp.
void LuaScript::countHook(lua_State *state, lua_Debug *) {
  void *owner = nullptr;
  lua_getallocf(state, &owner);
  auto *script = static_cast<LuaScript *>(owner);
  script->instructionCount += lua_gethookcount(state);
  if (script->instructionCount <= maxScriptInstructions) {
    if (lua_gethookcount(state) != scriptInstructionCheckInterval) {
      script->setHookInterval(state, scriptInstructionCheckInterval);
    }
    return;
  }
  script->raiseBoundError(state);
}

void LuaScript::chargeWork(lua_State *state, int64_t units) {
  void *owner = nullptr;
  lua_getallocf(state, &owner);
  auto *script = static_cast<LuaScript *>(owner);
  script->instructionCount += units;
  if (script->instructionCount > maxScriptInstructions) script->raiseBoundError(state);
}

void LuaScript::raiseBoundError(lua_State *state) {
  // From here on every instruction of every thread fails until the outermost run returns, so a
  // pcall that catches the error gains nothing.
  setHookInterval(state, 1);
  if (state != luaState) setHookInterval(luaState, 1);
  luaL_error(state, "script exceeded %d instructions", static_cast<int>(maxScriptInstructions));
  __builtin_unreachable();
}

void LuaScript::loadCode(const std::string &code, const std::string &name) {
  const RunScope run(this);
  int errorCode = 0;
  if (!code.empty() && code[0] == binaryChunkMark) {
    lua_pushstring(luaState, binaryChunkRefused);
    errorCode = LUA_ERRSYNTAX;
  } else {
    errorCode = luaL_loadbuffer(luaState, code.data(), code.size(), name.c_str());
  }
  if (errorCode != 0) {
    const std::string errorText = errorToString(errorCode);
    std::printf("%s", separatorLine);
    std::printf("Error loading lua code: %s\n", errorText.c_str());
    // A refused binary chunk is not printed: it is no text.
    std::printf("Function name [%s]\ncode:\n%s\n", name.c_str(),
                code.empty() || code[0] != binaryChunkMark ? code.c_str() : "");
    std::printf("%s", separatorLine);
    throw korvane_runtime_error("Error loading lua code: " + errorText);
  }
  KORVANE_TRACE(SystemFlags::debugLUA, " name [%s], errorCode = %d\n", name.c_str(), errorCode);

  errorCode = protectedCall(0);
  if (errorCode != 0) {
    const std::string errorText = errorToString(errorCode);
    std::printf("%s", separatorLine);
    std::printf("Error calling lua pcall: %s\n", errorText.c_str());
    std::printf("%s", separatorLine);
    throw korvane_runtime_error("Error initializing lua: " + errorText);
  }
  KORVANE_TRACE(SystemFlags::debugLUA, " name [%s], errorCode = %d\n", name.c_str(), errorCode);
}

void LuaScript::registerFunction(LuaFunction function, const std::string &name) {
  KORVANE_TRACE(SystemFlags::debugLUA, " functionName [%s]\n", name.c_str());
  lua_pushlightuserdata(luaState, this);
  *static_cast<LuaFunction *>(lua_newuserdata(luaState, sizeof(LuaFunction))) = function;
  lua_pushcclosure(luaState, callRegisteredFunction, 2);
  lua_setglobal(luaState, name.c_str());
}

void LuaScript::beginCall(const std::string &name) {
  currentLuaFunction = name;
  KORVANE_TRACE(SystemFlags::debugLUA, " functionName [%s]\n", name.c_str());
  KORVANE_TRACE(SystemFlags::debugPerformance, " functionName [%s]\n", name.c_str());
  lua_getglobal(luaState, name.c_str());
  currentLuaFunctionIsValid = lua_isfunction(luaState, -1);
}

void LuaScript::endCall() {
  KORVANE_TRACE(SystemFlags::debugLUA, " currentLuaFunction [%s], currentLuaFunctionIsValid = %d\n",
                currentLuaFunction.c_str(), currentLuaFunctionIsValid);
  if (currentLuaFunctionIsValid) {
    const RunScope run(this);
    const int errorCode = protectedCall(0);
    if (errorCode != 0) {
      throw korvane_runtime_error("Error calling lua function [" + currentLuaFunction +
                                  "] error: " + errorToString(errorCode));
    }
    return;
  }
  // A scenario need not define every event function: a missing one is not called at all.
  lua_pop(luaState, 1);
}

std::string LuaScript::errorToString(int errorCode) {
  std::string text;
  switch (errorCode) {
    case LUA_ERRRUN:
      text = "Runtime error";
      break;
    case LUA_ERRSYNTAX:
      text = "Syntax error";
      break;
    case LUA_ERRMEM:
      text = "Memory allocation error";
      break;
    case LUA_ERRERR:
      text = "Error while running the error handler";
      break;
    default:
      text = "Unknown LUA error" + std::to_string(errorCode);
      break;
  }
  text += ": ";
  // A script may raise any value; only texts and numbers have a text of their own.
  if (lua_gettop(luaState) == 0) return text;
  if (lua_isstring(luaState, -1)) {
    size_t length = 0;
    const char *message = lua_tolstring(luaState, -1, &length);
    text.append(message, length);
  } else {
    text += std::string("(error object is a ") + luaL_typename(luaState, -1) + " value)";
  }
  lua_pop(luaState, 1);
  return text;
}

int LuaScript::protectedCall(int nArgs) {
  pendingException = nullptr;
  pendingExceptionText.clear();
  // Script code run from inside a registered function has a protected call of its own to
  // return to: its allocations may fail again.
  const int outerFunctionDepth = registeredFunctionDepth;
  registeredFunctionDepth = 0;
  const int errorCode = lua_pcall(luaState, nArgs, 0, 0);
  registeredFunctionDepth = outerFunctionDepth;
  std::exception_ptr thrown = std::move(pendingException);
  pendingException = nullptr;
  const std::string thrownText = std::move(pendingExceptionText);
  pendingExceptionText.clear();
  if (errorCode == 0 || !thrown) return errorCode;
  // The script may have caught the exception's Lua error with pcall and failed for another
  // reason; only the very error raised for the exception passes the exception on.
  size_t length = 0;
  const char *message = lua_isstring(luaState, -1) ? lua_tolstring(luaState, -1, &length) : nullptr;
  if (message != nullptr && thrownText.compare(0, std::string::npos, message, length) == 0) {
    lua_pop(luaState, 1);
    std::rethrow_exception(thrown);
  }
  return errorCode;
}

// No C++ object may live in this frame: lua_error leaves it by longjmp.
int LuaScript::callRegisteredFunction(lua_State *L) {
  const int resultCount = invokeRegisteredFunction(L);
  auto *script = static_cast<LuaScript *>(lua_touserdata(L, lua_upvalueindex(1)));
  // Raised here rather than from the count hook, where an xpcall handler would run unbounded.
  if (script->memoryErrorPending && script->registeredFunctionDepth == 0) {
    script->memoryErrorPending = false;
    if (resultCount >= 0) lua_pushliteral(L, "not enough memory");
    return lua_error(L);
  }
  if (resultCount < 0) return lua_error(L);
  return resultCount;
}

// Returns the function's result count, or -1 with the error value to raise pushed.
int LuaScript::invokeRegisteredFunction(lua_State *L) noexcept {
  auto *script = static_cast<LuaScript *>(lua_touserdata(L, lua_upvalueindex(1)));
  LuaFunction function = *static_cast<LuaFunction *>(lua_touserdata(L, lua_upvalueindex(2)));
  struct FunctionDepth {
    explicit FunctionDepth(LuaScript *script) : script(script) {
      ++script->registeredFunctionDepth;
    }
    ~FunctionDepth() { --script->registeredFunctionDepth; }
    LuaScript *script;
  };
  try {
    const FunctionDepth depth(script);
    return function(L);
  } catch (const LuaScriptError &error) {
    lua_pushstring(L, error.what());
  } catch (const std::exception &error) {
    script->pendingException = std::current_exception();
    script->pendingExceptionText = error.what();
    lua_pushstring(L, error.what());
  } catch (...) {
    script->pendingException = std::current_exception();
    script->pendingExceptionText = "Unknown exception in a registered Lua function";
    lua_pushstring(L, script->pendingExceptionText.c_str());
  }
  return -1;
}

}  // namespace Lua
}  // namespace Shared
