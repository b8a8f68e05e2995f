// The "Audio" tab of the options: the sound back end and the volumes of effects, ambient sounds
// and music. Save stores them and restarts the whole sound system at once.
#pragma once

#include "facilities/graphic_component.h"
#include "menu/main_menu.h"
#include "menu/menu_options_tabs.h"
#include "menu/screen_widgets.h"

namespace Vrell {
namespace Game {

class MenuStateOptionsSound : public MenuState {
 public:
  static constexpr int volumeStep = 5;
  static constexpr int volumeMax = 100;

  MenuStateOptionsSound(Program *program, MainMenu *mainMenu,
                        ParentScreenSlot parentScreenSlot = nullptr);
  ~MenuStateOptionsSound() override;

  void mouseClick(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void keyPress(SDL_KeyboardEvent key) override;
  void reloadUI() override;

  const MenuOptionsTabs &getTabs() const { return tabs; }

 private:
  void build();
  void readCaptions();
  void saveSettings();

  ParentScreenSlot parentScreenSlot;
  MenuOptionsTabs tabs;
  GraphicLabel labelSoundFactory;
  GraphicListBox listBoxSoundFactory;
  GraphicLabel labelVolumeFx;
  GraphicListBox listBoxVolumeFx;
  GraphicLabel labelVolumeAmbient;
  GraphicListBox listBoxVolumeAmbient;
  GraphicLabel labelVolumeMusic;
  GraphicListBox listBoxVolumeMusic;
  GraphicButton buttonOk;
  GraphicButton buttonAbort;

  // The tab's widgets below the tab bar, in drawing order.
  const ScreenWidgets widgets{&buttonOk,
                              &buttonAbort,
                              &labelSoundFactory,
                              &labelVolumeFx,
                              &labelVolumeAmbient,
                              &labelVolumeMusic,
                              &listBoxSoundFactory,
                              &listBoxVolumeFx,
                              &listBoxVolumeAmbient,
                              &listBoxVolumeMusic};
};

}  // namespace Game
}  // namespace Vrell
