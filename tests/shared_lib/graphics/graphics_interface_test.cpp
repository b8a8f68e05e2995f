/*
 * Checks the process-wide graphics registry and the OpenGL extension queries without opening a
 * window. A stub context counts activations in place of real GL work, and the extension test
 * relies on no GL context being current.
 */
#include "graphics/graphics_interface.h"

#include <gtest/gtest.h>

#include "graphics/context.h"
#include "graphics/gl/opengl.h"
#include "graphics/graphics_factory.h"
#include "platform/common/korvane_runtime_error.h"

using namespace Shared::Graphics;

namespace {

class CountingContext : public Context {
 public:
  void init() override {}
  void end() override {}
  void reset() override {}
  void makeCurrent() override { ++madeCurrent; }
  void swapBuffers() override {}
  // Goes up on each activation, so a test can tell a repeated call from a skipped one.
  int madeCurrent = 0;
};

TEST(GraphicsInterface, HoldsTheFactoryAndMakesTheContextCurrentOncePerCall) {
  GraphicsInterface &graphics = GraphicsInterface::getInstance();
  EXPECT_EQ(&graphics, &GraphicsInterface::getInstance());
  // Holds only if nothing earlier in the process left a factory or context in the singleton.
  EXPECT_EQ(graphics.getFactory(), nullptr);
  EXPECT_EQ(graphics.getCurrentContext(), nullptr);

  CountingContext context;
  EXPECT_EQ(context.getColorBits(), 32);
  EXPECT_EQ(context.getDepthBits(), 24);
  EXPECT_EQ(context.getStencilBits(), 0);
  EXPECT_FALSE(context.getHardwareAcceleration());
  EXPECT_FALSE(context.getFullScreenAntiAliasing());
  EXPECT_EQ(context.getGammaValue(), 0.0f);

  graphics.setCurrentContext(&context);
  EXPECT_EQ(context.madeCurrent, 1);
  // Setting the same pointer again must still activate it: the count goes from 1 to 2.
  graphics.setCurrentContext(&context);
  EXPECT_EQ(context.madeCurrent, 2);
  EXPECT_EQ(graphics.getCurrentContext(), &context);

  GraphicsFactory factory;
  graphics.setFactory(&factory);
  EXPECT_EQ(graphics.getFactory(), &factory);
  EXPECT_EQ(factory.newContext(), nullptr);
  EXPECT_EQ(factory.newTexture2D(), nullptr);
  EXPECT_EQ(factory.newFragmentShader(), nullptr);
  // The singleton outlives these stack objects, so both pointers are cleared before they dangle.
  graphics.setCurrentContext(nullptr);
  graphics.setFactory(nullptr);
}

TEST(GlExtensions, WithoutAContextNothingIsSupportedAndTheAnswerIsKept) {
  EXPECT_EQ(Gl::getGlExtensions(), nullptr);
  EXPECT_FALSE(Gl::isGlExtensionSupported("GL_ARB_vertex_buffer_object"));
  EXPECT_FALSE(Gl::isGlVertexBufferObjectSupported());
  try {
    Gl::checkGlExtension("GL_ARB_multitexture");
    FAIL() << "an unsupported extension must throw";
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    // rfind with position 0 matches only at the start, so the message may carry further text after
    // the name.
    EXPECT_EQ(std::string(e.what()).rfind("OpenGL extension not supported: GL_ARB_multitexture", 0),
              0u);
  }
  // The name that just threw now passes, so an override beats the earlier negative answer.
  Gl::setGlExtensionSupportOverride("GL_ARB_multitexture", true);
  EXPECT_NO_THROW(Gl::checkGlExtension("GL_ARB_multitexture"));
  EXPECT_STREQ(Gl::getGlPlatformExtensions(), "");
}

}  // namespace
