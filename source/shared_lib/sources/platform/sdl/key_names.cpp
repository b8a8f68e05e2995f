/*
 * Turns SDL key codes into readable names. A table indexed by key code is filled once, from an
 * explicit list and from rules for the regular ranges, and lookups then only read it. Codes
 * outside the table and codes inside it that nothing names both give the same "unknown key" text,
 * so callers get a printable string for whatever number they pass.
 */
#include "platform/sdl/key_names.h"

#include <array>
#include <string>

namespace Shared {
namespace Platform {

namespace {

// One explicitly listed code and its name; the literal is copied into the table when that is
// built.
struct KeyName {
  int key;
  const char *name;
};

// Each code here is used directly as an index into the table, so it must be at least 0 and below
// sdlKeyCount. Printable keys carry their ASCII code, which is why 48 to 57 and 97 to 122 are
// absent: the constructor fills those. Brackets tell keypad keys from the main ones, as "[0]" at
// 256 against "0" at 48.
constexpr KeyName namedKeys[] = {{8, "backspace"},
                                 {9, "tab"},
                                 {12, "clear"},
                                 {13, "return"},
                                 {19, "pause"},
                                 {27, "escape"},
                                 {32, "space"},
                                 {33, "!"},
                                 {34, "\""},
                                 {35, "#"},
                                 {36, "$"},
                                 {38, "&"},
                                 {39, "'"},
                                 {40, "("},
                                 {41, ")"},
                                 {42, "*"},
                                 {43, "+"},
                                 {44, ","},
                                 {45, "-"},
                                 {46, "."},
                                 {47, "/"},
                                 {58, ":"},
                                 {59, ";"},
                                 {60, "<"},
                                 {61, "="},
                                 {62, ">"},
                                 {63, "?"},
                                 {64, "@"},
                                 {91, "["},
                                 {92, "\\"},
                                 {93, "]"},
                                 {94, "^"},
                                 {95, "_"},
                                 {96, "`"},
                                 {127, "delete"},
                                 {256, "[0]"},
                                 {257, "[1]"},
                                 {258, "[2]"},
                                 {259, "[3]"},
                                 {260, "[4]"},
                                 {261, "[5]"},
                                 {262, "[6]"},
                                 {263, "[7]"},
                                 {264, "[8]"},
                                 {265, "[9]"},
                                 {266, "[.]"},
                                 {267, "[/]"},
                                 {268, "[*]"},
                                 {269, "[-]"},
                                 {270, "[+]"},
                                 {271, "enter"},
                                 {272, "equals"},
                                 {273, "up"},
                                 {274, "down"},
                                 {275, "right"},
                                 {276, "left"},
                                 {277, "insert"},
                                 {278, "home"},
                                 {279, "end"},
                                 {280, "page up"},
                                 {281, "page down"},
                                 {282, "f1"},
                                 {283, "f2"},
                                 {284, "f3"},
                                 {285, "f4"},
                                 {286, "f5"},
                                 {287, "f6"},
                                 {288, "f7"},
                                 {289, "f8"},
                                 {290, "f9"},
                                 {291, "f10"},
                                 {292, "f11"},
                                 {293, "f12"},
                                 {294, "f13"},
                                 {295, "f14"},
                                 {296, "f15"},
                                 {300, "numlock"},
                                 {301, "caps lock"},
                                 {302, "scroll lock"},
                                 {303, "right shift"},
                                 {304, "left shift"},
                                 {305, "right ctrl"},
                                 {306, "left ctrl"},
                                 {307, "right alt"},
                                 {308, "left alt"},
                                 {309, "right meta"},
                                 {310, "left meta"},
                                 {311, "left super"},
                                 {312, "right super"},
                                 {313, "alt gr"},
                                 {314, "compose"},
                                 {315, "help"},
                                 {316, "print screen"},
                                 {317, "sys req"},
                                 {318, "break"},
                                 {319, "menu"},
                                 {320, "power"},
                                 {321, "euro"},
                                 {322, "undo"}};

// Digits, letters and the 96 "world" keys are named by rule rather than listed.
struct KeyNameTable {
  // Strings rather than pointers, because the names made by rule need storage of their own.
  std::array<std::string, sdlKeyCount> names;

  KeyNameTable() {
    // Must come first, as it overwrites all entries. What the later steps don't touch, such as 37
    // or 297 to 299, keeps this text.
    names.fill("unknown key");
    // The listed codes don't overlap the three ranges below, so these four steps could run in any
    // order; a new entry inside one of those ranges would be overwritten.
    for (const KeyName &entry : namedKeys) names[entry.key] = entry.name;
    // The key code is the character itself: 55 becomes the one-character string "7".
    for (int key = '0'; key <= '9'; ++key) names[key] = std::string(1, static_cast<char>(key));
    for (int key = 'a'; key <= 'z'; ++key) names[key] = std::string(1, static_cast<char>(key));
    // Numbering starts at zero: 160 is "world 0", 233 is "world 73" and 255 is "world 95".
    for (int key = 160; key <= 255; ++key) names[key] = "world " + std::to_string(key - 160);
  }
};

}  // namespace

const char *getSdlKeyName(int key) {
  // Built on the first call, and the language guarantees that only one thread builds it. Being
  // const afterwards, it can be read from several threads without a lock.
  static const KeyNameTable table;
  // The array's index operator does not check its range, so negative and too large codes must be
  // turned away first.
  if (key < 0 || key >= sdlKeyCount) return "unknown key";
  // The pointer belongs to the table, whose strings no longer change; callers must not free it.
  return table.names[key].c_str();
}

}  // namespace Platform
}  // namespace Shared
