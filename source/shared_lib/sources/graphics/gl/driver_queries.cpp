/*
 * Answers questions about the OpenGL driver through one replaceable object, so that callers of
 * getInstance can be given other answers. Extension checks, strings and limits are forwarded to
 * the functions of opengl.cpp, while the version and entry-point checks ask GLEW directly. The
 * strings and limits need a current OpenGL context.
 */
#include "graphics/gl/driver_queries.h"

#include <GL/glew.h>

#include "graphics/gl/opengl.h"

namespace Shared {
namespace Graphics {
namespace Gl {

namespace {
DriverQueries *replacementQueries = nullptr;
}

DriverQueries &DriverQueries::getInstance() {
  if (replacementQueries != nullptr) return *replacementQueries;
  static DriverQueries driver;
  return driver;
}

// The pointer is only stored: the replacement stays the caller's and must outlive its use. Passing
// null brings back the built-in object.
void DriverQueries::replaceInstance(DriverQueries *replacement) {
  replacementQueries = replacement;
}

bool DriverQueries::hasActiveTexture() const {
  // GLEW keeps this as a function pointer, null until the entry point is loaded.
  return glActiveTexture != nullptr;
}

bool DriverQueries::isVersionSupported(const char *versionName) const {
  return glewIsSupported(versionName) == GL_TRUE;
}

bool DriverQueries::isExtensionSupported(const char *extensionName) const {
  return isGlExtensionSupported(extensionName);
}

const char *DriverQueries::getVersion() const {
  return getGlVersion();
}
const char *DriverQueries::getRenderer() const {
  return getGlRenderer();
}
const char *DriverQueries::getVendor() const {
  return getGlVendor();
}
const char *DriverQueries::getExtensions() const {
  return getGlExtensions();
}
const char *DriverQueries::getPlatformExtensions() const {
  return getGlPlatformExtensions();
}

int DriverQueries::getMaxLights() const {
  return getGlMaxLights();
}
int DriverQueries::getMaxTextureSize() const {
  return getGlMaxTextureSize();
}
int DriverQueries::getMaxTextureUnits() const {
  return getGlMaxTextureUnits();
}
int DriverQueries::getModelviewStackDepth() const {
  return getGlModelviewStackDepth();
}
int DriverQueries::getProjectionStackDepth() const {
  return getGlProjectionStackDepth();
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
