// The "Network" tab of the options: the game port a hosted game listens on, the file-transfer
// ports that follow from it, the external port used for publishing (shown only), and the
// switches of the file-transfer service and of the privacy flag sent when a game is published.
#pragma once

#include <string>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "menu/main_menu.h"
#include "menu/menu_options_tabs.h"
#include "menu/screen_widgets.h"

namespace Vrell {
namespace Game {

class MenuStateOptionsNetwork : public MenuState {
 public:
  static constexpr int defaultGamePort = 61357;
  // A chosen port below this shows the file-transfer ports of the default game port.
  static constexpr int lowestShownPort = 10000;

  MenuStateOptionsNetwork(Program *program, MainMenu *mainMenu,
                          ParentScreenSlot parentScreenSlot = nullptr);
  ~MenuStateOptionsNetwork() override;

  void mouseClick(int x, int y, int button) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void render() override;
  void keyPress(SDL_KeyboardEvent key) override;
  void reloadUI() override;

  const GraphicLabel &getExternalPortValue() const { return labelExternalPort; }

 private:
  void build();
  void buildGamePortList();
  void readCaptions();
  void showFileTransferPorts(int ftpPort);
  void saveSettings();

  ParentScreenSlot parentScreenSlot;
  GraphicMessageBox mainMessageBox;
  MenuOptionsTabs tabs;
  GraphicLabel labelPublishServerExternalPort;
  GraphicLabel labelExternalPort;  // not registered: no layout overrides
  GraphicLabel labelServerPortLabel;
  GraphicListBox listBoxPublishServerExternalPort;
  GraphicLabel labelFTPServerPortLabel;
  GraphicLabel labelFTPServerPort;
  GraphicLabel labelFTPServerDataPortsLabel;
  GraphicLabel labelFTPServerDataPorts;
  GraphicLabel labelEnableFTPServer;
  GraphicCheckBox checkBoxEnableFTPServer;
  GraphicLabel labelEnableFTP;
  GraphicCheckBox checkBoxEnableFTP;
  GraphicLabel labelEnableFTPServerInternetTilesetXfer;
  GraphicCheckBox checkBoxEnableFTPServerInternetTilesetXfer;
  GraphicLabel labelEnableFTPServerInternetTechtreeXfer;
  GraphicCheckBox checkBoxEnableFTPServerInternetTechtreeXfer;
  GraphicLabel labelEnablePrivacy;
  GraphicCheckBox checkBoxEnablePrivacy;
  GraphicButton buttonOk;
  GraphicButton buttonAbort;

  // The tab's widgets below the tab bar, in drawing order.
  const ScreenWidgets widgets{&buttonOk,
                              &buttonAbort,
                              &labelPublishServerExternalPort,
                              &labelExternalPort,
                              &labelServerPortLabel,
                              &labelFTPServerPortLabel,
                              &labelFTPServerPort,
                              &labelFTPServerDataPortsLabel,
                              &labelFTPServerDataPorts,
                              &labelEnableFTPServer,
                              &labelEnableFTP,
                              &labelEnableFTPServerInternetTilesetXfer,
                              &labelEnableFTPServerInternetTechtreeXfer,
                              &labelEnablePrivacy,
                              &listBoxPublishServerExternalPort,
                              &checkBoxEnableFTP,
                              &checkBoxEnableFTPServer,
                              &checkBoxEnableFTPServerInternetTilesetXfer,
                              &checkBoxEnableFTPServerInternetTechtreeXfer,
                              &checkBoxEnablePrivacy};
};

}  // namespace Game
}  // namespace Vrell
