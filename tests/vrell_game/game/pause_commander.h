// A commander that records the pause and resume requests of a match instead of sending them.
#pragma once

#include <string>
#include <vector>

#include "game/commander.h"

namespace MatchEndTest {

class PauseCommander : public Vrell::Game::Commander {
 public:
  explicit PauseCommander(Vrell::Game::World *world) : Commander(world) {}
  void tryPauseGame(bool join, bool clear) override {
    calls.push_back(std::string("pause") + (join || clear ? " flagged" : ""));
  }
  void tryResumeGame(bool join, bool clear) override {
    calls.push_back(std::string("resume") + (join || clear ? " flagged" : ""));
  }
  std::vector<std::string> calls;
};

}  // namespace MatchEndTest
