// The widgets of the flat interface, the textured rectangles and the percentage bars.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "global/core_data.h"
#include "global/metrics.h"
#include "graphics/flat_draw_calls.h"
#include "graphics/font.h"
#include "graphics/graphics_interface.h"
#include "graphics/pixmap.h"
#include "graphics/renderer.h"
#include "graphics/text_renderer.h"
#include "graphics/texture.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Font2D;
using Shared::Graphics::Font3D;
using Shared::Graphics::Texture2D;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using Shared::Util::SystemFlags;

namespace {

// Captions of buttons that do not take clicks.
constexpr float disabledCaptionGrey = 0.25f;
// The glow: the centre's alpha above the pulse, and the edges' at half the pulse.
constexpr float glowCentreAlpha = 0.3f;
// The pulse from glowWave is added on top: at 0 the centre has alpha 0.3 and the edges 0.1, and at
// its peak of 0.5 the centre has 0.8 and the edges 0.35.
constexpr float glowEdgeAlpha = 0.1f;
// Boxes and popup menus: the backdrop, the header rule at 90 % of the height, the text at 70 %
// and the header at 93 %, both 15 units in.
constexpr float boxBackdropAlpha = 0.8f;
constexpr int boxTextIndent = 15;
// Share of the box's width that word wrapping may use. A box 400 wide wraps at about 360, and as
// the text starts 15 units in, it ends near 375 and leaves a margin on the right.
constexpr float boxWrapShare = 0.9f;

// A text taller than its box keeps its first lines, the last of them ending in "...", so that
// it never runs over the box's buttons.
std::string linesThatFit(const std::string &text, int maxLines) {
  // Index just past the last line break counted so far. With "a\nb\nc" and two lines it goes to 2,
  // then 4, and the result is "a\nb...". maxLines must be at least 1: at 0 the index stays 0 and
  // the end - 1 below would wrap round.
  std::size_t end = 0;
  for (int line = 0; line < maxLines; ++line) {
    end = text.find('\n', end);
    // Fewer breaks than maxLines means the text has no more lines than allowed, so it goes back
    // whole.
    if (end == std::string::npos) return text;
    ++end;
  }
  // Blank lines and spaces past the limit are not worth an ellipsis: "a\nb\n" with two lines comes
  // back unchanged.
  if (text.find_first_not_of(" \n", end) == std::string::npos) return text;
  return text.substr(0, end - 1) + "...";
}
// Progress bars: the default heights of the 3D and 2D forms, the default length, and the filled
// part's green at its two ends.
constexpr int progressBarHeight3D = 14;
constexpr int progressBarHeight2D = 10;
// At 100 units one percent is one unit, which is why barSpan can use the percentage itself as the
// filled width when no custom width is given.
constexpr int progressBarLength = 100;
const Vec4f progressFilledLeft(0.0f, 0.1f, 0.0f, 1.0f);
const Vec4f progressFilledRight(0.0f, 0.5f, 0.0f, 1.0f);
const Vec4f progressEmpty(0.7f, 0.7f, 0.7f, 0.7f);
// Has a fixed length, so the number of characters typed does not show.
const char *const passwordMask = "*****";

// The highlight pulse: 0 up to 0.5 and back over one run of anim.
float glowWave() {
  // The phase belongs to GraphicComponent as a whole, not to one widget, so widgets drawn with the
  // same phase glow in step. A phase of 0.25 gives 0.25 on the way up, and 0.75 gives 0.25 on the
  // way down.
  const float anim = GraphicComponent::getAnim();
  return anim <= 0.5f ? anim : 1.0f - anim;
}

void colour(FlatDrawCalls &gl, const Vec4f &c) {
  gl.color4f(c.x, c.y, c.z, c.w);
}

// The lines of a label: split at every line break, empty pieces kept.
std::vector<std::string> splitLines(const std::string &text) {
  std::vector<std::string> lines;
  std::string::size_type start = 0;
  for (;;) {
    const std::string::size_type end = text.find('\n', start);
    // For the last piece the count is npos, which takes the rest of the text. "a\n\nb" gives "a",
    // "" and "b"; an empty text gives one empty line, so the result has at least one entry.
    lines.push_back(text.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

}  // namespace

// Decides whether the flat interface draws at all: null means the caller must return without
// drawing. The order matters. The headless flag wins even over a replacement, while a replacement
// needs no graphics context, so it is asked for before the context is. The caller does not own the
// returned object.
FlatDrawCalls *Renderer::flatCalls() const {
  if (Shared::Platform::RuntimeFlags::headless) return nullptr;
  if (flatDrawCallsReplacement != nullptr) return flatDrawCallsReplacement;
  if (Shared::Graphics::GraphicsInterface::getInstance().getCurrentContext() == nullptr) {
    return nullptr;
  }
  static FlatDrawCalls openGl;
  return &openGl;
}

// Ownership of both renderers passes to this object. Null is allowed for the 2D one as far as
// renderProgressBar goes, which then draws its bar without a label.
void Renderer::replaceTextRenderers(std::unique_ptr<Shared::Graphics::TextRenderer2D> renderer2D,
                                    std::unique_ptr<Shared::Graphics::TextRenderer3D> renderer3D) {
  textRenderer = std::move(renderer2D);
  textRenderer3D = std::move(renderer3D);
}

// Sets neither colour nor texturing nor blending; renderTextureQuad and renderBackground do that
// before they call it.
void Renderer::drawTexturedRect(int x, int y, int w, int h, const Texture2D *texture) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr) return;
  const Shared::Graphics::Pixmap2D *image = texture != nullptr ? texture->getPixmap() : nullptr;
  // A negative width or height asks for the image's own size, each axis by itself: w = -1 and h =
  // 20 with an image 64 wide draws 64 by 20. This needs a texture with a pixmap; without one the
  // negative value stays as it is.
  const int width = w < 0 && image != nullptr ? image->getW() : w;
  const int height = h < 0 && image != nullptr ? image->getH() : h;
  gl->bindTexture(texture);
  gl->begin(GL_TRIANGLE_STRIP);
  gl->texCoord2f(0, 1);
  gl->vertex2i(x, y + height);
  gl->texCoord2f(0, 0);
  gl->vertex2i(x, y);
  gl->texCoord2f(1, 1);
  gl->vertex2i(x + width, y + height);
  gl->texCoord2f(1, 0);
  gl->vertex2i(x + width, y);
  gl->end();
}

void Renderer::renderTextureQuad(int x, int y, int w, int h, const Texture2D *texture, float alpha,
                                 const Vec3f *color) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr) return;
  // Only the enable flags are saved, so the colour set below is still current after the pop. Code
  // that draws next has to set its own.
  gl->pushAttrib(GL_ENABLE_BIT);
  gl->disable(GL_LIGHTING);
  gl->enable(GL_TEXTURE_2D);
  gl->enable(GL_BLEND);
  if (color != nullptr) {
    gl->color4f(color->x, color->y, color->z, alpha);
  } else {
    gl->color4f(1.0f, 1.0f, 1.0f, alpha);
  }
  drawTexturedRect(x, y, w, h, texture);
  gl->popAttrib();
}

void Renderer::renderBackground(const Texture2D *texture) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr) return;
  const Metrics &metrics = Metrics::getInstance();
  // Opaque white: the colour left by whatever was drawn before (a glowing button, the menu's
  // scene) would otherwise tint the whole picture, and differently from frame to frame.
  gl->pushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  gl->disable(GL_LIGHTING);
  gl->enable(GL_TEXTURE_2D);
  gl->color4f(1.0f, 1.0f, 1.0f, 1.0f);
  drawTexturedRect(0, 0, metrics.getVirtualWidth(), metrics.getVirtualHeight(), texture);
  gl->popAttrib();
}

void Renderer::renderWidgetQuad(FlatDrawCalls &gl, float x, float y, float w, float h) {
  gl.begin(GL_TRIANGLE_STRIP);
  gl.texCoord2f(0, 0);
  gl.vertex2f(x, y);
  gl.texCoord2f(0, 1);
  gl.vertex2f(x, y + h);
  gl.texCoord2f(1, 0);
  gl.vertex2f(x + w, y);
  gl.texCoord2f(1, 1);
  gl.vertex2f(x + w, y + h);
  gl.end();
  // Texturing is off from here on, so that what follows, such as a glow, comes out in plain
  // colour. A caller that draws a second textured quad must switch it on again, as renderScrollBar
  // does for its slider.
  gl.disable(GL_TEXTURE_2D);
}

// Draws over the widget as a fan from its centre to its corners, so the light falls off outwards.
// Only the red, green and blue of the colour are used; the alpha comes from the pulse. It leaves
// blending on, texturing off and the colour changed, and restores none of them itself.
void Renderer::renderGlow(FlatDrawCalls &gl, const Vec4f &color, int x, int y, int w, int h) {
  const float g = glowWave();
  gl.disable(GL_TEXTURE_2D);
  gl.enable(GL_BLEND);
  gl.begin(GL_TRIANGLE_FAN);
  gl.color4f(color.x, color.y, color.z, g + glowCentreAlpha);
  gl.vertex2i(x + w / 2, y + h / 2);
  gl.color4f(color.x, color.y, color.z, g * 0.5f + glowEdgeAlpha);
  gl.vertex2i(x, y);
  gl.vertex2i(x + w, y);
  gl.vertex2i(x + w, y + h);
  gl.vertex2i(x + w, y + h);
  gl.vertex2i(x, y + h);
  // Back to the first corner: without it the triangle on the left side would be missing from the
  // fan.
  gl.vertex2i(x, y);
  gl.end();
}

// A given colour replaces both the tint of the texture and the colour of an editable caption, its
// alpha included; a given lighted flag replaces the button's own state. With null for either, the
// button and the shared menu settings decide.
void Renderer::renderButton(const GraphicButton *button, const Vec4f *color, const bool *lighted) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr || button == nullptr || !button->getVisible()) return;
  const int x = button->getX();
  const int y = button->getY();
  const int w = button->getW();
  const int h = button->getH();
  gl->pushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);

  const CoreData &coreData = CoreData::getInstance();
  const Shared::Graphics::Texture *texture = nullptr;
  if (button->getUseCustomTexture()) {
    texture = dynamic_cast<const Texture2D *>(button->getCustomTexture());
  } else {
    // The big texture is for buttons wider than one and a half times their height, in whole
    // numbers: at a height of 25 the limit is 37, so a width of 38 takes the big one and 37 the
    // small one.
    texture = w > (3 * h) / 2 ? coreData.getButtonBigTexture() : coreData.getButtonSmallTexture();
  }
  gl->enable(GL_TEXTURE_2D);
  gl->enable(GL_BLEND);
  gl->bindTexture(texture);
  const Vec4f c = color != nullptr ? *color : Vec4f(1.0f, 1.0f, 1.0f, GraphicComponent::getFade());
  colour(*gl, c);
  renderWidgetQuad(*gl, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                   static_cast<float>(h));

  // An explicit flag is taken as it is, even for a button that is not editable; the button's own
  // highlight counts only while it is editable.
  const bool lit = lighted != nullptr ? *lighted : button->getLighted() && button->getEditable();
  if (lit) renderGlow(*gl, c, x, y, w, h);

  // Used for captions that are not editable even when the caller gave a colour. It has three
  // components, so the fade is not passed on with it.
  const Vec3f grey(disabledCaptionGrey, disabledCaptionGrey, disabledCaptionGrey);
  const Vec3f &menuText = GraphicComponent::getCustomMenuTextColor();
  const Vec4f caption = color != nullptr ? c : Vec4f(menuText.x, menuText.y, menuText.z, c.w);
  if (renderText3DEnabled) {
    if (button->getEditable()) {
      renderTextInBox3D(button->getText(), button->getFont3D(), caption, x, y, w, h, true, true,
                        false, -1, -1);
    } else {
      renderTextInBox3D(button->getText(), button->getFont3D(), grey, x, y, w, h, true, true, false,
                        -1, -1);
    }
  } else if (button->getEditable()) {
    renderText(button->getText(), button->getFont(), caption, x + w / 2, y + h / 2, true);
  } else {
    renderText(button->getText(), button->getFont(), grey, x + w / 2, y + h / 2, true);
  }
  gl->popAttrib();
}

void Renderer::renderCheckBox(const GraphicCheckBox *box) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr || box == nullptr || !box->getVisible()) return;
  const CoreData &coreData = CoreData::getInstance();
  gl->pushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  gl->bindTexture(box->getValue() ? coreData.getCheckedCheckBoxTexture()
                                  : coreData.getCheckBoxTexture());
  gl->enable(GL_TEXTURE_2D);
  gl->enable(GL_BLEND);
  const Vec4f white(1.0f, 1.0f, 1.0f, GraphicComponent::getFade());
  colour(*gl, white);
  renderWidgetQuad(*gl, static_cast<float>(box->getX()), static_cast<float>(box->getY()),
                   static_cast<float>(box->getW()), static_cast<float>(box->getH()));
  if (box->getLighted() && box->getEditable()) {
    renderGlow(*gl, white, box->getX(), box->getY(), box->getW(), box->getH());
  }
  gl->popAttrib();
}

void Renderer::renderLine(const GraphicLine *line) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr || line == nullptr || !line->getVisible()) return;
  const CoreData &coreData = CoreData::getInstance();
  gl->pushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  gl->bindTexture(line->getHorizontal() ? coreData.getHorizontalLineTexture()
                                        : coreData.getVerticalLineTexture());
  gl->enable(GL_TEXTURE_2D);
  gl->enable(GL_BLEND);
  // No colour is set before this, so the line is drawn in whatever colour is current at the call.
  renderWidgetQuad(*gl, static_cast<float>(line->getX()), static_cast<float>(line->getY()),
                   static_cast<float>(line->getW()), static_cast<float>(line->getH()));
  gl->popAttrib();
}

void Renderer::renderScrollBar(const GraphicScrollBar *bar) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr || bar == nullptr || !bar->getVisible()) return;
  const CoreData &coreData = CoreData::getInstance();
  int x = bar->getX();
  int y = bar->getY();
  int w = bar->getW();
  int h = bar->getH();
  gl->pushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  gl->enable(GL_TEXTURE_2D);
  gl->enable(GL_BLEND);
  gl->bindTexture(coreData.getHorizontalLineTexture());
  renderWidgetQuad(*gl, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                   static_cast<float>(h));

  // From here x, y, w and h describe the slider and no longer the whole bar, so the glow below
  // covers the slider alone. A horizontal bar at x = 100 with a visible part from 20 to 50 gets a
  // slider at 120, 30 wide.
  const int start = bar->getVisibleCompPosStart();
  const int end = bar->getVisibleCompPosEnd();
  if (bar->getHorizontal()) {
    x += start;
    w = end - start;
  } else {
    // Measured down from the top edge: the slider's height comes out negative.
    y += start;
    h = end - start;
  }
  // renderWidgetQuad switched texturing off after the bar; without this the slider would be a
  // plain rectangle.
  gl->enable(GL_TEXTURE_2D);
  gl->bindTexture(coreData.getButtonBigTexture());
  const Vec4f white(1.0f, 1.0f, 1.0f, GraphicComponent::getFade());
  colour(*gl, white);
  renderWidgetQuad(*gl, static_cast<float>(x), static_cast<float>(y), static_cast<float>(w),
                   static_cast<float>(h));
  if (bar->getLighted() && bar->getEditable()) renderGlow(*gl, white, x, y, w, h);
  gl->popAttrib();
}

void Renderer::renderLabel(const GraphicLabel *label, const Vec4f *color) {
  renderLabelLines(label, color);
}

void Renderer::renderLabel(const GraphicLabel *label) {
  // The label's colour is read here, before renderLabelLines makes its own null check, so null has
  // to be caught first.
  if (label == nullptr) return;
  // A label of the default white takes the menus' caption colour.
  const Vec3f &own = label->getTextColor();
  const Vec3f &c =
      own == Vec3f(1.0f, 1.0f, 1.0f) ? GraphicComponent::getCustomMenuTextColor() : own;
  const Vec4f color(c.x, c.y, c.z, GraphicComponent::getFade());
  renderLabelLines(label, &color);
}

void Renderer::renderLabel(const GraphicLabel *label, const Vec3f *color) {
  // Null must be sorted out before the colour is read. It is passed on, and renderLabelLines then
  // falls back to the menus' caption colour with the current fade.
  if (color == nullptr) {
    renderLabelLines(label, nullptr);
    return;
  }
  const Vec4f withFade(color->x, color->y, color->z, GraphicComponent::getFade());
  renderLabelLines(label, &withFade);
}

void Renderer::renderLabelLines(const GraphicLabel *label, const Vec4f *color) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr || label == nullptr || !label->getVisible()) return;
  gl->pushAttrib(GL_ENABLE_BIT);
  gl->enable(GL_BLEND);
  // Word wrap here means only splitting at the line breaks already in the text; nothing is
  // measured against the width. Without it the text goes on as one piece, line breaks included.
  const std::vector<std::string> lines = label->getWordWrap()
                                             ? splitLines(label->getText())
                                             : std::vector<std::string>{label->getText()};
  const int x = label->getX();
  const int w = label->getW();
  const int h = label->getH();
  const float fade = GraphicComponent::getFade();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Each further line sits one label height lower, as y grows upwards: a label at y = 200 with
    // height 20 puts its lines at 200, 180 and 160. The label's own height is therefore the line
    // spacing, and later lines lie below its rectangle.
    const int lineY = label->getY() - h * static_cast<int>(i);
    const int textX = label->getCentered() ? x + w / 2 : x;
    const int textY = label->getCentered() ? lineY + h / 2 : lineY + h / 4;
    // The mask applies line by line, and an empty line stays empty, so a blank password field
    // looks blank. The expression yields a temporary string, which the const reference keeps alive
    // for the rest of the loop body.
    const std::string &line =
        label->getIsPassword() && !lines[i].empty() ? std::string(passwordMask) : lines[i];
    const Vec3f &menuText = GraphicComponent::getCustomMenuTextColor();
    const Vec4f c = color != nullptr ? *color : Vec4f(menuText.x, menuText.y, menuText.z, fade);
    if (renderText3DEnabled) {
      renderTextInBox3D(line, label->getFont3D(), c, x, lineY, w, h, label->getCenteredW(),
                        label->getCenteredH(), label->getTextEditable(), label->getMaxEditWidth(),
                        label->getMaxEditRenderWidth());
    } else if (color != nullptr) {
      renderText(line, label->getFont(), *color, textX, textY, label->getCentered());
    } else if (menuText == Vec3f(1.0f, 1.0f, 1.0f)) {
      renderText(line, label->getFont(), fade, textX, textY, label->getCentered());
    } else {
      renderText(line, label->getFont(), c, textX, textY, label->getCentered());
    }
  }
  gl->popAttrib();
}

void Renderer::renderListBox(const GraphicListBox *listBox) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr || listBox == nullptr || !listBox->getVisible()) return;
  renderButton(&listBox->getButton1());
  renderButton(&listBox->getButton2());
  gl->pushAttrib(GL_ENABLE_BIT);
  gl->enable(GL_BLEND);
  // The text goes through a temporary label with the list box's rectangle, so it follows the same
  // rules as other labels. Both fonts are handed over because renderLabelLines picks one by the
  // active text mode.
  GraphicLabel label;
  label.init(listBox->getX(), listBox->getY(), listBox->getW(), listBox->getH(), true,
             listBox->getTextColor());
  label.setText(listBox->getText());
  label.setFont(listBox->getFont());
  label.setFont3D(listBox->getFont3D());
  const Vec3f &c = listBox->getTextColor();
  const Vec4f color(c.x, c.y, c.z, GraphicComponent::getFade());
  renderLabel(&label, &color);
  if (listBox->getLighted()) {
    // The glow covers only the part between the two buttons. A box 200 wide with buttons of 30
    // glows over 140 units, starting 30 from its left edge.
    const int left = listBox->getX() + listBox->getButton1().getW();
    const int width = listBox->getW() - listBox->getButton1().getW() - listBox->getButton2().getW();
    renderGlow(*gl, Vec4f(c.x, c.y, c.z, 1.0f), left, listBox->getY(), width, listBox->getH());
  }
  gl->popAttrib();
}

// The body below 90 % of the height and the header band above it are separate strips that share
// that edge. The caller must enable blending first, or the alphas have no effect, and must save
// the colour, which is changed here.
void Renderer::renderBoxFrame(FlatDrawCalls &gl, int x, int y, int w, int h) {
  gl.color4f(0.0f, 0.0f, 0.0f, boxBackdropAlpha);
  gl.begin(GL_TRIANGLE_STRIP);
  gl.vertex2i(x, y + 9 * h / 10);
  gl.vertex2i(x, y);
  gl.vertex2i(x + w, y + 9 * h / 10);
  gl.vertex2i(x + w, y);
  gl.end();
  gl.begin(GL_TRIANGLE_STRIP);
  gl.vertex2i(x, y + h);
  gl.vertex2i(x, y + 9 * h / 10);
  gl.vertex2i(x + w, y + h);
  gl.vertex2i(x + w, y + 9 * h / 10);
  gl.end();

  gl.begin(GL_LINE_LOOP);
  gl.color4f(0.5f, 0.5f, 0.5f, 0.25f);
  gl.vertex2i(x, y);
  gl.color4f(0.0f, 0.0f, 0.0f, 0.25f);
  gl.vertex2i(x + w, y);
  gl.color4f(0.5f, 0.5f, 0.5f, 0.25f);
  gl.vertex2i(x + w, y + h);
  gl.color4f(0.25f, 0.25f, 0.25f, 0.25f);
  gl.vertex2i(x, y + h);
  gl.end();

  gl.begin(GL_LINES);
  gl.color4f(1.0f, 1.0f, 1.0f, 0.25f);
  gl.vertex2i(x, y + 90 * h / 100);
  gl.color4f(0.5f, 0.5f, 0.5f, 0.25f);
  gl.vertex2i(x + w, y + 90 * h / 100);
  gl.end();
}

void Renderer::renderMessageBox(const GraphicMessageBox *box) {
  if (Shared::Platform::RuntimeFlags::headless || box == nullptr || !box->getVisible()) return;

  // Reported again when it comes back after a frame without it, or when its text changed: the
  // message reaches a player who runs without a window too.
  const std::string report =
      box->getHeader().empty() ? box->getText() : box->getHeader() + "\n" + box->getText();
  // A box drawn in frame 10 and again in frame 11 is not repeated, since 10 + 1 is not below 11;
  // one that returns in frame 12 is. This runs before the drawing, so the report does not depend
  // on a graphics context, but the headless check above ends the method before it.
  if (lastBoxFrame + 1 < frameCount || report != reportedBoxText) {
    std::fprintf(stderr, "%s\n", report.c_str());
    std::fflush(stderr);
    reportedBoxText = report;
  }
  lastBoxFrame = frameCount;

  // A standard exception from the drawing is logged and thrown on as a korvane_runtime_error. The
  // caller gets the original message with this place added, but no longer the original type.
  try {
    renderMessageBoxContent(box);
  } catch (const std::exception &e) {
    const std::string text = Shared::Util::formatText(KORVANE_LOCATION_FORMAT "\nError [%s]\n",
                                                      KORVANE_LOCATION_ARGS, e.what());
    SystemFlags::handleDebug(SystemFlags::debugError, "%s", text.c_str());
    KORVANE_TRACE(SystemFlags::debugSystem, "%s", text.c_str());
    throw Shared::Platform::korvane_runtime_error(text);
  }
}

void Renderer::renderMessageBoxContent(const GraphicMessageBox *box) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr) return;
  // A box without a font of the active family is drawn with the normal menu fonts, and so is
  // each of its buttons that lacks one.
  const CoreData &coreData = CoreData::getInstance();
  // Only the family in use counts: with 3D text on, a missing 2D font is ignored, and the other
  // way round.
  const auto lacksFont = [](const GraphicComponent &widget) {
    return renderText3DEnabled ? widget.getFont3D() == nullptr : widget.getFont() == nullptr;
  };
  const bool missingFont = lacksFont(*box);
  Font2D *font = missingFont ? coreData.getMenuFontNormal() : box->getFont();
  Font3D *font3D = missingFont ? coreData.getMenuFontNormal3D() : box->getFont3D();

  const int x = box->getX();
  const int y = box->getY();
  const int w = box->getW();
  const int h = box->getH();
  std::string text = box->getText();
  if (box->getAutoWordWrap()) {
    Shared::Graphics::Font *active = renderText3DEnabled
                                         ? static_cast<Shared::Graphics::Font *>(font3D)
                                         : static_cast<Shared::Graphics::Font *>(font);
    if (active != nullptr) {
      text = active->getMetrics()->wordWrapText(text, static_cast<int>(w * boxWrapShare));
      // Highest top edge among the buttons, starting from the bottom of the box, so that a box
      // without buttons gives all its space to the text.
      int buttonsTop = y;
      for (int i = 0; i < box->getButtonCount(); ++i) {
        buttonsTop = std::max(buttonsTop, box->getButton(i).getY() + box->getButton(i).getH());
      }
      const float lineHeight = active->getMetrics()->getHeight(text);
      if (lineHeight > 0.0f) {
        // The text starts at 70 % of the height and may run down to the buttons. With y = 100, h =
        // 200, the buttons' top at 140 and a line height of 20, 100 units remain, which is five
        // lines. The check above keeps a zero height out of the division.
        const int room = static_cast<int>((y + 7 * h / 10 - buttonsTop) / lineHeight);
        // At least one line is kept even when the buttons reach up to the text, which also meets
        // what linesThatFit needs.
        text = linesThatFit(text, std::max(1, room));
      }
    }
  }

  gl->pushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  gl->enable(GL_BLEND);
  renderBoxFrame(*gl, x, y, w, h);
  gl->popAttrib();

  for (int i = 0; i < box->getButtonCount(); ++i) {
    const GraphicButton &original = box->getButton(i);
    if (!lacksFont(original)) {
      renderButton(&original);
      continue;
    }
    // The box is const, so the fonts go into a copy that lives for this one drawing and the box's
    // own button keeps its state.
    GraphicButton button = original;
    button.setFont(coreData.getMenuFontNormal());
    button.setFont3D(coreData.getMenuFontNormal3D());
    renderButton(&button);
  }

  const Vec4f white(1.0f, 1.0f, 1.0f, 1.0f);
  if (renderText3DEnabled) {
    // Text comes after frame and buttons and so lies on top. In a box with y = 100 and h = 200 it
    // starts at 240, the header at 286, above the rule at 280.
    renderTextShadow3D(text, font3D, white, x + boxTextIndent, y + 7 * h / 10);
    renderTextShadow3D(box->getHeader(), font3D, white, x + boxTextIndent, y + 93 * h / 100);
  } else {
    renderTextShadow(text, font, white, x + boxTextIndent, y + 7 * h / 10);
    renderTextShadow(box->getHeader(), font, white, x + boxTextIndent, y + 93 * h / 100);
  }
}

void Renderer::renderPopupMenu(const PopupMenu *menu) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr || menu == nullptr || !menu->getVisible() || !menu->getEnabled()) return;
  const int x = menu->getX();
  const int y = menu->getY();
  const int w = menu->getW();
  const int h = menu->getH();
  gl->pushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT);
  gl->enable(GL_BLEND);
  renderBoxFrame(*gl, x, y, w, h);
  gl->popAttrib();

  const Vec4f white(1.0f, 1.0f, 1.0f, 1.0f);
  if (renderText3DEnabled) {
    // The rectangle has no height: the header is centred across the menu's width only and sits at
    // 93 % of the height.
    renderTextInBox3D(menu->getHeader(), menu->getFont3D(), white, x, y + 93 * h / 100, w, 0, true,
                      false, false, -1, -1);
  } else {
    Font2D *font = menu->getFont();
    // The header's line height comes off the top edge before the point is cut to whole units.
    const float lineHeight =
        font != nullptr ? font->getMetrics()->getHeight(menu->getHeader()) : 0.0f;
    renderTextShadow(menu->getHeader(), font, white, x + w / 2,
                     static_cast<int>(static_cast<float>(y + h) - lineHeight), true);
  }
  for (const GraphicButton &button : menu->getMenuItems()) renderButton(&button);
}

namespace {

// The filled part from its dark left end to its light right end, then the rest in grey.
void renderBarParts(FlatDrawCalls &gl, int x, int y, int filled, int maxSize, int height) {
  gl.begin(GL_QUADS);
  colour(gl, progressFilledLeft);
  gl.vertex2i(x, y);
  gl.vertex2i(x, y + height);
  colour(gl, progressFilledRight);
  gl.vertex2i(x + filled, y + height);
  gl.vertex2i(x + filled, y);
  gl.end();

  // Only the grey rest is translucent, so blending is switched on just for it. It is switched off
  // afterwards whatever it was before, so a caller that needs it must enable it again.
  gl.enable(GL_BLEND);
  gl.begin(GL_QUADS);
  colour(gl, progressEmpty);
  gl.vertex2i(x + filled, y);
  gl.vertex2i(x + filled, y + height);
  gl.vertex2i(x + maxSize, y + height);
  gl.vertex2i(x + maxSize, y);
  gl.end();
  gl.disable(GL_BLEND);
}

// What both bar forms draw: the filled and the full length in screen units, and the text to print
// on the bar.
struct BarSpan {
  int filled;
  int maxSize;
  std::string label;
};

// The size is a percentage. With size 25, width 300 and prefix "Load ", the filled part is 75 of
// 300 units and the label "Load 25%"; without a custom width it is 25 of 100.
BarSpan barSpan(int size, int customWidth, const std::string &prefixLabel) {
  BarSpan span{size, progressBarLength, std::to_string(size) + "%"};
  if (!prefixLabel.empty()) span.label = prefixLabel + span.label;
  if (customWidth > 0) {
    span.maxSize = customWidth;
    if (size > 0) {
      span.filled = static_cast<int>(static_cast<float>(size) / 100.0f * customWidth);
    }
  }
  return span;
}

}  // namespace

void Renderer::renderProgressBar3D(int size, int x, int y, Font3D *font, int customWidth,
                                   const std::string &prefixLabel, bool /*centeredText*/,
                                   int customHeight) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr) return;
  // Zero or a negative height asks for the default.
  const int height = customHeight > 0 ? customHeight : progressBarHeight3D;
  const BarSpan span = barSpan(size, customWidth, prefixLabel);
  renderBarParts(*gl, x, y, span.filled, span.maxSize, height);
  // Centred in the bar whatever the caller asks.
  renderTextInBox3D(span.label, font, Vec4f(1.0f, 1.0f, 1.0f, 1.0f), x, y, span.maxSize, height,
                    true, true, false, -1, -1);
}

void Renderer::renderProgressBar(int size, int x, int y, Font2D *font, int customWidth,
                                 const std::string &prefixLabel, bool centeredText) {
  FlatDrawCalls *gl = flatCalls();
  if (gl == nullptr) return;
  const BarSpan span = barSpan(size, customWidth, prefixLabel);
  renderBarParts(*gl, x, y, span.filled, span.maxSize, progressBarHeight2D);
  gl->pushAttrib(GL_CURRENT_BIT);
  gl->color3f(1.0f, 1.0f, 1.0f);
  {
    // The inner block ends the bracket's life before the attributes are popped. With no font it is
    // given a null renderer as well.
    TextRendererBracket bracket(font != nullptr ? textRenderer.get() : nullptr, font);
    if (textRenderer != nullptr && font != nullptr) {
      if (centeredText) {
        // Centred on the full length of the bar, not on its filled part: a bar at x = 10 with
        // length 100 has its label around 60, whatever the percentage.
        textRenderer->render(span.label, static_cast<float>(x + span.maxSize / 2),
                             static_cast<float>(y), true);
      } else {
        textRenderer->render(span.label, static_cast<float>(x), static_cast<float>(y), false);
      }
    }
  }
  gl->popAttrib();
}

}  // namespace Game
}  // namespace Vrell
