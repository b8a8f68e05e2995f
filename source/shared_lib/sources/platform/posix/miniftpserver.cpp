// The file service's thread, its accounts and the process-wide tables its engine reads.
#include "platform/posix/miniftpserver.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/posix/ftp_server/ftp_engine.h"
#include "platform/posix/socket.h"
#include "platform/posix/upnp_tools.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

using Shared::Platform::FTPClientValidationInterface;
using Shared::Platform::Mutex;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::SystemFlags;

namespace {

// Process-wide: one file service per process. The address table changes under the engine's
// tables lock, which the engine's lookups take too.
std::atomic<FTPClientValidationInterface *> validator{nullptr};
std::map<uint32_t, uint32_t> clientToServerAddress;

std::mutex passwordAccess;
std::string accountPassword = FTPServerThread::defaultAccountPassword;

bool verbose() {
  return SystemFlags::VERBOSE_MODE_ENABLED;
}

bool isTrustedClient(uint32_t clientIp) {
  FTPClientValidationInterface *current = validator.load();
  return current != nullptr && current->isTrustedClient(clientIp);
}

bool isClientAllowedToGetFile(uint32_t clientIp, const char *accountName, const char *localPath) {
  FTPClientValidationInterface *current = validator.load();
  return current == nullptr || current->isClientAllowedToGetFile(clientIp, accountName, localPath);
}

void trace(const char *text) {
  SystemFlags::handleDebug(SystemFlags::debugNetwork, "%s", text);
}

}  // namespace

FTPServerThread::FTPServerThread(std::pair<std::string, std::string> mapsPath,
                                 std::pair<std::string, std::string> tilesetsPath,
                                 std::pair<std::string, std::string> techtreesPath,
                                 bool internetEnabled, bool allowInternetTilesetFileTransfers,
                                 bool allowInternetTechtreeFileTransfers, int port, int maxPlayers,
                                 FTPClientValidationInterface *validator, std::string tempFilesPath)
    : mapsPath(std::move(mapsPath)),
      tilesetsPath(std::move(tilesetsPath)),
      techtreesPath(std::move(techtreesPath)),
      internetEnabled(internetEnabled),
      allowInternetTilesetFileTransfers(allowInternetTilesetFileTransfers),
      allowInternetTechtreeFileTransfers(allowInternetTechtreeFileTransfers) {
  setUniqueID("FTPServerThread");
  setInternetEnabled(internetEnabled, true);
  this->port = port;
  this->maxPlayers = maxPlayers;
  Shared::PlatformCommon::validator = validator;
  this->tempFilesPath = std::move(tempFilesPath);
  Shared::Platform::ftpRegisterHooks(lookupServerAddressForClient,
                                     Shared::Platform::UPNP_Tools::AddUPNPPortForward,
                                     Shared::Platform::UPNP_Tools::DeleteUPNPPortForward,
                                     isTrustedClient, isClientAllowedToGetFile);
  Shared::Platform::ftpSetVerbose(verbose());
  if (verbose()) std::printf("***FTP SERVER STARTED [%p]\n", static_cast<void *>(this));
}

FTPServerThread::~FTPServerThread() {
  stopBeforeDestruction();
  Shared::Platform::ftpShutdownServer();
  const int ftpPort = Shared::Platform::ServerSocket::ftpServerPort;
  Shared::Platform::UPNP_Tools::upnp_rem_redirect(ftpPort);
  for (int clientIndex = 1; clientIndex <= maxPlayers; ++clientIndex)
    Shared::Platform::UPNP_Tools::upnp_rem_redirect(ftpPort + clientIndex);
  if (verbose()) std::printf("***FTP SERVER ENDED [%p]\n", static_cast<void *>(this));
}

void FTPServerThread::setAccountPassword(const std::string &password) {
  std::lock_guard<std::mutex> lock(passwordAccess);
  accountPassword = password;
}

std::string FTPServerThread::getAccountPassword() {
  std::lock_guard<std::mutex> lock(passwordAccess);
  return accountPassword;
}

void FTPServerThread::addAccount(const char *name, const std::string &root) {
  if (root.empty()) return;
  Shared::Platform::ftpAddAccount(name, getAccountPassword().c_str(), root.c_str(), accountRights);
}

void FTPServerThread::setInternetEnabled(bool value, bool forceChange) {
  ScopedMutexLock lock(Shared::Platform::ftpTablesLock(), KORVANE_MUTEX_OWNER_ID);
  if (!forceChange && value == internetEnabled) return;
  if (verbose())
    std::printf("===> FTP Server thread, changing InternetEnabled = %d\n", value ? 1 : 0);
  internetEnabled = value;
  if (value) {
    if (allowInternetTilesetFileTransfers) {
      addAccount("tilesets", tilesetsPath.first);
      addAccount("tilesets_custom", tilesetsPath.second);
      trace("===> FTP Server thread, tilesets users created\n");
    } else {
      Shared::Platform::ftpRemoveAccount("tilesets");
      Shared::Platform::ftpRemoveAccount("tilesets_custom");
      trace("===> FTP Server thread, tilesets users deleted\n");
    }
    if (!allowInternetTechtreeFileTransfers) {
      Shared::Platform::ftpRemoveAccount("techtrees");
      Shared::Platform::ftpRemoveAccount("techtrees_custom");
      trace("===> FTP Server thread, techtrees users deleted\n");
      return;
    }
  } else {
    addAccount("tilesets", tilesetsPath.first);
    addAccount("tilesets_custom", tilesetsPath.second);
  }
  addAccount("techtrees", techtreesPath.first);
  addAccount("techtrees_custom", techtreesPath.second);
  trace("===> FTP Server thread, techtrees users created\n");
}

void FTPServerThread::addClientToServerIPAddress(uint32_t clientIp, uint32_t serverIp) {
  {
    ScopedMutexLock lock(Shared::Platform::ftpTablesLock(), KORVANE_MUTEX_OWNER_ID);
    clientToServerAddress[clientIp] = serverIp;
  }
  SystemFlags::handleDebug(SystemFlags::debugNetwork,
                           "===> FTP Server thread clientIp = %u, ServerIp = %u\n", clientIp,
                           serverIp);
}

uint32_t FTPServerThread::lookupServerAddressForClient(uint32_t clientIp) {
  uint32_t result = 0;
  {
    ScopedMutexLock lock(Shared::Platform::ftpTablesLock(), KORVANE_MUTEX_OWNER_ID);
    const auto found = clientToServerAddress.find(clientIp);
    if (found != clientToServerAddress.end()) result = found->second;
  }
  SystemFlags::handleDebug(SystemFlags::debugNetwork,
                           "===> FTP Server thread clientIp = %u, result = %u\n", clientIp, result);
  return result;
}

void FTPServerThread::signalQuit() {
  trace("===> FTP Server: signalQuit\n");
  BaseThread::signalQuit();
}

bool FTPServerThread::shutdownAndWait() {
  trace("===> FTP Server: shutdownAndWait\n");
  signalQuit();
  const bool stopped = BaseThread::shutdownAndWait();
  ScopedMutexLock lock(Shared::Platform::ftpTablesLock(), KORVANE_MUTEX_OWNER_ID);
  clientToServerAddress.clear();
  return stopped;
}

void FTPServerThread::execute() {
  setRunningStatus(true);
  ScopedRunningStatus runningGuard(this);
  if (getQuitStatus()) return;
  try {
    if (verbose()) std::printf("===> FTP Server thread is running\n");
    trace("FTP Server thread is running\n");
    addAccount("maps", mapsPath.first);
    addAccount("maps_custom", mapsPath.second);
    addAccount("temp", tempFilesPath);
    if (!getQuitStatus()) {
      // A port that cannot be listened on leaves the loop serving nobody until quit.
      Shared::Platform::ftpStartServer(static_cast<uint16_t>(port));
      while (!getQuitStatus()) Shared::Platform::ftpExecute();
    }
    Shared::Platform::ftpShutdownServer();
    if (verbose()) std::printf("===> FTP Server exiting!\n");
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    Shared::Platform::ftpShutdownServer();
  } catch (...) {
    KORVANE_TRACE(SystemFlags::debugError, " UNKNOWN Error\n");
    Shared::Platform::ftpShutdownServer();
  }
  KORVANE_TRACE(SystemFlags::debugNetwork, " FTP Server thread is exiting\n");
}

}  // namespace PlatformCommon
}  // namespace Shared
