/*
 * Builds the process-wide game settings from ini files written under the scratch folder and lets
 * tests lay temporary values over them. The first call to registeredGameSettings writes the files
 * and fetches the shared Config while the application path points at that folder. The key bindings
 * and the overrides go through that function first, so a suite may start with any of them.
 */
#include "support/game_settings_fixture.h"

#include "support/test_support.h"
#include "util/properties.h"

namespace KorvaneTest {

std::string rendererSettings() {
  // Each line ends in a newline, the last one included, so the block can be joined to other
  // settings text, as registeredGameSettings does after its AiRedir line.
  return "FactoryGraphics=OpenGL\nConsoleMaxLines=10\nConsoleMaxLinesStored=200\n"
         "ConsoleTimeout=20\nMaxLights=4\nPhotoMode=false\n"
         "FocusArrows=true\nTextures3D=true\nShadows=Disabled\nShadowTextureSize=512\n"
         "ShadowFrameSkip=2\nShadowAlpha=0.2\nFilter=Bilinear\nFilterMaxAnisotropy=1\n"
         "CheckGlCaps=true\nFirstTime=false\n";
}

Vrell::Game::Config &registeredGameSettings() {
  // The initialiser of a local static runs once, on the first call; later calls return the same
  // reference and leave the files alone.
  static Vrell::Game::Config &settings = []() -> Vrell::Game::Config & {
    const std::string program = scratchDir() + "registry/";
    // The sound keys that have no built-in default: a silent sound system; and the renderer's,
    // with the first-run configuration done.
    writeFile(program + "vrell.ini",
              "UserData_Root=" + program +
                  "user/\nFoo=5\nFactorySound=None\nSoundStaticBuffers=8\n"
                  "SoundStreamingBuffers=4\nSoundVolumeFx=80\n"
                  "SoundVolumeMusic=90\nSoundVolumeAmbient=80\nFastSpeedLoops=8\nAutoTest=false\n"
                  "FogOfWarSmoothing=true\nFogOfWarSmoothingFrameSkip=3\nAiLog=0\nAiRedir=false\n" +
                  rendererSettings());
    // The shipped key bindings, which the game holds no default for, and a key of the tests'.
    writeFile(program + "vrellkeys.ini",
              readFile(std::string(KORVANE_SOURCE_DIR) + "/vrellkeys.ini") + "\nKey=a\n");
    // Both files have to be written by now, and the path is set only around getInstance.
    Shared::Util::Properties::setApplicationPath(program + "korvane");
    Vrell::Game::Config &registered = Vrell::Game::Config::getInstance();
    Shared::Util::Properties::setApplicationPath("");
    return registered;
  }();
  return settings;
}

Vrell::Game::Config &registeredKeyBindings() {
  // Called for its side effect: it writes the vrellkeys.ini that is asked for below.
  registeredGameSettings();
  Shared::Util::Properties::setApplicationPath(scratchDir() + "registry/korvane");
  Vrell::Game::Config &keys = Vrell::Game::Config::getInstance(
      {Vrell::Game::cfgMainKeys, Vrell::Game::cfgUserKeys}, {"vrellkeys.ini", "vrelluserkeys.ini"});
  Shared::Util::Properties::setApplicationPath("");
  return keys;
}

void overrideGameSettings(std::initializer_list<std::pair<const char *, const char *>> values) {
  Vrell::Game::Config &config = registeredGameSettings();
  for (const auto &[key, value] : values) config.setString(key, value, true);
}

void overrideWindowSettings(const char *width, const char *height) {
  overrideGameSettings({{"ScreenWidth", width},
                        {"ScreenHeight", height},
                        {"Windowed", "true"},
                        {"ColorBits", "32"},
                        {"DepthBits", "24"},
                        {"StencilBits", "8"}});
}

}  // namespace KorvaneTest
