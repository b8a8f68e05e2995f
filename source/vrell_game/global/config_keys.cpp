// The key-binding part of the settings store: binding texts to the SDL 1.2 key codes that the
// window's key events carry. Binding files store these codes and names, so they are SDL 1.2's
// whatever SDL library runs underneath.
#include <cstdint>

#include "global/config.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/key_names.h"
#include "util/conversion.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

namespace {

struct VirtualKey {
  const char *name;
  int code;  // SDL 1.2 key code
};

constexpr VirtualKey virtualKeys[] = {
    {"vkLeft", 276},    {"vkRight", 275}, {"vkUp", 273},  {"vkDown", 274}, {"vkAdd", 43},
    {"vkSubtract", 45}, {"vkEscape", 27}, {"vkF1", 282},  {"vkF2", 283},   {"vkF3", 284},
    {"vkF4", 285},      {"vkF5", 286},    {"vkF6", 287},  {"vkF7", 288},   {"vkF8", 289},
    {"vkF9", 290},      {"vkF10", 291},   {"vkF11", 292}, {"vkF12", 293},  {"vkPrint", 316},
    {"vkPause", 19},
};

int characterCode(char c) {
  return static_cast<int8_t>(c);
}

// "1a", "1 " and "--" pass the loose numeric test (a digit or '-' first, anything after) but are
// no number; they are read as a name or a character instead.
bool numericStepApplies(const std::string &value, int *number) {
  return Shared::Util::IsNumeric(value.c_str(), true) && Shared::Util::tryParseInt(value, number);
}

bool looksNumericButIsNot(const std::string &value) {
  int number = 0;
  return Shared::Util::IsNumeric(value.c_str(), true) && !numericStepApplies(value, &number);
}

}  // namespace

void Config::reportBindingsThatAreNoNumber() const {
  const auto check = [](const Properties &layer, const std::string &path) {
    for (int i = 0; i < layer.getPropertyCount(); ++i) {
      const std::string value = layer.getValueAt(i);
      if (!looksNumericButIsNot(value)) continue;
      KORVANE_TRACE(SystemFlags::debugError,
                    " Error [key binding %s=%s in [%s] is no number; it is read as a key name or "
                    "character]\n",
                    layer.getKeyAt(i).c_str(), value.c_str(), path.c_str());
    }
  };
  if (fileLoadedFlags.first) check(fileProperties.first, fileName.first);
  if (fileLoadedFlags.second) check(fileProperties.second, fileName.second);
}

int Config::getSDLKey(const char *key) const {
  std::string value = notFoundValue;
  if (fileLoadedFlags.second) value = fileProperties.second.getString(key, notFoundValue);
  if (value == notFoundValue) value = fileProperties.first.getString(key);
  return translateStringToSDLKey(value);
}

int Config::translateStringToSDLKey(const std::string &value) {
  int number = 0;
  if (numericStepApplies(value, &number)) return number;

  if (Shared::PlatformCommon::startsWith(value, "vk")) {
    for (const VirtualKey &key : virtualKeys) {
      if (value == key.name) return key.code;
    }
    throw Shared::Platform::korvane_runtime_error("Unsupported key translation [" + value + "]");
  }

  if (value.size() == 3 && value[0] == '\'' && value[2] == '\'') return characterCode(value[1]);
  if (value.size() >= 2) {
    for (int code = 0; code < Shared::Platform::sdlKeyCount; ++code) {
      if (value == Shared::Platform::getSdlKeyName(code)) return code;
    }
  }
  return characterCode(value[0]);
}

}  // namespace Game
}  // namespace Vrell
