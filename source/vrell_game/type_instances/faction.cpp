#include "type_instances/faction.h"

namespace Vrell {
namespace Game {

bool Faction::reqsOk(const CommandType *) const {
  return true;
}

}  // namespace Game
}  // namespace Vrell
