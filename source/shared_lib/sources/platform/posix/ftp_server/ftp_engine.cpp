// The engine's state, its start, step and shutdown, the session table and the control
// connections' replies and received lines.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "ftp_internal.h"
#include "platform/posix/socket.h"
#include "platform/sdl/wall_clock.h"
#include "util/system_flags.h"

namespace Shared {
namespace Platform {

namespace {

// Runs the server as a step function: ftpExecute advances transfers, drops idle sessions,
// dispatches held lines, then polls the sockets and accepts clients. Received bytes gather in a
// session's rxBuf until a CR LF completes a line, which processHeld cuts out and hands to
// execFtpCmd. Session ids are indexes into this table, and a closed slot is reused. A session
// whose replies cannot be sent is only marked as dropping and closed later in the step, since its
// callers may still be using it.
FtpSession sessions[ftpMaxSessions];

// Zero is a valid descriptor, so after the wipe each socket field is set to -1, which
// ftpCloseSocket ignores.
void clearSession(FtpSession &session) {
  std::memset(&session, 0, sizeof(session));
  session.ctrlSocket = -1;
  session.passiveDataSocket = -1;
  session.activeTrans.dataSocket = -1;
  session.pendingDataSocket = -1;
}

// Gives the slots their -1 sockets during static initialisation; the zeroed storage alone would
// have them name descriptor 0.
struct SessionTableInit {
  SessionTableInit() {
    for (FtpSession &session : sessions) clearSession(session);
  }
} sessionTableInit;

int sessionsOfAddress(uint32_t ip) {
  int count = 0;
  // The comparison counts as 1 or 0.
  for (const FtpSession &session : sessions) count += session.open && session.remoteIp == ip;
  return count;
}

// Where the held bytes' first CR LF begins, or -1.
int heldLineEnd(const FtpSession &session) {
  // Stops one byte early, as a CR at the end may still get its LF: "NOOP" with only a CR gives -1,
  // and 4 once the LF is there.
  for (int i = 0; i + 1 < session.rxBufWriteIdx; ++i) {
    if (session.rxBuf[i] == '\r' && session.rxBuf[i + 1] == '\n') return i;
  }
  return -1;
}

// A session that waits for its data connection, or has a line to dispatch, takes no more bytes
// until it is served: a client that pipelines commands gets them served one per step.
bool readyForLine(const FtpSession &session) {
  return session.open && !session.dropping && session.pendingData == 0;
}

// Until ftpOpenSession succeeds no slot owns the new socket, so each refusal must close it here.
void ftpAcceptServerConnection() {
  FtpEngineState &state = ftpState();
  sockaddr_in peer{};
  socklen_t peerLength = sizeof(peer);
  const int client =
      accept4(state.listenSocket, reinterpret_cast<sockaddr *>(&peer), &peerLength, SOCK_CLOEXEC);
  if (client < 0) return;
  // Addresses and ports are kept in host byte order from here on, for the hook, the count per
  // address and the trace.
  const uint32_t clientIp = ntohl(peer.sin_addr.s_addr);
  const uint16_t clientPort = ntohs(peer.sin_port);
  if (state.ownIp == 0) {
    sockaddr_in local{};
    socklen_t localLength = sizeof(local);
    if (getsockname(client, reinterpret_cast<sockaddr *>(&local), &localLength) == 0)
      state.ownIp = ntohl(local.sin_addr.s_addr);
  }
  if (!ftpClientIsTrusted(clientIp)) {
    ftpTrace(
        "Connection with %s on Port %d is NOT a valid trusted client, dropping connection "
        "closing socket = %d.\n",
        formatIPv4(clientIp).c_str(), clientPort, client);
    ftpCloseSocket(client);
    return;
  }
  // The new client has no slot yet, so the count covers only earlier sessions and the limit itself
  // can be reached but not passed.
  if (sessionsOfAddress(clientIp) >= ftpMaxSessionsPerAddress) {
    ftpRefusal("a connection from %s: it holds %d sessions already\n", formatIPv4(clientIp).c_str(),
               ftpMaxSessionsPerAddress);
    ftpCloseSocket(client);
    return;
  }
  const int sessionId = ftpOpenSession(client, clientIp, clientPort);
  if (sessionId < 0) {
    ftpTrace("ERROR: Connection refused; Session limit reached, about to close socket = %d\n",
             client);
    ftpCloseSocket(client);
    return;
  }
  ftpTrace("Connection accepted from %s:%d, session %d\n", formatIPv4(clientIp).c_str(), clientPort,
           sessionId);
  // Possible only now, since ftpSendReply needs an open session to find the socket.
  ftpSendReply(ftpReplyPlain, sessionId, 220, "Hi");
}

// The buffer must have room: a recv of zero bytes returns 0 and would look like the client
// closing. ftpExecute watches only sessions without a complete line, and a full buffer without one
// is emptied below, so there is room.
void receiveControl(int sessionId) {
  FtpSession &session = sessions[sessionId];
  const ssize_t received =
      recv(session.ctrlSocket, session.rxBuf + session.rxBufWriteIdx,
           static_cast<std::size_t>(ftpRxBufferSize - session.rxBufWriteIdx), 0);
  if (received <= 0) {
    ftpTrace("Session %d closed by the client\n", sessionId);
    ftpCloseSession(sessionId);
    return;
  }
  session.rxBufWriteIdx += static_cast<int>(received);
  if (session.rxBufWriteIdx >= ftpRxBufferSize && heldLineEnd(session) < 0) {
    session.rxBufWriteIdx = 0;
    ftpSendReply(ftpReplyPlain, sessionId, 500, "Line too long.");
  }
}

// Dispatches up to maxLines complete lines held, in order; false when the session closed.
bool processHeld(int sessionId, int maxLines) {
  FtpSession &session = sessions[sessionId];
  char line[ftpRxBufferSize + 1];
  for (int done = 0; done < maxLines && readyForLine(session); ++done) {
    const int length = heldLineEnd(session);
    if (length < 0) break;
    // The line is worked on as a copy, because execFtpCmd may change it and the buffer moves up
    // next.
    std::memcpy(line, session.rxBuf, static_cast<std::size_t>(length));
    line[length] = '\0';
    // The line and its CR LF: with "NOOP" and "SYST" held, 12 bytes in all, length is 4, 6 bytes
    // are consumed and 6 stay.
    const int consumed = length + 2;
    std::memmove(session.rxBuf, session.rxBuf + consumed,
                 static_cast<std::size_t>(session.rxBufWriteIdx - consumed));
    // Taken off before the dispatch, because the command may close the session and clear its slot;
    // subtracting afterwards would make the index negative.
    session.rxBufWriteIdx -= consumed;
    if (execFtpCmd(sessionId, line, length) == -1) {
      ftpCloseSession(sessionId);
      return false;
    }
  }
  // The dispatch can also close the session without returning -1, when its account was removed.
  if (!session.open) return false;
  // ftpHandleReceived fills the buffer without passing through receiveControl, so the check is
  // needed here too.
  if (session.rxBufWriteIdx >= ftpRxBufferSize && heldLineEnd(session) < 0) {
    session.rxBufWriteIdx = 0;
    ftpSendReply(ftpReplyPlain, sessionId, 500, "Line too long.");
  }
  return true;
}

void closeDroppedSessions() {
  for (int i = 0; i < ftpMaxSessions; ++i) {
    if (sessions[i].open && sessions[i].dropping) ftpCloseSession(i);
  }
}

}  // namespace

FtpEngineState &ftpState() {
  // Built on first use, so it is ready whichever caller comes first, even during static
  // initialisation.
  static FtpEngineState state;
  return state;
}

void ftpTrace(const char *format, ...) {
  if (!ftpState().verbose) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::fflush(stdout);
}

uint32_t ftpNow() {
  return static_cast<uint32_t>(wallClockSeconds());
}

bool ftpClientIsTrusted(uint32_t clientIp) {
  const FtpIsValidClientFunc hook = ftpState().isValidClient;
  // Without a hook every client is accepted.
  return hook == nullptr || hook(clientIp);
}

void ftpRefusal(const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Formatted once for both receivers, and cut to the buffer if longer. It is then passed on as an
  // argument of %s, so a percent sign in it is not read as a format.
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  ftpTrace("Refused %s", text);
  Shared::Util::SystemFlags::handleDebug(Shared::Util::SystemFlags::debugError,
                                         "File service refused %s", text);
}

bool ftpSendAll(int socket, const char *data, std::size_t length) {
  while (length > 0) {
    // A client that has gone gives an error here instead of a SIGPIPE, which would end the process
    // by default. A partial send continues with the rest: 600 of 1000 bytes leave 400 for the next
    // round.
    const ssize_t sent = ::send(socket, data, length, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    data += sent;
    length -= static_cast<std::size_t>(sent);
  }
  return true;
}

void ftpCloseSocket(int socket) {
  if (socket >= 0) ::close(socket);
}

int ftpCreateTcpSocket() {
  const int handle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle < 0) return -1;
  const int on = 1;
  // Has to be set before bind; it lets a restarted server take its port while old connections
  // linger in TIME_WAIT.
  setsockopt(handle, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
  const timeval sendLimit{ftpSendTimeoutSeconds, 0};
  // Bounds how long a blocking send may wait; past it send fails, and ftpSendAll returns false.
  setsockopt(handle, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof(sendLimit));
  return handle;
}

// Replaces all five hooks together, so a null argument removes the hook it stands for. The
// substitute file hook is registered separately and stays as it is.
void ftpRegisterHooks(FtpFindExternalFtpServerIpFunc findServerIp,
                      FtpAddUPNPPortForwardFunc addPortForward,
                      FtpRemoveUPNPPortForwardFunc removePortForward,
                      FtpIsValidClientFunc isValidClient,
                      FtpIsClientAllowedToGetFileFunc isClientAllowedToGetFile) {
  FtpEngineState &state = ftpState();
  state.findServerIp = findServerIp;
  state.addPortForward = addPortForward;
  state.removePortForward = removePortForward;
  state.isValidClient = isValidClient;
  state.isClientAllowedToGetFile = isClientAllowedToGetFile;
}

void ftpRegisterSubstituteFileHook(FtpSubstituteFileFunc substituteFile) {
  ftpState().substituteFile = substituteFile;
}

void ftpSetVerbose(bool verbose) {
  ftpState().verbose = verbose;
}

bool ftpIsVerbose() {
  return ftpState().verbose;
}

void ftpSetDataConnectionWaitMillis(int millis) {
  ftpState().dataConnectionWaitMillis = millis < 0 ? 0 : millis;
}

int ftpStartServer(uint16_t port) {
  FtpEngineState &state = ftpState();
  // Releases an earlier listener and its sessions, so starting again on the same port does not
  // collide with itself.
  ftpShutdownServer();
  state.serverPort = port;
  state.passivePortBase = static_cast<uint16_t>(port + 1);
  const int listener = ftpCreateTcpSocket();
  if (listener < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(port);
  if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
      ::listen(listener, ftpListenBacklog) != 0) {
    ftpTrace("ERROR: the FTP server cannot listen on port %d%s\n", port,
             Socket::describeSocketError().c_str());
    ftpCloseSocket(listener);
    return -1;
  }
  // Stored only once it listens, so after a failed start ftpIsServerRunning stays false.
  state.listenSocket = listener;
  ftpTrace("FTP server listening on port %d\n", port);
  return 0;
}

bool ftpIsServerRunning() {
  return ftpState().listenSocket >= 0;
}

// One step, to be called repeatedly. Returns true when it did some work or a socket was ready, so
// a caller can tell an idle step from a busy one.
bool ftpExecute() {
  FtpEngineState &state = ftpState();
  bool didSomething = false;
  for (int i = 0; i < ftpMaxSessions; ++i) {
    if (sessions[i].open && sessions[i].activeTrans.op != 0) {
      ftpExecTransmission(i);
      didSomething = true;
    }
    // Reads open again, so a session closed by its transfer step is not advanced.
    if (sessions[i].open && sessions[i].pendingData != 0) ftpAdvancePendingData(i);
  }
  const uint32_t now = ftpNow();
  for (int i = 0; i < ftpMaxSessions; ++i) {
    if (!sessions[i].open) continue;
    if (!ftpFollowAccount(i)) {
      // Unsigned subtraction stays right when the counter wraps: last command at 4294967290 and
      // now 4 gives 10 seconds. A session exactly at the limit is kept.
      didSomething = true;
    } else if (now - sessions[i].timeLastCmd > static_cast<uint32_t>(ftpIdleLimitSeconds)) {
      ftpTrace("Session %d timed out\n", i);
      ftpSendReply(ftpReplyPlain, i, 421, "Timeout.");
      ftpCloseSession(i);
      didSomething = true;
    }
  }
  // One line of each session per step: a session with many lines queued waits its turn.
  bool linesLeft = false;
  for (int i = 0; i < ftpMaxSessions; ++i) {
    if (!readyForLine(sessions[i]) || heldLineEnd(sessions[i]) < 0) continue;
    processHeld(i, 1);
    didSomething = true;
    // Looked up again after the dispatch, which may have closed the session or begun a wait for
    // data.
    linesLeft = linesLeft || (readyForLine(sessions[i]) && heldLineEnd(sessions[i]) >= 0);
  }
  closeDroppedSessions();
  // Without a listener nothing is polled; sessions made through ftpOpenSession can still be fed by
  // ftpHandleReceived.
  if (state.listenSocket < 0) return didSomething;

  pollfd watched[ftpMaxWatchedSockets];
  // Runs parallel to watched; -1 marks entries with no control bytes to read. A session adds at
  // most one entry, as one waiting for data is not ready for a line.
  int sessionOfEntry[ftpMaxWatchedSockets];
  int count = 0;
  watched[count] = {state.listenSocket, POLLIN, 0};
  sessionOfEntry[count++] = -1;
  for (int i = 0; i < ftpMaxSessions; ++i) {
    const FtpSession &session = sessions[i];
    if (!session.open) continue;
    if (session.pendingData != 0) {
      // Wakes the wait when the awaited data connection comes; served by the next step.
      const bool listening = session.pendingDataSocket == session.passiveDataSocket;
      watched[count] = {session.pendingDataSocket, static_cast<short>(listening ? POLLIN : POLLOUT),
                        0};
      sessionOfEntry[count++] = -1;
    }
    if (!readyForLine(session) || heldLineEnd(session) >= 0) continue;
    watched[count] = {session.ctrlSocket, POLLIN, 0};
    sessionOfEntry[count++] = i;
  }
  // In milliseconds: no wait while a transfer or a held line wants the next step at once,
  // otherwise a short one that keeps an idle loop from spinning.
  const int wait = state.transfersRunning > 0 || linesLeft ? 0 : 1;
  const int ready = poll(watched, static_cast<nfds_t>(count), wait);
  // Covers both a timeout and a failed or interrupted poll; the next step polls afresh.
  if (ready <= 0) return didSomething;
  for (int entry = 1; entry < count; ++entry) {
    const int sessionId = sessionOfEntry[entry];
    // A line dispatched before may have closed this session, or its slot serves another client.
    if (sessionId < 0 || watched[entry].revents == 0 || !sessions[sessionId].open ||
        sessions[sessionId].ctrlSocket != watched[entry].fd)
      continue;
    receiveControl(sessionId);
  }
  // Comes after the reads, so a slot freed by a client that just left can serve the new one.
  if (watched[0].revents != 0) ftpAcceptServerConnection();
  closeDroppedSessions();
  return true;
}

// Harmless when nothing runs, as closing -1 does nothing. Hooks, verbosity and the data wait
// survive for the next start, while ownIp is learned anew from its first client.
void ftpShutdownServer() {
  FtpEngineState &state = ftpState();
  ftpCloseSocket(state.listenSocket);
  state.listenSocket = -1;
  for (int i = 0; i < ftpMaxSessions; ++i) {
    if (sessions[i].open) ftpCloseSession(i);
  }
  state.ownIp = 0;
}

// Takes over ctrlSocket only on success; on -1 the table is full and the caller still has to close
// it.
int ftpOpenSession(int ctrlSocket, uint32_t remoteIp, uint16_t remotePort) {
  for (int i = 0; i < ftpMaxSessions; ++i) {
    FtpSession &session = sessions[i];
    if (session.open) continue;
    clearSession(session);
    session.open = true;
    session.binary = true;
    session.ctrlSocket = ctrlSocket;
    session.remoteIp = remoteIp;
    session.remotePort = remotePort;
    session.timeLastCmd = ftpNow();
    return i;
  }
  return -1;
}

void ftpCloseSession(int sessionId) {
  if (sessionId < 0 || sessionId >= ftpMaxSessions) return;
  FtpSession &session = sessions[sessionId];
  // Comes first, while the session's fields and sockets are still in place.
  if (session.activeTrans.op != 0) ftpCloseTransmission(sessionId);
  // In a passive wait both fields hold the same descriptor. Closing it twice could hit a socket
  // that another thread has just been given that number for.
  if (session.pendingDataSocket != session.passiveDataSocket)
    ftpCloseSocket(session.pendingDataSocket);
  ftpCloseSocket(session.ctrlSocket);
  ftpCloseSocket(session.passiveDataSocket);
  clearSession(session);
}

// Returns free slots as well, so a caller that needs a live session must test open.
FtpSession *ftpGetSession(int sessionId) {
  if (sessionId < 0 || sessionId >= ftpMaxSessions) return nullptr;
  return &sessions[sessionId];
}

// Looks the account up by name, because an id is only a slot number: removing and adding an
// account can move it from 2 to 1, and another account may then get 2. After false the session is
// closed and must not be used.
bool ftpFollowAccount(int sessionId) {
  FtpSession &session = sessions[sessionId];
  if (session.userId == 0) return true;
  const int id = ftpFindAccountId(session.userName);
  if (id != 0) {
    session.userId = id;
    return true;
  }
  if (session.userLoggedIn) {
    ftpTrace("Session %d closed: its account %s was removed\n", sessionId, session.userName);
    ftpCloseSession(sessionId);
    return false;
  }
  // Only USER had been sent, so the session may stay and choose an account again.
  session.userId = 0;
  session.userName[0] = '\0';
  return true;
}

bool ftpHandleReceived(int sessionId, const char *bytes, std::size_t length) {
  FtpSession *session = ftpGetSession(sessionId);
  if (session == nullptr || !session->open) return false;
  // Null bytes add nothing and only dispatch what is already held, for instance after a wait for
  // data has ended.
  if (bytes == nullptr) return processHeld(sessionId, ftpRxBufferSize);
  while (length > 0) {
    const std::size_t room = static_cast<std::size_t>(ftpRxBufferSize - session->rxBufWriteIdx);
    // Lines held behind an awaited data connection: what does not fit is not taken.
    if (room == 0) return true;
    const std::size_t piece = length < room ? length : room;
    std::memcpy(session->rxBuf + session->rxBufWriteIdx, bytes, piece);
    session->rxBufWriteIdx += static_cast<int>(piece);
    bytes += piece;
    length -= piece;
    // The bound cannot cut the work short, as each line takes at least the two bytes of its CR LF.
    // A full buffer without a line is emptied, so the loop goes on.
    if (!processHeld(sessionId, ftpRxBufferSize)) return false;
  }
  return true;
}

void ftpSendReply(FtpReplyKind kind, int sessionId, int code, const char *text) {
  FtpSession *session = ftpGetSession(sessionId);
  if (session == nullptr || !session->open || session->dropping) return;
  char reply[ftpRxBufferSize + 64];
  const char *quote = kind == ftpReplyQuoted ? "\"" : "";
  // A quoted reply wraps the text: code 257 with /maps is sent as 257 "/maps".
  const int length =
      std::snprintf(reply, sizeof(reply), "%03d %s%s%s\r\n", code, quote, text, quote);
  if (length < 0) return;
  // snprintf returns the length it wanted to write, which can exceed the buffer; the clamp keeps
  // the send within the bytes really there.
  const std::size_t size = static_cast<std::size_t>(length) < sizeof(reply)
                               ? static_cast<std::size_t>(length)
                               : sizeof(reply) - 1;
  // Never waits: a client that does not read its replies loses its session, not the others
  // their service.
  std::size_t sent = 0;
  while (sent < size) {
    const ssize_t piece =
        ::send(session->ctrlSocket, reply + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (piece < 0 && errno == EINTR) continue;
    if (piece <= 0) break;
    sent += static_cast<std::size_t>(piece);
  }
  if (sent < size) {
    ftpRefusal("session %d of %s: it does not read its replies%s\n", sessionId,
               formatIPv4(session->remoteIp).c_str(), Socket::describeSocketError().c_str());
    // Only marked here, since the caller may go on using the session; closeDroppedSessions closes
    // it, and until then it gets no more replies or lines.
    session->dropping = true;
  }
}

}  // namespace Platform
}  // namespace Shared
