// A network manager that stands in for the game's while it lives and answers with match settings
// of the test's, as the game network interface of a match would.
#pragma once

#include "game/game_settings.h"
#include "network/network_manager.h"

namespace KorvaneTest {

class NetworkWithSettings : public Vrell::Game::NetworkManager {
 public:
  NetworkWithSettings() { replaceInstance(this); }
  ~NetworkWithSettings() override { replaceInstance(nullptr); }
  // Null, as without a game network interface, while withSettings is false.
  const Vrell::Game::GameSettings *getGameSettings() const override {
    return withSettings ? &settings : nullptr;
  }
  Vrell::Game::GameSettings settings;
  bool withSettings = true;
};

}  // namespace KorvaneTest
