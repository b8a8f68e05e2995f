// Lua 5.1's pattern functions with their work counted. The library's own matcher backtracks
// without bound inside one C call, where the instruction count never looks: a pattern of a few
// quantifiers against a few thousand bytes runs for hours. These give the same results and
// errors as the library's, and charge every matching step to the running script's work bound.
#pragma once

struct lua_State;

namespace Shared {
namespace Lua {

// Sets string.find, string.match, string.gmatch, string.gsub (and string.gfind where the build
// has it) of the state to the counted matchers.
void installCountedPatternFunctions(lua_State *L);

}  // namespace Lua
}  // namespace Shared
