// Texts of the flat interface in the two font families: plain, shadowed and placed in a box.
#include <cmath>
#include <string>

#include "global/metrics.h"
#include "graphics/flat_draw_calls.h"
#include "graphics/font.h"
#include "graphics/renderer.h"
#include "graphics/text_renderer.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Font2D;
using Shared::Graphics::Font3D;
using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using Shared::Platform::korvane_runtime_error;

namespace {

// A plain text without a font draws nothing: the text renderers cannot begin without one.
// A text that measures nothing is placed as if it were this many real pixels wide and high.
constexpr int emptyTextHalfSize = 5;
// The shadow of a shadowed text lies one unit down and to the left, and the colour's fourth
// component below this asks for it.
constexpr float shadowThreshold = 0.5f;
// Taken off both coordinates: a text at (100, 50) gets its black copy at (99, 49).
constexpr int shadowOffset = 1;

// Works out where a text must start so that its middle falls on x, y. One template serves both
// font families, and the caller supplies the error text so that the exception tells which overload
// was used.
template <typename Font>
std::pair<int, int> centeredPosition(const std::string &text, Font *font, int x, int y,
                                     const char *missingFont) {
  // The metrics below are read from the font, so a null font throws here, whereas the draw helpers
  // further down just skip the text.
  if (font == nullptr) throw korvane_runtime_error(missingFont);
  const Shared::Graphics::FontMetrics *metrics = font->getMetrics();
  const float width = metrics->getTextWidth(text);
  const float height = metrics->getHeight(text);
  // The half is cut to whole pixels: a width of 81 gives 40. Only a measured size of zero or less
  // takes the fallback; a width of 1 gives a half of 0.
  const int halfWidth = width > 0 ? static_cast<int>(width * 0.5f) : emptyTextHalfSize;
  const int halfHeight = height > 0 ? static_cast<int>(height * 0.5f) : emptyTextHalfSize;
  const Metrics &screen = Metrics::getInstance();
  // The halves are real pixels while x and y are virtual units, so they are converted before they
  // are subtracted.
  return {x - screen.toVirtualX(halfWidth), y - screen.toVirtualY(halfHeight)};
}

// Never returns null: a missing font and a font without a handler each throw with the message the
// caller chose for that case.
Text *textHandlerOf(Font3D *font, const char *missingFont, const char *missingHandler) {
  if (font == nullptr) throw korvane_runtime_error(missingFont);
  Text *handler = font->getTextHandler();
  if (handler == nullptr) throw korvane_runtime_error(missingHandler);
  return handler;
}

// One text inside its renderer's bracket, in the current colour; nothing without a renderer or a
// font. The shadowed form first draws the black copy when the colour asks for it.
template <typename TextRendererType, typename Font>
void drawText(TextRendererType *renderer, Font *font, const std::string &text, float x, float y,
              bool centered) {
  if (renderer == nullptr || font == nullptr) return;
  // The bracket is a local that lives to the end of the function, so the render call falls inside
  // its lifetime. It is built only after both pointers have been checked.
  TextRendererBracket bracket(renderer, font);
  renderer->render(text, x, y, centered);
}

// Expects a position that is already centred, so it passes false for centring. It leaves the
// current colour changed; the callers save and restore it with GL_CURRENT_BIT.
template <typename TextRendererType, typename Font>
void drawShadowedText(FlatDrawCalls &gl, TextRendererType *renderer, Font *font,
                      const std::string &text, std::pair<int, int> at, const Vec4f &color) {
  if (renderer == nullptr || font == nullptr) return;
  TextRendererBracket bracket(renderer, font);
  // The fourth component acts as a switch here, not as transparency: 0.3 draws the black copy,
  // while 0.5 and above draw the coloured text alone.
  if (color.w < shadowThreshold) {
    gl.color3f(0.0f, 0.0f, 0.0f);
    renderer->render(text, static_cast<float>(at.first - shadowOffset),
                     static_cast<float>(at.second - shadowOffset), false);
  }
  // Set after the black copy so that the coloured text is drawn second and lands on top of it.
  gl.color3f(color.x, color.y, color.z);
  renderer->render(text, static_cast<float>(at.first), static_cast<float>(at.second), false);
}

}  // namespace

std::pair<int, int> Renderer::centeredTextPosition(const std::string &text, Font2D *font, int x,
                                                   int y) {
  return centeredPosition(text, font, x, y, "font == NULL (1)");
}

std::pair<int, int> Renderer::centeredTextPosition(const std::string &text, Font3D *font, int x,
                                                   int y) {
  return centeredPosition(text, font, x, y, "font == NULL (2)");
}

// Moves position inside a box of w by h, one axis at a time. An axis whose flag is false keeps its
// coordinate, and the font is needed only when at least one flag is set.
void Renderer::textPositionInBox(const std::string &text, Font3D *font, Vec2f &position, int w,
                                 int h, bool centeredW, bool centeredH) {
  // Brings the handler's measurements to the scale in which the box is given.
  const double scale = Shared::Graphics::Font::scaleFontValue;
  if (centeredW) {
    Text *handler = textHandlerOf(font, "font == NULL (5)", "font->getTextHandler() == NULL (5)");
    const double width = handler->Advance(text.c_str()) * scale;
    // With w 200 and a width of 120, x grows by 100 - 60 = 40. A text as wide as the box or wider
    // keeps its left edge, so it can only run out on the right.
    if (w > width) position.x = static_cast<float>(position.x + (w * 0.5 - width * 0.5));
  }
  if (centeredH) {
    Text *handler = textHandlerOf(font, "font == NULL (6)", "font->getTextHandler() == NULL (6)");
    const double height = handler->LineHeight(text.c_str()) * scale;
    if (h > height) {
      // Two steps, each stored in the float position: the rise by the free height, then the
      // fall by its share.
      position.y = static_cast<float>(position.y + (h - height));
      // For h 40 and a height of 16, y has just gone up by 24 and now comes down by 24 divided by
      // the factor.
      position.y = static_cast<float>(
          position.y - (h - height) / Shared::Graphics::Font::scaleFontValueCenterHFactor);
    } else if (h < height) {
      // A text taller than the box goes up by the excess, rounded up: height 20.5 in a box of 16
      // gives 5. Equal heights match neither branch and leave y alone.
      position.y = static_cast<float>(position.y + std::ceil(height - h));
    }
  }
}

// White with the given alpha; going through the Vec4f overload is what switches blending on.
void Renderer::renderText(const std::string &text, Font2D *font, float alpha, int x, int y,
                          bool centered) {
  renderText(text, font, Vec4f(1.0f, 1.0f, 1.0f, alpha), x, y, centered);
}

// The opaque form: blending stays as the caller left it. A null font throws when centred is set,
// because the position needs its metrics, and otherwise draws nothing.
void Renderer::renderText(const std::string &text, Font2D *font, const Vec3f &color, int x, int y,
                          bool centered) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr) return;
  // Placed first: a font error then leaves nothing pushed.
  const std::pair<int, int> at =
      centered ? centeredTextPosition(text, font, x, y) : std::pair<int, int>(x, y);
  gl->pushAttrib(GL_CURRENT_BIT);
  gl->color3f(color.x, color.y, color.z);
  // The centring is already contained in the position, so the renderer is told not to centre
  // again.
  drawText(textRenderer.get(), font, text, static_cast<float>(at.first),
           static_cast<float>(at.second), false);
  gl->popAttrib();
}

void Renderer::renderText(const std::string &text, Font2D *font, const Vec4f &color, int x, int y,
                          bool centered) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr) return;
  // Placed first: a font error then leaves nothing pushed.
  const std::pair<int, int> at =
      centered ? centeredTextPosition(text, font, x, y) : std::pair<int, int>(x, y);
  // The blend switch belongs to GL_ENABLE_BIT, so the pop at the end restores it together with the
  // colour.
  gl->pushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
  gl->enable(GL_BLEND);
  gl->color4f(color.x, color.y, color.z, color.w);
  drawText(textRenderer.get(), font, text, static_cast<float>(at.first),
           static_cast<float>(at.second), false);
  gl->popAttrib();
}

// A null font throws here even without centring, unlike in renderText.
void Renderer::renderTextShadow(const std::string &text, Font2D *font, const Vec4f &color, int x,
                                int y, bool centered) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr) return;
  if (font == nullptr) throw korvane_runtime_error("font == NULL (4)");
  // Placed first: a font error then leaves nothing pushed.
  const std::pair<int, int> at =
      centered ? centeredTextPosition(text, font, x, y) : std::pair<int, int>(x, y);
  gl->pushAttrib(GL_CURRENT_BIT);
  drawShadowedText(*gl, textRenderer.get(), font, text, at, color);
  gl->popAttrib();
}

void Renderer::renderText3D(const std::string &text, Font3D *font, float alpha, int x, int y,
                            bool centered) {
  renderText3D(text, font, Vec4f(1.0f, 1.0f, 1.0f, alpha), x, y, centered);
}

// Here the centring is left to the text renderer, so a null font draws nothing even when centred
// is set.
void Renderer::renderText3D(const std::string &text, Font3D *font, const Vec3f &color, int x, int y,
                            bool centered) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr) return;
  gl->pushAttrib(GL_CURRENT_BIT);
  gl->color3f(color.x, color.y, color.z);
  drawText(textRenderer3D.get(), font, text, static_cast<float>(x), static_cast<float>(y),
           centered);
  gl->popAttrib();
}

void Renderer::renderText3D(const std::string &text, Font3D *font, const Vec4f &color, int x, int y,
                            bool centered) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr) return;
  gl->pushAttrib(GL_CURRENT_BIT | GL_ENABLE_BIT);
  gl->enable(GL_BLEND);
  gl->color4f(color.x, color.y, color.z, color.w);
  drawText(textRenderer3D.get(), font, text, static_cast<float>(x), static_cast<float>(y),
           centered);
  gl->disable(GL_BLEND);
  gl->popAttrib();
}

// Unlike renderText3D, this works out the centred position itself, so that the black copy and the
// coloured text are both placed from the same point.
void Renderer::renderTextShadow3D(const std::string &text, Font3D *font, const Vec4f &color, int x,
                                  int y, bool centered) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr) return;
  if (font == nullptr) throw korvane_runtime_error("font == NULL (3)");
  // Placed first: a font error then leaves nothing pushed.
  const std::pair<int, int> at =
      centered ? centeredTextPosition(text, font, x, y) : std::pair<int, int>(x, y);
  gl->pushAttrib(GL_CURRENT_BIT);
  drawShadowedText(*gl, textRenderer3D.get(), font, text, at, color);
  gl->popAttrib();
}

void Renderer::renderTextInBox3D(const std::string &text, Font3D *font, const Vec3f &color, int x,
                                 int y, int w, int h, bool centeredW, bool centeredH,
                                 bool editModeEnabled, int maxEditWidth, int maxEditRenderWidth) {
  // The 1.0 only fills the fourth component: with blended false the colour is set from three
  // components.
  renderTextInBox3DWith(text, font, Vec4f(color.x, color.y, color.z, 1.0f), false, x, y, w, h,
                        centeredW, centeredH, editModeEnabled, maxEditWidth, maxEditRenderWidth);
}

void Renderer::renderTextInBox3D(const std::string &text, Font3D *font, const Vec4f &color, int x,
                                 int y, int w, int h, bool centeredW, bool centeredH,
                                 bool editModeEnabled, int maxEditWidth, int maxEditRenderWidth) {
  renderTextInBox3DWith(text, font, color, true, x, y, w, h, centeredW, centeredH, editModeEnabled,
                        maxEditWidth, maxEditRenderWidth);
}

// Common body of the box overloads: place the text, save the state, draw the edit frame if wanted,
// then draw the text over it. Placing comes before the push because it can throw on a missing
// font.
void Renderer::renderTextInBox3DWith(const std::string &text, Font3D *font, const Vec4f &color,
                                     bool blended, int x, int y, int w, int h, bool centeredW,
                                     bool centeredH, bool editModeEnabled, int maxEditWidth,
                                     int maxEditRenderWidth) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr) return;
  const auto setColour = [&] {
    if (blended) {
      gl->color4f(color.x, color.y, color.z, color.w);
    } else {
      gl->color3f(color.x, color.y, color.z);
    }
  };
  Vec2f position(static_cast<float>(x), static_cast<float>(y));
  if (centeredW || centeredH) textPositionInBox(text, font, position, w, h, centeredW, centeredH);
  gl->pushAttrib(blended ? GL_CURRENT_BIT | GL_ENABLE_BIT : GL_CURRENT_BIT);
  if (blended) gl->enable(GL_BLEND);
  setColour();
  if (editModeEnabled) {
    // When both limits are negative, the frame receives maxEditWidth unchanged.
    int editWidth = maxEditWidth;
    if (maxEditWidth >= 0 || maxEditRenderWidth >= 0) {
      // The frame is as wide as that many of the widest letter.
      const std::string sample = maxEditWidth >= 0 ? std::string(maxEditWidth, 'V') : "";
      Text *handler = font != nullptr ? font->getTextHandler() : nullptr;
      // A maxEditWidth of 3 measures "VVV", scales it and cuts it to a whole number. Without a
      // font or handler the width is 0.
      editWidth = handler != nullptr ? static_cast<int>(handler->Advance(sample.c_str()) *
                                                        Shared::Graphics::Font::scaleFontValue)
                                     : 0;
    }
    // The frame takes whole coordinates and the text keeps its fractions: at x 12.7 the frame
    // starts at 12 and the text at 12.7.
    renderTextBoundingBox(static_cast<int>(position.x), static_cast<int>(position.y), w, h,
                          editWidth, maxEditRenderWidth);
  }
  // Set again so that the text does not depend on the colour that drawing the frame leaves behind.
  setColour();
  drawText(textRenderer3D.get(), font, text, position.x, position.y, false);
  if (blended) gl->disable(GL_BLEND);
  gl->popAttrib();
}

void Renderer::renderTextInBox3D(const std::string &text, Font3D *font, float alpha, int x, int y,
                                 int w, int h, bool centeredW, bool centeredH, bool editModeEnabled,
                                 int maxEditWidth, int maxEditRenderWidth) {
  renderTextInBox3D(text, font, Vec4f(1.0f, 1.0f, 1.0f, alpha), x, y, w, h, centeredW, centeredH,
                    editModeEnabled, maxEditWidth, maxEditRenderWidth);
}

}  // namespace Game
}  // namespace Vrell
