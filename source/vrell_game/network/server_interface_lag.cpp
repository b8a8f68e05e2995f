#include <string>
#include <vector>

#include "network/server_interface.h"

namespace Vrell {
namespace Game {

// Until the lag control is in, a match measures no client's lag.
void ServerInterface::checkForLaggingClients(std::vector<std::string> &errors) {
  (void)errors;
}

}  // namespace Game
}  // namespace Vrell
