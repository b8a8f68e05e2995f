// What the engine's source files share: its process-wide state and the handlers that one file
// defines for another's command table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/posix/ftp_server/ftp_engine.h"

namespace Shared {
namespace Platform {

struct FtpEngineState {
  int listenSocket = -1;
  uint16_t serverPort = 0;
  uint16_t passivePortBase = 0;
  uint32_t ownIp = 0;  // the local address of the first control connection accepted
  int transfersRunning = 0;
  bool verbose = false;
  int dataConnectionWaitMillis = ftpDefaultDataConnectionWaitMillis;
  FtpFindExternalFtpServerIpFunc findServerIp = nullptr;
  FtpAddUPNPPortForwardFunc addPortForward = nullptr;
  FtpRemoveUPNPPortForwardFunc removePortForward = nullptr;
  FtpIsValidClientFunc isValidClient = nullptr;
  FtpIsClientAllowedToGetFileFunc isClientAllowedToGetFile = nullptr;
  FtpSubstituteFileFunc substituteFile = nullptr;
};
FtpEngineState &ftpState();

// The verbose console trace.
void ftpTrace(const char *format, ...) __attribute__((format(printf, 1, 2)));
// A client refused, with the reason and its address: the trace and the error log.
void ftpRefusal(const char *format, ...) __attribute__((format(printf, 1, 2)));

uint32_t ftpNow();
bool ftpClientIsTrusted(uint32_t clientIp);
void ftpCloseSocket(int socket);
// Sends every byte, continuing partial sends; false on an error or the send bound.
bool ftpSendAll(int socket, const char *data, std::size_t length);
// A TCP socket with address reuse and the send bound; -1 on failure.
int ftpCreateTcpSocket();

// Checks that a session's account still exists: a logged-in session whose account is gone is
// closed (false); one that only chose it by USER forgets it.
bool ftpFollowAccount(int sessionId);

// The file that the owner's substitute hook offers for a local path that names no file, into
// sent (ftpMaxPathLen bytes) with its information; false when none.
bool ftpSubstituteFile(int sessionId, const char *localPath, char *sent, FtpPathInfo &info);

// Dispatches one command line; -1 asks for the session to be closed.
int execFtpCmd(int sessionId, char *line, int length);

// Handlers of the data and file commands.
int ftpCmdPort(int sessionId, const char *arg, int length);
int ftpCmdPasv(int sessionId, const char *arg, int length);
int ftpCmdList(int sessionId, const char *arg, int length);
int ftpCmdNlst(int sessionId, const char *arg, int length);
int ftpCmdMlsd(int sessionId, const char *arg, int length);
int ftpCmdRetr(int sessionId, const char *arg, int length);
int ftpCmdStor(int sessionId, const char *arg, int length);

int ftpEstablishDataConnection(bool passive, uint32_t *ip, uint16_t *port, int sessionId);
int ftpAcceptDataConnection(int listener, int sessionId);
// Serves a data command whose data connection has come, or answers 425 once its wait is over.
void ftpAdvancePendingData(int sessionId);
void ftpExecTransmission(int sessionId);
void ftpCloseTransmission(int sessionId);

}  // namespace Platform
}  // namespace Shared
