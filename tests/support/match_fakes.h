// Stand-ins for the parts of a match that later work fills: computer players with scripted
// steps, a commander holding replay commands that each executed
// world frame consumes, a client connection with scripted lag readings, and a match over the
// fake world that records the calls of its later work.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_interface.h"
#include "game/commander.h"
#include "network/client_interface.h"
#include "support/fake_endpoint.h"
#include "support/game_context_fakes.h"

namespace KorvaneTest {

// A computer player whose step is the test's own.
class ScriptedAi : public Vrell::Game::Ai {
 public:
  using Step = std::function<void(Vrell::Game::AiInterface &)>;
  explicit ScriptedAi(Step step) : step(std::move(step)) {}
  void update() override {
    if (step) step(*getAiInterface());
  }

 private:
  Step step;
};

// The real interface of a faction (its team the faction's index) around a scripted step.
inline std::unique_ptr<Vrell::Game::AiInterface> scriptedAiInterface(Vrell::Game::Game &game,
                                                                     int factionIndex,
                                                                     ScriptedAi::Step step) {
  return std::make_unique<Vrell::Game::AiInterface>(game, factionIndex, factionIndex, 0,
                                                    std::make_unique<ScriptedAi>(std::move(step)));
}

class ReplayCommander : public Vrell::Game::Commander {
 public:
  explicit ReplayCommander(Vrell::Game::World *world) : Commander(world) {}

  void updateNetwork(Vrell::Game::Game *) override {
    ++executions;
    if (replayLeft > 0) --replayLeft;
  }
  bool hasReplayCommandList() const override { return replayLeft > 0; }
  int getReplayCommandListSize() const override { return replayLeft; }

  int replayLeft = 0;
  int executions = 0;
};

// A client connection that sends nothing: it records the chat lines and quits.
class ScriptedClient : public FakeEndpointOf<Vrell::Game::ClientInterface> {
 public:
  uint64_t getLastReceivedFrameCount() override { return lastReceivedFrame; }
  int64_t getMillisecondsWaitedForServer() override { return millisecondsWaited; }
  void setQuit(bool value) { quit = value; }
  void sendTextMessage(const std::string &text, int teamIndex, bool echoLocal,
                       const std::string &targetLanguage) override {
    chatLines.push_back({text, teamIndex, echoLocal, targetLanguage});
  }
  void quitGame(bool userManuallyQuit) override { quits.push_back(userManuallyQuit); }

  struct ChatLine {
    std::string text;
    int teamIndex;
    bool echoLocal;
    std::string targetLanguage;
  };
  uint64_t lastReceivedFrame = 0;
  int64_t millisecondsWaited = 0;
  std::vector<ChatLine> chatLines;
  std::vector<bool> quits;
};

// The fake match with a replay commander; its later work is counted, and the network
// housekeeping throws while failure is set.
class SteppedGame : public FakeGame {
 public:
  explicit SteppedGame(const Vrell::Game::GameSettings &settings = Vrell::Game::GameSettings())
      : FakeGame(settings) {
    auto own = std::make_unique<ReplayCommander>(world.get());
    replayCommander = own.get();
    commander = std::move(own);
  }

  void setPausedFlag(bool value) { paused = value; }
  void setMasterserverMode(bool value) { masterserverMode = value; }

  ReplayCommander *replayCommander;
  int standardVictoryChecks = 0;
  int scriptedVictoryChecks = 0;
  std::vector<bool> pauseRequests;
  // (commands played, commands in the replay) of each progress screen.
  std::vector<std::pair<int, int>> replayProgress;
  std::string failure;

 protected:
  void checkStandardVictory() override { ++standardVictoryChecks; }
  void checkScriptedVictory() override { ++scriptedVictoryChecks; }
  void requestPause(bool pause) override { pauseRequests.push_back(pause); }
  void renderReplayProgress(int played, int total) override {
    replayProgress.emplace_back(played, total);
  }
  void ReplaceDisconnectedNetworkPlayersWithAI(bool, Vrell::Game::NetworkRole) override {
    if (!failure.empty()) throw std::runtime_error(failure);
  }
};

}  // namespace KorvaneTest
