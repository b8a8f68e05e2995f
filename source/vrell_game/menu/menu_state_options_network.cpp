/*
 * Shows the stored network settings as rows of labels, one port list and five check boxes, and
 * writes the player's choices back on Save. The constructor passes build() to buildOptionsTab(),
 * and build() fills the widgets from Config. From then on the widgets hold the pending choices,
 * and the setters in saveSettings() are the only code here that changes Config. The file-transfer
 * ports are derived from the game port, so picking another port in mouseClick() refreshes their
 * labels at once, before anything is stored.
 */
#include "menu/menu_state_options_network.h"

#include <cstdio>
#include <exception>
#include <string>

#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "graphics/vec.h"
#include "main/program.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_options.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/socket.h"
#include "util/conversion.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

namespace {

// Registration, custom properties and the font reload all find the widgets by this name, so the
// three uses have to agree.
constexpr const char *containerName = MenuStateOptions::containerName;

// Both "not set", the fallback build() passes, and "0" count as no external port and give dashes.
// Another value is framed, so "5000" becomes "!!! 5000 !!!".
std::string externalPortText(const std::string &value) {
  if (value == "not set" || value == "0") return "   ---   ";
  return "!!! " + value + " !!!";
}

// Two ints take at most 11 characters each, so with the separator and the terminator the text
// needs 26 bytes at most and is not cut off.
std::string portRange(int first, int last) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%d - %d", first, last);
  return buffer;
}

}  // namespace

MenuStateOptionsNetwork::MenuStateOptionsNetwork(Program *program, MainMenu *mainMenu,
                                                 ParentScreenSlot parentScreenSlot)
    : OptionsTabScreen(program, mainMenu, parentScreenSlot),
      mainMessageBox(containerName, "mainMessageBox") {
  MenuStateOptions::buildOptionsTab([this] { build(); });
}

MenuStateOptionsNetwork::~MenuStateOptionsNetwork() = default;

void MenuStateOptionsNetwork::build() {
  const Config &config = Config::getInstance();
  console.setStoreOnlyPlayerLines(false);
  mainMessageBox.init(Lang::getInstance().get("Ok"));
  mainMessageBox.setVisible(false);
  initTabBarAndButtons(OptionsTab::network);

  const auto initLabel = [](GraphicLabel &label, const char *name, int x, int y, int w = 70) {
    label.registerGraphicComponent(containerName, name);
    label.init(x, y, w, 20);
  };
  // Rows are 30 units apart, from y 650 for the external port to 410 for the privacy switch. A new
  // row needs a free step in that sequence.
  initLabel(labelPublishServerExternalPort, "labelPublishServerExternalPort", 50, 650, 150);
  labelExternalPort.init(330, 650, 70, 20);
  labelExternalPort.setText(externalPortText(config.getString("PortExternal", "not set")));

  initLabel(labelServerPortLabel, "labelServerPortLabel", 50, 620);
  buildGamePortList();

  initLabel(labelFTPServerPortLabel, "labelFTPServerPortLabel", 50, 590);
  initLabel(labelFTPServerPort, "labelFTPServerPort", 330, 590);
  initLabel(labelFTPServerDataPortsLabel, "labelFTPServerDataPortsLabel", 50, 560);
  initLabel(labelFTPServerDataPorts, "labelFTPServerDataPorts", 330, 560);
  // Without a stored FTPServerPort the labels show the port the server socket currently reports.
  // It is turned into text because getInt() is given its fallback as a string.
  const std::string currentFtpPort =
      std::to_string(Shared::Platform::ServerSocket::getFTPServerPort());
  showFileTransferPorts(config.getInt("FTPServerPort", currentFtpPort.c_str()));

  // The setting key is kept apart from the widget names because they can differ: checkBoxEnableFTP
  // stands for "EnableFTPXfer". saveSettings() repeats these keys by hand, so a row added here
  // needs its setter there too.
  struct SwitchRow {
    GraphicLabel *label;
    const char *labelName;
    GraphicCheckBox *box;
    const char *boxName;
    int y;
    const char *setting;
    const char *fallback;
  };
  const SwitchRow rows[] = {
      {&labelEnableFTPServer, "labelEnableFTPServer", &checkBoxEnableFTPServer,
       "checkBoxEnableFTPServer", 530, "EnableFTPServer", "true"},
      {&labelEnableFTP, "labelEnableFTP", &checkBoxEnableFTP, "checkBoxEnableFTP", 500,
       "EnableFTPXfer", "true"},
      {&labelEnableFTPServerInternetTilesetXfer, "labelEnableFTPServerInternetTilesetXfer",
       &checkBoxEnableFTPServerInternetTilesetXfer, "checkBoxEnableFTPServerInternetTilesetXfer",
       470, "EnableFTPServerInternetTilesetXfer", "true"},
      {&labelEnableFTPServerInternetTechtreeXfer, "labelEnableFTPServerInternetTechtreeXfer",
       &checkBoxEnableFTPServerInternetTechtreeXfer, "checkBoxEnableFTPServerInternetTechtreeXfer",
       440, "EnableFTPServerInternetTechtreeXfer", "true"},
      {&labelEnablePrivacy, "labelEnablePrivacy", &checkBoxEnablePrivacy, "checkBoxEnablePrivacy",
       410, "PrivacyPlease", "false"},
  };
  for (const SwitchRow &row : rows) {
    initLabel(*row.label, row.labelName, optionsCaptionX, row.y);
    initOptionsCheckBox(*row.box, row.boxName, optionsControlX, row.y,
                        config.getBool(row.setting, row.fallback));
  }

  readCaptions();
  GraphicComponent::loadAllCustomProperties(containerName);
}

// Offers the usable entries of the comma-separated "PortList": "5000,abc,5001" gives 5000 and
// 5001. Entries keep their text as written, since the selection below and Save both work with the
// string.
void MenuStateOptionsNetwork::buildGamePortList() {
  const Config &config = Config::getInstance();
  const std::string defaultPort = std::to_string(defaultGamePort);
  GraphicListBox &list = listBoxPublishServerExternalPort;
  list.registerGraphicComponent(containerName, "listBoxPublishServerExternalPort");
  list.init(330, 620, 170, 22, GraphicComponent::getCustomMenuTextColor());
  for (const std::string &entry :
       Shared::Graphics::splitString(config.getString("PortList", defaultPort.c_str()), ",")) {
    // Digits beyond an integer name no port, and the step through the list and Save would
    // throw on them out of the click.
    int port = 0;
    if (!entry.empty() && Shared::Util::IsNumeric(entry.c_str(), false) &&
        Shared::Util::tryParseInt(entry, &port)) {
      list.pushBackItem(entry);
    }
  }
  // A list without one usable port would leave nothing to select and Save nothing to store.
  if (list.getItemCount() == 0) list.pushBackItem(defaultPort);
  const std::string serverPort = config.getString("PortServer", defaultPort.c_str());
  // The comparison is by text, not by number. A stored port that is not in the list leaves the
  // first entry selected, and among duplicates the last one wins.
  int selected = 0;
  for (int i = 0; i < list.getItemCount(); ++i) {
    if (list.getItems()[i] == serverPort) selected = i;
  }
  list.setSelectedItemIndex(selected);
}

// Changes the two labels only, not Config. The data ports are the eight after ftpPort: 5001 shows
// "5001" and "5002 - 5009".
void MenuStateOptionsNetwork::showFileTransferPorts(int ftpPort) {
  labelFTPServerPort.setText(std::to_string(ftpPort));
  labelFTPServerDataPorts.setText(portRange(ftpPort + 1, ftpPort + 8));
}

// Kept apart from build() so that reloadUI() can fetch the texts again. The labels showing port
// numbers are left out, as their text does not come from the language.
void MenuStateOptionsNetwork::readCaptions() {
  setCaptions({
      {&labelPublishServerExternalPort, "PublishServerExternalPort"},
      {&labelServerPortLabel, "ServerPort"},
      {&labelFTPServerPortLabel, "FTPServerPort"},
      {&labelFTPServerDataPortsLabel, "FTPServerDataPort"},
      {&labelEnableFTPServer, "EnableFTPServer"},
      {&labelEnableFTP, "EnableFTP"},
      {&labelEnableFTPServerInternetTilesetXfer, "EnableFTPServerInternetTilesetXfer"},
      {&labelEnableFTPServerInternetTechtreeXfer, "EnableFTPServerInternetTechtreeXfer"},
      {&labelEnablePrivacy, "PrivacyPlease"},
      {&buttonOk, "Save"},
      {&buttonAbort, "Return"},
  });
}

// Does not run build() again, so a port or switch changed but not yet saved is not reset from
// Config here.
void MenuStateOptionsNetwork::reloadUI() {
  console.resetFonts();
  GraphicComponent::reloadFontsForRegisteredComponents(containerName);
  mainMessageBox.init(Lang::getInstance().get("Ok"));
  tabs.reloadUI();
  readCaptions();
}

void MenuStateOptionsNetwork::mouseClick(int x, int y, int /*button*/) {
  // A box toggles by the click alone; a new game port moves the file-transfer ports with it.
  GraphicListBox &list = listBoxPublishServerExternalPort;
  // Read before clickThrough(), which may move the selection. Comparing the two indices leaves the
  // port labels alone when a click on the list changed nothing.
  const int before = list.getSelectedItemIndex();
  if (clickThrough(x, y, [this] { saveSettings(); }, parentScreenSlot) == &list &&
      list.getSelectedItemIndex() != before) {
    int port = Shared::Util::parseInt(list.getSelectedItem());
    if (port < lowestShownPort) port = defaultGamePort;
    showFileTransferPorts(port + 1);
  }
}

void MenuStateOptionsNetwork::saveSettings() {
  Config &config = Config::getInstance();
  Lang::getInstance().loadLanguage(config.getString("Lang"), true, false);
  // Has to come before FTPServerPort is set, because that line reads PortServer back from Config:
  // 5000 stored here gives 5001 there. In the reverse order the file-transfer port would follow
  // the previous game port.
  config.setString("PortServer", listBoxPublishServerExternalPort.getSelectedItem());
  // The file-transfer port always follows the game port.
  config.setInt("FTPServerPort", config.getInt("PortServer") + 1);
  config.setBool("EnableFTPXfer", checkBoxEnableFTP.getValue());
  config.setBool("EnableFTPServer", checkBoxEnableFTPServer.getValue());
  config.setBool("EnableFTPServerInternetTilesetXfer",
                 checkBoxEnableFTPServerInternetTilesetXfer.getValue());
  config.setBool("EnableFTPServerInternetTechtreeXfer",
                 checkBoxEnableFTPServerInternetTechtreeXfer.getValue());
  config.setBool("PrivacyPlease", checkBoxEnablePrivacy.getValue());
  // Comes last so that the values set above are already in Config when they are stored and
  // applied.
  MenuStateOptions::storeAndApplySettings(*this, program, true, "The network settings");
}

}  // namespace Game
}  // namespace Vrell
