// The "Video" tab of the options: the display and rendering settings in sixteen rows. A change of
// the resolution or of the windowed mode is applied at once and kept only when the player
// confirms it within ten seconds; everything else waits for Save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "menu/main_menu.h"
#include "menu/menu_options_tabs.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_options.h"
#include "menu/screen_widgets.h"
#include "platform/common/video_mode.h"

namespace Vrell {
namespace Game {

class MenuStateOptionsGraphics : public MenuState {
 public:
  static constexpr const char *containerName = "Options";
  // A new video mode that is not confirmed within this many seconds is withdrawn.
  static constexpr int64_t confirmationSeconds = 10;

  MenuStateOptionsGraphics(Program *program, MainMenu *mainMenu,
                           ParentScreenSlot parentScreenSlot = nullptr);
  ~MenuStateOptionsGraphics() override;

  void mouseClick(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void update() override;
  void keyPress(SDL_KeyboardEvent key) override;
  void reloadUI() override;

  const GraphicMessageBox &getMainMessageBox() const { return mainMessageBox; }
  int getMainMessageBoxState() const { return mainMessageBoxState; }
  const std::vector<Shared::PlatformCommon::VideoModeInfo> &getVideoModes() const {
    return videoModes;
  }

 private:
  void build();
  void readCaptions();
  void fillGammaList();
  void fillFilterList();
  void fillShadowList();
  // Width "x" height "-" depth of the configured mode.
  static std::string configuredModeText();

  void clickMainMessageBox(int x, int y);
  void clickSave();
  // Return leaves the gamma the player tried for the stored one.
  void restoreGamma();
  void applyVideoMode();
  // The window takes the mode; OpenGL objects the change lost are loaded again and the menu
  // starts over in the new size.
  void changeVideoMode(int width, int height, bool windowed, int colorBits, float gamma);
  // Back to the configured mode and windowed box; the failure's text when even that mode is
  // refused, else empty.
  std::string restoreVideoMode();
  void restoreVideoModeOrSayWhy();
  void saveSettings();
  void showMessageBox(const std::string &text, const std::string &header, bool toggle) {
    showMenuMessageBox(mainMessageBox, text, header, toggle);
  }
  void resetMessageBox();

  ParentScreenSlot parentScreenSlot;
  std::vector<Shared::PlatformCommon::VideoModeInfo> videoModes;
  // 1 while a new video mode waits for the confirmation.
  int mainMessageBoxState = 0;
  int64_t modeChangeTime = 0;  // wall-clock seconds

  GraphicMessageBox mainMessageBox;
  MenuOptionsTabs tabs;

  GraphicLabel labelScreenModes;
  GraphicListBox listBoxScreenModes;
  GraphicLabel labelFullscreenWindowed;
  GraphicCheckBox checkBoxFullscreenWindowed;
  GraphicLabel labelGammaCorrection;
  GraphicListBox listBoxGammaCorrection;
  GraphicLabel labelFilter;
  GraphicListBox listBoxFilter;
  GraphicLabel labelSelectionType;
  GraphicListBox listBoxSelectionType;
  GraphicLabel labelShadows;
  GraphicListBox listBoxShadows;
  GraphicLabel labelShadowTextureSize;
  GraphicListBox listBoxShadowTextureSize;
  GraphicLabel labelTextures3D;
  GraphicCheckBox checkBoxTextures3D;
  GraphicLabel labelLights;
  GraphicListBox listBoxLights;
  GraphicLabel labelUnitParticles;
  GraphicCheckBox checkBoxUnitParticles;
  GraphicLabel labelTilesetParticles;
  GraphicCheckBox checkBoxTilesetParticles;
  GraphicLabel labelAnimatedTilesetObjects;
  GraphicListBox listBoxAnimatedTilesetObjects;
  GraphicLabel labelMapPreview;
  GraphicCheckBox checkBoxMapPreview;
  GraphicLabel labelEnableTextureCompression;
  GraphicCheckBox checkBoxEnableTextureCompression;
  GraphicLabel labelRainEffect;
  GraphicCheckBox checkBoxRainEffectMenu;
  GraphicLabel labelRainEffectSeparator;
  GraphicCheckBox checkBoxRainEffect;
  GraphicLabel labelVideos;
  GraphicCheckBox checkBoxVideos;

  GraphicButton buttonOk;
  GraphicButton buttonAbort;
  GraphicButton buttonAutoConfig;
  GraphicButton buttonVideoInfo;

  // The tab's widgets below the tab bar and the message box, in drawing order.
  const ScreenWidgets widgets{&labelScreenModes,
                              &labelFullscreenWindowed,
                              &labelGammaCorrection,
                              &labelFilter,
                              &labelSelectionType,
                              &labelShadows,
                              &labelShadowTextureSize,
                              &labelTextures3D,
                              &labelLights,
                              &labelUnitParticles,
                              &labelTilesetParticles,
                              &labelAnimatedTilesetObjects,
                              &labelMapPreview,
                              &labelEnableTextureCompression,
                              &labelRainEffect,
                              &labelRainEffectSeparator,
                              &labelVideos,
                              &listBoxSelectionType,
                              &listBoxShadows,
                              &listBoxAnimatedTilesetObjects,
                              &listBoxShadowTextureSize,
                              &listBoxFilter,
                              &listBoxGammaCorrection,
                              &listBoxLights,
                              &listBoxScreenModes,
                              &checkBoxTextures3D,
                              &checkBoxUnitParticles,
                              &checkBoxTilesetParticles,
                              &checkBoxMapPreview,
                              &checkBoxFullscreenWindowed,
                              &checkBoxEnableTextureCompression,
                              &checkBoxRainEffect,
                              &checkBoxRainEffectMenu,
                              &checkBoxVideos,
                              &buttonOk,
                              &buttonAbort,
                              &buttonAutoConfig,
                              &buttonVideoInfo};
};

}  // namespace Game
}  // namespace Vrell
