/*
 * Shows the video settings in two columns and stores them on Save, with a trial period for a new
 * resolution or window mode. Save without a mode change goes straight to saveSettings. Otherwise
 * applyVideoMode switches the display first and opens a question with Ok and Cancel; Ok saves,
 * while Cancel or the time limit watched by update goes back to the mode in Config. That works
 * because Config keeps the old mode until saveSettings runs. mainMessageBoxState is 1 during the
 * trial and 0 for a plain notice.
 */
#include "menu/menu_state_options_graphics.h"

#include <algorithm>
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_graphic_info.h"
#include "menu/menu_state_options.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/wall_clock.h"
#include "platform/sdl/window_gl.h"
#include "util/conversion.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::PlatformCommon::VideoModeInfo;
using Shared::Util::formatFloat;
using Shared::Util::SystemFlags;

namespace {

// The toolkit's default button height, in virtual pixels.
constexpr int buttonH = 22;

// Row 1 stands at 650, each further row 30 lower.
constexpr int rowY(int row) {
  // For example, row 9 gives 650 - 30 * 8 = 410.
  return 650 - 30 * (row - 1);
}
// This is where row 16 is first placed; build then lifts it with the rest of the second column.
static_assert(rowY(16) == 200);
// The first row of the second column, and how far right it stands of the first: its widest
// control (80) still ends inside the screen, and its captions start clear of the mill's sails.
constexpr int secondColumnFirstRow = 9;
constexpr int secondColumnShiftX = 530;
// The right edge comes to 330 + 530 + 80 = 940.
static_assert(330 + secondColumnShiftX + 80 < 1000);

// The gamma entries 0.50 ... 3.00 in tenths.
constexpr int gammaFirstTenth = 5;
// Counting in whole tenths keeps rounding errors from adding up along the list. Both ends are
// included, which makes 26 entries.
constexpr int gammaLastTenth = 30;

// The selected text is stored as it stands, so these words are not translated.
const char *const filters[] = {"Bilinear", "Trilinear"};
// Shown as they stand; stored by position as the second table.
const char *const selectionTypes[] = {"SelectBuffer", "ColorPicking", "FrustumPicking"};
// Must keep the order of selectionTypes and of the numbers in selectionTypeIndexOf: position 2 is
// shown as "FrustumPicking", stored as "frustum" and read back as 2.
const char *const selectionTypeSettings[] = {"selectbuf", "color", "frustum"};
// The stored names, which are also the language keys of the entries.
const char *const shadowModes[] = {"Disabled", "Projected", "ShadowMapping"};
// The entries are parsed as whole numbers on saving.
const char *const shadowTextureSizes[] = {"256", "512", "1024"};
// An entry's position is one less than its number of lights.
constexpr int maxLightsEntries = 8;
// Stands for no limit on the animated objects and is stored as -1. Saving recognises it by
// comparing the text.
const char *const infinity = "\xE2\x88\x9E";  // U+221E
const char *const animatedObjectCounts[] = {"0", "10", "25", "50", "100", "300", "500", infinity};

// The gamma entries and the configured gamma are both written through this, so that they can match
// as text: 1.0 becomes "1.00" in both places.
std::string twoDecimals(float value) {
  return formatFloat(value, 2);
}

// The configured gamma as the list shows it: 0 means the display's own, which is 1.
float configuredGamma() {
  // A stored 0 is therefore shown in the list as "1.00".
  const float gamma = Config::getInstance().getFloat("GammaValue", "1.0");
  return gamma == 0.0f ? 1.0f : gamma;
}

// The comparison is exact, and any other text, including an empty one, counts as position 0,
// "Disabled".
int shadowIndexOf(const std::string &setting) {
  if (setting == "Projected") return 1;
  if (setting == "ShadowMapping") return 2;
  return 0;
}

// Takes a copy so that it can be put into lower case: "Color" and "color" both give 1. An unknown
// name falls back to 0, the select buffer.
int selectionTypeIndexOf(std::string setting) {
  setting = Shared::Util::toLowerCase(setting);
  if (setting == "color") return 1;
  if (setting == "frustum") return 2;
  return 0;
}

// The result is null without a program, so callers test it before use.
Shared::Platform::WindowGl *programWindow(Program *program) {
  return program != nullptr ? program->getWindow() : nullptr;
}

}  // namespace

// Building goes through the shared helper, so a failure here is logged and raised with the same
// prefix as in the general tab.
MenuStateOptionsGraphics::MenuStateOptionsGraphics(Program *program, MainMenu *mainMenu,
                                                   ParentScreenSlot parentScreenSlot)
    : MenuState(program, mainMenu, "config"),
      parentScreenSlot(parentScreenSlot),
      mainMessageBox(containerName, "mainMessageBox") {
  widgetContainer = containerName;
  MenuStateOptions::buildOptionsTab([this] { build(); });
}

MenuStateOptionsGraphics::~MenuStateOptionsGraphics() = default;

// Has to have the same form as VideoModeInfo::toString, since the two are compared as text. A
// width of 1024, a height of 768 and 32 colour bits give "1024x768-32".
std::string MenuStateOptionsGraphics::configuredModeText() {
  const Config &config = Config::getInstance();
  return config.getString("ScreenWidth") + "x" + config.getString("ScreenHeight") + "-" +
         std::to_string(config.getInt("ColorBits"));
}

// Places the rows one below another, moves the later ones into the second column, and sets
// captions and custom properties at the end, when all the widgets exist.
void MenuStateOptionsGraphics::build() {
  const Config &config = Config::getInstance();
  Lang &lang = Lang::getInstance();

  console.setStoreOnlyPlayerLines(false);
  // A starting value; applyVideoMode sets it again before update counts from it.
  modeChangeTime = Shared::Platform::wallClockSeconds();
  // videoModes stays as filled here for the life of the screen. applyVideoMode and saveSettings
  // search it for the selected text.
  Shared::PlatformCommon::getFullscreenVideoModes(videoModes, !config.getBool("Windowed"));

  mainMessageBox.init(lang.get("Ok"));
  mainMessageBox.setVisible(false);
  mainMessageBoxState = 0;

  tabs.init(containerName, OptionsTab::video);

  initOptionsCaption(labelScreenModes, "labelScreenModes", rowY(1));
  initOptionsList(listBoxScreenModes, "listBoxScreenModes", rowY(1));
  const std::string configuredMode = configuredModeText();
  bool offered = false;
  for (const VideoModeInfo &mode : videoModes) {
    listBoxScreenModes.pushBackItem(mode.toString());
    offered = offered || mode.toString() == configuredMode;
  }
  // A configured mode that the display does not list is added as a last entry so that it can be
  // selected. It is in the list box but not in videoModes, and the searches there account for
  // that.
  if (!offered) listBoxScreenModes.pushBackItem(configuredMode);
  listBoxScreenModes.setSelectedItem(configuredMode);

  initOptionsCaption(labelFullscreenWindowed, "labelFullscreenWindowed", rowY(2));
  initOptionsCheckBox(checkBoxFullscreenWindowed, "checkBoxFullscreenWindowed", optionsControlX,
                      rowY(2), config.getBool("Windowed"));

  initOptionsCaption(labelGammaCorrection, "labelGammaCorrection", rowY(3));
  initOptionsList(listBoxGammaCorrection, "listBoxGammaCorrection", rowY(3));
  fillGammaList();
  listBoxGammaCorrection.setSelectedItem(twoDecimals(configuredGamma()));

  initOptionsCaption(labelFilter, "labelFilter", rowY(4));
  initOptionsList(listBoxFilter, "listBoxFilter", rowY(4));
  fillFilterList();
  listBoxFilter.setSelectedItem(config.getString("Filter"));

  initOptionsCaption(labelSelectionType, "labelSelectionType", rowY(5));
  initOptionsList(listBoxSelectionType, "listBoxSelectionType", rowY(5));
  for (const char *type : selectionTypes) listBoxSelectionType.pushBackItem(type);
  // Selected by position, since the shown text differs from the stored one.
  listBoxSelectionType.setSelectedItemIndex(
      selectionTypeIndexOf(config.getString("SelectionType", "selectbuf")));

  initOptionsCaption(labelShadows, "labelShadows", rowY(6));
  initOptionsList(listBoxShadows, "listBoxShadows", rowY(6));
  fillShadowList();
  listBoxShadows.setSelectedItemIndex(shadowIndexOf(config.getString("Shadows")));

  initOptionsCaption(labelShadowTextureSize, "labelShadowTextureSize", rowY(7));
  initOptionsList(listBoxShadowTextureSize, "listBoxShadowTextureSize", rowY(7));
  for (const char *size : shadowTextureSizes) listBoxShadowTextureSize.pushBackItem(size);
  // 512 is selected beforehand so that it stays when the configured size is not among the entries.
  listBoxShadowTextureSize.setSelectedItem("512");
  listBoxShadowTextureSize.setSelectedItem(
      std::to_string(config.getInt("ShadowTextureSize", "512")), false);

  initOptionsCaption(labelTextures3D, "labelTextures3D", rowY(8));
  initOptionsCheckBox(checkBoxTextures3D, "checkBoxTextures3D", optionsControlX, rowY(8),
                      config.getBool("Textures3D"));

  initOptionsCaption(labelLights, "labelLights", rowY(9));
  initOptionsList(listBoxLights, "listBoxLights", rowY(9), 80);
  for (int lights = 1; lights <= maxLightsEntries; ++lights) {
    listBoxLights.pushBackItem(std::to_string(lights));
  }
  // Light counts become positions and are kept within the list: 1 gives 0 and 8 gives 7, while a
  // setting of 0 gives 0 and one of 12 gives 7.
  listBoxLights.setSelectedItemIndex(
      std::clamp(config.getInt("MaxLights") - 1, 0, maxLightsEntries - 1));

  initOptionsCaption(labelUnitParticles, "labelUnitParticles", rowY(10));
  initOptionsCheckBox(checkBoxUnitParticles, "checkBoxUnitParticles", optionsControlX, rowY(10),
                      config.getBool("UnitParticles", "true"));
  initOptionsCaption(labelTilesetParticles, "labelTilesetParticles", rowY(11));
  initOptionsCheckBox(checkBoxTilesetParticles, "checkBoxTilesetParticles", optionsControlX,
                      rowY(11), config.getBool("TilesetParticles", "true"));

  initOptionsCaption(labelAnimatedTilesetObjects, "labelAnimatedTilesetObjects", rowY(12));
  initOptionsList(listBoxAnimatedTilesetObjects, "listBoxAnimatedTilesetObjects", rowY(12), 80);
  for (const char *count : animatedObjectCounts) {
    listBoxAnimatedTilesetObjects.pushBackItem(count);
  }
  // The default setting, -1, is not an entry, so the infinity sign selected first stays. A stored
  // 50 is found and replaces it.
  listBoxAnimatedTilesetObjects.setSelectedItem(infinity);
  listBoxAnimatedTilesetObjects.setSelectedItem(config.getString("AnimatedTilesetObjects", "-1"),
                                                false);

  initOptionsCaption(labelMapPreview, "labelMapPreview", rowY(13));
  initOptionsCheckBox(checkBoxMapPreview, "checkBoxMapPreview", optionsControlX, rowY(13),
                      config.getBool("MapPreview", "true"));
  initOptionsCaption(labelEnableTextureCompression, "labelEnableTextureCompression", rowY(14));
  initOptionsCheckBox(checkBoxEnableTextureCompression, "checkBoxEnableTextureCompression",
                      optionsControlX, rowY(14),
                      config.getBool("EnableTextureCompression", "false"));

  // One caption serves two boxes: the left one is for the menu, the right one, after the slash,
  // for the game.
  initOptionsCaption(labelRainEffect, "labelRainEffect", rowY(15));
  initOptionsCheckBox(checkBoxRainEffectMenu, "checkBoxRainEffectMenu", optionsControlX, rowY(15),
                      config.getBool("RainEffectMenu", "true"));
  labelRainEffectSeparator.registerGraphicComponent(containerName, "labelRainEffectSeparator");
  labelRainEffectSeparator.init(360, rowY(15), optionsLabelW, optionsLabelH, false,
                                GraphicComponent::getCustomMenuTextColor());
  labelRainEffectSeparator.setText("/");
  initOptionsCheckBox(checkBoxRainEffect, "checkBoxRainEffect", 372, rowY(15),
                      config.getBool("RainEffect", "true"));

  initOptionsCaption(labelVideos, "labelVideos", rowY(16));
  initOptionsCheckBox(checkBoxVideos, "checkBoxVideos", optionsControlX, rowY(16),
                      config.getBool("EnableVideos", "true"));

  // Rows 9 to 16 stand in a second column beside the first eight, over the sky: in one column
  // they ran down over the menu scene's pale island, where the captions did not read.
  for (GraphicComponent *moved : std::initializer_list<GraphicComponent *>{
           &labelLights, &listBoxLights, &labelUnitParticles, &checkBoxUnitParticles,
           &labelTilesetParticles, &checkBoxTilesetParticles, &labelAnimatedTilesetObjects,
           &listBoxAnimatedTilesetObjects, &labelMapPreview, &checkBoxMapPreview,
           &labelEnableTextureCompression, &checkBoxEnableTextureCompression, &labelRainEffect,
           &checkBoxRainEffectMenu, &labelRainEffectSeparator, &checkBoxRainEffect, &labelVideos,
           &checkBoxVideos}) {
    // The shift is the same for all, so the spacing stays: row 9 goes from 410 to 650 and row 16
    // from 200 to 440, level with row 8. A widget added to these rows must join this list, or it
    // stays behind in the first column.
    moved->setX(moved->getX() + secondColumnShiftX);
    moved->setY(moved->getY() + rowY(1) - rowY(secondColumnFirstRow));
  }

  buttonOk.registerGraphicComponent(containerName, "buttonOk");
  buttonOk.init(170, 50, 100, buttonH);
  buttonAbort.registerGraphicComponent(containerName, "buttonAbort");
  buttonAbort.init(280, 50, 100, buttonH);
  buttonAutoConfig.registerGraphicComponent(containerName, "buttonAutoConfig");
  buttonAutoConfig.init(420, 50, 125, buttonH);
  buttonVideoInfo.registerGraphicComponent(containerName, "buttonVideoInfo");
  buttonVideoInfo.init(555, 50, 125, buttonH);

  readCaptions();
  // Comes after the column shift, so that the shift is not added to positions loaded from custom
  // properties.
  GraphicComponent::loadAllCustomProperties(containerName);
}

void MenuStateOptionsGraphics::fillGammaList() {
  std::vector<std::string> entries;
  // Runs from 5, giving "0.50", to 30, giving "3.00".
  for (int tenth = gammaFirstTenth; tenth <= gammaLastTenth; ++tenth) {
    entries.push_back(twoDecimals(static_cast<float>(tenth) / 10.0f));
  }
  listBoxGammaCorrection.setItems(entries);
}

void MenuStateOptionsGraphics::fillFilterList() {
  listBoxFilter.setItems(std::vector<std::string>(std::begin(filters), std::end(filters)));
}

// The entries are words of the current language. The choice is therefore read and stored by
// position, not by text.
void MenuStateOptionsGraphics::fillShadowList() {
  Lang &lang = Lang::getInstance();
  std::vector<std::string> entries;
  for (const char *mode : shadowModes) entries.push_back(lang.get(mode));
  listBoxShadows.setItems(entries);
}

// Sets the fixed captions. The translated shadow entries are not among them and are renewed by
// fillShadowList.
void MenuStateOptionsGraphics::readCaptions() {
  setCaptions({
      {&labelScreenModes, "Resolution"},
      {&labelFullscreenWindowed, "Windowed"},
      {&labelGammaCorrection, "GammaCorrection"},
      {&labelFilter, "Filter"},
      {&labelSelectionType, "SelectionType"},
      {&labelShadows, "Shadows"},
      {&labelShadowTextureSize, "ShadowTextureSize"},
      {&labelTextures3D, "Textures3D"},
      {&labelLights, "MaxLights"},
      {&labelUnitParticles, "ShowUnitParticles"},
      {&labelTilesetParticles, "ShowTilesetParticles"},
      {&labelAnimatedTilesetObjects, "AnimatedTilesetObjects"},
      {&labelMapPreview, "ShowMapPreview"},
      {&labelEnableTextureCompression, "EnableTextureCompression"},
      {&labelRainEffect, "RainEffectMenuGame"},
      {&labelVideos, "EnableVideos"},
      {&buttonOk, "Save"},
      {&buttonAbort, "Return"},
      {&buttonAutoConfig, "AutoConfig"},
      {&buttonVideoInfo, "VideoInfo"},
  });
}

// Renews words and fonts after a language change while the controls keep their choices. The lists
// whose entries hold no translated words and that are not refilled here need no care.
void MenuStateOptionsGraphics::reloadUI() {
  console.resetFonts();
  resetMessageBox();
  readCaptions();
  // The lists are rebuilt with the entries of the construction and keep what was chosen, so a
  // Save after a language change stores what the player saw before it.
  const int filter = listBoxFilter.getSelectedItemIndex();
  const int gamma = listBoxGammaCorrection.getSelectedItemIndex();
  const int shadows = listBoxShadows.getSelectedItemIndex();
  fillFilterList();
  fillGammaList();
  fillShadowList();
  // The positions are put back rather than the texts, because a shadow entry may now read
  // differently.
  listBoxFilter.setSelectedItemIndex(filter);
  listBoxGammaCorrection.setSelectedItemIndex(gamma);
  listBoxShadows.setSelectedItemIndex(shadows);
  GraphicComponent::reloadFontsForRegisteredComponents(containerName);
  tabs.reloadUI();
}

// Goes back to a single Ok button. This removes the Cancel button of the trial question and the
// countdown that update wrote on Ok.
void MenuStateOptionsGraphics::resetMessageBox() {
  mainMessageBox.init(Lang::getInstance().get("Ok"));
}

// An open message box takes each click, so no setting can be changed and no second mode tried
// while the question stands.
void MenuStateOptionsGraphics::mouseClick(int x, int y, int /*button*/) {
  if (mainMessageBox.getVisible()) {
    clickMainMessageBox(x, y);
    return;
  }
  // Save and Return are tested before the tab bar and the widgets. restoreGamma is passed along
  // because a gamma tried in the list is already on the display without being stored.
  if (clickOptionsSaveOrReturn(
          x, y, buttonOk, buttonAbort, [this] { clickSave(); }, parentScreenSlot, program, mainMenu,
          [this] { restoreGamma(); })) {
    return;
  }
  if (tabs.mouseClick(x, y, program, mainMenu, parentScreenSlot)) return;
  GraphicComponent *const hit = widgets.mouseClick(x, y);
  if (hit == &buttonAutoConfig) {
    playClickSound();
    Renderer::getInstance().autoConfig();
    // The controls here still show the values read at construction; a fresh screen reads the
    // settings again.
    mainMenu->setState(new MenuStateOptionsGraphics(program, mainMenu));
  } else if (hit == &buttonVideoInfo) {
    playClickSound();
    mainMenu->setState(new MenuStateGraphicInfo(program, mainMenu));
  } else if (hit == &listBoxGammaCorrection) {
    // The gamma is tried at once; Return gives the stored one back.
    const float gamma = Shared::Util::parseFloat(listBoxGammaCorrection.getSelectedItem());
    // A gamma of 0 is not set, and without a window there is nothing to set it on.
    if (gamma != 0.0f && programWindow(program) != nullptr) {
      programWindow(program)->setGamma(gamma);
    }
  }
}

// During the trial, Ok stores the settings with the mode already on the display, and the other
// button goes back to the configured mode. Outside it, Ok just closes a notice. A click beside the
// buttons changes nothing.
void MenuStateOptionsGraphics::clickMainMessageBox(int x, int y) {
  int button = -1;
  if (!mainMessageBox.mouseClick(x, y, button)) return;
  playClickSound();
  if (button == 0 && mainMessageBoxState == 1) {
    // The trial is ended before the save, so update cannot take the mode back afterwards.
    mainMessageBoxState = 0;
    mainMessageBox.setVisible(false);
    saveSettings();
    resetMessageBox();
  } else if (button == 0) {
    mainMessageBox.setVisible(false);
    resetMessageBox();
  } else if (mainMessageBoxState == 1) {
    mainMessageBoxState = 0;
    mainMessageBox.setVisible(false);
    resetMessageBox();
    // Has to be the last step: it may open the same box again with a failure text, which hiding or
    // resetting the box afterwards would wipe out.
    restoreVideoModeOrSayWhy();
  }
}

// The mode counts as changed when the resolution entry or the windowed box differs from Config. In
// that case none of the settings is stored yet; all wait for the Ok of the question.
void MenuStateOptionsGraphics::clickSave() {
  const bool modeChanged =
      listBoxScreenModes.getSelectedItem() != configuredModeText() ||
      checkBoxFullscreenWindowed.getValue() != Config::getInstance().getBool("Windowed");
  if (!modeChanged) {
    saveSettings();
    return;
  }
  applyVideoMode();
}

// Switches the display to the chosen mode without storing it, then asks the player to confirm. If
// the switch fails, the configured mode is set again and the reason is shown as a plain notice.
void MenuStateOptionsGraphics::applyVideoMode() {
  const Config &config = Config::getInstance();
  const bool windowed = checkBoxFullscreenWindowed.getValue();
  Shared::PlatformCommon::setFullScreenFlag(!windowed);
  // The configured mode that the display does not offer keeps its size when only the windowed
  // box changed.
  VideoModeInfo mode(config.getInt("ScreenWidth"), config.getInt("ScreenHeight"),
                     config.getInt("ColorBits"));
  // The selected text is looked up among the offered modes. The added entry for the configured
  // mode is not found there, so the values from Config stand.
  const std::string selected = listBoxScreenModes.getSelectedItem();
  for (const VideoModeInfo &offered : videoModes) {
    if (offered.toString() == selected) mode = offered;
  }
  // The gamma selected in the list goes with the new mode, so a gamma being tried survives the
  // switch.
  const float gamma = Shared::Util::parseFloat(listBoxGammaCorrection.getSelectedItem());
  try {
    changeVideoMode(mode.width, mode.height, windowed, mode.depth, gamma);
  } catch (const std::exception &e) {
    const std::string failure = e.what();
    KORVANE_TRACE(SystemFlags::debugError, " The video mode could not be changed: %s\n",
                  failure.c_str());
    // The way back can fail as well. Both reasons are then shown, one under the other; the state
    // is not set to 1, so no countdown starts.
    const std::string restoreFailure = restoreVideoMode();
    showMessageBox(restoreFailure.empty() ? failure : failure + "\n" + restoreFailure,
                   Lang::getInstance().get("Notice"), false);
    return;
  }
  Lang &lang = Lang::getInstance();
  // The state, the second button and the start time are set after the switch has succeeded, so the
  // time the switch itself took is not taken from the player's time to answer.
  mainMessageBoxState = 1;
  mainMessageBox.init(lang.get("Ok"), lang.get("Cancel"));
  modeChangeTime = Shared::Platform::wallClockSeconds();
  showMessageBox(lang.get("ResolutionChanged"), lang.get("Notice"), false);
}

// Does the work for both the trial and the way back. Without a window it does nothing. An
// exception from the window skips the steps after it and is left to the caller.
void MenuStateOptionsGraphics::changeVideoMode(int width, int height, bool windowed, int colorBits,
                                               float gamma) {
  const Config &config = Config::getInstance();
  Shared::Platform::WindowGl *window = programWindow(program);
  if (window == nullptr) return;
  const bool objectsKept = window->ChangeVideoMode(
      true, width, height, windowed, colorBits, config.getInt("DepthBits"),
      config.getInt("StencilBits"), config.getBool("HardwareAcceleration", "false"),
      config.getBool("FullScreenAntiAliasing", "false"), gamma);
  // The menu must not draw textures that went with the old context.
  if (!objectsKept) Renderer::getInstance().reloadResources();
  // The menu is set up again after the metrics have the new size, since it has to be laid out for
  // that size.
  Metrics::reload(width, height);
  mainMenu->init();
}

// Returns an empty text on success and the reason on failure. Config still holds the old mode
// here, because a trial writes nothing to it.
std::string MenuStateOptionsGraphics::restoreVideoMode() {
  const Config &config = Config::getInstance();
  const bool windowed = config.getBool("Windowed");
  // The controls go back before the switch is tried, so they show the configured mode even if the
  // switch fails.
  checkBoxFullscreenWindowed.setValue(windowed);
  listBoxScreenModes.setSelectedItem(configuredModeText());
  Shared::PlatformCommon::setFullScreenFlag(!windowed);
  // The configured mode can be refused too (a display that lost it): the player is told, and
  // the failure never leaves the handler.
  try {
    changeVideoMode(config.getInt("ScreenWidth"), config.getInt("ScreenHeight"), windowed,
                    config.getInt("ColorBits"), config.getFloat("GammaValue", "0.0"));
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " The configured video mode could not be set: %s\n",
                  e.what());
    return e.what();
  }
  return "";
}

// For the two ways out of the trial, Cancel and the time limit, where a failure has no earlier
// message to join.
void MenuStateOptionsGraphics::restoreVideoModeOrSayWhy() {
  const std::string failure = restoreVideoMode();
  if (!failure.empty()) showMessageBox(failure, Lang::getInstance().get("Notice"), false);
}

// Runs the countdown of the trial and does nothing for a plain notice. A player who can't see the
// new mode gets the old one back by waiting.
void MenuStateOptionsGraphics::update() {
  if (!mainMessageBox.getVisible() || mainMessageBoxState != 1) return;
  const int64_t now = Shared::Platform::wallClockSeconds();
  // The comparison is strict: when exactly confirmationSeconds have passed, the button shows 0 and
  // the question still stands; the next second ends it.
  if (now - modeChangeTime > confirmationSeconds) {
    mainMessageBoxState = 0;
    mainMessageBox.setVisible(false);
    resetMessageBox();
    // Comes after the box is hidden and reset, as on Cancel, because it may open the box with a
    // failure text.
    restoreVideoModeOrSayWhy();
    return;
  }
  // Written anew at each update with the seconds left, for example "Ok (7)".
  mainMessageBox.getButton(0).setText(Lang::getInstance().get("Ok") + " (" +
                                      std::to_string(modeChangeTime + confirmationSeconds - now) +
                                      ")");
}

// Copies each control into Config and then has the file written. After a trial the display already
// has this mode, so no switch happens here.
void MenuStateOptionsGraphics::saveSettings() {
  Config &config = Config::getInstance();
  // The position is raised to at least 0, so that a list with nothing selected, at -1, does not
  // read before the start of the table.
  config.setString("SelectionType",
                   selectionTypeSettings[std::max(0, listBoxSelectionType.getSelectedItemIndex())]);
  // Stores the fixed name from the table, not the translated entry, so the setting can be read
  // under any language.
  config.setString("Shadows", shadowModes[std::max(0, listBoxShadows.getSelectedItemIndex())]);
  config.setInt("ShadowTextureSize",
                Shared::Util::parseInt(listBoxShadowTextureSize.getSelectedItem()));
  config.setBool("Windowed", checkBoxFullscreenWindowed.getValue());
  config.setString("Filter", listBoxFilter.getSelectedItem());
  config.setFloat("GammaValue", Shared::Util::parseFloat(listBoxGammaCorrection.getSelectedItem()));
  config.setBool("Textures3D", checkBoxTextures3D.getValue());
  config.setBool("UnitParticles", checkBoxUnitParticles.getValue());
  config.setBool("TilesetParticles", checkBoxTilesetParticles.getValue());
  config.setBool("MapPreview", checkBoxMapPreview.getValue());
  config.setBool("EnableTextureCompression", checkBoxEnableTextureCompression.getValue());
  // The reverse of the step in build: position 0 is stored as 1 light, position 7 as 8.
  config.setInt("MaxLights", listBoxLights.getSelectedItemIndex() + 1);
  const std::string animated = listBoxAnimatedTilesetObjects.getSelectedItem();
  // The infinity sign is not a number, so it is sorted out before parsing.
  config.setInt("AnimatedTilesetObjects",
                animated == infinity ? -1 : Shared::Util::parseInt(animated));
  config.setBool("RainEffect", checkBoxRainEffect.getValue());
  config.setBool("RainEffectMenu", checkBoxRainEffectMenu.getValue());
  config.setBool("EnableVideos", checkBoxVideos.getValue());
  const std::string selectedMode = listBoxScreenModes.getSelectedItem();
  // Width, height and colour bits are taken from the first mode with the selected text. If none
  // has it, as for a configured mode the display does not list, the three stored values stay.
  for (const VideoModeInfo &mode : videoModes) {
    if (mode.toString() != selectedMode) continue;
    config.setInt("ScreenWidth", mode.width);
    config.setInt("ScreenHeight", mode.height);
    config.setInt("ColorBits", mode.depth);
    break;
  }
  // Asks for a restart of the sound system, unlike the general tab. The result is not needed here,
  // as the console already says whether the file was written.
  MenuStateOptions::storeAndApplySettings(*this, program, true);
}

// Called when the player leaves by Return. The texts are compared as they stand, so a stored "1.0"
// differs from the entry "1.00"; the stored gamma is then simply set once more.
void MenuStateOptionsGraphics::restoreGamma() {
  const Config &config = Config::getInstance();
  if (listBoxGammaCorrection.getSelectedItem() != config.getString("GammaValue", "1.0") &&
      programWindow(program) != nullptr) {
    programWindow(program)->setGamma(configuredGamma());
  }
}

void MenuStateOptionsGraphics::mouseMove(int x, int y,
                                         const Shared::Platform::MouseState * /*state*/) {
  if (mainMessageBox.getVisible()) mainMessageBox.mouseMove(x, y);
  tabs.mouseMove(x, y);
  widgets.mouseMove(x, y);
}

// An open message box replaces the tab bar and widgets, while the console is drawn in both cases
// and shows the line about the last save.
void MenuStateOptionsGraphics::render() {
  Renderer &renderer = Renderer::getInstance();
  if (mainMessageBox.getVisible()) {
    renderer.renderMessageBox(&mainMessageBox);
  } else {
    tabs.render();
    widgets.render();
  }
  renderer.renderConsole(&console, false, true, -1);
  if (program != nullptr) program->renderMessageBoxAndPopup();
}

// This tab has no text fields, so each key press can go to the layout hot key.
void MenuStateOptionsGraphics::keyPress(SDL_KeyboardEvent key) {
  saveLayoutOnHotKey(containerName, key);
}

}  // namespace Game
}  // namespace Vrell
