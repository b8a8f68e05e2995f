// GLSL shaders under a real X server (Xvfb with Mesa's software renderer): compiled and linked
// through the shader manager of the "OpenGL2" factory, and checked by what they draw and by the
// uniform values the driver holds.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "graphics/gl/graphics_factory_gl2.h"
#include "graphics/gl/shader_gl.h"
#include "graphics/graphics_interface.h"
#include "graphics/shader_manager.h"
#include "shared_lib/graphics/gl_test_window.h"
#include "support/test_support.h"

using namespace Shared::Graphics;
using namespace Shared::Graphics::Gl;
using namespace KorvaneTest;

namespace {

// Builds GLSL programs from small source files written to the scratch directory, then checks the
// pixels they draw, the uniform values read back from the driver and the texts of the errors. The
// path is the same in most tests: program() loads and attaches the shaders, the manager's init
// compiles and links them, and only then can a program be activated, given uniforms and drawn
// with. The fixture shares one factory and one manager per test, and the manager gathers the
// messages that the tests compare.
const char *const passThroughVertex = "void main() { gl_Position = ftransform(); }\n";
const char *const uniformColourFragment =
    "uniform vec4 colour;\n"
    "void main() { gl_FragColor = colour; }\n";

// The first line of an error's text (the rest is its stack trace).
std::string firstLineOf(const std::string &text) {
  // Without a line break find returns npos, and substr then yields the whole text, so one-line
  // errors work too.
  return text.substr(0, text.find('\n'));
}

// Each test gets its own manager on top of the window of the base fixture. The factory is a
// member, so the pointer given to the graphics interface must be withdrawn before the fixture
// dies; TearDown does that.
class ShaderGlTest : public GlTestWindow {
 protected:
  void SetUp() override {
    GlTestWindow::SetUp();
    GraphicsInterface::getInstance().setFactory(&factory);
    // newShaderManager hands back a raw pointer; the unique_ptr owns it from here on.
    manager.reset(factory.newShaderManager());
  }
  void TearDown() override {
    // The shaders and programs are released before the base fixture's TearDown, while its window
    // is still there for the GL calls.
    manager->end();
    manager.reset();
    GraphicsInterface::getInstance().setFactory(nullptr);
    GlTestWindow::TearDown();
  }

  // Writes one shader source into the scratch directory and returns its path, which later shows up
  // as the shader's origin in the messages.
  std::string source(const std::string &name, const std::string &text) {
    return writeFile(scratchDir() + name, text);
  }

  // A program of a vertex and a fragment shader, each loaded from the files given.
  ShaderProgramGl *program(const std::vector<std::string> &vertexFiles,
                           const std::vector<std::string> &fragmentFiles) {
    // Nothing is compiled here: the shaders are only loaded and attached, so errors in the source
    // appear later, in the manager's init. Several files for one shader are loaded in the order
    // given, and that is the order of the joined source.
    VertexShader *vertex = manager->newVertexShader();
    for (const std::string &path : vertexFiles) vertex->load(path);
    FragmentShader *fragment = manager->newFragmentShader();
    for (const std::string &path : fragmentFiles) fragment->load(path);
    // The cast opens up what only the OpenGL class offers to the tests, such as getHandle and
    // bindAttribute.
    auto *made = dynamic_cast<ShaderProgramGl *>(manager->newShaderProgram());
    made->attach(vertex, fragment);
    return made;
  }

  // The corners are in window pixels, which is why pixel(80, 60) can probe the middle of a quad
  // from (40, 30) to (120, 90).
  static void drawQuad(int x0, int y0, int x1, int y1) {
    glBegin(GL_QUADS);
    glVertex2i(x0, y0);
    glVertex2i(x1, y0);
    glVertex2i(x1, y1);
    glVertex2i(x0, y1);
    glEnd();
  }

  GraphicsFactoryGl2 factory;
  std::unique_ptr<ShaderManager> manager;
};

TEST_F(ShaderGlTest, APairFromFilesLinksAndDrawsInItsUniformColour) {
  ShaderProgramGl *colourProgram = program({source("plain.vert", passThroughVertex)},
                                           {source("colour.frag", uniformColourFragment)});
  ASSERT_NO_THROW(manager->init()) << manager->getMessages();
  // rfind with position 0 can match only at the start, so a result of 0 means that the text begins
  // with the prefix.
  EXPECT_EQ(manager->getMessages().rfind("Linking program: ", 0), 0u);

  // A uniform is set on the program that is current, so activate has to come before setUniform.
  colourProgram->activate();
  colourProgram->setUniform("colour", Vec4f(0.2f, 0.6f, 1.0f, 1.0f));
  drawQuad(40, 30, 120, 90);
  colourProgram->deactivate();
  // The driver stores 0.2 x 255 = 51, 0.6 x 255 = 153 and 1.0 as 255. The second probe at (10, 10)
  // lies outside the quad and must still show the black background.
  EXPECT_EQ(pixel(80, 60), (std::vector<int>{51, 153, 255}));
  EXPECT_EQ(pixel(10, 10), (std::vector<int>{0, 0, 0}));

  // Program 0 is current again: the fixed pipeline draws in the current colour.
  glColor3f(1.0f, 0.0f, 0.0f);
  drawQuad(200, 30, 260, 90);
  EXPECT_EQ(pixel(230, 60), (std::vector<int>{255, 0, 0}));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderGlTest, EveryUniformKindReachesTheProgramUntransposed) {
  // Every uniform feeds the colour, so that the driver keeps them all.
  const std::string fragment =
      "uniform mat4 m4; uniform mat3 m3; uniform vec4 v4; uniform vec3 v3; uniform vec2 v2;\n"
      "uniform float f; uniform int i;\n"
      "void main() {\n"
      "  gl_FragColor = m4[0] + vec4(m3[0], 0.0) + v4 + vec4(v3, 0.0) + vec4(v2, 0.0, 0.0)\n"
      "      + vec4(f + float(i));\n"
      "}\n";
  ShaderProgramGl *all =
      program({source("all.vert", passThroughVertex)}, {source("all.frag", fragment)});
  ASSERT_NO_THROW(manager->init()) << manager->getMessages();
  all->activate();

  Matrix4f m4;
  // The elements run from 1 to 16, all different, so a transposed upload would show: element 1
  // would come back as 5 instead of 2.
  for (int k = 0; k < 16; ++k) m4[k] = static_cast<float>(k + 1);
  Matrix3f m3;
  for (int k = 0; k < 9; ++k) m3[k] = static_cast<float>(k + 20);
  all->setUniform("m4", m4);
  all->setUniform("m3", m3);
  all->setUniform("v4", Vec4f(1, 2, 3, 4));
  all->setUniform("v3", Vec3f(5, 6, 7));
  all->setUniform("v2", Vec2f(8, 9));
  all->setUniform("f", 10.5f);
  all->setUniform("i", 11);

  // The driver writes as many floats as the uniform has, up to 16 for a mat4, so the buffer is
  // always 16 long and is cut to the expected count afterwards. The -1 filling makes an element
  // that was not written stand out.
  auto floats = [&](const char *name, int count) {
    std::vector<float> values(16, -1.0f);
    glGetUniformfvARB(all->getHandle(), all->getUniformLocation(name), values.data());
    values.resize(count);
    return values;
  };
  // Column-major in, column-major out: element k of the array is element k in the driver.
  EXPECT_EQ(floats("m4", 16), std::vector<float>(m4.ptr(), m4.ptr() + 16));
  EXPECT_EQ(floats("m3", 9), std::vector<float>(m3.ptr(), m3.ptr() + 9));
  EXPECT_EQ(floats("v4", 4), (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(floats("v3", 3), (std::vector<float>{5, 6, 7}));
  EXPECT_EQ(floats("v2", 2), (std::vector<float>{8, 9}));
  EXPECT_EQ(floats("f", 1), (std::vector<float>{10.5f}));
  GLint integer = -1;
  // The integer uniform is read through the integer query; -1 beforehand shows whether the driver
  // wrote anything.
  glGetUniformivARB(all->getHandle(), all->getUniformLocation("i"), &integer);
  EXPECT_EQ(integer, 11);
  all->deactivate();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderGlTest, TwoFilesOfOneShaderAreAppendedAndTheHeadersNameBoth) {
  const std::string vertexPath = source("plain.vert", passThroughVertex);
  const std::string declarations = source("declare.frag", "uniform vec4 colour;\n");
  const std::string body = source("body.frag", "void main() { gl_FragColor = colour; }\n");
  // The order of the two files matters: the declaration of colour must precede the main that uses
  // it.
  ShaderProgramGl *joined = program({vertexPath}, {declarations, body});
  ASSERT_NO_THROW(manager->init()) << manager->getMessages();
  // Each path in the header is followed by a space, hence the space before the comma and the one
  // at the end of the line.
  EXPECT_EQ(firstLineOf(manager->getMessages()),
            "Linking program: " + vertexPath + " , " + declarations + " " + body + " ");

  // The joined source compiles again on its own, with the same header.
  FragmentShaderGl again;
  // This shader is made outside the manager, so init, compile and end are called by hand.
  again.load(declarations);
  again.load(body);
  EXPECT_EQ(again.getCode().origin, declarations + " " + body + " ");
  EXPECT_EQ(again.getCode().text, "uniform vec4 colour;\nvoid main() { gl_FragColor = colour; }\n");
  again.init();
  // The old text must be gone after compile: the check below wants the header at position 0, which
  // fails if compile merely appends.
  std::string messages = "left over";
  EXPECT_TRUE(again.compile(messages)) << messages;
  EXPECT_EQ(messages.substr(0, messages.find('\n') + 1),
            "Compiling shader: " + declarations + " " + body + " \n");
  again.end();

  joined->activate();
  joined->setUniform("colour", Vec4f(0.0f, 1.0f, 0.0f, 1.0f));
  drawQuad(0, 0, width, height);
  joined->deactivate();
  EXPECT_EQ(pixel(5, 5), (std::vector<int>{0, 255, 0}));
}

TEST_F(ShaderGlTest, ACompileErrorThrowsWithTheDriversLogInTheMessages) {
  const std::string broken = source("broken.frag", "void main() { gl_FragColor = nonsense; }\n");
  program({source("plain.vert", passThroughVertex)}, {broken});
  // The line break is part of the expected prefix, so the first line must be exactly this text;
  // the stack trace follows it.
  EXPECT_EQ(errorOf([&] { manager->init(); }).rfind("Can't compile shader\n", 0), 0u);
  const std::string &messages = manager->getMessages();
  const std::string header = "Compiling shader: " + broken + " \n";
  // The file name is followed by a space even when a shader has only one file, as in the joined
  // headers.
  EXPECT_EQ(messages.substr(0, header.size()), header);
  // The driver's own words follow: they name the unknown identifier.
  EXPECT_GT(messages.size(), header.size());
  EXPECT_NE(messages.find("nonsense"), std::string::npos) << messages;
}

TEST_F(ShaderGlTest, ALinkErrorThrowsCantLinkShader) {
  // Both declare main's caller but neither defines main: compiling works, linking cannot.
  program({source("nomain.vert", "void helper() { gl_Position = ftransform(); }\n")},
          {source("colour.frag", uniformColourFragment)});
  // The error and the messages are both checked: the messages start with the linking header, so
  // both shaders got through compilation and the failure belongs to the link step.
  EXPECT_EQ(errorOf([&] { manager->init(); }).rfind("Can't link shader\n", 0), 0u);
  EXPECT_EQ(manager->getMessages().rfind("Linking program: ", 0), 0u);
}

// A uniform that was optimised away and one that was never declared end in the same error, so
// callers can't tell the two apart. Code that sets a uniform has to know that the shader really
// uses it.
TEST_F(ShaderGlTest, AUniformTheProgramDoesNotUseCannotBeLocated) {
  // "tint" is declared but feeds nothing, so the driver drops it when it links.
  const std::string declaresTint =
      "uniform vec4 colour;\n"
      "uniform float tint;\n"
      "void main() { gl_FragColor = colour; }\n";
  ShaderProgramGl *colourProgram =
      program({source("plain.vert", passThroughVertex)}, {source("tint.frag", declaresTint)});
  ASSERT_NO_THROW(manager->init()) << manager->getMessages();
  colourProgram->activate();
  EXPECT_NO_THROW(colourProgram->setUniform("colour", Vec4f(1.0f, 1.0f, 1.0f, 1.0f)));
  EXPECT_EQ(firstLineOf(errorOf([&] { colourProgram->setUniform("tint", 1.0f); })),
            "Can't locate uniform: tint");
  EXPECT_EQ(firstLineOf(errorOf([&] { colourProgram->getUniformLocation("colour2"); })),
            "Can't locate uniform: colour2");
  colourProgram->deactivate();
}

TEST_F(ShaderGlTest, InitTwiceMakesOneObjectAndEndReleasesIt) {
  ShaderProgramGl *once = program({source("plain.vert", passThroughVertex)},
                                  {source("colour.frag", uniformColourFragment)});
  // Called ahead of the manager's init, this makes the program object without linking it; the
  // handle must survive the two further inits unchanged, or attached state would be lost and the
  // first object leaked.
  once->init();
  const GLhandleARB handle = once->getHandle();
  ASSERT_NE(handle, 0u);
  once->init();
  EXPECT_EQ(once->getHandle(), handle);
  // The manager's init inits it again: still the same object, now linked.
  ASSERT_NO_THROW(manager->init()) << manager->getMessages();
  EXPECT_EQ(once->getHandle(), handle);
  GLint linked = 0;
  glGetObjectParameterivARB(handle, GL_OBJECT_LINK_STATUS_ARB, &linked);
  EXPECT_NE(linked, 0);

  // The handle is kept in a local because it is needed after the release: asking the driver about
  // a deleted object raises GL_INVALID_VALUE, which proves that the object is gone. Reading the
  // error also clears it.
  manager->end();
  GLint type = 0;
  glGetObjectParameterivARB(handle, GL_OBJECT_TYPE_ARB, &type);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST_F(ShaderGlTest, AttributesAreBoundWhereTheProgramSaysOrWhereTheDriverChooses) {
  const std::string vertex =
      "attribute vec4 position;\n"
      "attribute vec4 tint;\n"
      "varying vec4 shade;\n"
      "void main() { shade = tint; gl_Position = gl_ModelViewProjectionMatrix * position; }\n";
  const std::string fragment = "varying vec4 shade;\nvoid main() { gl_FragColor = shade; }\n";
  ShaderProgramGl *bound = program({source("attr.vert", vertex)}, {source("attr.frag", fragment)});
  // Attribute locations take effect when a program is linked, so they are requested before the
  // manager's init.
  bound->bindAttribute("tint", 5);
  bound->bindAttribute("position", 0);
  // The same sources without any binding: the driver picks the locations, so only their existence
  // can be checked. A location of -1 would mean that the attribute isn't active.
  ShaderProgramGl *free = program({source("attr2.vert", vertex)}, {source("attr2.frag", fragment)});
  ASSERT_NO_THROW(manager->init()) << manager->getMessages();
  EXPECT_EQ(glGetAttribLocationARB(bound->getHandle(), "tint"), 5);
  EXPECT_EQ(glGetAttribLocationARB(bound->getHandle(), "position"), 0);
  EXPECT_GE(glGetAttribLocationARB(free->getHandle(), "tint"), 0);
  EXPECT_GE(glGetAttribLocationARB(free->getHandle(), "position"), 0);
}

TEST_F(ShaderGlTest, AMissingFileOrAShaderOfAnotherBackEndIsRefused) {
  VertexShader *vertex = manager->newVertexShader();
  const std::string missing = scratchDir() + "missing.vert";
  EXPECT_EQ(firstLineOf(errorOf([&] { vertex->load(missing); })),
            "Can't open shader file: " + missing);

  // Satisfies the whole fragment shader interface and compiles without complaint, so the refusal
  // below can only come from its type.
  class OtherFragment : public FragmentShader {
    void init() override {}
    void end() override {}
    void load(const std::string &) override {}
    bool compile(std::string &) override { return true; }
  } other;
  // The refused attach leaves the program without its pair of shaders, and the link that follows
  // therefore reports them as absent instead of reaching the driver.
  ShaderProgram *linked = manager->newShaderProgram();
  EXPECT_EQ(firstLineOf(errorOf([&] { linked->attach(vertex, &other); })),
            "Can't attach a shader of another graphics back end");
  std::string messages;
  EXPECT_EQ(firstLineOf(errorOf([&] { linked->link(messages); })),
            "Can't link a shader program without a vertex and a fragment shader");
}

}  // namespace
