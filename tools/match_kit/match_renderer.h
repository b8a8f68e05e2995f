// The process-wide renderer of a headless match: no graphics at all, and the match the units
// reach through it. Whoever installs it sets `game` to the match it plays.
#pragma once

#include "graphics/renderer.h"

namespace KorvaneTest {

class MatchRenderer : public Vrell::Game::Renderer {
 public:
  MatchRenderer() : Renderer(StandIn{}) {}
  Vrell::Game::Game *getGame() const override { return game; }
  Vrell::Game::Game *game = nullptr;  // not owned
};

}  // namespace KorvaneTest
