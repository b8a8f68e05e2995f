#include "support/game_settings_fixture.h"

#include "support/test_support.h"
#include "util/properties.h"

namespace KorvaneTest {

Vrell::Game::Config &registeredGameSettings() {
  static Vrell::Game::Config &settings = []() -> Vrell::Game::Config & {
    const std::string program = scratchDir() + "registry/";
    // The sound keys that have no built-in default: a silent sound system.
    writeFile(program + "vrell.ini", "UserData_Root=" + program +
                                         "user/\nFoo=5\nFactorySound=None\nSoundStaticBuffers=8\n"
                                         "SoundStreamingBuffers=4\nSoundVolumeFx=80\n"
                                         "SoundVolumeMusic=90\nSoundVolumeAmbient=80\n");
    writeFile(program + "vrellkeys.ini", "Key=a\n");
    Shared::Util::Properties::setApplicationPath(program + "korvane");
    Vrell::Game::Config &registered = Vrell::Game::Config::getInstance();
    Shared::Util::Properties::setApplicationPath("");
    return registered;
  }();
  return settings;
}

}  // namespace KorvaneTest
