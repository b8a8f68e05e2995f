// Matching keyboard events against bound key codes, and the keys that text fields accept.
#include <cstdio>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/key_names.h"
#include "platform/sdl/window.h"
#include "util/conversion.h"
#include "util/source_file.h"
#include "util/system_flags.h"

using Shared::Util::SystemFlags;

namespace Shared {
namespace Platform {

namespace {

// The characters a bound key still matches while Shift is held: those that keyboard layouts put
// on shifted keys, so that a binding of '?' fires on Shift+/ (268 is the keypad multiply).
bool isShiftedCharacter(int code) {
  switch (code) {
    case 33:
    case 34:
    case 35:
    case 36:
    case 38:
    case 39:
    case 40:
    case 41:
    case 42:
    case 43:
    case 44:
    case 45:
    case 46:
    case 47:
    case 58:
    case 60:
    case 62:
    case 63:
    case 64:
    case 94:
    case 95:
    case 96:
    case 268:
      return true;
    default:
      // Digits count too, since some keyboard layouts put them on shifted keys.
      return code >= '0' && code <= '9';
  }
}

bool isDigit(int code) {
  return code >= '0' && code <= '9';
}
bool isKeypadDigit(int code) {
  return code >= SDLK_KP0 && code <= SDLK_KP9;
}

int foldUpperCase(int code) {
  // 'A' (65) becomes 65 - 65 + 97 = 97, which is 'a'; codes outside A to Z pass through unchanged.
  return code >= 'A' && code <= 'Z' ? code - 'A' + 'a' : code;
}

// Expects both codes already folded to lower case. Main and keypad versions of Enter, asterisk and
// the digits match in both directions.
bool keysMatch(int compareKey, int candidate) {
  if (candidate == compareKey) return true;
  if (compareKey == SDLK_RETURN && candidate == SDLK_KP_ENTER) return true;
  if (compareKey == SDLK_KP_ENTER && candidate == SDLK_RETURN) return true;
  if (compareKey == SDLK_ASTERISK && candidate == SDLK_KP_MULTIPLY) return true;
  if (compareKey == SDLK_KP_MULTIPLY && candidate == SDLK_ASTERISK) return true;
  // A Backspace binding also fires on Delete, not the other way round.
  if (compareKey == SDLK_BACKSPACE && candidate == SDLK_DELETE) return true;
  // '5' is 53, so it also accepts 53 - 48 + 256 = 261, which is SDLK_KP5; the next line does the
  // reverse.
  if (isDigit(compareKey) && candidate == compareKey - '0' + SDLK_KP0) return true;
  if (isKeypadDigit(compareKey) && candidate == compareKey - SDLK_KP0 + '0') return true;
  return false;
}

bool isNonTextKey(int key) {
  switch (key) {
    case SDLK_BACKSPACE:
    case SDLK_TAB:
    case SDLK_CLEAR:
    case SDLK_RETURN:
    case SDLK_PAUSE:
    case SDLK_DELETE:
      return true;
    default:
      // The keypad digits lie below SDLK_UP and so outside these ranges, which leaves them usable
      // as text.
      return (key >= SDLK_UP && key <= SDLK_F15) || (key >= SDLK_NUMLOCK && key <= SDLK_MODE) ||
             (key >= SDLK_HELP && key <= SDLK_POWER);
  }
}

bool allowedInputTextKey(int key) {
  // The allowed list is asked first, so a listed key passes even when isNonTextKey would reject
  // it.
  if (Window::isAllowedKey(static_cast<uint16_t>(key))) return true;
  const bool result = !isNonTextKey(key);
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf(KORVANE_LOCATION_FORMAT " pressed key [%d - %s] result = %d\n",
                KORVANE_LOCATION_ARGS, key, getSdlKeyName(key), result);
  }
  KORVANE_TRACE(SystemFlags::debugSystem, " pressed key [%d - %s] result = %d\n", key,
                getSdlKeyName(key), result);
  return result;
}

}  // namespace

// Picks one code for the event, either its character or its key symbol, compares it with the
// binding, and then lets held modifiers veto the match.
bool isKeyPressed(int compareKey, const SDL_KeyboardEvent &input,
                  const std::vector<int> &modifiersToCheck) {
  const int unicode = input.keysym.unicode;
  const int mod = input.keysym.mod;
  const bool shift = (mod & keyModShift) != 0;
  const bool ctrl = (mod & keyModCtrl) != 0;
  const bool alt = (mod & keyModAlt) != 0;

  int candidate = 0;
  // The character is trusted only where modifiers do not distort it. Shift+/ on a US layout gives
  // 63 and matches a '?' binding; Shift+A gives 65, which is not in the shifted set, so the symbol
  // 'a' is used; Ctrl+A gives control code 1, and again the symbol decides.
  if (unicode != 0) {
    if (!ctrl && !alt && !shift) {
      candidate = unicode;
    } else if (shift && isShiftedCharacter(unicode)) {
      candidate = unicode;
    } else if (ctrl && (isDigit(unicode) || isKeypadDigit(unicode))) {
      candidate = unicode;
    }
  }
  // Characters beyond SDL's key range cannot be compared with key codes, so the symbol stands in
  // for them as well.
  if (candidate == 0 || candidate >= sdlKeyCount) candidate = input.keysym.sym;

  candidate = foldUpperCase(candidate);
  compareKey = foldUpperCase(compareKey);
  if (!keysMatch(compareKey, candidate)) return false;

  // A single held modifier from the list is enough to reject. Testing after the match keeps the
  // trace to keys that would otherwise have fired.
  for (const int modifier : modifiersToCheck) {
    if ((mod & modifier) != 0) {
      KORVANE_TRACE(SystemFlags::debugSystem,
                    " result *WOULD HAVE BEEN TRUE* but is false due to: input.keysym.mod = %d "
                    "modifiersToCheck[i] = %d\n",
                    mod, modifier);
      return false;
    }
  }
  return true;
}

// With modifiersAllowed false, a held Ctrl or Alt rejects the key; Shift does not, in either case.
bool isKeyPressed(int compareKey, const SDL_KeyboardEvent &input, bool modifiersAllowed) {
  static const std::vector<int> defaultModifiers = {KMOD_LCTRL, KMOD_RCTRL, KMOD_LALT, KMOD_RALT};
  static const std::vector<int> noModifiers;
  return isKeyPressed(compareKey, input, modifiersAllowed ? noModifiers : defaultModifiers);
}

// Prefers the typed character, but only inside SDL's key range, so that the result can always be
// used as a key code.
int extractKeyPressed(const SDL_KeyboardEvent &input) {
  const int unicode = input.keysym.unicode;
  if (unicode >= 1 && unicode < sdlKeyCount) return unicode;
  return input.keysym.sym;
}

// Unlike extractKeyPressed, this keeps characters of any value and falls back to the symbol only
// when there is none.
uint16_t extractKeyPressedUnicode(const SDL_KeyboardEvent &input) {
  if (input.keysym.unicode != 0) return input.keysym.unicode;
  return static_cast<uint16_t>(input.keysym.sym);
}

bool isAllowedInputTextKey(uint16_t key) {
  return allowedInputTextKey(key);
}
bool isAllowedInputTextKey(SDLKey key) {
  return allowedInputTextKey(key);
}

bool isAllowedInputTextEvent(const SDL_KeyboardEvent &input) {
  // From 0x100 up, character numbers overlap SDL's codes for special keys: the letter U+0111 is
  // 273, the same number as SDLK_UP, and would be refused as an arrow key if it went through the
  // key test.
  if (input.keysym.unicode >= 0x100) return true;
  return allowedInputTextKey(extractKeyPressed(input));
}

bool Window::isKeyStateModPressed(int modifierMask) {
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf("isKeyStateModPressed mod = %d, keystate.mod = %d, keystate.mod & mod = %d\n",
                modifierMask, keystate.mod, keystate.mod & modifierMask);
  }
  // True when at least one bit of the mask is set; it does not require all of them.
  return (keystate.mod & modifierMask) != 0;
}

// Reads the stored keystate, which a key release overwrites too, so the answer may be the key just
// let go.
uint16_t Window::extractLastKeyPressed() {
  if (keystate.unicode != 0) return keystate.unicode;
  return static_cast<uint16_t>(keystate.sym);
}

bool Window::isAllowedKey(uint16_t key) {
  // Presence in the map is what counts; the stored value is not looked at.
  const bool result = allowedKeys.find(key) != allowedKeys.end();
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf("key: %d [%s] allowed result: %d\n", key, getSdlKeyName(key), result);
  }
  return result;
}

// Replaces the whole list; an empty string just clears it. An empty piece, as in "a,,b", makes
// getKeyCodeFromName throw, and the keys added before it stay in the list.
void Window::addAllowedKeys(const std::string &keyList) {
  allowedKeys.clear();
  if (keyList.empty()) return;
  std::string::size_type start = 0;
  while (true) {
    const std::string::size_type comma = keyList.find(',', start);
    const std::string piece = Util::trim(
        keyList.substr(start, comma == std::string::npos ? std::string::npos : comma - start), " ");
    const uint16_t key = getKeyCodeFromName(piece);
    allowedKeys[key] = true;
    if (SystemFlags::VERBOSE_MODE_ENABLED) {
      std::printf("key: %d [%s] IS ALLOWED\n", key, piece.c_str());
    }
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

void Window::clearAllowedKeys() {
  allowedKeys.clear();
}

// Turns a name into a key code: 'x' in single quotes gives 120, a name of two or more characters
// is searched in SDL's key names, and anything else falls back to its first byte.
uint16_t getKeyCodeFromName(const std::string &name) {
  if (name.empty()) throw korvane_runtime_error("Unsupported key name: [" + name + "]");
  // Going through unsigned char keeps bytes above 127 positive: 0xE9 gives 233, where a signed
  // char would widen to 65513.
  const auto byte = [](char c) { return static_cast<uint16_t>(static_cast<unsigned char>(c)); };
  if (name.size() == 3 && name.front() == '\'' && name.back() == '\'') return byte(name[1]);
  if (name.size() >= 2) {
    // A linear search in which the lowest code wins if two keys share a name. It runs over the
    // whole key range, so it suits reading settings better than handling each event.
    for (int key = 0; key < sdlKeyCount; ++key) {
      if (name == getSdlKeyName(key)) return static_cast<uint16_t>(key);
    }
  }
  return byte(name[0]);
}

}  // namespace Platform
}  // namespace Shared
