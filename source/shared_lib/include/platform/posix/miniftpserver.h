// The host's file service: a worker thread that runs the FTP engine over the host's content
// folders, published as fixed accounts, so that lobby clients can fetch the maps, tilesets,
// tech trees and temporary files they lack.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "platform/common/base_thread.h"
#include "platform/posix/content_archive.h"

namespace Shared {
namespace Platform {

// What the file service asks the host.
class FTPClientValidationInterface {
 public:
  // May this address (IPv4, host byte order) use the file service at all.
  virtual bool isTrustedClient(uint32_t clientIp) = 0;
  // May this client fetch the local file that its request maps to.
  virtual bool isClientAllowedToGetFile(uint32_t clientIp, const char *accountName,
                                        const char *localPath) = 0;
  virtual ~FTPClientValidationInterface() {}
};

}  // namespace Platform

namespace PlatformCommon {

class FTPServerThread : public BaseThread {
 public:
  // The folder pairs hold the installed data folder first, the user's own second. The owner
  // starts the thread.
  FTPServerThread(std::pair<std::string, std::string> mapsPath,
                  std::pair<std::string, std::string> tilesetsPath,
                  std::pair<std::string, std::string> techtreesPath, bool internetEnabled,
                  bool allowInternetTilesetFileTransfers, bool allowInternetTechtreeFileTransfers,
                  int port, int maxPlayers,
                  Shared::Platform::FTPClientValidationInterface *validator,
                  std::string tempFilesPath);
  ~FTPServerThread() override;

  void execute() override;
  // Only sets the quit flag: the thread shuts the engine down after its current step.
  void signalQuit() override;
  bool shutdownAndWait() override;

  // A game announced on the internet offers the tileset and tech-tree accounts only where its
  // allow flags say so.
  void setInternetEnabled(bool value, bool forceChange = false);

  // The address under which a client reached the host, which PASV replies carry.
  static void addClientToServerIPAddress(uint32_t clientIp, uint32_t serverIp);
  static uint32_t lookupServerAddressForClient(uint32_t clientIp);

  // How tech trees and tilesets kept as folders are packed for clients that ask for their
  // archives; process-wide, like the engine. Without a packing program they are not.
  static void setContentArchives(const ContentArchiveSettings &settings);

  // The one password of every account, a setting shared by the host and its clients.
  static void setAccountPassword(const std::string &password);
  static std::string getAccountPassword();
  static constexpr const char *defaultAccountPassword = "qo_lnk_relayd";
  // Read, list and change folder; never write.
  static constexpr int accountRights = 13;

 private:
  void addAccount(const char *name, const std::string &root);

  std::pair<std::string, std::string> mapsPath;
  std::pair<std::string, std::string> tilesetsPath;
  std::pair<std::string, std::string> techtreesPath;
  std::string tempFilesPath;
  int port = 0;
  int maxPlayers = 0;
  bool internetEnabled = false;
  bool allowInternetTilesetFileTransfers = false;
  bool allowInternetTechtreeFileTransfers = false;
};

}  // namespace PlatformCommon
}  // namespace Shared
