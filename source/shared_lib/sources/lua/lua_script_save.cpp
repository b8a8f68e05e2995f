// The saved form of a script's variables. Its element and attribute names, their order and the
// Lua 5.1 type codes are read by stored games and by peers that receive a running match, so
// none of them may change.
#include <charconv>
#include <cmath>
#include <lua.hpp>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "lua/lua_script.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/conversion.h"
#include "xml/xml_node.h"

using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatInt64;
using Shared::Xml::XmlNode;

namespace Shared {
namespace Lua {

namespace {

// One scalar of the saved form: a boolean, number or string, tagged with its Lua type code.
struct SavedScalar {
  int type = LUA_TNIL;
  bool boolean = false;
  lua_Number number = 0;
  std::string text;
};

struct SavedVariable {
  std::string name;
  SavedScalar scalar;  // type LUA_TTABLE when the variable is a table
  std::vector<std::pair<SavedScalar, SavedScalar>> elements;
};

// The whole text must be a number in the "C" form; no locale is consulted.
bool parseNumber(const std::string &text, lua_Number *value) {
  const char *end = text.data() + text.size();
  const std::from_chars_result result = std::from_chars(text.data(), end, *value);
  return result.ec == std::errc() && result.ptr == end;
}

std::string formatWithDigits(lua_Number value, int significantDigits) {
  char buffer[64];
  const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value,
                                                    std::chars_format::general, significantDigits);
  return std::string(buffer, result.ptr);
}

// Lua's own text form ("%.14g") wherever it reads back to the same number, which keeps the
// saves of ordinary values as they always were; otherwise 17 significant digits, which every
// double reads back from exactly.
std::string numberText(lua_Number value) {
  std::string text = formatWithDigits(value, 14);
  lua_Number back = 0;
  if (std::isnan(value) || (parseNumber(text, &back) && back == value)) return text;
  return formatWithDigits(value, 17);
}

// Reads the scalar at index into out; false when the value is of another type. Strings end at
// their first zero byte, which an XML attribute cannot hold.
bool readScalar(lua_State *L, int index, bool booleanAsDigit, SavedScalar &out) {
  out.type = lua_type(L, index);
  switch (out.type) {
    case LUA_TBOOLEAN:
      out.boolean = lua_toboolean(L, index) != 0;
      // Through a std::string: g++ 12 warns falsely (-Wrestrict) on assigning the literals.
      out.text = std::string(booleanAsDigit ? (out.boolean ? "1" : "0")
                                            : (out.boolean ? "true" : "false"));
      return true;
    case LUA_TNUMBER:
      out.number = lua_tonumber(L, index);
      out.text = numberText(out.number);
      return true;
    case LUA_TSTRING:
      out.text = lua_tostring(L, index);
      return true;
    default:
      return false;
  }
}

// Collects the table at the top of the stack; false when any key or value is not a scalar,
// which leaves the whole variable unsaved. Booleans inside a table are written as "1" and "0",
// the form its loader reads them in.
bool readTable(lua_State *L, std::vector<std::pair<SavedScalar, SavedScalar>> &elements) {
  const int table = lua_gettop(L);
  lua_pushnil(L);
  while (lua_next(L, table) != 0) {
    SavedScalar key;
    SavedScalar value;
    // The key stays on the stack for lua_next: a copy is read, never the key itself.
    lua_pushvalue(L, -2);
    const bool keyIsScalar = readScalar(L, -1, true, key);
    lua_pop(L, 1);
    if (!keyIsScalar || !readScalar(L, -1, true, value)) {
      lua_pop(L, 2);
      return false;
    }
    elements.emplace_back(std::move(key), std::move(value));
    lua_pop(L, 1);
  }
  return true;
}

void addTypeAttribute(XmlNode *node, const char *name, int type) {
  node->addAttribute(name, formatInt64(type));
}

// --- Loading ------------------------------------------------------------------------------

[[noreturn]] void throwBadVariable(const std::string &name, const std::string &problem) {
  throw korvane_runtime_error("Can not restore the saved Lua variable [" + name + "]: " + problem);
}

std::string typeProblem(const char *attributeName, int type) {
  return std::string("unknown ") + attributeName + " " + formatInt64(type);
}

lua_Number readNumber(const std::string &variable, const std::string &attributeName,
                      const std::string &text) {
  lua_Number value = 0;
  if (!parseNumber(text, &value))
    throwBadVariable(variable, attributeName + " is not a number: [" + text + "]");
  return value;
}

// A scalar of a "Table" element; booleans there are integers, non-zero meaning true.
SavedScalar readElementScalar(const std::string &variable, const XmlNode *element,
                              const char *typeName, const char *valueName) {
  SavedScalar scalar;
  scalar.type = element->getAttribute(typeName)->getIntValue();
  const Shared::Xml::XmlAttribute *attribute = element->getAttribute(valueName);
  switch (scalar.type) {
    case LUA_TBOOLEAN:
      scalar.boolean = attribute->getIntValue() != 0;
      break;
    case LUA_TNUMBER:
      scalar.number = readNumber(variable, valueName, attribute->getValue());
      break;
    case LUA_TSTRING:
      scalar.text = attribute->getValue();
      break;
    default:
      throwBadVariable(variable, typeProblem(typeName, scalar.type));
  }
  return scalar;
}

SavedVariable readVariable(const XmlNode *node) {
  SavedVariable variable;
  variable.name = node->getAttribute("variable")->getValue();
  SavedScalar &scalar = variable.scalar;
  scalar.type = node->getAttribute("value_type")->getIntValue();
  switch (scalar.type) {
    case LUA_TBOOLEAN:
      scalar.boolean = node->getAttribute("value")->getBoolValue();
      break;
    case LUA_TNUMBER:
      scalar.number = readNumber(variable.name, "value", node->getAttribute("value")->getValue());
      break;
    case LUA_TSTRING:
      scalar.text = node->getAttribute("value")->getValue();
      break;
    case LUA_TTABLE:
      for (const XmlNode *element : node->getChildList("Table")) {
        SavedScalar key = readElementScalar(variable.name, element, "key_type", "key");
        // Lua refuses a NaN key (a raw set would raise an error).
        if (key.type == LUA_TNUMBER && std::isnan(key.number))
          throwBadVariable(variable.name, "a table key is not a number");
        variable.elements.emplace_back(
            std::move(key), readElementScalar(variable.name, element, "value_type", "value"));
      }
      break;
    default:
      throwBadVariable(variable.name, typeProblem("value_type", scalar.type));
  }
  return variable;
}

void pushScalar(lua_State *L, const SavedScalar &scalar) {
  switch (scalar.type) {
    case LUA_TBOOLEAN:
      lua_pushboolean(L, scalar.boolean ? 1 : 0);
      break;
    case LUA_TNUMBER:
      lua_pushnumber(L, scalar.number);
      break;
    default:
      lua_pushlstring(L, scalar.text.data(), scalar.text.size());
      break;
  }
}

// Runs under lua_cpcall, so that a memory error or an error of the script's own metamethods on
// the global table comes back as a status, not as a panic. It leaves by longjmp on such errors:
// no object with a destructor may live in this frame or in those it calls.
int setSavedGlobals(lua_State *L) {
  const auto *variables = static_cast<const std::vector<SavedVariable> *>(lua_touserdata(L, 1));
  for (std::size_t i = 0; i < variables->size(); ++i) {
    const SavedVariable &variable = (*variables)[i];
    if (variable.scalar.type == LUA_TTABLE) {
      lua_createtable(L, 0, 0);
      for (std::size_t k = 0; k < variable.elements.size(); ++k) {
        pushScalar(L, variable.elements[k].first);
        pushScalar(L, variable.elements[k].second);
        lua_rawset(L, -3);
      }
    } else {
      pushScalar(L, variable.scalar);
    }
    lua_setglobal(L, variable.name.c_str());
  }
  return 0;
}

}  // namespace

void LuaScript::saveGame(XmlNode *rootNode) {
  lua_State *L = luaState;
  std::vector<SavedVariable> variables;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    // Library entries such as "_G" and "_VERSION" start with an underscore.
    const bool named = lua_type(L, -2) == LUA_TSTRING && lua_tostring(L, -2)[0] != '\0' &&
                       lua_tostring(L, -2)[0] != '_';
    if (named) {
      SavedVariable variable;
      variable.name = lua_tostring(L, -2);
      bool saved = false;
      if (lua_type(L, -1) == LUA_TTABLE) {
        variable.scalar.type = LUA_TTABLE;
        saved = readTable(L, variable.elements);
      } else {
        saved = readScalar(L, -1, false, variable.scalar);
      }
      if (saved) variables.push_back(std::move(variable));
    }
    lua_pop(L, 1);
  }

  for (const SavedVariable &variable : variables) {
    XmlNode *node = rootNode->addChild("LuaScript");
    node->addAttribute("variable", variable.name);
    if (variable.scalar.type != LUA_TTABLE || variable.elements.empty()) {
      node->addAttribute("value", variable.scalar.text);
      addTypeAttribute(node, "value_type", variable.scalar.type);
      continue;
    }
    addTypeAttribute(node, "value_type", LUA_TTABLE);
    for (const auto &[key, value] : variable.elements) {
      XmlNode *element = node->addChild("Table");
      addTypeAttribute(element, "key_type", key.type);
      element->addAttribute("key", key.text);
      element->addAttribute("value", value.text);
      addTypeAttribute(element, "value_type", value.type);
    }
  }
}

void LuaScript::loadGame(const XmlNode *rootNode) {
  std::vector<SavedVariable> variables;
  for (const XmlNode *node : rootNode->getChildList("LuaScript"))
    variables.push_back(readVariable(node));

  const int status = lua_cpcall(luaState, setSavedGlobals, &variables);
  if (status != 0)
    throw korvane_runtime_error("Error restoring the saved Lua variables: " +
                                errorToString(status));
}

}  // namespace Lua
}  // namespace Shared
