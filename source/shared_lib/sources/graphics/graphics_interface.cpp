/*
 * Keeps the one graphics factory and current context that the program shares, and throws a
 * readable error when objects are requested before a factory is installed.
 */
#include "graphics/graphics_interface.h"

#include <string>

#include "graphics/context.h"
#include "platform/common/korvane_runtime_error.h"

namespace Shared {
namespace Graphics {

GraphicsInterface &GraphicsInterface::getInstance() {
  static GraphicsInterface instance;
  return instance;
}

GraphicsFactory &GraphicsInterface::requireFactory(const char *objects) const {
  if (factory == nullptr) {
    throw Platform::korvane_runtime_error(
        "No graphics factory is installed: " + std::string(objects) + " cannot be created");
  }
  return *factory;
}

void GraphicsInterface::setCurrentContext(Context *context) {
  currentContext = context;
  // Null only forgets the context; nothing is released here.
  if (context != nullptr) context->makeCurrent();
}

}  // namespace Graphics
}  // namespace Shared
