#include "types/type_loading.h"

#include <SDL/SDL.h>

#include "facilities/game_util.h"
#include "facilities/logger.h"
#include "global/lang.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"
#include "util/properties.h"

namespace Vrell {
namespace Game {

Shared::Xml::TagReplacementMap techTreeTagMap(const std::string &techTreePath) {
  const Shared::Util::Properties::PropertyMap extraTags = {
      {commonDataPathTag, techTreePath + "/commondata/"}};
  return Shared::Util::Properties::buildTagReplacementMap(&extraTags);
}

void recordLoadedFile(LoadedFileList &loadedFileList, const std::string &path,
                      const std::string &parentLoader, const std::string &asWritten) {
  loadedFileList[path].emplace_back(parentLoader, asWritten);
}

std::string formatLoadingText(const std::string &format, const std::string &name) {
  std::string result;
  result.reserve(format.size() + name.size());
  bool nameUsed = false;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '%') {
        result += '%';
        ++i;
        continue;
      }
      if (format[i + 1] == 's' && !nameUsed) {
        result += name;
        nameUsed = true;
        ++i;
        continue;
      }
    }
    result += format[i];
  }
  return result;
}

float floatValue(const Shared::Xml::XmlNode *node, const char *childName) {
  return node->getChild(childName)->getAttribute("value")->getFloatValue();
}

float floatValue(const Shared::Xml::XmlNode *node, const char *childName, float min, float max) {
  return node->getChild(childName)->getAttribute("value")->getFloatValue(min, max);
}

int intValue(const Shared::Xml::XmlNode *node, const char *childName) {
  return node->getChild(childName)->getAttribute("value")->getIntValue();
}

int intValue(const Shared::Xml::XmlNode *node, const char *childName, int absent) {
  return node->hasChild(childName) ? intValue(node, childName) : absent;
}

bool boolValue(const Shared::Xml::XmlNode *node, const char *childName) {
  return node->getChild(childName)->getAttribute("value")->getBoolValue();
}

bool boolValue(const Shared::Xml::XmlNode *node, const char *childName, bool absent) {
  return node->hasChild(childName) ? boolValue(node, childName) : absent;
}

std::string restrictedValue(const Shared::Xml::XmlNode *node, const char *childName) {
  return node->getChild(childName)->getAttribute("value")->getRestrictedValue();
}

void announceLoading(const std::string &key, const std::string &name) {
  Logger::getInstance().add(
      formatLoadingText(Lang::getInstance().get(key), formatNameForDisplay(name)), true);
}

void processLoaderEvents() {
  if (Shared::Platform::RuntimeFlags::headless || SDL_WasInit(SDL_INIT_VIDEO) == 0 ||
      SDL_GetVideoSurface() == nullptr) {
    return;
  }
  if (!Shared::Platform::Window::handleEvent()) {
    // The pump took the quit request; the main loop must still see it once loading is over.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
  SDL_PumpEvents();
}

}  // namespace Game
}  // namespace Vrell
