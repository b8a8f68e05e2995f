/*
 * Sets up and takes down the process-wide state that a menu screen needs to open without a
 * display. The constructor writes the settings files into the scratch folder, points the
 * application path there, loads the configuration and then installs the silent renderer; the
 * destructor takes that renderer out. The camera functions are separate steps that write a
 * menu.xml below a given data root.
 */
#include "headless_menu_setting.h"

#include <fstream>

#include "global/config.h"
#include "platform/sdl/runtime_flags.h"
#include "util/properties.h"

namespace KorvaneBench {

HeadlessMenuSetting::HeadlessMenuSetting(const std::string &name, const std::string &extraSettings)
    : scratch(name) {
  std::ofstream(scratch.file("vrellkeys.ini")) << "ToggleMusic=m\n";
  // The headless settings and what the screens' base and captions read beside them.
  std::ofstream(scratch.file("vrell.ini"))
      << "UserData_Root=" << scratch.file("user/") << "\n"
      << headlessRendererSettings << worldSettings
      << "ScreenWidth=1024\nScreenHeight=768\nSoundVolumeMusic=90\n"
      << extraSettings;
  Shared::Util::Properties::setApplicationPath(scratch.file("korvane"));
  Vrell::Game::Config::getInstance();
  Vrell::Game::Config::getInstance({Vrell::Game::cfgMainKeys, Vrell::Game::cfgUserKeys},
                                   {"vrellkeys.ini", "vrelluserkeys.ini"}, {true, false});
  Shared::Platform::RuntimeFlags::headless = true;
  Vrell::Game::Renderer::replaceInstance(&renderer);
}

HeadlessMenuSetting::~HeadlessMenuSetting() {
  // The body of a destructor runs before the members go, so the renderer is withdrawn while it
  // still exists.
  Vrell::Game::Renderer::replaceInstance(nullptr);
}

// The path is joined as plain text, so dataRoot must end in a slash, and its data/core/menu folder
// must already exist.
void writeMenuCamera(const std::string &dataRoot, const std::string &cameraXml) {
  std::ofstream(dataRoot + "data/core/menu/menu.xml")
      << "<?xml version=\"1.0\"?>\n<menu>\n<camera>" << cameraXml << "</camera>\n</menu>\n";
}

void writeClientLobbyCamera(const std::string &dataRoot) {
  writeMenuCamera(dataRoot,
                  "<connected-game-position x=\"8\" y=\"6\" z=\"16\"/>"
                  "<connected-game-rotation x=\"16\" y=\"26\" z=\"0\"/>");
}

}  // namespace KorvaneBench
