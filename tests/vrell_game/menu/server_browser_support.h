// What the server browser's headless tests share: a browser opened afresh and a wait that keeps
// its frames going.
#pragma once

#include <chrono>
#include <memory>
#include <thread>

#include "menu/menu_state_masterserver.h"

namespace ServerBrowserSupport {

// The earlier browser is gone before the next one opens, as when a player leaves and comes back.
inline Vrell::Game::MenuStateMasterserver &reopen(
    std::unique_ptr<Vrell::Game::MenuStateMasterserver> &screen) {
  screen.reset();
  screen = std::make_unique<Vrell::Game::MenuStateMasterserver>(nullptr, nullptr);
  return *screen;
}

// Updates the browser until the condition holds, for at most the limit.
template <typename Condition>
bool updateUntil(Vrell::Game::MenuStateMasterserver &screen, Condition condition,
                 int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (std::chrono::steady_clock::now() < end) {
    screen.update();
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace ServerBrowserSupport
