#include "main/host_lobby_placeholder.h"

#include <cstdio>

namespace Vrell {
namespace Game {

void HostLobbyPlaceholder::init() {
  std::printf("The host lobby is not built yet: no game is hosted.\n");
}

}  // namespace Game
}  // namespace Vrell
