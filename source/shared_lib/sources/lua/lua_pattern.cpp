/*
 * Replaces find, match, gmatch and gsub of Lua's string table with a backtracking matcher that
 * charges its work to the script. The entry points set up a MatchState over the subject, run match
 * at successive positions and push the captures or build the replaced text. match calls itself
 * through the expand and capture helpers, which undo their capture changes when the rest of the
 * pattern fails. step gathers the work and charges it in batches, and chargeRest settles the
 * remainder before control goes back to the script.
 */
#include "lua/lua_pattern.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <lua.hpp>

#include "lua/lua_script.h"

// Everything here may leave by longjmp (Lua errors, the work bound): no C++ object with a
// destructor lives in these frames.
namespace Shared {
namespace Lua {

namespace {

constexpr char escapeChar = '%';
const char *const specials = "^$*+?.([%-";
// The captures one match may hold, as the library has it.
constexpr int maxCaptures = 32;
// Both markers are negative so that they cannot be mistaken for a real length, which is 0 or more.
constexpr std::ptrdiff_t captureUnfinished = -1;
constexpr std::ptrdiff_t capturePosition = -2;
// Steps are gathered and charged in batches: a charge is a function call and a comparison.
constexpr int64_t stepsPerCharge = 4096;

// Entries of capture below level are in use; the others hold leftovers. The pointers borrow from
// Lua strings, which must stay on the stack or in an upvalue while the state is used.
struct MatchState {
  const char *sourceStart;
  const char *sourceEnd;
  lua_State *L;
  int level;
  int64_t steps;
  struct {
    const char *init;
    std::ptrdiff_t length;
  } capture[maxCaptures];
};

// The character functions of the C library need values from 0 to 255; a plain char above 127 may
// be negative.
unsigned char byteOf(char c) {
  return static_cast<unsigned char>(c);
}

void step(MatchState *ms, int64_t count = 1) {
  ms->steps += count;
  if (ms->steps >= stepsPerCharge) {
    // The counter is cleared before the call because the charge may leave by longjmp. The whole
    // sum is charged, not just one batch: 4000 steps plus 500 give one charge of 4500.
    const int64_t charged = ms->steps;
    ms->steps = 0;
    LuaScript::chargeWork(ms->L, charged);
  }
}

// Without this, matches shorter than a batch would cost the script nothing, however many it runs.
void chargeRest(MatchState *ms) {
  const int64_t charged = ms->steps;
  ms->steps = 0;
  if (charged > 0) LuaScript::chargeWork(ms->L, charged);
}

const char *match(MatchState *ms, const char *s, const char *p);

int checkCapture(MatchState *ms, int l) {
  // Turns the digit into an array index: '1' gives 0, and '0' gives -1 and is refused. A capture
  // that is still open cannot be referred to, so "(a%1)" raises the error.
  l -= '1';
  if (l < 0 || l >= ms->level || ms->capture[l].length == captureUnfinished) {
    return luaL_error(ms->L, "invalid capture index");
  }
  return l;
}

int captureToClose(MatchState *ms) {
  // Searches from the newest down, so brackets nest: in "((a)b)" the first ')' closes index 1 and
  // the second closes index 0.
  for (int level = ms->level - 1; level >= 0; --level) {
    if (ms->capture[level].length == captureUnfinished) return level;
  }
  return luaL_error(ms->L, "invalid pattern capture");
}

// Returns the position just after one pattern item, where its quantifier would be: for "[a-z]+"
// that is the '+'.
const char *classEnd(MatchState *ms, const char *p) {
  switch (*p++) {
    case escapeChar:
      if (*p == '\0') luaL_error(ms->L, "malformed pattern (ends with '%%')");
      return p + 1;
    case '[':
      if (*p == '^') ++p;
      // The first character of a set is consumed before ']' is looked for, so "[]]" is a set
      // holding ']'. An escaped character is skipped as well, so "%]" does not close the set.
      do {
        if (*p == '\0') luaL_error(ms->L, "malformed pattern (missing ']')");
        if (*(p++) == escapeChar && *p != '\0') ++p;
      } while (*p != ']');
      return p + 1;
    default:
      return p;
  }
}

bool matchClass(int c, int classChar) {
  bool result;
  switch (std::tolower(classChar)) {
    case 'a':
      result = std::isalpha(c);
      break;
    case 'c':
      result = std::iscntrl(c);
      break;
    case 'd':
      result = std::isdigit(c);
      break;
    case 'l':
      result = std::islower(c);
      break;
    case 'p':
      result = std::ispunct(c);
      break;
    case 's':
      result = std::isspace(c);
      break;
    case 'u':
      result = std::isupper(c);
      break;
    case 'w':
      result = std::isalnum(c);
      break;
    case 'x':
      result = std::isxdigit(c);
      break;
    case 'z':
      result = c == 0;
      break;
    default:
      // A character that is no class letter stands for itself, so "%." matches only a dot. This
      // returns before the negation below, which is meant for class letters.
      return classChar == c;
  }
  // An upper-case letter inverts its class: "%D" matches whatever "%d" does not.
  return std::isupper(classChar) ? !result : result;
}

// p is at the '[' of the set and setEnd at its ']'.
bool matchBracketClass(int c, const char *p, const char *setEnd) {
  bool wanted = true;
  if (*(p + 1) == '^') {
    wanted = false;
    ++p;
  }
  while (++p < setEnd) {
    if (*p == escapeChar) {
      ++p;
      if (matchClass(c, byteOf(*p))) return wanted;
    } else if (*(p + 1) == '-' && p + 2 < setEnd) {
      // p now stands on the upper end and p - 2 on the lower. The test above needs that end to lie
      // before the ']', so the '-' in "[a-]" is an ordinary character.
      p += 2;
      if (byteOf(*(p - 2)) <= c && c <= byteOf(*p)) return wanted;
    } else if (byteOf(*p) == c) {
      return wanted;
    }
  }
  return !wanted;
}

// Does not know where the subject ends; callers check that a byte is left before they read one for
// c.
bool singleMatch(int c, const char *p, const char *itemEnd) {
  switch (*p) {
    case '.':
      return true;
    case escapeChar:
      return matchClass(c, byteOf(*(p + 1)));
    case '[':
      return matchBracketClass(c, p, itemEnd - 1);
    default:
      return byteOf(*p) == c;
  }
}

// p points at the two delimiters. For "%b()" on "(a(b)c)d" the depth goes 1, 2, 1, 0 and the
// result points at 'd'.
const char *matchBalance(MatchState *ms, const char *s, const char *p) {
  if (*p == '\0' || *(p + 1) == '\0') luaL_error(ms->L, "unbalanced pattern");
  if (s >= ms->sourceEnd || *s != *p) return nullptr;
  const char open = *p;
  const char close = *(p + 1);
  int depth = 1;
  while (++s < ms->sourceEnd) {
    step(ms);
    // The closing character is tested first, so with two equal delimiters the second occurrence
    // ends the match instead of nesting deeper.
    if (*s == close) {
      if (--depth == 0) return s + 1;
    } else if (*s == open) {
      ++depth;
    }
  }
  return nullptr;
}

// Takes the longest run first, then gives back one byte at a time until the rest matches. For
// "a*ab" on "aaab", i starts at 3, where "ab" fails, and succeeds at 2.
const char *maxExpand(MatchState *ms, const char *s, const char *p, const char *itemEnd) {
  std::ptrdiff_t i = 0;
  while (s + i < ms->sourceEnd && singleMatch(byteOf(*(s + i)), p, itemEnd)) {
    step(ms);
    ++i;
  }
  while (i >= 0) {
    const char *result = match(ms, s + i, itemEnd + 1);
    if (result != nullptr) return result;
    --i;
  }
  return nullptr;
}

// The opposite order to maxExpand: the rest is tried first and another byte is taken only when it
// fails. Each try is counted by the step inside match.
const char *minExpand(MatchState *ms, const char *s, const char *p, const char *itemEnd) {
  for (;;) {
    const char *result = match(ms, s, itemEnd + 1);
    if (result != nullptr) return result;
    if (s < ms->sourceEnd && singleMatch(byteOf(*s), p, itemEnd)) {
      ++s;
    } else {
      return nullptr;
    }
  }
}

const char *startCapture(MatchState *ms, const char *s, const char *p, std::ptrdiff_t what) {
  const int level = ms->level;
  if (level >= maxCaptures) luaL_error(ms->L, "too many captures");
  // Recorded before the recursion, because the rest of the pattern closes this capture or refers
  // to it. A position capture is complete at once.
  ms->capture[level].init = s;
  ms->capture[level].length = what;
  ms->level = level + 1;
  const char *result = match(ms, s, p);
  if (result == nullptr) --ms->level;
  return result;
}

const char *endCapture(MatchState *ms, const char *s, const char *p) {
  const int l = captureToClose(ms);
  ms->capture[l].length = s - ms->capture[l].init;
  const char *result = match(ms, s, p);
  // Opened again on failure, so that an earlier quantifier can give back bytes and the capture can
  // close elsewhere.
  if (result == nullptr) ms->capture[l].length = captureUnfinished;
  return result;
}

const char *matchCapture(MatchState *ms, const char *s, int l) {
  l = checkCapture(ms, l);
  const std::size_t length = static_cast<std::size_t>(ms->capture[l].length);
  step(ms, static_cast<int64_t>(length));
  // The room is checked before memcmp so that it stays inside the subject. A position capture's
  // negative marker becomes a huge unsigned length and fails here too.
  if (static_cast<std::size_t>(ms->sourceEnd - s) >= length &&
      std::memcmp(ms->capture[l].init, s, length) == 0) {
    return s + length;
  }
  return nullptr;
}

// Returns the end of the match, or null. Plain items advance s and p in the loop; recursion is
// kept for places that may have to undo or try something else, which limits the use of the C
// stack.
const char *match(MatchState *ms, const char *s, const char *p) {
  for (;;) {
    step(ms);
    switch (*p) {
      case '(':
        if (*(p + 1) == ')') return startCapture(ms, s, p + 2, capturePosition);
        return startCapture(ms, s, p + 1, captureUnfinished);
      case ')':
        return endCapture(ms, s, p + 1);
      // A zero byte ends the pattern, even when the Lua string goes on after it.
      case '\0':
        return s;
      case '$':
        // Only a '$' at the very end is an anchor; anywhere else it falls through and matches
        // itself.
        if (*(p + 1) == '\0') return s == ms->sourceEnd ? s : nullptr;
        break;
      case escapeChar:
        if (*(p + 1) == 'b') {
          s = matchBalance(ms, s, p + 2);
          if (s == nullptr) return nullptr;
          // Skips '%', 'b' and the two delimiters.
          p += 4;
          continue;
        }
        if (*(p + 1) == 'f') {
          p += 2;
          if (*p != '[') luaL_error(ms->L, "missing '[' after '%%f' in pattern");
          const char *setEnd = classEnd(ms, p);
          // Both ends of the subject count as a zero byte. So "%f[%w]" matches at the start of
          // "THE": the byte before is not in the set and 'T' is. No byte is consumed.
          const char previous = s == ms->sourceStart ? '\0' : *(s - 1);
          const char current = s < ms->sourceEnd ? *s : '\0';
          if (matchBracketClass(byteOf(previous), p, setEnd - 1) ||
              !matchBracketClass(byteOf(current), p, setEnd - 1)) {
            return nullptr;
          }
          p = setEnd;
          continue;
        }
        if (std::isdigit(byteOf(*(p + 1)))) {
          s = matchCapture(ms, s, byteOf(*(p + 1)));
          if (s == nullptr) return nullptr;
          p += 2;
          continue;
        }
        break;
      default:
        break;
    }
    // A single character class, with its quantifier if it has one.
    const char *itemEnd = classEnd(ms, p);
    const bool matched = s < ms->sourceEnd && singleMatch(byteOf(*s), p, itemEnd);
    switch (*itemEnd) {
      case '?': {
        // First tried with the byte taken; if that fails, the loop goes on after the '?' with s
        // unmoved.
        const char *result = matched ? match(ms, s + 1, itemEnd + 1) : nullptr;
        if (result != nullptr) return result;
        p = itemEnd + 1;
        continue;
      }
      case '*':
        return maxExpand(ms, s, p, itemEnd);
      case '+':
        // One byte is required, and from there on it behaves like '*'.
        return matched ? maxExpand(ms, s + 1, p, itemEnd) : nullptr;
      case '-':
        return minExpand(ms, s, p, itemEnd);
      default:
        if (!matched) return nullptr;
        ++s;
        p = itemEnd;
        continue;
    }
  }
}

void pushOneCapture(MatchState *ms, int i, const char *s, const char *e) {
  // Without captures, index 0 stands for the whole match, from s to e.
  if (i >= ms->level) {
    if (i == 0) {
      lua_pushlstring(ms->L, s, static_cast<std::size_t>(e - s));
    } else {
      luaL_error(ms->L, "invalid capture index");
    }
    return;
  }
  const std::ptrdiff_t length = ms->capture[i].length;
  if (length == captureUnfinished) luaL_error(ms->L, "unfinished capture");
  if (length == capturePosition) {
    // The offset from the start becomes Lua's position counted from 1.
    lua_pushinteger(ms->L, ms->capture[i].init - ms->sourceStart + 1);
  } else {
    lua_pushlstring(ms->L, ms->capture[i].init, static_cast<std::size_t>(length));
  }
}

int pushCaptures(MatchState *ms, const char *s, const char *e) {
  // A pattern without captures yields the whole match, unless s is null. find passes null because
  // it already returns the two positions.
  const int levels = ms->level == 0 && s != nullptr ? 1 : ms->level;
  luaL_checkstack(ms->L, levels, "too many captures");
  for (int i = 0; i < levels; ++i) pushOneCapture(ms, i, s, e);
  return levels;
}

std::ptrdiff_t relativePosition(std::ptrdiff_t position, std::size_t length) {
  // For a length of 5, -1 becomes 5 and -5 becomes 1. Anything further back gives 0, which the
  // caller then moves to the start.
  if (position < 0) position += static_cast<std::ptrdiff_t>(length) + 1;
  return position >= 0 ? position : 0;
}

void initState(MatchState *ms, lua_State *L, const char *s, std::size_t length) {
  ms->L = L;
  ms->sourceStart = s;
  ms->sourceEnd = s + length;
  ms->level = 0;
  ms->steps = 0;
}

// A plain search, each candidate position charged with the bytes it compares.
const char *plainFind(MatchState *ms, const char *s, std::size_t length, const char *p,
                      std::size_t patternLength) {
  if (patternLength == 0) return s;
  if (patternLength > length) return nullptr;
  // The last place where the pattern still fits: length 5 and pattern length 2 give offset 3. A
  // longer pattern has already returned, so the subtraction cannot wrap.
  const char *last = s + (length - patternLength);
  for (const char *at = s; at <= last; ++at) {
    step(ms);
    if (*at != *p) continue;
    step(ms, static_cast<int64_t>(patternLength));
    if (std::memcmp(at, p, patternLength) == 0) return at;
  }
  return nullptr;
}

int findOrMatch(lua_State *L, bool find) {
  std::size_t length = 0;
  std::size_t patternLength = 0;
  const char *s = luaL_checklstring(L, 1, &length);
  const char *p = luaL_checklstring(L, 2, &patternLength);
  // Now an offset from 0: -2 on "hello" gives 4, then 3, so the search starts at "lo".
  std::ptrdiff_t init = relativePosition(luaL_optinteger(L, 3, 1), length) - 1;
  if (init < 0) {
    init = 0;
  } else if (static_cast<std::size_t>(init) > length) {
    init = static_cast<std::ptrdiff_t>(length);
  }
  MatchState ms;
  initState(&ms, L, s, length);
  if (find && (lua_toboolean(L, 4) || std::strpbrk(p, specials) == nullptr)) {
    const char *found =
        plainFind(&ms, s + init, length - static_cast<std::size_t>(init), p, patternLength);
    chargeRest(&ms);
    if (found != nullptr) {
      // Positions count from 1 and include the last byte: offset 2 with a pattern of 3 bytes gives
      // 3 and 5.
      lua_pushinteger(L, found - s + 1);
      lua_pushinteger(L, found - s + static_cast<std::ptrdiff_t>(patternLength));
      return 2;
    }
  } else {
    const bool anchor = *p == '^';
    if (anchor) ++p;
    const char *start = s + init;
    // The end of the subject is tried too, so that an empty match can succeed there. Captures of a
    // failed start are dropped by resetting the level.
    do {
      ms.level = 0;
      const char *end = match(&ms, start, p);
      if (end != nullptr) {
        chargeRest(&ms);
        if (find) {
          lua_pushinteger(L, start - s + 1);
          lua_pushinteger(L, end - s);
          return pushCaptures(&ms, nullptr, nullptr) + 2;
        }
        return pushCaptures(&ms, start, end);
      }
    } while (start++ < ms.sourceEnd && !anchor);
    chargeRest(&ms);
  }
  lua_pushnil(L);
  return 1;
}

int countedFind(lua_State *L) {
  return findOrMatch(L, true);
}

int countedMatch(lua_State *L) {
  return findOrMatch(L, false);
}

// The upvalues are the subject, the pattern and the offset to go on from. A leading '^' is not an
// anchor here; match takes it as an ordinary character.
int gmatchStep(lua_State *L) {
  std::size_t length = 0;
  const char *s = lua_tolstring(L, lua_upvalueindex(1), &length);
  const char *p = lua_tostring(L, lua_upvalueindex(2));
  MatchState ms;
  initState(&ms, L, s, length);
  for (const char *from = s + static_cast<std::size_t>(lua_tointeger(L, lua_upvalueindex(3)));
       from <= ms.sourceEnd; ++from) {
    ms.level = 0;
    const char *end = match(&ms, from, p);
    if (end != nullptr) {
      chargeRest(&ms);
      lua_Integer next = end - s;
      // Without this an empty match would be found at the same place for ever. At the end of the
      // subject the offset passes sourceEnd and the next call returns nothing.
      if (end == from) ++next;  // an empty match moves on by one
      lua_pushinteger(L, next);
      lua_replace(L, lua_upvalueindex(3));
      return pushCaptures(&ms, from, end);
    }
  }
  chargeRest(&ms);
  return 0;
}

int countedGmatch(lua_State *L) {
  luaL_checkstring(L, 1);
  luaL_checkstring(L, 2);
  // Drops extra arguments, so that exactly subject, pattern and the starting offset become the
  // three upvalues.
  lua_settop(L, 2);
  lua_pushinteger(L, 0);
  lua_pushcclosure(L, gmatchStep, 3);
  return 1;
}

void addReplacementText(MatchState *ms, luaL_Buffer *b, const char *s, const char *e) {
  std::size_t length = 0;
  const char *text = lua_tolstring(ms->L, 3, &length);
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] != escapeChar) {
      luaL_addchar(b, text[i]);
      continue;
    }
    ++i;
    // An escaped character other than a digit stands for itself, so "%%" gives one '%'.
    if (!std::isdigit(byteOf(text[i]))) {
      luaL_addchar(b, text[i]);
    } else if (text[i] == '0') {
      luaL_addlstring(b, s, static_cast<std::size_t>(e - s));
    } else {
      // '1' gives index 0, which is the whole match when the pattern has no captures.
      pushOneCapture(ms, text[i] - '1', s, e);
      luaL_addvalue(b);
    }
  }
}

void addReplacement(MatchState *ms, luaL_Buffer *b, const char *s, const char *e) {
  lua_State *L = ms->L;
  switch (lua_type(L, 3)) {
    case LUA_TNUMBER:
    case LUA_TSTRING:
      addReplacementText(ms, b, s, e);
      return;
    case LUA_TFUNCTION: {
      // The string buffer may keep pieces on the stack, so the replacement is addressed by its
      // fixed index 3.
      lua_pushvalue(L, 3);
      const int count = pushCaptures(ms, s, e);
      lua_call(L, count, 1);
      break;
    }
    case LUA_TTABLE:
      pushOneCapture(ms, 0, s, e);
      lua_gettable(L, 3);
      break;
    default:
      break;
  }
  // nil or false from the function or table keeps the matched text as it was.
  if (!lua_toboolean(L, -1)) {
    lua_pop(L, 1);
    lua_pushlstring(L, s, static_cast<std::size_t>(e - s));
  } else if (!lua_isstring(L, -1)) {
    luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
  }
  luaL_addvalue(b);
}

int countedGsub(lua_State *L) {
  std::size_t length = 0;
  const char *source = luaL_checklstring(L, 1, &length);
  const char *p = luaL_checkstring(L, 2);
  const int replacementType = lua_type(L, 3);
  // One more than the length, as an empty pattern matches before each byte and at the end: 4 times
  // in "abc".
  const int maxReplacements = luaL_optint(L, 4, static_cast<int>(length + 1));
  const bool anchor = *p == '^';
  if (anchor) ++p;
  luaL_argcheck(L,
                replacementType == LUA_TNUMBER || replacementType == LUA_TSTRING ||
                    replacementType == LUA_TFUNCTION || replacementType == LUA_TTABLE,
                3, "string/function/table expected");
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  MatchState ms;
  initState(&ms, L, source, length);
  int replaced = 0;
  while (replaced < maxReplacements) {
    ms.level = 0;
    const char *end = match(&ms, source, p);
    if (end != nullptr) {
      ++replaced;
      // A replacement function runs script code: what was counted so far is charged first.
      chargeRest(&ms);
      addReplacement(&ms, &b, source, end);
    }
    // A match with text is skipped over. After an empty match or none, one byte is copied and the
    // search moves on, so replacing "" by "-" in "abc" gives "-a-b-c-".
    if (end != nullptr && end > source) {
      source = end;
    } else if (source < ms.sourceEnd) {
      luaL_addchar(&b, *source++);
    } else {
      break;
    }
    if (anchor) break;
  }
  chargeRest(&ms);
  // Appends what the loop did not reach because of the limit or the anchor.
  luaL_addlstring(&b, source, static_cast<std::size_t>(ms.sourceEnd - source));
  luaL_pushresult(&b);
  lua_pushinteger(L, replaced);
  return 2;
}

void setStringFunction(lua_State *L, const char *name, lua_CFunction function) {
  lua_pushcfunction(L, function);
  lua_setfield(L, -2, name);
}

}  // namespace

// Expects the string library to be open already; without its table nothing is installed. Method
// calls such as s:find use the same table and are counted as well.
void installCountedPatternFunctions(lua_State *L) {
  lua_getglobal(L, "string");
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return;
  }
  setStringFunction(L, "find", countedFind);
  setStringFunction(L, "match", countedMatch);
  setStringFunction(L, "gmatch", countedGmatch);
  setStringFunction(L, "gsub", countedGsub);
  // gfind is replaced only where the library has it, so that it offers no uncounted way to match
  // and does not appear where it was absent.
  lua_getfield(L, -1, "gfind");
  const bool hasGfind = lua_isfunction(L, -1);
  lua_pop(L, 1);
  if (hasGfind) setStringFunction(L, "gfind", countedGmatch);
  lua_pop(L, 1);
}

}  // namespace Lua
}  // namespace Shared
