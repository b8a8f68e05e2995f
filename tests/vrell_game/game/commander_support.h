// What the commander's tests share: a flat match over the pack's tree whose network records the
// requests, the texts sent and the keyframes, and hands every request back as the keyframe's
// list, as a host with no peers does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/commander.h"
#include "game/game.h"
#include "network/network_manager.h"
#include "network/server_interface.h"
#include "support/fake_endpoint.h"
#include "support/game_settings_fixture.h"
#include "support/wire_client.h"
#include "vrell_game/world/task_world_support.h"

namespace CommanderTest {

using namespace TaskWorldTest;

class RecordingNetwork : public KorvaneTest::FakeEndpoint {
 public:
  struct Text {
    std::string text;
    int teamIndex;
    bool echoLocal;
    std::string language;
  };

  void updateKeyframe(int frameCount) override {
    keyframes.push_back(frameCount);
    Shared::Platform::ScopedMutexLock lock(getRequestedCommandsMutex());
    pendingCommands.insert(pendingCommands.end(), requestedCommands.begin(),
                           requestedCommands.end());
    requestedCommands.clear();
  }
  void setCurrentFrameCount(int frameCount) override { currentFrames.push_back(frameCount); }
  void sendTextMessage(const std::string &text, int teamIndex, bool echoLocal,
                       const std::string &language) override {
    texts.push_back({text, teamIndex, echoLocal, language});
  }
  bool isConnected() override { return connected; }

  std::vector<int> keyframes;
  std::vector<int> currentFrames;
  std::vector<Text> texts;
  bool connected = true;
};

// The fields of a record the commander fills: kind, unit, command type, cell, unit type, target
// or facing, queue, state type and value, group.
inline std::vector<int> fieldsOf(const NetworkCommand &c) {
  return {c.getNetworkCommandType(), c.getUnitId(),
          c.getCommandTypeId(),      c.getPosition().x,
          c.getPosition().y,         c.getUnitTypeId(),
          c.getTargetId(),           c.getWantQueue(),
          c.getCommandStateType(),   c.getCommandStateValue(),
          c.getUnitCommandGroupId()};
}

class CommanderFixture : public TaskWorldFixture {
 protected:
  // A resumed match lays out its popup menus on the screen.
  void SetUp() override {
    TaskWorldFixture::SetUp();
    KorvaneTest::overrideWindowSettings("1024", "768");
  }
  void TearDown() override {
    NetworkManager::getInstance().end();
    TaskWorldFixture::TearDown();
  }
  // A match of the factions over surfaceW x surfaceH surface cells with the recording network
  // in the role (a network match for a client).
  World &match(int surfaceW = 16, int surfaceH = 16, int factionCount = 2,
               NetworkRole role = nrServer,
               const std::function<void(GameSettings &)> &editSettings = {}) {
    World &result = flatWorld(surfaceW, surfaceH, factionCount, editSettings);
    auto own = std::make_unique<RecordingNetwork>();
    network = own.get();
    NetworkManager::getInstance().adoptGameNetworkInterface(role, std::move(own));
    commander = game()->getCommander();
    return result;
  }
  // The match's network as a real host on loopback at the port, holding the match's setup; the
  // commander screens its clients' orders.
  ServerInterface *hostOnLoopback(int port) {
    KorvaneTest::useLoopbackHostSettings(port);
    auto own = std::make_unique<ServerInterface>(false);
    ServerInterface *server = own.get();
    *server->getGameSettings() = *world->getGameSettings();
    NetworkManager::getInstance().adoptGameNetworkInterface(nrServer, std::move(own));
    commander = game()->getCommander();
    commander->init(world);
    return server;
  }
  std::vector<NetworkCommand> requests() const { return network->requested(); }
  // The world's next update and the commander's turn after it.
  void step() {
    world->update();
    commander->updateNetwork(game());
  }

  RecordingNetwork *network = nullptr;
  Commander *commander = nullptr;
};

}  // namespace CommanderTest
