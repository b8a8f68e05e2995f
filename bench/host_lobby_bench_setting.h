// A host lobby over the tests' lobby content in a scratch folder, headless, for the host lobby's
// benchmarks.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "headless_menu_setting.h"
#include "menu/menu_state_custom_game.h"
#include "support/lobby_content.h"

namespace KorvaneBench {

struct HostLobbySetting : HeadlessMenuSetting {
  KorvaneTest::LobbyContent content;
  std::unique_ptr<Vrell::Game::MenuStateCustomGame> lobby;

  // extraSettings: further lines of the settings file; addContent writes into the content
  // before the lobby opens.
  HostLobbySetting(const std::string &name, const std::string &extraSettings,
                   const std::function<void(const KorvaneTest::LobbyContent &)> &addContent)
      : HeadlessMenuSetting(name, extraSettings) {
    content = KorvaneTest::writeLobbyContent(scratch.file("content/"));
    if (addContent) addContent(content);
    KorvaneTest::useLobbyContent(content);
    lobby = std::make_unique<Vrell::Game::MenuStateCustomGame>(nullptr, nullptr);
  }
  ~HostLobbySetting() {
    lobby.reset();
    KorvaneTest::restoreLobbyContent();
  }
};

}  // namespace KorvaneBench
