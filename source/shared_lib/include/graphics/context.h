// The abstract rendering context: the framebuffer settings the window asks for and the
// operations every back-end context implements.
#pragma once

namespace Shared {
namespace Graphics {

class Context {
 public:
  Context() = default;
  virtual ~Context() = default;

  virtual void init() = 0;
  virtual void end() = 0;
  virtual void reset() = 0;
  virtual void makeCurrent() = 0;
  virtual void swapBuffers() = 0;

  int getColorBits() const { return colorBits; }
  int getDepthBits() const { return depthBits; }
  int getStencilBits() const { return stencilBits; }
  bool getHardwareAcceleration() const { return hardwareAcceleration; }
  bool getFullScreenAntiAliasing() const { return fullScreenAntiAliasing; }
  float getGammaValue() const { return gammaValue; }

  void setColorBits(int value) { colorBits = value; }
  void setDepthBits(int value) { depthBits = value; }
  void setStencilBits(int value) { stencilBits = value; }
  void setHardwareAcceleration(bool value) { hardwareAcceleration = value; }
  void setFullScreenAntiAliasing(bool value) { fullScreenAntiAliasing = value; }
  void setGammaValue(float value) { gammaValue = value; }

 protected:
  int colorBits = 32;
  int depthBits = 24;
  int stencilBits = 0;
  bool hardwareAcceleration = false;
  bool fullScreenAntiAliasing = false;
  // 0 leaves the display gamma as it is.
  float gammaValue = 0.0f;
};

}  // namespace Graphics
}  // namespace Shared
