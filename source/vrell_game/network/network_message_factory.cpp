/*
 * Maps a wire type byte to a default-constructed message of the matching class; the caller then
 * reads the fields into it by calling receive through the base class.
 */
#include "network/network_message_factory.h"

#include "network/network_message_cell.h"
#include "network/network_message_command_list.h"
#include "network/network_message_launch.h"
#include "network/network_message_lobby.h"
#include "network/network_message_synch.h"

namespace Vrell {
namespace Game {

std::unique_ptr<NetworkMessage> newNetworkMessage(int8_t type) {
  switch (type) {
    case nmtIntro:
      return std::make_unique<NetworkMessageIntro>();
    case nmtPing:
      return std::make_unique<NetworkMessagePing>();
    case nmtReady:
      return std::make_unique<NetworkMessageReady>();
    // Both kinds carry the same launch record. The new object starts with emptyMessageType, not
    // with the byte passed in; which of the two it is shows once receive has filled the record.
    case nmtLaunch:
    case nmtBroadCastSetup:
      return std::make_unique<NetworkMessageLaunch>();
    case nmtCommandList:
      return std::make_unique<NetworkMessageCommandList>();
    case nmtText:
      return std::make_unique<NetworkMessageText>();
    case nmtQuit:
      return std::make_unique<NetworkMessageQuit>();
    case nmtSynchNetworkGameData:
      return std::make_unique<NetworkMessageSynchNetworkGameData>();
    case nmtSynchNetworkGameDataStatus:
      return std::make_unique<NetworkMessageSynchNetworkGameDataStatus>();
    case nmtSynchNetworkGameDataFileCRCCheck:
      return std::make_unique<NetworkMessageSynchNetworkGameDataFileCRCCheck>();
    case nmtSynchNetworkGameDataFileGet:
      return std::make_unique<NetworkMessageSynchNetworkGameDataFileGet>();
    case nmtSwitchSetupRequest:
      return std::make_unique<SwitchSetupRequest>();
    case nmtPlayerIndexMessage:
      return std::make_unique<PlayerIndexMessage>();
    case nmtLoadingStatus:
      return std::make_unique<NetworkMessageLoadingStatus>();
    case nmtMarkCell:
      return std::make_unique<NetworkMessageMarkCell>();
    case nmtUnMarkCell:
      return std::make_unique<NetworkMessageUnMarkCell>();
    case nmtHighlightCell:
      return std::make_unique<NetworkMessageHighlightCell>();
    // The null has to be tested before use. With no length prefix, the size of an unknown message
    // cannot be told, so a reader cannot skip it to find the next one.
    default:
      return nullptr;
  }
}

}  // namespace Game
}  // namespace Vrell
