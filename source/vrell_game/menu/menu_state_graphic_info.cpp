/*
 * Shows the renderer's OpenGL reports and a list of process-wide switches in three labels, with
 * one button back to the graphics options. The constructor places and registers the widgets, loads
 * their custom layout and then calls readTexts(), which fills the labels. The texts are a
 * snapshot: rendering only draws them, and a switch changed later shows after reloadUI() has read
 * them again. The container name ties registration, layout loading, font reloading and the layout
 * hot key together, so these must use the same one.
 */
#include "menu/menu_state_graphic_info.h"

#include <cstdlib>
#include <string>

#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/font.h"
#include "graphics/gl/opengl.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_options_graphics.h"
#include "platform/sdl/window.h"
#include "util/conversion.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Font;

namespace {

constexpr int labelW = 70;  // the toolkit's default label size, virtual pixels
constexpr int labelH = 20;

const char *flag(bool value) {
  return value ? "1" : "0";
}

}  // namespace

MenuStateGraphicInfo::MenuStateGraphicInfo(Program *program, MainMenu *mainMenu)
    : MenuState(program, mainMenu, "info") {
  widgetContainer = containerName;
  // Each widget is registered under the container name before the custom properties are loaded
  // below, so the positions given here are the defaults that a custom layout can replace.
  buttonReturn.registerGraphicComponent(containerName, "buttonReturn");
  buttonReturn.init(100, 540, 125, 22);
  labelInfo.registerGraphicComponent(containerName, "labelInfo");
  labelInfo.init(0, 730, labelW, labelH, false, GraphicComponent::getCustomMenuTextColor());
  labelMoreInfo.registerGraphicComponent(containerName, "labelMoreInfo");
  labelMoreInfo.init(0, 520, labelW, labelH, false, GraphicComponent::getCustomMenuTextColor());
  labelInternalInfo.registerGraphicComponent(containerName, "labelInternalInfo");
  labelInternalInfo.init(300, 730, labelW, labelH, false,
                         GraphicComponent::getCustomMenuTextColor());
  // Comes after the last registration and init; a widget set up later would miss its custom
  // properties.
  GraphicComponent::loadAllCustomProperties(containerName);
  readTexts();
}

MenuStateGraphicInfo::~MenuStateGraphicInfo() = default;

std::string MenuStateGraphicInfo::switchReport() {
  // The std::string is needed to start the sum, as two character pointers cannot be added. Every
  // later entry brings its own leading line break, so the report has no empty last line.
  std::string report =
      std::string("VBOSupported: ") + flag(Shared::Graphics::Gl::isGlVertexBufferObjectSupported());
  // Empty names no font: the fonts' reset to their defaults leaves the variable so.
  const char *font = std::getenv("KORVANE_FONT");
  // The null test must come before the character is read, since getenv returns null for an unset
  // variable. The line is left out when the variable is unset or empty, so the report's line count
  // varies.
  if (font != nullptr && *font != '\0') report += std::string("\nKORVANE_FONT: ") + font;
  report += std::string("\nforceLegacyFonts: ") + flag(Font::forceLegacyFonts);
  report += std::string("\nrenderText3DEnabled: ") + flag(Renderer::renderText3DEnabled);
  report += std::string("\nuseTextureCompression: ") +
            flag(Shared::Graphics::Texture::useTextureCompression);
  report += std::string("\nfontIsRightToLeft: ") + flag(Font::fontIsRightToLeft);
  report += "\nscaleFontValue: " + Shared::Util::formatFloat(Font::scaleFontValue, 2);
  report += "\nscaleFontValueCenterHFactor: " +
            Shared::Util::formatFloat(Font::scaleFontValueCenterHFactor, 2);
  report += "\nlangHeightText: " + Font::langHeightText;
  report += std::string("\nAllowAltEnterFullscreenToggle: ") +
            flag(Shared::Platform::Window::getAllowAltEnterFullscreenToggle());
  report += std::string("\nTryVSynch: ") + flag(Shared::Platform::Window::getEnableVSynch());
  report += std::string("\nVERBOSE_MODE_ENABLED: ") +
            flag(Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED);
  return report;
}

void MenuStateGraphicInfo::readTexts() {
  const CoreData &coreData = CoreData::getInstance();
  buttonReturn.setText(Lang::getInstance().get("Return"));
  // Only these two labels get the small display font; labelInfo keeps the font it already has.
  for (GraphicLabel *label : {&labelMoreInfo, &labelInternalInfo}) {
    label->setFont(coreData.getDisplayFontSmall());
    label->setFont3D(coreData.getDisplayFontSmall3D());
  }
  Renderer &renderer = Renderer::getInstance();
  labelInfo.setText(renderer.getGlInfo());
  labelMoreInfo.setText(renderer.getGlMoreInfo());
  labelInternalInfo.setText(switchReport());
}

// Reads the texts again as well as the fonts, so the caption follows the language and the report
// shows the switches' current values. The font reload comes last, after readTexts() has assigned
// the labels' fonts.
void MenuStateGraphicInfo::reloadUI() {
  console.resetFonts();
  readTexts();
  GraphicComponent::reloadFontsForRegisteredComponents(containerName);
}

void MenuStateGraphicInfo::mouseClick(int x, int y, int /*button*/) {
  // A click outside the button does nothing, not even a sound.
  if (!buttonReturn.mouseClick(x, y)) return;
  playClickSound();
  // The change of state is the last statement, and nothing of this page is used after it.
  mainMenu->setState(new MenuStateOptionsGraphics(program, mainMenu));
}

void MenuStateGraphicInfo::mouseMove(int x, int y, const Shared::Platform::MouseState * /*s*/) {
  buttonReturn.mouseMove(x, y);
}

// Unlike the other screens no program message box is drawn over this page.
void MenuStateGraphicInfo::render() {
  Renderer &renderer = Renderer::getInstance();
  renderer.renderButton(&buttonReturn);
  renderer.renderLabel(&labelInfo);
  renderer.renderLabel(&labelMoreInfo);
  renderer.renderLabel(&labelInternalInfo);
  // The console is drawn last, so its lines lie over the labels.
  renderer.renderConsole(&console, false, true, -1);
}

void MenuStateGraphicInfo::keyDown(SDL_KeyboardEvent key) {
  // Uses the container name that the constructor loads from, so a layout saved here is found when
  // the page is next opened.
  saveLayoutOnHotKey(containerName, key);
}

}  // namespace Game
}  // namespace Vrell
