#include "game/chat_manager.h"

#include "global/core_data.h"

namespace Vrell {
namespace Game {

ChatManager::ChatManager()
    : font(CoreData::getInstance().getConsoleFont()),
      font3D(CoreData::getInstance().getConsoleFont3D()) {}

}  // namespace Game
}  // namespace Vrell
