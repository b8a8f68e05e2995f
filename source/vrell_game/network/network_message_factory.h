// An empty message of a kind, to receive into.
#pragma once

#include <cstdint>
#include <memory>

#include "network/network_message.h"

namespace Vrell {
namespace Game {

// None for a type byte that names no kind.
std::unique_ptr<NetworkMessage> makeNetworkMessage(int8_t type);

}  // namespace Game
}  // namespace Vrell
