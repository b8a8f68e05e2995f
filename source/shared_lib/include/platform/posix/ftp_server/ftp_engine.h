// The host's small FTP server engine: plain functions over process-wide fixed tables, run by one
// owner thread that starts it on a port, steps it in a loop and shuts it down. It serves up to
// ftpMaxSessions clients from up to ftpMaxAccounts accounts, each confined to one root folder,
// and asks its owner through hooks whether a client may connect and may fetch a file.
//
// Every operation runs on the owner's thread, except the account operations, which other
// threads call too: they change the table under ftpTablesLock, which the engine also takes for
// each lookup.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/sdl/mutex.h"

namespace Shared {
namespace Platform {

inline constexpr int ftpMaxAccounts = 10;
inline constexpr int ftpMaxSessions = 20;
// Names and passwords are compared over this many characters.
inline constexpr int ftpMaxNameLen = 40;
inline constexpr int ftpMaxPathLen = 1024;  // a local path holds at most ftpMaxPathLen - 1
// A command line longer than this without CR LF is refused.
inline constexpr int ftpRxBufferSize = 1034;
inline constexpr int ftpTransferChunkBytes = 1024;
inline constexpr int ftpIdleLimitSeconds = 600;
// One address may hold this many sessions: a player's download thread needs one, and one player
// must not take every session from the others.
inline constexpr int ftpMaxSessionsPerAddress = 4;
// The listener, every control connection and every awaited data connection fit the wait's set.
inline constexpr int ftpMaxWatchedSockets = 64;
static_assert(1 + 2 * ftpMaxSessions <= ftpMaxWatchedSockets);
inline constexpr int ftpListenBacklog = 100;
// Active-mode data connections leave from this local port.
inline constexpr int ftpActiveDataPort = 20;
// How long one data command waits for its data connection; the session waits alone, the engine
// serves the others meanwhile.
inline constexpr int ftpDefaultDataConnectionWaitMillis = 3000;
// A peer that stops reading cannot hold the engine in a send for longer than this.
inline constexpr int ftpSendTimeoutSeconds = 10;
// A transfer whose peer takes nothing for this long ends with 426.
inline constexpr int ftpDataStallSeconds = 30;

// Rights bits of an account.
inline constexpr int FTP_ACC_RD = 1;
inline constexpr int FTP_ACC_WR = 2;
inline constexpr int FTP_ACC_LS = 4;
inline constexpr int FTP_ACC_DIR = 8;

// The owner's hooks; a hook that is not set is skipped (every client trusted, every file
// allowed). Addresses are IPv4 in host byte order.
using FtpFindExternalFtpServerIpFunc = uint32_t (*)(uint32_t clientIp);
using FtpAddUPNPPortForwardFunc = void (*)(int internalPort, int externalPort);
using FtpRemoveUPNPPortForwardFunc = void (*)(int internalPort, int externalPort);
using FtpIsValidClientFunc = bool (*)(uint32_t clientIp);
using FtpIsClientAllowedToGetFileFunc = bool (*)(uint32_t clientIp, const char *accountName,
                                                 const char *localPath);

struct FtpAccount {
  char name[ftpMaxNameLen + 1];      // empty marks a free slot
  char password[ftpMaxNameLen + 1];  // empty accepts any password
  char ftpRoot[ftpMaxPathLen];
  int ftpRootLen;
  int accRights;
};

struct FtpTransfer {
  int op;  // 0 none, 1 sending a file, 2 receiving a file
  FILE *fsHandle;
  int dataSocket;     // -1 when none
  uint32_t fileSize;  // bytes still to send
};

struct FtpSession {
  bool open;
  bool userLoggedIn;
  int userId;  // account id chosen by USER, 0 for none
  // The account's name as USER chose it: the session follows the account by name, so that an
  // account that is replaced keeps its sessions and one that is deleted closes them.
  char userName[ftpMaxNameLen + 1];
  int rxBufWriteIdx;
  char rxBuf[ftpRxBufferSize];
  char workingDir[ftpMaxPathLen];  // relative to the account root; "/" after login
  uint32_t remoteIp;
  uint16_t remotePort;
  uint16_t remoteDataPort;
  bool passive;
  bool binary;
  uint32_t timeLastCmd;  // wall-clock seconds
  int ctrlSocket;
  int passiveDataSocket;  // -1 when none
  uint32_t passiveIp;
  uint16_t passivePort;
  FtpTransfer activeTrans;
  // A reply could not be sent whole at once: the peer does not read, and the session closes at
  // the end of the step.
  bool dropping;
  // A data command waiting for its data connection (0 none), the socket awaited (the passive
  // listener, or the active connection under way), and when the wait ends (steady
  // milliseconds).
  int pendingData;
  int pendingDataSocket;
  int64_t pendingDeadlineMillis;
  char pendingPath[ftpMaxPathLen];
  uint32_t pendingSize;
};

// The lock of the account table, and of the owner's tables that the engine's hooks read.
Mutex *ftpTablesLock();

void ftpRegisterHooks(FtpFindExternalFtpServerIpFunc findServerIp,
                      FtpAddUPNPPortForwardFunc addPortForward,
                      FtpRemoveUPNPPortForwardFunc removePortForward,
                      FtpIsValidClientFunc isValidClient,
                      FtpIsClientAllowedToGetFileFunc isClientAllowedToGetFile);
// The console trace of the engine's events; it never shows a password.
// Asked for a RETR whose path names no file: the local path of a file to send in its place
// (into substitute, ftpMaxPathLen bytes), or false for the usual 550. The file test is still
// asked with the requested path.
using FtpSubstituteFileFunc = bool (*)(const char *accountName, const char *localPath,
                                       char *substitute);
void ftpRegisterSubstituteFileHook(FtpSubstituteFileFunc substituteFile);
void ftpSetVerbose(bool verbose);
bool ftpIsVerbose();
void ftpSetDataConnectionWaitMillis(int millis);

// 0, or -1 when the listening socket cannot be made; the engine then serves nothing.
int ftpStartServer(uint16_t port);
// One step: transfers move a chunk each, new clients are greeted and received lines dispatched.
// True when anything was done.
bool ftpExecute();
// May also be called while stopped.
void ftpShutdownServer();
bool ftpIsServerRunning();

// Accounts; an id is the slot index + 1, 0 for none.
int ftpAddAccount(const char *name, const char *password, const char *root, int rights);
int ftpRemoveAccount(const char *name);
int ftpFindAccountId(const char *name);
// Copies the name into out (ftpMaxNameLen + 1 bytes); false for a free slot or id 0.
bool ftpAccountName(int id, char *out);
bool ftpPasswordMatches(int id, const char *password);
bool ftpHasRights(int id, int rights);
// Copies the root into out (ftpMaxPathLen bytes) and returns its length, or -1 for none.
int ftpAccountRoot(int id, char *out);

// Sessions.
int ftpOpenSession(int ctrlSocket, uint32_t remoteIp, uint16_t remotePort);
void ftpCloseSession(int sessionId);
FtpSession *ftpGetSession(int sessionId);
// Bytes received on a session's control connection (null: those the step has just put into its
// buffer): every complete line is dispatched in order, the rest kept for the next bytes. False
// when the session was closed by them.
bool ftpHandleReceived(int sessionId, const char *bytes, std::size_t length);

enum FtpReplyKind { ftpReplyPlain, ftpReplyQuoted };
void ftpSendReply(FtpReplyKind kind, int sessionId, int code, const char *text);

// Paths. The local path for a client path, in the engine's one scratch buffer (valid until the
// next call); null when the session has no account any more or the path does not fit.
const char *ftpGetRealPath(int sessionId, const char *path, bool normalize);
// The virtual path (beginning with "/") for a client path into out (ftpMaxPathLen bytes); false
// when it had to be cut.
bool ftpVirtualPath(const char *workingDir, const char *path, bool normalize, char *out);
int ftpChangeDir(int sessionId, const char *path);

struct FtpPathInfo {
  int type;  // 1 file, 2 folder, 4 anything else
  uint32_t size;
  uint16_t links;
  struct Time {
    int year, month, day, hour, minute, second;
  } created, accessed, modified;
  char owner[21];
  char group[21];
};
bool ftpStat(const char *localPath, FtpPathInfo *info);

}  // namespace Platform
}  // namespace Shared
