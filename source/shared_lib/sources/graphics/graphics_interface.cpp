#include "graphics/graphics_interface.h"

#include "graphics/context.h"

namespace Shared {
namespace Graphics {

GraphicsInterface &GraphicsInterface::getInstance() {
  static GraphicsInterface instance;
  return instance;
}

void GraphicsInterface::setCurrentContext(Context *context) {
  currentContext = context;
  if (context != nullptr) context->makeCurrent();
}

}  // namespace Graphics
}  // namespace Shared
