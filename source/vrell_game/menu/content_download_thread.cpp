#include "menu/content_download_thread.h"

#include <utility>
#include <vector>

#include "global/config.h"

namespace Vrell {
namespace Game {

namespace {

// The installed folder first, the user's own second: only the second receives downloads.
std::pair<std::string, std::string> folderPair(const Config &config, DataFolderKind kind) {
  const std::vector<std::string> folders = config.getPathListForType(kind);
  return {folders.empty() ? "" : folders[0], folders.size() > 1 ? folders[1] : ""};
}

}  // namespace

std::unique_ptr<Shared::PlatformCommon::FTPClientThread> makeContentDownloadThread(
    int port, const std::string &serverAddress,
    Shared::PlatformCommon::FTPClientCallbackInterface *owner, const std::string &tempFolder) {
  using Shared::PlatformCommon::FTPClientThread;
  const Config &config = Config::getInstance();
  // Archives come from strangers: these bound what one may list and unpack.
  FTPClientThread::maxArchiveEntries = config.getInt("FileArchiveMaxEntries", "20000");
  FTPClientThread::maxDownloadBytes = config.getInt("FileDownloadMaxBytes", "1073741824");
  return std::make_unique<FTPClientThread>(
      port, serverAddress, folderPair(config, dfMaps), folderPair(config, dfTilesets),
      folderPair(config, dfTechs), folderPair(config, dfScenarios), owner,
      config.getString("FileArchiveExtension", ""),
      config.getString("FileArchiveExtractCommand", ""),
      config.getString("FileArchiveExtractCommandParameters", ""),
      config.getInt("FileArchiveExtractCommandSuccessResult", "0"), tempFolder);
}

}  // namespace Game
}  // namespace Vrell
