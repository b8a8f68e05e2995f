// The content download thread of the mod centre and of a client lobby, made from the settings:
// the data folders to install into, the archive tools and the limits on what strangers send.
#pragma once

#include <memory>
#include <string>

#include "platform/posix/miniftpclient.h"

namespace Vrell {
namespace Game {

// Port -1 with an empty address: a thread for whole URLs only (the mod centre's). The limits
// are process-wide, so every thread made here also sets them from the current settings.
std::unique_ptr<Shared::PlatformCommon::FTPClientThread> makeContentDownloadThread(
    int port, const std::string &serverAddress,
    Shared::PlatformCommon::FTPClientCallbackInterface *owner, const std::string &tempFolder);

}  // namespace Game
}  // namespace Vrell
