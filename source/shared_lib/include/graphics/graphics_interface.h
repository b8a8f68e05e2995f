// The process-wide holder of the chosen graphics factory and of the current rendering context.
// It owns neither. Main thread only.
#pragma once

namespace Shared {
namespace Graphics {

class Context;
class GraphicsFactory;

class GraphicsInterface {
 public:
  static GraphicsInterface &getInstance();

  void setFactory(GraphicsFactory *newFactory) { factory = newFactory; }
  GraphicsFactory *getFactory() const { return factory; }
  // The factory; without one throws korvane_runtime_error "No graphics factory is installed: "
  // followed by what cannot be created and " cannot be created".
  GraphicsFactory &requireFactory(const char *objects) const;

  // Stores the context and makes it current.
  void setCurrentContext(Context *context);
  Context *getCurrentContext() const { return currentContext; }

 private:
  GraphicsInterface() = default;

  GraphicsFactory *factory = nullptr;
  Context *currentContext = nullptr;
};

}  // namespace Graphics
}  // namespace Shared
