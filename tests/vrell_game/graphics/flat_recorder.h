// What the flat-pass tests share: a recorder of the OpenGL calls that the renderer's texts,
// widgets and HUD hand to OpenGL (primitives with their vertices, colours and textures), text
// renderers that record what they are asked to draw in which colour, fonts whose measures a
// test sets, and a renderer without graphics with all of them installed.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "global/config.h"
#include "global/metrics.h"
#include "graphics/flat_draw_calls.h"
#include "graphics/font.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/renderer.h"
#include "graphics/text_renderer.h"
#include "platform/sdl/runtime_flags.h"
#include "support/core_data_fixture.h"
#include "support/game_settings_fixture.h"

namespace FlatTest {

using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec4f;

struct Vertex {
  float x;
  float y;
  Vec4f color;
  Vec2f texCoord;
};

struct Primitive {
  GLenum mode;
  const Shared::Graphics::Texture *texture;
  bool texturing;
  bool blending;
  std::vector<Vertex> vertices;
};

struct DrawnText {
  std::string text;
  float x;
  float y;
  bool centered;
  Vec4f color;
  const Shared::Graphics::Font *font;
  bool font3D;
};

// Every drawing step in order: "p" for a primitive, "t" for a text.
class FlatRecorder : public Vrell::Game::FlatDrawCalls {
 public:
  void pushAttrib(GLbitfield mask) override { stack.push_back({mask, color, enabled}); }
  void popAttrib() override {
    ASSERT_FALSE(stack.empty()) << "popAttrib without pushAttrib";
    if (stack.back().mask & GL_CURRENT_BIT) color = stack.back().color;
    if (stack.back().mask & GL_ENABLE_BIT) enabled = stack.back().enabled;
    stack.pop_back();
  }
  void enable(GLenum capability) override { enabled.insert(capability); }
  void disable(GLenum capability) override { enabled.erase(capability); }
  void color3f(float r, float g, float b) override { color = Vec4f(r, g, b, 1.0f); }
  void color4f(float r, float g, float b, float a) override { color = Vec4f(r, g, b, a); }
  void bindTexture(const Shared::Graphics::Texture *value) override { texture = value; }
  void activeTexture(GLenum) override {}
  void texEnvi(GLenum, GLint) override {}
  void blendFunc(GLenum, GLenum) override {}
  void lineWidth(float) override {}
  void begin(GLenum mode) override {
    current = Primitive{
        mode, texture, enabled.count(GL_TEXTURE_2D) != 0, enabled.count(GL_BLEND) != 0, {}};
  }
  void end() override { primitives.push_back(current); }
  void texCoord2f(float s, float t) override { texCoord = Vec2f(s, t); }
  void multiTexCoord2f(GLenum, float, float) override {}
  void vertex2f(float x, float y) override { current.vertices.push_back({x, y, color, texCoord}); }
  void vertex2i(int x, int y) override { vertex2f(static_cast<float>(x), static_cast<float>(y)); }
  void drawArrays(GLenum mode, int count, const float *vertices, const float *colours,
                  int components) override {
    begin(mode);
    for (int i = 0; i < count; ++i) {
      if (colours != nullptr) {
        const float *c = colours + i * components;
        color = Vec4f(c[0], c[1], c[2], components == 4 ? c[3] : 1.0f);
      }
      vertex2f(vertices[2 * i], vertices[2 * i + 1]);
    }
    end();
  }
  void drawArraysInt(GLenum mode, int count, const int *vertices) override {
    begin(mode);
    for (int i = 0; i < count; ++i) vertex2i(vertices[2 * i], vertices[2 * i + 1]);
    end();
  }

  void recordText(const std::string &text, float x, float y, bool centered,
                  const Shared::Graphics::Font *font, bool font3D) {
    texts.push_back({text, x, y, centered, color, font, font3D});
  }
  void clear() {
    primitives.clear();
    texts.clear();
  }
  bool balanced() const { return stack.empty(); }

  std::vector<Primitive> primitives;
  std::vector<DrawnText> texts;
  Vec4f color{1, 1, 1, 1};
  const Shared::Graphics::Texture *texture = nullptr;
  std::set<GLenum> enabled;
  int begun = 0;
  int ended = 0;

 private:
  struct Saved {
    GLbitfield mask;
    Vec4f color;
    std::set<GLenum> enabled;
  };
  std::vector<Saved> stack;
  Primitive current{};
  Vec2f texCoord;
};

template <typename Base, typename FontType, bool is3D>
class RecordingText : public Base {
 public:
  explicit RecordingText(FlatRecorder &recorder) : recorder(recorder) {}
  void begin(FontType *value) override {
    font = value;
    ++recorder.begun;
  }
  void render(const std::string &text, float x, float y, bool centered,
              const Shared::Graphics::Vec3f * = nullptr) override {
    recorder.recordText(text, x, y, centered, font, is3D);
  }
  void end() override { ++recorder.ended; }

 private:
  FlatRecorder &recorder;
  FontType *font = nullptr;
};

using RecordingText2D =
    RecordingText<Shared::Graphics::TextRenderer2D, Shared::Graphics::Font2D, false>;
using RecordingText3D =
    RecordingText<Shared::Graphics::TextRenderer3D, Shared::Graphics::Font3D, true>;

// Every letter advances the same width; every text but the empty one has the same line height.
class MeasuredText : public Text {
 public:
  MeasuredText(float letterWidth, float lineHeight)
      : Text(Shared::Graphics::textHandlerKind3D), letterWidth(letterWidth), height(lineHeight) {}
  float Advance(const char *text, int = -1) override {
    return letterWidth * static_cast<float>(std::string(text).size());
  }
  float LineHeight(const char *text, int = -1) override { return *text != 0 ? height : 0.0f; }
  float Advance(const wchar_t *, int = -1) override { return 0; }
  float LineHeight(const wchar_t *, int = -1) override { return height; }

  float letterWidth;
  float height;
};

// A font whose text handler measures as MeasuredText; no handler at all for letterWidth < 0.
template <typename Base>
class MeasuredFont : public Base {
 public:
  MeasuredFont(float letterWidth, float lineHeight) {
    if (letterWidth < 0) {
      this->textHandler.reset();
    } else {
      this->textHandler = std::make_unique<MeasuredText>(letterWidth, lineHeight);
    }
    this->metrics.setTextHandler(this->textHandler.get());
  }
  void init() override {}
  void end() override {}
};
using Font2D = MeasuredFont<Shared::Graphics::Font2D>;
using Font3D = MeasuredFont<Shared::Graphics::Font3D>;

// A core data whose widget textures, background and fonts (both families) are the test's; it
// stands in for the game's while it lives.
class FlatCoreData : public KorvaneTest::TestCoreData {
 public:
  FlatCoreData() {
    backgroundTexture = &background;
    buttonSmallTexture = &small;
    buttonBigTexture = &big;
    horizontalLineTexture = &horizontal;
    verticalLineTexture = &vertical;
    checkBoxTexture = &box;
    checkedCheckBoxTexture = &checked;
    displayFont = &display;
    displayFontSmall = &displaySmall;
    menuFontNormal = &menuFont;
    menuFontBig = &menuBig;
    consoleFont = &console;
    displayFont3D = &display3D;
    displayFontSmall3D = &displaySmall3D;
    menuFontNormal3D = &menuFont3D;
    menuFontBig3D = &menuBig3D;
    consoleFont3D = &console3D;
    replaceInstance(this);
  }
  ~FlatCoreData() override { replaceInstance(nullptr); }
  void dropMenuFonts() {
    menuFontNormal = nullptr;
    menuFontNormal3D = nullptr;
  }
  void restoreMenuFonts() {
    menuFontNormal = &menuFont;
    menuFontNormal3D = &menuFont3D;
  }
  void dropSmallDisplayFont3D() { displayFontSmall3D = nullptr; }

  Shared::Graphics::Gl::Texture2DGl background, small, big, horizontal, vertical, box, checked;
  Font2D display{9.0f, 18.0f}, displaySmall{6.0f, 12.0f}, menuFont{10.0f, 20.0f},
      menuBig{12.0f, 24.0f}, console{8.0f, 16.0f};
  Font3D display3D{9.0f, 18.0f}, displaySmall3D{6.0f, 12.0f}, menuFont3D{10.0f, 20.0f},
      menuBig3D{12.0f, 24.0f}, console3D{8.0f, 16.0f};
};

// A renderer without graphics whose flat pass draws into the recorder, answering with the game
// it is given.
class FlatRenderer : public Vrell::Game::Renderer {
 public:
  FlatRenderer() : Renderer(StandIn{}) {
    replaceFlatDrawCalls(&recorder);
    replaceTextRenderers(std::make_unique<RecordingText2D>(recorder),
                         std::make_unique<RecordingText3D>(recorder));
  }
  Vrell::Game::Game *getGame() const override { return game; }
  // No OpenGL state to set up, nothing to clear or present.
  void reset2d() override { ++resets; }
  void setupRenderForVideo() override { ++videoSetups; }
  void clearBuffers() override {}
  void swapBuffers() override { ++swaps; }

  int resets = 0;
  int videoSetups = 0;
  int swaps = 0;
  FlatRecorder recorder;
  Vrell::Game::Game *game = nullptr;
};

// The renderer installed as the game's, drawing (not headless), in the 2D font family unless a
// test switches; restores both switches.
class FlatFixture : public testing::Test {
 protected:
  // Before the members of a derived fixture, which may read the settings.
  FlatFixture() {
    Vrell::Game::Config &config = KorvaneTest::registeredGameSettings();
    config.setInt("ScreenWidth", 1000, true);
    config.setInt("ScreenHeight", 750, true);
  }
  void SetUp() override {
    Vrell::Game::Metrics::reload(1000, 750);
    Shared::Platform::RuntimeFlags::headless = false;
    Vrell::Game::Renderer::replaceInstance(&renderer);
  }
  void TearDown() override {
    Vrell::Game::Renderer::replaceInstance(nullptr);
    Vrell::Game::Renderer::renderText3DEnabled = saved3D;
    Shared::Platform::RuntimeFlags::headless = false;
  }
  FlatRecorder &rec() { return renderer.recorder; }

  bool saved3D = Vrell::Game::Renderer::renderText3DEnabled;
  FlatRenderer renderer;
};

}  // namespace FlatTest
