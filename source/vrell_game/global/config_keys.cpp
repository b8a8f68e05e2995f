// The key-binding part of the settings store: binding texts to the SDL 1.2 key codes that the
// window's key events carry. Binding files store these codes and names, so they are SDL 1.2's
// whatever SDL library runs underneath.
#include <cstdint>

#include "global/config.h"
#include "platform/common/path_util.h"
#include "platform/sdl/key_names.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/conversion.h"

namespace Vrell {
namespace Game {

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

}  // namespace

int Config::getSDLKey(const char *key) const {
  std::string value = notFoundValue;
  if (fileLoadedFlags.second) value = fileProperties.second.getString(key, notFoundValue);
  if (value == notFoundValue) value = fileProperties.first.getString(key);
  return translateStringToSDLKey(value);
}

int Config::translateStringToSDLKey(const std::string &value) {
  if (Shared::Util::IsNumeric(value.c_str(), true)) return Shared::Util::parseInt(value);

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
