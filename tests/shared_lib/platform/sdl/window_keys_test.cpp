/*
 * Checks how key codes, key names and typed characters are turned into one another, and which of
 * them a binding or a text field accepts. Most tests walk a table of cases, with keyEvent building
 * the SDL event from plain numbers, so no window or keyboard is needed. A key event carries both a
 * key symbol and the character it typed, and much of what is checked is which of the two decides.
 * The allowed keys are static state of Window, so the tests that fill them use a fixture that
 * empties them again.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sdl/key_names.h"
#include "platform/sdl/window.h"
#include "platform/common/korvane_runtime_error.h"

using namespace Shared::Platform;

namespace {

// Builds a key press from plain integers, so the tables can hold codes directly. A unicode of 0
// stands for a key that types no character.
SDL_KeyboardEvent keyEvent(int sym, int unicode, int mod) {
  SDL_KeyboardEvent event{};
  event.type = SDL_KEYDOWN;
  event.state = SDL_PRESSED;
  event.keysym.sym = static_cast<SDLKey>(sym);
  event.keysym.unicode = static_cast<Uint16>(unicode);
  event.keysym.mod = static_cast<SDLMod>(mod);
  return event;
}

// Clears the set after each test, even one that failed, since it would otherwise carry over into
// the next.
class AllowedKeys : public testing::Test {
 protected:
  void TearDown() override { Window::clearAllowedKeys(); }
};

// Key-binding and language files store these names; they are SDL 1.2's, whatever the SDL
// library in use calls its keys.
TEST(KeyNames, AreThoseOfSdl12) {
  // Many rows sit at the edge of a named range, such as 296 and 297 or 322 and 323. Codes 160 to
  // 255 are numbered from 160, so 255 gives 255 - 160 = 95.
  const struct {
    int key;
    const char *name;
  } cases[] = {{0, "unknown key"},
               {8, "backspace"},
               {13, "return"},
               {27, "escape"},
               {32, "space"},
               {39, "'"},
               {48, "0"},
               {59, ";"},
               {92, "\\"},
               {97, "a"},
               {122, "z"},
               {127, "delete"},
               {128, "unknown key"},
               {160, "world 0"},
               {255, "world 95"},
               {256, "[0]"},
               {268, "[*]"},
               {271, "enter"},
               {272, "equals"},
               {273, "up"},
               {280, "page up"},
               {282, "f1"},
               {285, "f4"},
               {296, "f15"},
               {297, "unknown key"},
               {300, "numlock"},
               {304, "left shift"},
               {308, "left alt"},
               {313, "alt gr"},
               {316, "print screen"},
               {322, "undo"},
               {323, "unknown key"},
               {-1, "unknown key"}};
  for (const auto &c : cases) EXPECT_STREQ(getSdlKeyName(c.key), c.name) << c.key;
}

TEST(KeyCodeFromName, NamesQuotesAndFirstCharacters) {
  // A known name wins, then a character in quotes, then the first character of the text. So "zz"
  // gives 122 for z, and "Up" gives 85 for U because names are matched with their case. "world 12"
  // is 160 + 12 = 172.
  const struct {
    const char *name;
    int code;
  } cases[] = {{"up", 273},    {"a", 97},        {"'x'", 120},      {"zz", 122},
               {"return", 13}, {"enter", 271},   {"left alt", 308}, {"page down", 281},
               {"Up", 85},     {"backspace", 8}, {"world 12", 172}, {"'''", 39},
               {";", 59},      {"[5]", 261},     {"f12", 293}};
  for (const auto &c : cases) EXPECT_EQ(getKeyCodeFromName(c.name), c.code) << c.name;

  try {
    getKeyCodeFromName("");
    FAIL() << "an empty name must throw";
  } catch (const korvane_runtime_error &e) {
    // Only the beginning is compared, so the message may go on after the empty brackets.
    EXPECT_EQ(std::string(e.what()).rfind("Unsupported key name: []", 0), 0u) << e.what();
  }
}

TEST(IsKeyPressed, MatchesBindingsWithTheirModifierRules) {
  const int none = 0;
  const struct {
    // The binding is compared with the typed character or the key symbol, depending on the row.
    // Shift+5 has symbol 53 and types 37: binding 53 fires and binding 37 does not, though binding
    // 33 does fire on the character typed by Shift+1.
    int binding;
    int sym;
    int unicode;
    int mod;
    // When false, the default list applies: the rows show Ctrl and Alt rejecting the key and Shift
    // letting it through.
    bool modifiersAllowed;
    bool expected;
    const char *what;
  } cases[] = {
      {13, 13, 13, none, false, true, "return"},
      {13, 271, 13, none, false, true, "binding of return fires on keypad enter"},
      {271, 13, 13, none, false, true, "binding of keypad enter fires on return"},
      {8, 8, 8, none, false, true, "backspace"},
      {8, 127, 127, none, false, true, "backspace binding fires on delete"},
      {127, 8, 8, none, false, false, "delete binding does not fire on backspace"},
      {127, 127, 127, none, false, true, "delete"},
      {42, 268, 42, none, false, true, "asterisk binding, keypad multiply"},
      {268, 56, 42, KMOD_LSHIFT, false, true, "keypad multiply binding, shifted asterisk"},
      {97, 97, 65, KMOD_LSHIFT, false, true, "a letter fires whatever the shift state"},
      {65, 97, 97, none, false, true, "upper-case binding folds"},
      {33, 49, 33, KMOD_LSHIFT, false, true, "shift+1 typing ! matches 33"},
      {37, 53, 37, KMOD_LSHIFT, false, false, "shift+5 typing % does not match 37"},
      {53, 53, 37, KMOD_LSHIFT, false, true, "shift+5 typing % matches its key symbol"},
      {63, 47, 63, KMOD_RSHIFT, false, true, "question mark fires on the shifted character"},
      {49, 49, 49, KMOD_LCTRL, false, false, "ctrl+1 rejected by the default modifiers"},
      {49, 49, 49, KMOD_LCTRL, true, true, "ctrl+1 matches when modifiers are allowed"},
      {49, 257, 257, none, false, true, "digit binding fires on the keypad digit"},
      {257, 49, 49, none, false, true, "keypad digit binding fires on the digit"},
      {97, 97, 1, KMOD_LCTRL, true, true, "ctrl with a letter falls back to the key symbol"},
      {97, 97, 97, KMOD_RALT, false, false, "alt rejects with the default list"},
      {97, 97, 0x0444, none, false, true, "a Cyrillic letter falls back to its key symbol"},
      {273, 273, 0, none, false, true, "an arrow has no character"},
      {273, 274, 0, none, false, false, "another arrow"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(isKeyPressed(c.binding, keyEvent(c.sym, c.unicode, c.mod), c.modifiersAllowed),
              c.expected)
        << c.what;
  }
}

TEST(IsKeyPressed, TheFirstListedModifierHeldRejects) {
  const SDL_KeyboardEvent shiftA = keyEvent(97, 65, KMOD_LSHIFT);
  // Left Shift is held and stands second in the list, so the whole list is looked through, not
  // just its first entry.
  EXPECT_FALSE(isKeyPressed(97, shiftA, std::vector<int>{KMOD_LCTRL, KMOD_LSHIFT}));
  // Left and right Shift are separate modifiers, so listing the right one does not reject the
  // left.
  EXPECT_TRUE(isKeyPressed(97, shiftA, std::vector<int>{KMOD_RSHIFT, KMOD_LCTRL}));
  // With an empty list no modifier can reject.
  EXPECT_TRUE(isKeyPressed(97, shiftA, std::vector<int>{}));
}

TEST(ExtractKey, CharacterOrKeySymbol) {
  // The arrow types nothing, so both functions fall back to its symbol. They differ on 0x0444:
  // this one returns the symbol 97, the unicode one keeps the character.
  EXPECT_EQ(extractKeyPressed(keyEvent(273, 0, 0)), 273);
  EXPECT_EQ(extractKeyPressed(keyEvent(97, 65, KMOD_LSHIFT)), 65);
  EXPECT_EQ(extractKeyPressed(keyEvent(97, 0x0444, 0)), 97);
  EXPECT_EQ(extractKeyPressedUnicode(keyEvent(97, 0x0444, 0)), 0x0444);
  EXPECT_EQ(extractKeyPressedUnicode(keyEvent(273, 0, 0)), 273);
}

TEST_F(AllowedKeys, ControlAndNavigationKeysAreRefusedUnlessListed) {
  // The refused codes lie in several ranges with gaps between them. For example 296 and 300 are
  // refused while 297 and 299 are accepted.
  const struct {
    int key;
    bool accepted;
  } cases[] = {{8, false},   {9, false},   {12, false},  {13, false},   {19, false},
               {127, false}, {273, false}, {296, false}, {297, true},   {299, true},
               {300, false}, {313, false}, {314, true},  {315, false},  {320, false},
               {321, true},  {97, true},   {32, true},   {0x0444, true}};
  for (const auto &c : cases) {
    // The casts choose between two overloads, one taking a character and one a key symbol. Both
    // must give the same answer.
    EXPECT_EQ(isAllowedInputTextKey(static_cast<uint16_t>(c.key)), c.accepted) << c.key;
    EXPECT_EQ(isAllowedInputTextKey(static_cast<SDLKey>(c.key)), c.accepted) << c.key;
  }

  // Spaces around a piece are ignored, and a quoted character is understood as in
  // getKeyCodeFromName, so 'x' adds 120.
  Window::addAllowedKeys("backspace, return ,'x'");
  EXPECT_TRUE(isAllowedInputTextKey(static_cast<uint16_t>(8)));
  EXPECT_TRUE(isAllowedInputTextKey(static_cast<SDLKey>(13)));
  EXPECT_TRUE(Window::isAllowedKey(120));
  EXPECT_FALSE(isAllowedInputTextKey(static_cast<uint16_t>(9)));

  Window::addAllowedKeys("tab");
  EXPECT_FALSE(Window::isAllowedKey(8)) << "the list replaces the set";
  EXPECT_TRUE(Window::isAllowedKey(9));
  // An entirely empty list is valid and just empties the set, unlike an empty piece between
  // commas.
  Window::addAllowedKeys("");
  EXPECT_FALSE(Window::isAllowedKey(9));
}

TEST_F(AllowedKeys, AnEmptyPieceThrowsWithTheSetPartlyFilled) {
  // Pieces are added as they are read: tab (9) is in the set by the time the empty piece throws,
  // and delete (127) is never reached.
  EXPECT_THROW(Window::addAllowedKeys("tab,,delete"), korvane_runtime_error);
  EXPECT_TRUE(Window::isAllowedKey(9));
  EXPECT_FALSE(Window::isAllowedKey(127));
  // A comma at the end leaves an empty piece behind it, which throws too.
  EXPECT_THROW(Window::addAllowedKeys("tab,"), korvane_runtime_error);
}

}  // namespace
