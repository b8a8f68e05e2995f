// The network side of a match that joined a host, as the match's lag correction reads it. The
// client's connection fills it in place; the receive thread writes both values, so an
// implementation reads them under its network-command lock.
#pragma once

#include <cstdint>

#include "network/game_network_interface.h"

namespace Vrell {
namespace Game {

class ClientInterface : public GameNetworkInterface {
 public:
  // The highest world frame whose host commands have arrived.
  virtual uint64_t getLastReceivedFrameCount() = 0;
  // How long the last wait for the host's commands took, in milliseconds.
  virtual int64_t getMillisecondsWaitedForServer() = 0;
};

}  // namespace Game
}  // namespace Vrell
