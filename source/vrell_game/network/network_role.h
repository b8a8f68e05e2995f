// Whether this process hosts a match, joins one, or plays without the network.
#pragma once

namespace Vrell {
namespace Game {

enum NetworkRole { nrServer = 0, nrClient = 1, nrNone = 2 };

}  // namespace Game
}  // namespace Vrell
