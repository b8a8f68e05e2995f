// A hostile client's bytes as a host's slot reads them over a socket pair: the first byte picks
// whether the client introduced itself first (the slot then handles every kind) and the
// encoding, the rest is what it sent before closing its end. The slot's updates run until it has
// read everything or closed the client; whatever came, an update ends, a closed slot stays
// closed, and no order from another faction is kept.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "facilities/game_util.h"
#include "fuzz_support.h"
#include "game/game_settings.h"
#include "global/process_state.h"
#include "network/connection_slot.h"
#include "network/network_interface.h"
#include "network/network_message_lobby.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/socket.h"
#include "platform/sdl/mutex.h"

namespace {

using namespace Vrell::Game;

// A client that handles each message in one update needs at most one update per byte.
constexpr std::size_t maxInputBytes = 16384;
constexpr int slotIndex = 1;

// The host as a slot sees it: a three-player setup with this slot's client as the
// administrator, nothing listening, nothing else connected.
class FuzzHost : public ConnectionSlotServer {
 public:
  FuzzHost() {
    settings.setMap("stone_ring");
    settings.setTileset("reedmere");
    settings.setTech("tideforge");
    settings.setFactionCount(3);
    for (int i = 0; i < 3; ++i) {
      settings.setStartLocationIndex(i, i);
      settings.setFactionControl(i, i == 0 ? ctHuman : ctNetwork);
      settings.setNetworkPlayerLanguages(i, "english");
    }
    // The slot's session key is 0 when the socket is handed to it.
    settings.setMasterserver_admin(0);
  }
  bool isClientConnected(int) override { return false; }
  bool getAllowInGameConnections() const override { return false; }
  ConnectionSlot *getSlot(int) override { return nullptr; }
  void slotUpdateTaskDone(ConnectionSlotEvent *) override {}
  Shared::Platform::ServerSocket *getServerSocket() override { return nullptr; }
  bool getGameInitiated() override { return false; }
  void refreshListenBacklog() override {}
  Shared::Platform::Mutex *getServerMutex() override { return &serverMutex; }
  std::string getHumanPlayerName(int) override { return "host"; }
  GameSettings *getHostGameSettings() override { return &settings; }

  GameSettings settings;

 private:
  Shared::Platform::Mutex serverMutex;
};

// Reads and drops what the slot answered, so that its sends never block.
void drain(int end) {
  char buffer[4096];
  while (::read(end, buffer, sizeof(buffer)) > 0) {
  }
}

void fuzzSlot(bool introduced, const uint8_t *data, std::size_t size) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) KorvaneFuzz::finding("no socket pair");
  // The client's end stays open for reading until the slot is gone: the slot answers on it.
  Shared::Platform::Socket client(ends[1]);
  if (introduced) {
    NetworkMessageIntro intro(0, getNetworkVersionWithRevision(), "fuzz", slotIndex, nmgstOk, 0, 0,
                              "english", 0, "fuzz-uuid");
    intro.send(&client);
  }
  if (size > 0 && client.send(data, static_cast<int>(size)) != static_cast<int>(size)) {
    KorvaneFuzz::finding("the socket pair took less than was written");
  }
  ::shutdown(ends[1], SHUT_WR);
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);

  FuzzHost host;
  {
    ConnectionSlot slot(&host, slotIndex);
    slot.setSocket(std::make_shared<Shared::Platform::Socket>(ends[0]));
    for (std::size_t update = 0; update <= size + 1 && slot.getSocket() != nullptr; ++update) {
      slot.update(false, -1);
      drain(ends[1]);
      // The first update handles the introduction alone.
      if (update == 0 && introduced && !slot.getGotIntro()) {
        KorvaneFuzz::finding("a well-formed introduction was not accepted");
      }
    }
    for (const NetworkCommand &command : slot.getPendingNetworkCommandList(false)) {
      if (command.getFromFactionIndex() != slotIndex) {
        KorvaneFuzz::finding("an order of another faction was kept");
      }
    }
    if (slot.getPendingNetworkCommandList(false).size() >
        ConnectionSlot::maxPendingNetworkCommands) {
      KorvaneFuzz::finding("more orders were kept than a slot holds");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  KorvaneFuzz::useHeadlessGameSettings();
  // No transfer threads and no checksum sends of the whole pack per input.
  NetworkInterface::setAllowGameDataSynchCheck(false);
  NetworkInterface::setAllowDownloadDataSynch(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < 1 || size - 1 > maxInputBytes) return 0;
  ProcessSwitches::useOldProtocol = (data[0] & 2) == 0;
  fuzzSlot((data[0] & 1) != 0, data + 1, size - 1);
  return 0;
}
