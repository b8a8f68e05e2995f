// A host lobby over the tests' lobby content in a scratch folder, headless, for the host lobby's
// benchmarks.
#pragma once

#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "bench_support.h"
#include "global/config.h"
#include "graphics/renderer.h"
#include "menu/menu_state_custom_game.h"
#include "platform/sdl/runtime_flags.h"
#include "support/lobby_content.h"
#include "util/properties.h"

namespace KorvaneBench {

class SilentRenderer : public Vrell::Game::Renderer {
 public:
  SilentRenderer() : Renderer(StandIn{}) {}
};

struct HostLobbySetting {
  ScratchDir scratch;
  SilentRenderer renderer;
  KorvaneTest::LobbyContent content;
  std::unique_ptr<Vrell::Game::MenuStateCustomGame> lobby;

  // extraSettings: further lines of the settings file; addContent writes into the content
  // before the lobby opens.
  HostLobbySetting(const std::string &name, const std::string &extraSettings,
                   const std::function<void(const KorvaneTest::LobbyContent &)> &addContent)
      : scratch(name) {
    std::ofstream(scratch.file("vrellkeys.ini")) << "ToggleMusic=m\n";
    // The headless settings and what the lobby's base and captions read beside them.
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
    content = KorvaneTest::writeLobbyContent(scratch.file("content/"));
    if (addContent) addContent(content);
    KorvaneTest::useLobbyContent(content);
    lobby = std::make_unique<Vrell::Game::MenuStateCustomGame>(nullptr, nullptr);
  }
  ~HostLobbySetting() {
    lobby.reset();
    KorvaneTest::restoreLobbyContent();
    Vrell::Game::Renderer::replaceInstance(nullptr);
  }
};

}  // namespace KorvaneBench
