// What the running OpenGL driver answers when the program decides whether, and how, it can draw
// with it: the entry points and versions it offers, its limits and its description texts. Every
// such question goes through this one object, so that a test can stand in for a driver of
// another kind. Main (rendering) thread only; the answers need the context current.
#pragma once

namespace Shared {
namespace Graphics {
namespace Gl {

class DriverQueries {
 public:
  virtual ~DriverQueries() = default;

  // The running driver's answers, or those of the stand-in a test installed.
  static DriverQueries &getInstance();
  // nullptr restores the driver's; the caller keeps ownership.
  static void replaceInstance(DriverQueries *replacement);

  // Whether the extension loader found glActiveTexture (OpenGL 1.3 or ARB_multitexture).
  virtual bool hasActiveTexture() const;
  // The extension loader's answer for a version name such as "GL_VERSION_1_3".
  virtual bool isVersionSupported(const char *versionName) const;
  // The extension table with its forced answers first (isGlExtensionSupported).
  virtual bool isExtensionSupported(const char *extensionName) const;

  // Null when the driver gives no text.
  virtual const char *getVersion() const;
  virtual const char *getRenderer() const;
  virtual const char *getVendor() const;
  virtual const char *getExtensions() const;
  virtual const char *getPlatformExtensions() const;

  virtual int getMaxLights() const;
  virtual int getMaxTextureSize() const;
  virtual int getMaxTextureUnits() const;
  virtual int getModelviewStackDepth() const;
  virtual int getProjectionStackDepth() const;

 protected:
  DriverQueries() = default;
};

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
