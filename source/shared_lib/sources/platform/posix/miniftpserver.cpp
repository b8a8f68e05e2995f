// The file service's thread, its accounts and the process-wide tables its engine reads.
#include "platform/posix/miniftpserver.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/posix/content_archive.h"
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
// Maps a client's address to the server address to give it. Entries live until shutdownAndWait
// clears the table.
std::map<uint32_t, uint32_t> clientToServerAddress;

// Guards accountPassword, which the download code reads through getAccountPassword as well.
// addAccount takes this lock while setInternetEnabled holds the tables lock, so the tables lock
// must not be requested with this one held.
std::mutex passwordAccess;
std::string accountPassword = FTPServerThread::defaultAccountPassword;

bool verbose() {
  return SystemFlags::VERBOSE_MODE_ENABLED;
}

// The pointer is loaded once into a local, so the null test and the call see the same object even
// if it is exchanged in between. Without a validator no client is trusted.
bool isTrustedClient(uint32_t clientIp) {
  FTPClientValidationInterface *current = validator.load();
  return current != nullptr && current->isTrustedClient(clientIp);
}

// Here a missing validator means yes, the reverse of isTrustedClient: files are withheld only when
// a validator says so.
bool isClientAllowedToGetFile(uint32_t clientIp, const char *accountName, const char *localPath) {
  FTPClientValidationInterface *current = validator.load();
  return current == nullptr || current->isClientAllowedToGetFile(clientIp, accountName, localPath);
}

// The text goes in as an argument of "%s", so a percent sign in it is not taken for a format.
void trace(const char *text) {
  SystemFlags::handleDebug(SystemFlags::debugNetwork, "%s", text);
}

// Built on first use, so it does not depend on the order in which globals are set up across the
// program.
ContentArchives &contentArchives() {
  static ContentArchives archives;
  return archives;
}

// A client asks for a tech tree or tileset as its archive, and the host keeps them as folders:
// "<name>" + the archive extension at the top of one of these accounts, naming no file, stands for
// the archive of the folder "<name>" there.
bool substituteFolderArchive(const char *accountName, const char *localPath, char *substitute) {
  static const char *const archiveAccounts[] = {"techtrees", "techtrees_custom", "tilesets",
                                                "tilesets_custom"};
  bool archiveAccount = false;
  for (const char *name : archiveAccounts) archiveAccount |= std::strcmp(name, accountName) == 0;
  if (!archiveAccount || !contentArchives().enabled()) return false;
  const std::string extension = contentArchives().settings().extension;
  const std::string path = localPath;
  // The path must be longer than the extension, not just equal to it. With ".7z",
  // "/data/techtrees/magic.7z" leaves the folder "/data/techtrees/magic".
  if (path.size() <= extension.size() ||
      path.compare(path.size() - extension.size(), extension.size(), extension) != 0)
    return false;
  const std::string folder = path.substr(0, path.size() - extension.size());
  char rootText[Shared::Platform::ftpMaxPathLen];
  if (Shared::Platform::ftpAccountRoot(Shared::Platform::ftpFindAccountId(accountName), rootText) <
      0)
    return false;
  // The root may be stored with slashes at its end, which would spoil the comparison below:
  // "/data/techtrees/" becomes "/data/techtrees".
  std::string root = rootText;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const std::size_t slash = folder.rfind('/');
  // The folder must lie directly in the root. "/data/techtrees/magic" passes, while
  // "/data/techtrees/magic/units" has another parent and fails. The last test turns down an empty
  // name, as in "/data/techtrees/.7z".
  if (slash == std::string::npos || folder.substr(0, slash) != root || slash + 1 == folder.size())
    return false;
  struct stat info {};
  // lstat does not follow links, so a link to a folder is not offered as an archive.
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
  std::string refusal;
  const std::string archive = contentArchives().archiveOf(folder, &refusal);
  if (archive.empty()) {
    std::printf("The file service does not offer [%s] as an archive: %s\n", folder.c_str(),
                refusal.c_str());
    std::fflush(stdout);
    SystemFlags::handleDebug(SystemFlags::debugNetwork,
                             "The file service does not offer [%s] as an archive: %s\n",
                             folder.c_str(), refusal.c_str());
    return false;
  }
  // A path of exactly ftpMaxPathLen characters is refused too, because the copy below adds the
  // closing zero. substitute must have room for ftpMaxPathLen bytes.
  if (archive.size() >= static_cast<std::size_t>(Shared::Platform::ftpMaxPathLen)) return false;
  std::memcpy(substitute, archive.c_str(), archive.size() + 1);
  return true;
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
  // The member already holds this value, so without forceChange the call would return at once and
  // create no accounts. It needs the path members and the two transfer flags, which the
  // initializer list has set by now.
  setInternetEnabled(internetEnabled, true);
  this->port = port;
  this->maxPlayers = maxPlayers;
  // The parameter hides the variable of the same name; the full qualification reaches the
  // process-wide one that the hooks read.
  Shared::PlatformCommon::validator = validator;
  this->tempFilesPath = std::move(tempFilesPath);
  Shared::Platform::ftpRegisterHooks(lookupServerAddressForClient,
                                     Shared::Platform::UPNP_Tools::AddUPNPPortForward,
                                     Shared::Platform::UPNP_Tools::DeleteUPNPPortForward,
                                     isTrustedClient, isClientAllowedToGetFile);
  Shared::Platform::ftpRegisterSubstituteFileHook(substituteFolderArchive);
  Shared::Platform::ftpSetVerbose(verbose());
  if (verbose()) std::printf("***FTP SERVER STARTED [%p]\n", static_cast<void *>(this));
}

FTPServerThread::~FTPServerThread() {
  // The thread has to stop before the engine is shut down, as its loop calls ftpExecute. The port
  // forwards go last: the main port, then one for each player, so 8 players mean the main port
  // plus 1 to 8.
  stopBeforeDestruction();
  Shared::Platform::ftpShutdownServer();
  const int ftpPort = Shared::Platform::ServerSocket::ftpServerPort;
  Shared::Platform::UPNP_Tools::upnp_rem_redirect(ftpPort);
  for (int clientIndex = 1; clientIndex <= maxPlayers; ++clientIndex)
    Shared::Platform::UPNP_Tools::upnp_rem_redirect(ftpPort + clientIndex);
  if (verbose()) std::printf("***FTP SERVER ENDED [%p]\n", static_cast<void *>(this));
}

void FTPServerThread::setAccountPassword(const std::string &password) {
  // Changes the stored string only. addAccount reads it whenever it adds an account, so accounts
  // added earlier are not touched here.
  std::lock_guard<std::mutex> lock(passwordAccess);
  accountPassword = password;
}

std::string FTPServerThread::getAccountPassword() {
  std::lock_guard<std::mutex> lock(passwordAccess);
  // The copy is made while the lock is held, so the caller may use it freely afterwards.
  return accountPassword;
}

void FTPServerThread::setContentArchives(const ContentArchiveSettings &settings) {
  contentArchives().configure(settings);
}

void FTPServerThread::addAccount(const char *name, const std::string &root) {
  // A content kind without a folder gets no account at all, rather than one with an empty root.
  if (root.empty()) return;
  Shared::Platform::ftpAddAccount(name, getAccountPassword().c_str(), root.c_str(), accountRights);
}

// Tilesets and tech trees depend on this switch; maps and temp are added in execute whatever its
// value. The tables lock is held throughout, so lookups that take it do not see half of a change.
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
      // Leaves before the shared lines at the end, which would add the tech tree accounts again.
      return;
    }
  } else {
    // Without internet play the two transfer flags do not count: tilesets are added here and tech
    // trees below, whatever the flags say.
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
    // A client that is already known gets its new server address in place of the old one. The lock
    // ends with this block, before the logging.
    clientToServerAddress[clientIp] = serverIp;
  }
  SystemFlags::handleDebug(SystemFlags::debugNetwork,
                           "===> FTP Server thread clientIp = %u, ServerIp = %u\n", clientIp,
                           serverIp);
}

uint32_t FTPServerThread::lookupServerAddressForClient(uint32_t clientIp) {
  // Stays 0 for a client that was never added, so 0 means no known address.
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
  // The tables lock is taken only after the wait. Held during it, it could block the service
  // thread in a lookup and the thread would not finish. The table is cleared even if the thread
  // did not stop.
  const bool stopped = BaseThread::shutdownAndWait();
  ScopedMutexLock lock(Shared::Platform::ftpTablesLock(), KORVANE_MUTEX_OWNER_ID);
  clientToServerAddress.clear();
  return stopped;
}

void FTPServerThread::execute() {
  setRunningStatus(true);
  // Declared before the first return, so its destructor runs on every way out of this method, the
  // early one included.
  ScopedRunningStatus runningGuard(this);
  if (getQuitStatus()) return;
  try {
    if (verbose()) std::printf("===> FTP Server thread is running\n");
    trace("FTP Server thread is running\n");
    addAccount("maps", mapsPath.first);
    addAccount("maps_custom", mapsPath.second);
    addAccount("temp", tempFilesPath);
    // A quit may arrive while the accounts are being added, and then the port is not opened at
    // all.
    if (!getQuitStatus()) {
      if (Shared::Platform::ftpStartServer(static_cast<uint16_t>(port)) == 0) {
        while (!getQuitStatus()) Shared::Platform::ftpExecute();
      } else {
        // Another program holds the port: the engine's step would not wait and the loop would
        // spin for nothing, so the service ends and the game goes on without it.
        std::printf(
            "The file service cannot listen on port %d: it is in use. Clients cannot "
            "download content from this host.\n",
            port);
        std::fflush(stdout);
        SystemFlags::handleDebug(SystemFlags::debugError,
                                 "The file service cannot listen on port %d: it is in use.\n",
                                 port);
      }
    }
    // Reached after a normal quit and after a failed start alike; the two handlers below repeat
    // the call, since an exception skips this line.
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
