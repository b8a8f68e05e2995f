/*
 * Looks up a graphics factory by its exact name in one shared repository built on first use; the
 * repository keeps ownership of the factories, and an unknown name throws.
 */
#include "graphics/factory_repository.h"

#include "platform/common/korvane_runtime_error.h"

namespace Shared {
namespace Graphics {

FactoryRepository &FactoryRepository::getInstance() {
  static FactoryRepository repository;
  return repository;
}

GraphicsFactory *FactoryRepository::getGraphicsFactory(const std::string &name) {
  if (name == "OpenGL") return &graphicsFactoryGl;
  if (name == "OpenGL2") return &graphicsFactoryGl2;
  throw Platform::korvane_runtime_error("Unknown graphics factory: [" + name + "]");
}

}  // namespace Graphics
}  // namespace Shared
