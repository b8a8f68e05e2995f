// The host as its connection slots see it: a listening game socket on loopback, the slot table
// with its locks, and the answers the slots and their threads ask for. A slot removed under the
// locks waits in a retired list until the test's main thread destroys it, as the host does.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

#include "network/connection_slot.h"
#include "network/network_message_lobby.h"
#include "platform/posix/socket.h"
#include "platform/sdl/ticks.h"
#include "support/message_wire.h"

namespace KorvaneTest {

// Polls until the condition holds, thirty seconds at most: generous for a loaded machine, and
// only a failing test waits that long.
template <typename Condition>
bool eventually(Condition condition) {
  // The steady clock, not the engine's ticks, which a test may hold still.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return condition();
    Shared::Platform::sleep(10);
  }
  return true;
}

// Updates the slot on this thread until it has taken the pending connection.
inline bool acceptPending(Vrell::Game::ConnectionSlot &slot) {
  return eventually([&] {
    slot.update(true, -1);
    return slot.getSocket() != nullptr;
  });
}

// The host's introduction, as the raw client receives it.
inline Vrell::Game::NetworkMessageIntro receiveIntro(Shared::Platform::Socket &client) {
  Vrell::Game::NetworkMessageIntro intro;
  awaitBytes(client, intro.getDataSize());
  EXPECT_TRUE(intro.receive(&client));
  return intro;
}

class FakeSlotServer : public Vrell::Game::ConnectionSlotServer {
 public:
  static constexpr int slotCount = 8;

  explicit FakeSlotServer(int port) {
    gameSocket.setBindAddress("127.0.0.1");
    gameSocket.bind(port);
    gameSocket.listen(slotCount);
  }
  ~FakeSlotServer() override {
    for (int i = 0; i < slotCount; ++i) removeSlot(i);
    deleteRetired();
  }

  Vrell::Game::ConnectionSlot *addSlot(int index) {
    auto slot = std::make_unique<Vrell::Game::ConnectionSlot>(this, index);
    Shared::Platform::ScopedMutexLock server(&serverMutex);
    Shared::Platform::ScopedMutexLock lock(&slotMutexes[index]);
    slots[index] = std::move(slot);
    return slots[index].get();
  }
  void removeSlot(int index) {
    Shared::Platform::ScopedMutexLock server(&serverMutex);
    Shared::Platform::ScopedMutexLock lock(&slotMutexes[index]);
    if (slots[index] != nullptr) retired.push_back(std::move(slots[index]));
  }
  // Main thread only, holding no lock.
  void deleteRetired() {
    std::vector<std::unique_ptr<Vrell::Game::ConnectionSlot>> gone;
    {
      Shared::Platform::ScopedMutexLock server(&serverMutex);
      gone.swap(retired);
    }
    gone.clear();
  }

  bool isClientConnected(int index) override {
    Shared::Platform::ScopedMutexLock lock(&slotMutexes[index]);
    return slots[index] != nullptr && slots[index]->isConnected();
  }
  bool getAllowInGameConnections() const override { return allowInGameConnections.load(); }
  Vrell::Game::ConnectionSlot *getSlot(int index) override {
    Shared::Platform::ScopedMutexLock lock(&slotMutexes[index]);
    return slots[index].get();
  }
  void slotUpdateTaskDone(Vrell::Game::ConnectionSlotEvent *) override {}
  Shared::Platform::ServerSocket *getServerSocket() override { return &gameSocket; }
  bool getGameInitiated() override { return gameInitiated.load(); }
  void refreshListenBacklog() override {
    const int call = ++refreshCount;
    if (onRefresh) onRefresh(call);
  }
  Shared::Platform::Mutex *getServerMutex() override { return &serverMutex; }
  std::string getHumanPlayerName(int) override { return "host"; }

  std::atomic<bool> gameInitiated{false};
  std::atomic<bool> allowInGameConnections{false};
  std::atomic<int> refreshCount{0};
  // Runs inside refreshListenBacklog with the number of the call; set before any slot exists.
  std::function<void(int call)> onRefresh;

 private:
  Shared::Platform::ServerSocket gameSocket{true};
  Shared::Platform::Mutex serverMutex;
  Shared::Platform::Mutex slotMutexes[slotCount];
  std::unique_ptr<Vrell::Game::ConnectionSlot> slots[slotCount];
  std::vector<std::unique_ptr<Vrell::Game::ConnectionSlot>> retired;
};

}  // namespace KorvaneTest
