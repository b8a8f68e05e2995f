/*
 * Wraps the OpenGL driver queries and remembers which extensions are supported. Strings and limits
 * are asked afresh on each call, while extension answers go into one mutex-guarded cache shared by
 * the process. Support for vertex buffers has its own entry there, filled from the extension check
 * or forced by setVBOSupported. Driver queries need a current context on the calling thread.
 */
#include "graphics/gl/opengl.h"

#include <GL/glew.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "graphics/gl/context_gl.h"
#include "graphics/graphics_interface.h"
#include "platform/sdl/mutex.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/common/korvane_runtime_error.h"

using Shared::Platform::RuntimeFlags;

namespace Shared {
namespace Graphics {
namespace Gl {

namespace {

// Loader threads may ask about extensions too, so the cache takes a lock.
struct ExtensionCache {
  Platform::Mutex mutex{""};
  std::map<std::string, bool> supported;
  // 0 not yet known, 1 supported, -1 unsupported.
  int vertexBufferObjects = 0;
};

// Created on first use, which the language makes thread-safe, so no start-up order has to be kept.
ExtensionCache &cache() {
  static ExtensionCache instance;
  return instance;
}

const char *glString(GLenum name) {
  return reinterpret_cast<const char *>(glGetString(name));
}

int glInteger(GLenum name) {
  // A failed query leaves the variable untouched, so the caller then gets 0.
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// Only an occurrence followed by a separator or the end of the list is the whole name.
bool extensionListHolds(const char *list, const char *name) {
  const std::size_t length = std::strlen(name);
  // An empty name would match everywhere without moving the search forward, and the loop might not
  // end.
  if (length == 0) return false;
  const char *position = list;
  while ((position = std::strstr(position, name)) != nullptr) {
    const char after = position[length];
    if (after == ' ' || after == '\0') return true;
    position += length;
  }
  return false;
}

}  // namespace

const char *getGlVersion() {
  return glString(GL_VERSION);
}
const char *getGlRenderer() {
  return glString(GL_RENDERER);
}
const char *getGlVendor() {
  return glString(GL_VENDOR);
}
const char *getGlExtensions() {
  return glString(GL_EXTENSIONS);
}

const char *getGlPlatformExtensions() {
  // With no current context, or one of another type, the cast gives null and the platform query is
  // called without a context.
  const auto *context =
      dynamic_cast<const ContextGl *>(GraphicsInterface::getInstance().getCurrentContext());
  return Platform::getPlatformExtensions(context != nullptr ? &context->getPlatformContextGl()
                                                            : nullptr);
}

int getGlMaxLights() {
  return glInteger(GL_MAX_LIGHTS);
}
int getGlMaxTextureSize() {
  return glInteger(GL_MAX_TEXTURE_SIZE);
}
int getGlMaxTextureUnits() {
  return glInteger(GL_MAX_TEXTURE_UNITS);
}
int getGlModelviewStackDepth() {
  return glInteger(GL_MAX_MODELVIEW_STACK_DEPTH);
}
int getGlProjectionStackDepth() {
  return glInteger(GL_MAX_PROJECTION_STACK_DEPTH);
}

// The first answer for a name is kept, a negative one included, so the first call for it belongs
// after the context is current.
bool isGlExtensionSupported(const char *extensionName) {
  const std::string name = extensionName != nullptr ? extensionName : "";
  ExtensionCache &state = cache();
  Platform::ScopedMutexLock lock(&state.mutex, KORVANE_MUTEX_OWNER_ID);
  const auto found = state.supported.find(name);
  if (found != state.supported.end()) return found->second;

  bool &value = state.supported[name];
  value = false;
  const char *list = getGlExtensions();
  if (list != nullptr) value = extensionListHolds(list, name.c_str());
  if (RuntimeFlags::verbose) {
    std::printf("OpenGL Extension [%s] supported status = %d\n", name.c_str(), value);
  }
  return value;
}

// Replaces an earlier answer and heads off a later driver query, since lookups stop at the stored
// value. A vertex buffer decision already made is not touched; setVBOSupported changes that one.
void setGlExtensionSupportOverride(const std::string &extensionName, bool value) {
  ExtensionCache &state = cache();
  Platform::ScopedMutexLock lock(&state.mutex, KORVANE_MUTEX_OWNER_ID);
  state.supported[extensionName] = value;
  if (RuntimeFlags::verbose) {
    std::printf("OpenGL Extension [%s] supported status FORCED TO = %d\n", extensionName.c_str(),
                value);
  }
}

void checkGlExtension(const char *extensionName) {
  if (!isGlExtensionSupported(extensionName)) {
    throw Platform::korvane_runtime_error(
        "OpenGL extension not supported: " +
        std::string(extensionName != nullptr ? extensionName : ""));
  }
}

bool isGlVertexBufferObjectSupported() {
  ExtensionCache &state = cache();
  {
    Platform::ScopedMutexLock lock(&state.mutex, KORVANE_MUTEX_OWNER_ID);
    if (state.vertexBufferObjects != 0) return state.vertexBufferObjects == 1;
  }
  const bool supported = isGlExtensionSupported("GL_ARB_vertex_buffer_object");
  Platform::ScopedMutexLock lock(&state.mutex, KORVANE_MUTEX_OWNER_ID);
  // Checked again, since another thread or setVBOSupported may have decided while the lock was
  // free; that decision stands.
  if (state.vertexBufferObjects == 0) state.vertexBufferObjects = supported ? 1 : -1;
  return state.vertexBufferObjects == 1;
}

void setVBOSupported(bool value) {
  ExtensionCache &state = cache();
  Platform::ScopedMutexLock lock(&state.mutex, KORVANE_MUTEX_OWNER_ID);
  state.vertexBufferObjects = value ? 1 : -1;
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
