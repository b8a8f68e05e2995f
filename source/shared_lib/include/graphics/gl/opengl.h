// What the running OpenGL implementation is and offers. Every query needs a current context;
// without one the strings are null and no extension is supported.
#pragma once

#include <string>

namespace Shared {
namespace Graphics {
namespace Gl {

const char *getGlVersion();
const char *getGlRenderer();
const char *getGlVendor();
const char *getGlExtensions();
// The platform's extension list of the graphics interface's current context.
const char *getGlPlatformExtensions();
int getGlMaxLights();
int getGlMaxTextureSize();
int getGlMaxTextureUnits();
int getGlModelviewStackDepth();
int getGlProjectionStackDepth();

// The driver is asked once per name; the answer (or an override) is kept for the process.
bool isGlExtensionSupported(const char *extensionName);
// Pre-sets the answer for a name, replacing any cached one.
void setGlExtensionSupportOverride(const std::string &extensionName, bool value);
// Throws korvane_runtime_error when the extension is not supported.
void checkGlExtension(const char *extensionName);

bool isGlVertexBufferObjectSupported();
void setVBOSupported(bool value);

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
