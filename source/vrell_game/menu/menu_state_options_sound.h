// The "Audio" tab of the options: the sound back end and the volumes of effects, ambient sounds
// and music. Save stores them and restarts the whole sound system at once.
#pragma once

#include "facilities/graphic_component.h"
#include "menu/options_tab_screen.h"
#include "menu/screen_widgets.h"

namespace Vrell {
namespace Game {

class MenuStateOptionsSound : public OptionsTabScreen {
 public:
  static constexpr int volumeStep = 5;
  static constexpr int volumeMax = 100;

  MenuStateOptionsSound(Program *program, MainMenu *mainMenu,
                        ParentScreenSlot parentScreenSlot = nullptr);
  ~MenuStateOptionsSound() override;

  void mouseClick(int x, int y, int button) override;
  void reloadUI() override;

  const MenuOptionsTabs &getTabs() const { return tabs; }

 private:
  const ScreenWidgets &tabWidgets() const override { return widgets; }
  void build();
  void readCaptions();
  void saveSettings();

  GraphicLabel labelSoundFactory;
  GraphicListBox listBoxSoundFactory;
  GraphicLabel labelVolumeFx;
  GraphicListBox listBoxVolumeFx;
  GraphicLabel labelVolumeAmbient;
  GraphicListBox listBoxVolumeAmbient;
  GraphicLabel labelVolumeMusic;
  GraphicListBox listBoxVolumeMusic;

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
