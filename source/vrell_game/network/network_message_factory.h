// An empty message of a wire kind, to receive into: for the readers that consume whatever kind
// comes next.
#pragma once

#include <cstdint>
#include <memory>

#include "network/network_message.h"

namespace Vrell {
namespace Game {

// None for a byte that names no kind.
std::unique_ptr<NetworkMessage> newNetworkMessage(int8_t type);

}  // namespace Game
}  // namespace Vrell
