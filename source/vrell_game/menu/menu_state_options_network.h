// The "Network" tab of the options: the game port a hosted game listens on, the file-transfer
// ports that follow from it, the external port used for publishing (shown only), and the
// switches of the file-transfer service and of the privacy flag sent when a game is published.
#pragma once

#include <string>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "menu/options_tab_screen.h"
#include "menu/screen_widgets.h"

namespace Vrell {
namespace Game {

class MenuStateOptionsNetwork : public OptionsTabScreen {
 public:
  static constexpr int defaultGamePort = 61357;
  // A chosen port below this shows the file-transfer ports of the default game port.
  static constexpr int lowestShownPort = 10000;

  MenuStateOptionsNetwork(Program *program, MainMenu *mainMenu,
                          ParentScreenSlot parentScreenSlot = nullptr);
  ~MenuStateOptionsNetwork() override;

  void mouseClick(int x, int y, int button) override;
  void reloadUI() override;

  const GraphicLabel &getExternalPortValue() const { return labelExternalPort; }

 private:
  const ScreenWidgets &tabWidgets() const override { return widgets; }
  void build();
  void buildGamePortList();
  void readCaptions();
  void showFileTransferPorts(int ftpPort);
  void saveSettings();

  GraphicMessageBox mainMessageBox;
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
