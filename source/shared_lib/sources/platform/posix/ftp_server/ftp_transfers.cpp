// Data connections (active after PORT, passive after PASV), the three listing formats and the
// chunked file transfers that the engine step drives.
#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "ftp_internal.h"
#include "platform/posix/socket.h"
#include "platform/sdl/wall_clock.h"

namespace Shared {
namespace Platform {

namespace {

// Picks the line layout in formatEntry. ftpAdvancePendingData derives it from the pending command
// kind.
enum ListingFormat { listingList, listingNlst, listingMlsd };
// The data commands that wait for their data connection (a session's pendingData).
enum PendingData { pendingNone, pendingList, pendingNlst, pendingMlsd, pendingRetr, pendingStor };
// A listing is sent without waiting for its reader: it goes whole into the socket's buffer.
constexpr int listingSendBufferBytes = 1 << 20;

// Indexed by month - 1. The fixed English names keep the long listing independent of the process
// locale.
const char *const monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// One buffer serves the transfers of all sessions, so nothing in it may be relied on after a step
// of ftpExecTransmission returns. Bytes that a peer did not take are read from the file again, and
// received bytes are written out before the step ends.
char transferBuffer[ftpTransferChunkBytes];

// Reads the current flags first so that the other file status flags survive. When they cannot be
// read, the socket is left as it is.
void setBlocking(int socket, bool blocking) {
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags >= 0) fcntl(socket, F_SETFL, blocking ? flags & ~O_NONBLOCK : flags | O_NONBLOCK);
}

// The monotonic clock keeps a deadline from moving when somebody sets the system time. The seconds
// are widened before the multiplication: 12 s and 345678901 ns give 12345.
int64_t steadyMillis() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Limits both directions, sending and receiving, to the same number of seconds. The limit matters
// to blocking calls; one made with MSG_DONTWAIT returns at once anyway.
void boundReceives(int socket) {
  const timeval limit{ftpSendTimeoutSeconds, 0};
  setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
  setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
}

// Takes address and port in host byte order, the order in which sessions and the engine state hold
// them, and converts both to network order here. A value that is already converted must not be
// passed.
sockaddr_in ipv4(uint32_t ip, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(ip);
  address.sin_port = htons(port);
  return address;
}

// The one answer for a data connection that could not be started, was refused or did not come in
// time.
void reply425(int sessionId, bool passive) {
  ftpSendReply(ftpReplyPlain, sessionId, 425,
               passive ? "Could not establish passive data connection."
                       : "Could not establish data connection.");
}

// Waits for the data connection of a command without holding the engine: the command is served
// by a later step once the connection came (or answered 425 when the wait ended first).
void beginDataCommand(int sessionId, PendingData kind, const char *path, uint32_t size) {
  // The mode was settled by the last PORT or PASV. In passive mode the wait is for a client on the
  // listener that PASV opened; in active mode the connection is started here.
  FtpSession &session = *ftpGetSession(sessionId);
  int awaited = -1;
  if (session.passive) {
    awaited = session.passiveDataSocket;
  } else {
    // Copies are passed because the function takes pointers: it writes through them in passive
    // mode and reads them in active mode.
    uint32_t ip = session.remoteIp;
    uint16_t port = session.remoteDataPort;
    awaited = ftpEstablishDataConnection(false, &ip, &port, sessionId);
  }
  // Nothing is pending yet at this point, so a failed start needs no clean-up beyond the answer.
  if (awaited < 0) {
    reply425(sessionId, session.passive);
    return;
  }
  session.pendingData = kind;
  // In passive mode this is the same descriptor as passiveDataSocket, and that equality is how
  // ftpAdvancePendingData tells the modes apart.
  session.pendingDataSocket = awaited;
  session.pendingDeadlineMillis = steadyMillis() + ftpState().dataConnectionWaitMillis;
  // The path may point into the scratch buffer of ftpGetRealPath, which the next mapping
  // overwrites, so the session keeps its own copy. A null path is stored as empty text and turned
  // back into null for a listing.
  std::snprintf(session.pendingPath, sizeof(session.pendingPath), "%s",
                path != nullptr ? path : "");
  session.pendingSize = size;
  // Tried at once, because a passive client may have connected already; the command is then served
  // without waiting for the next engine step.
  ftpAdvancePendingData(sessionId);
}

// Returns what snprintf returns, the length the full line would need, which can be larger than the
// buffer. The caller must check for a cut line before sending.
int formatEntry(char *line, std::size_t size, ListingFormat format, const char *name,
                const FtpPathInfo &info, int currentYear) {
  const FtpPathInfo::Time &m = info.modified;
  switch (format) {
    case listingNlst:
      return std::snprintf(line, size, "%s\r\n", name);
    // Fields are zero-padded and run together, so 5 March 2024, 07:08:09 becomes
    // Modify=20240305070809. The name comes last, after a space, and may therefore contain spaces
    // itself.
    case listingMlsd:
      return std::snprintf(line, size, "%s;Size=%u;Modify=%04d%02d%02d%02d%02d%02d;Perm=r; %s\r\n",
                           info.type == 2   ? "Type=dir"
                           : info.type == 4 ? "Type=OS.unix=slink"
                                            : "Type=file",
                           info.size, m.year, m.month, m.day, m.hour, m.minute, m.second, name);
    // The long format is built below the switch because it needs the type letter and the month
    // name first.
    case listingList:
      break;
  }
  // ftpStat gives 2 for a folder, 1 for a regular file and 4 for anything else.
  const char type = info.type == 2 ? 'd' : info.type == 4 ? 'l' : '-';
  // Months run from 1 to 12, so March (3) takes entry 2.
  const char *month = monthNames[(m.month - 1) % 12];
  // An entry changed this year shows its time, any other its year. The year is padded to five
  // characters, the width of "07:08", so the name column stays aligned.
  if (m.year == currentYear)
    return std::snprintf(line, size, "%crwxrwxrwx %4u %-8s %-8s %8u %s %02d %02d:%02d %s\r\n", type,
                         info.links, info.owner, info.group, info.size, month, m.day, m.hour,
                         m.minute, name);
  return std::snprintf(line, size, "%crwxrwxrwx %4u %-8s %-8s %8u %s %02d %5d %s\r\n", type,
                       info.links, info.owner, info.group, info.size, month, m.day, m.year, name);
}

// Sends one folder over a connected data socket, which stays the caller's to close. A null or
// unreadable folder is answered with 451 before any 150 goes out.
void sendListing(int sessionId, int dataSocket, const char *localFolder, ListingFormat format) {
  DIR *folder = localFolder != nullptr ? opendir(localFolder) : nullptr;
  if (folder == nullptr) {
    ftpSendReply(ftpReplyPlain, sessionId, 451, "Could not open directory.");
    return;
  }
  char folderPath[ftpMaxPathLen];
  std::snprintf(folderPath, sizeof(folderPath), "%s", localFolder);
  ftpSendReply(ftpReplyPlain, sessionId, 150, "Here comes the listing");

  // The current year is worked out once, so the entries of one listing are all judged against the
  // same year.
  const time_t now = static_cast<time_t>(wallClockSeconds());
  tm today{};
  localtime_r(&now, &today);
  bool failed = false;
  int linesSent = 0;
  char entryPath[2 * ftpMaxPathLen];
  char line[ftpTransferChunkBytes];
  while (const dirent *entry = readdir(folder)) {
    // Leaves out "." and ".." along with every name that starts with a dot.
    if (entry->d_name[0] == '.') continue;
    std::snprintf(entryPath, sizeof(entryPath), "%s/%s", folderPath, entry->d_name);
    FtpPathInfo info;
    // An entry can vanish between readdir and this call. It is skipped and noted, and the rest of
    // the folder is still listed.
    if (!ftpStat(entryPath, &info)) {
      failed = true;
      continue;
    }
    const int length =
        formatEntry(line, sizeof(line), format, entry->d_name, info, today.tm_year + 1900);
    if (length <= 0) continue;
    // A cut line still ends its record.
    std::size_t size = static_cast<std::size_t>(length);
    // The returned length is the wanted one, not the stored one. With a 1000-byte buffer and a
    // length of 1200, 999 characters are stored, so size becomes 999 and positions 997 and 998 are
    // overwritten with the line end.
    if (size >= sizeof(line)) {
      size = sizeof(line) - 1;
      line[size - 2] = '\r';
      line[size - 1] = '\n';
    }
    if (!ftpSendAll(dataSocket, line, size)) {
      failed = true;
      break;
    }
    ++linesSent;
  }
  closedir(folder);
  // An empty folder counts as success because nothing failed. With three entries of which one
  // cannot be read, the two sent lines still give 226; if none of the three can be read, the
  // answer is 451.
  if (!failed || linesSent > 0)
    ftpSendReply(ftpReplyPlain, sessionId, 226, "Directory send OK");
  else
    ftpSendReply(ftpReplyPlain, sessionId, 451, "Could not read directory.");
}

// Opens the local file of RETR (op 1) or STOR (op 2) over the data connection, and runs the
// transfer's first step.
void startTransfer(int sessionId, int data, const char *path, int op, uint32_t fileSize) {
  // From here on this function owns the data socket: it is closed when the file cannot be opened
  // and otherwise handed to activeTrans. The 150 goes out before the open, so a failure follows it
  // as a 451.
  ftpSendReply(ftpReplyPlain, sessionId, 150, op == 1 ? "Sending file..." : "Receiving file...");
  // Mode "wb" empties an existing file at once, before the first byte of the upload has arrived.
  FILE *file = std::fopen(path, op == 1 ? "rb" : "wb");
  if (file == nullptr) {
    ftpSendReply(ftpReplyPlain, sessionId, 451, "Could not open file.");
    ftpCloseSocket(data);
    return;
  }
  // From this point ftpCloseTransmission releases both the file and the socket. The running count
  // raised next is lowered there, so the two must stay paired.
  ftpGetSession(sessionId)->activeTrans = {op, file, data, fileSize};
  ++ftpState().transfersRunning;
  // This first step can already finish and close the transfer, as it does for an empty file, so
  // activeTrans must not be used after it.
  ftpExecTransmission(sessionId);
}

// Shared by the three listing commands, which ignore their argument and list the working
// directory. The result is 0 in every case, since errors reach the client as replies.
int listing(int sessionId, PendingData kind) {
  FtpSession &session = *ftpGetSession(sessionId);
  char workingDir[ftpMaxPathLen];
  std::memcpy(workingDir, session.workingDir, sizeof(workingDir));
  // A working directory that cannot be mapped gives null, which is passed on: the client gets its
  // 451 once the data connection stands. The pointer is good only until the next mapping, and
  // beginDataCommand copies the text.
  const char *folder = ftpGetRealPath(sessionId, workingDir, true);
  beginDataCommand(sessionId, kind, folder, 0);
  return 0;
}

}  // namespace

// Returns a socket that the caller must close, or -1 with nothing left open. In passive mode it is
// a listener, and ip and port are filled in for the PASV answer; in active mode it is a connection
// still being made to the given ip and port.
int ftpEstablishDataConnection(bool passive, uint32_t *ip, uint16_t *port, int sessionId) {
  FtpEngineState &state = ftpState();
  const int handle = ftpCreateTcpSocket();
  if (handle < 0) return -1;
  if (passive) {
    // Each session listens on a port of its own: with a base of 20000, session 3 gets 20003. The
    // port handed back is read from the socket itself, so it is the one really bound.
    sockaddr_in address =
        ipv4(INADDR_ANY, static_cast<uint16_t>(state.passivePortBase + sessionId));
    socklen_t length = sizeof(address);
    if (::bind(handle, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        getsockname(handle, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
        ::listen(handle, ftpListenBacklog) != 0) {
      ftpTrace("ERROR: no passive listener for session %d%s\n", sessionId,
               Socket::describeSocketError().c_str());
      ftpCloseSocket(handle);
      return -1;
    }
    // A connection that goes before it is accepted must not leave accept blocking.
    setBlocking(handle, false);
    *ip = state.ownIp;
    *port = ntohs(address.sin_port);
    return handle;
  }
  // Active connections leave from one fixed local port, so the bind has to come before the
  // connect.
  sockaddr_in local = ipv4(INADDR_ANY, ftpActiveDataPort);
  if (::bind(handle, reinterpret_cast<sockaddr *>(&local), sizeof(local)) != 0) {
    ftpTrace("ERROR: cannot bind the active data port%s\n", Socket::describeSocketError().c_str());
    ftpCloseSocket(handle);
    return -1;
  }
  // Set before the connect, so that connect returns with EINPROGRESS instead of holding the
  // engine. Whether it succeeded is read later through SO_ERROR.
  setBlocking(handle, false);
  const sockaddr_in remote = ipv4(*ip, *port);
  // The connection completes while the engine serves the others (ftpAdvancePendingData).
  if (::connect(handle, reinterpret_cast<const sockaddr *>(&remote), sizeof(remote)) != 0 &&
      errno != EINPROGRESS) {
    ftpTrace("ERROR: active data connection to %s:%d failed\n", formatIPv4(*ip).c_str(), *port);
    ftpCloseSocket(handle);
    return -1;
  }
  return handle;
}

// Returns the accepted connection, or -1 when none could be accepted or the peer was refused. The
// listener stays open either way.
int ftpAcceptDataConnection(int listener, int sessionId) {
  const FtpSession &session = *ftpGetSession(sessionId);
  sockaddr_in peer{};
  socklen_t length = sizeof(peer);
  // SOCK_CLOEXEC keeps the connection from being inherited by a program that this process starts.
  const int data = accept4(listener, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
  if (data < 0) return -1;
  // Converted to host order, the form in which the session holds its client's address.
  const uint32_t peerIp = ntohl(peer.sin_addr.s_addr);
  // Only the session's own client may take its data connection: another trusted peer could
  // otherwise take a listing or a file meant for someone else.
  if (peerIp != session.remoteIp || !ftpClientIsTrusted(peerIp)) {
    ftpTrace(
        "ERROR: Connection with %s is NOT a valid trusted client, dropping connection "
        "closing socket = %d.\n",
        formatIPv4(peerIp).c_str(), data);
    ftpRefusal("a data connection from %s for session %d of %s\n", formatIPv4(peerIp).c_str(),
               sessionId, formatIPv4(session.remoteIp).c_str());
    ftpCloseSocket(data);
    return -1;
  }
  return data;
}

// Called by beginDataCommand and again for later steps until the wait ends. While neither a
// connection nor the deadline has come it changes nothing; otherwise it clears the pending command
// and either serves it or answers 425.
void ftpAdvancePendingData(int sessionId) {
  FtpSession &session = *ftpGetSession(sessionId);
  if (session.pendingData == pendingNone) return;
  // Taken from the descriptors, not from session.passive, so the wait is judged by the socket it
  // really began with.
  const bool passive = session.pendingDataSocket == session.passiveDataSocket;
  // A listener becomes readable when a client is waiting, and a connecting socket becomes writable
  // when its attempt has ended. The zero timeout makes poll a mere look.
  pollfd entry{session.pendingDataSocket, static_cast<short>(passive ? POLLIN : POLLOUT), 0};
  const bool ready = poll(&entry, 1, 0) > 0;
  if (!ready && steadyMillis() < session.pendingDeadlineMillis) return;
  int data = -1;
  if (ready && passive) {
    data = ftpAcceptDataConnection(session.pendingDataSocket, sessionId);
  } else if (ready) {
    // A socket also turns writable when its connect failed, so SO_ERROR has to decide.
    int error = 0;
    socklen_t errorLength = sizeof(error);
    if (getsockopt(session.pendingDataSocket, SOL_SOCKET, SO_ERROR, &error, &errorLength) == 0 &&
        error == 0)
      data = session.pendingDataSocket;
    else
      ftpCloseSocket(session.pendingDataSocket);
  } else if (!passive) {
    // Out of time: the half-made active connection is dropped. A passive listener is left open,
    // since it belongs to the session and can serve its next command.
    ftpCloseSocket(session.pendingDataSocket);
  }
  // Everything needed is copied out and the pending state cleared before the command is served, so
  // a later step cannot serve it twice.
  const PendingData kind = static_cast<PendingData>(session.pendingData);
  char path[ftpMaxPathLen];
  std::memcpy(path, session.pendingPath, sizeof(path));
  const uint32_t size = session.pendingSize;
  session.pendingData = pendingNone;
  session.pendingDataSocket = -1;
  if (data < 0) {
    if (!ready) ftpTrace("Session %d: no data connection came in time\n", sessionId);
    reply425(sessionId, passive);
    return;
  }
  setBlocking(data, true);
  boundReceives(data);
  switch (kind) {
    case pendingRetr:
    case pendingStor:
      startTransfer(sessionId, data, path, kind == pendingRetr ? 1 : 2, size);
      return;
    default: {
      // Enlarged before the first line is sent, because the listing that follows does not wait for
      // its reader.
      setsockopt(data, SOL_SOCKET, SO_SNDBUF, &listingSendBufferBytes,
                 sizeof(listingSendBufferBytes));
      // A reader that takes nothing gets what fits, never the engine's time.
      setBlocking(data, false);
      const ListingFormat format = kind == pendingList   ? listingList
                                   : kind == pendingNlst ? listingNlst
                                                         : listingMlsd;
      // Empty text stands for a folder that could not be mapped; as null it makes sendListing
      // answer 451.
      sendListing(sessionId, data, path[0] != '\0' ? path : nullptr, format);
      ftpCloseSocket(data);
      return;
    }
  }
}

// Only the port is taken from the argument. The four address fields are skipped, because active
// connections go to the address the session itself came from.
int ftpCmdPort(int sessionId, const char *arg, int) {
  FtpSession &session = *ftpGetSession(sessionId);
  unsigned long port = 0;
  const char *cursor = arg;
  int commas = 0;
  while (commas < 4 && (cursor = std::strchr(cursor, ',')) != nullptr) {
    ++cursor;
    ++commas;
  }
  if (commas == 4) {
    char *end = nullptr;
    // The cursor stands behind the fourth comma. For an argument ending in "19,137" high is 19 and
    // low is 137, which gives 19 * 256 + 137 = 5001.
    const unsigned long high = std::strtoul(cursor, &end, 0);
    unsigned long low = 0;
    if (end != nullptr && *end == ',') low = std::strtoul(end + 1, nullptr, 0);
    port = high * 256 + low;
  }
  // PORT switches the session to active mode, so a listener left from an earlier PASV is given up.
  ftpCloseSocket(session.passiveDataSocket);
  session.passiveDataSocket = -1;
  session.remoteDataPort = static_cast<uint16_t>(port);
  session.passive = false;
  ftpSendReply(ftpReplyPlain, sessionId, 200, "PORT command successful. Consider using PASV.");
  return 0;
}

int ftpCmdPasv(int sessionId, const char *, int) {
  FtpSession &session = *ftpGetSession(sessionId);
  const FtpEngineState &state = ftpState();
  // A listener that is still open is used again, so repeated PASV commands announce the same port.
  if (session.passiveDataSocket < 0) {
    session.passiveDataSocket =
        ftpEstablishDataConnection(true, &session.passiveIp, &session.passivePort, sessionId);
    if (session.passiveDataSocket < 0) {
      ftpSendReply(ftpReplyPlain, sessionId, 425, "Could not establish passive data connection.");
      return 0;
    }
  }
  uint32_t ip = session.passiveIp;
  // With port forwarding in use, the client is told the address found for it; 0 means none was
  // found, and the listener's own address stays.
  if (state.addPortForward != nullptr && state.findServerIp != nullptr) {
    const uint32_t serverIp = state.findServerIp(session.remoteIp);
    if (serverIp != 0) ip = serverIp;
  }
  // The longest text needs 48 bytes: 21 for the words, 2 for the space and bracket, 18 digits, 5
  // commas, the closing bracket and the terminator. Port 5001 appears as 19,137.
  char text[51];
  std::snprintf(text, sizeof(text), "%s (%d,%d,%d,%d,%d,%d)", "Entering passive mode",
                (ip >> 24) & 0xff, (ip >> 16) & 0xff, (ip >> 8) & 0xff, ip & 0xff,
                (session.passivePort >> 8) & 0xff, session.passivePort & 0xff);
  ftpSendReply(ftpReplyPlain, sessionId, 227, text);
  // Set only once a listener exists, so a failed PASV leaves the earlier mode in force.
  session.passive = true;
  return 0;
}

int ftpCmdList(int sessionId, const char *, int) {
  return listing(sessionId, pendingList);
}

int ftpCmdNlst(int sessionId, const char *, int) {
  return listing(sessionId, pendingNlst);
}

int ftpCmdMlsd(int sessionId, const char *, int) {
  return listing(sessionId, pendingMlsd);
}

// Settles which file is sent before the data connection is awaited, so a bad path is answered with
// 550 straight away.
int ftpCmdRetr(int sessionId, const char *arg, int) {
  FtpSession &session = *ftpGetSession(sessionId);
  const char *mapped = ftpGetRealPath(sessionId, arg, true);
  if (mapped == nullptr) {
    ftpSendReply(ftpReplyPlain, sessionId, 550, "Invalid path");
    return 0;
  }
  // The mapped path lies in a shared scratch buffer of exactly this size, and is copied before
  // another mapping can replace it.
  char path[ftpMaxPathLen];
  std::memcpy(path, mapped, sizeof(path));
  char accountName[ftpMaxNameLen + 1] = "";
  ftpAccountName(session.userId, accountName);
  char sent[ftpMaxPathLen];
  std::memcpy(sent, path, sizeof(sent));
  FtpPathInfo info;
  // sent starts out as the requested path and stays so for a regular file; otherwise the
  // substitute may put another path there. Either way info describes the file in sent.
  const bool found =
      (ftpStat(sent, &info) && info.type == 1) || ftpSubstituteFile(sessionId, path, sent, info);
  if (!found) {
    ftpSendReply(ftpReplyPlain, sessionId, 550, "Invalid path");
    return 0;
  }
  const FtpIsClientAllowedToGetFileFunc allowed = ftpState().isClientAllowedToGetFile;
  // The hook is asked about the requested path, not the substitute. Its refusal reads the same as
  // a missing file, and without a hook every found file may be fetched.
  if (allowed != nullptr && !allowed(session.remoteIp, accountName, path)) {
    ftpTrace("Session %d may not fetch %s\n", sessionId, path);
    ftpSendReply(ftpReplyPlain, sessionId, 550, "Invalid path");
    return 0;
  }
  // The size fixed here is the number of bytes the transfer will send, even if the file grows
  // meanwhile.
  beginDataCommand(sessionId, pendingRetr, sent, info.size);
  return 0;
}

bool ftpSubstituteFile(int sessionId, const char *localPath, char *sent, FtpPathInfo &info) {
  // A path that names no file may stand for one that the owner makes, such as a folder's
  // archive.
  const FtpSubstituteFileFunc substitute = ftpState().substituteFile;
  if (substitute == nullptr) return false;
  char accountName[ftpMaxNameLen + 1] = "";
  ftpAccountName(ftpGetSession(sessionId)->userId, accountName);
  char requested[ftpMaxPathLen];
  std::snprintf(requested, sizeof(requested), "%s", localPath);
  // The hook's word is not enough: the path it wrote must also name an existing regular file, and
  // this check refreshes info with that file's size.
  return substitute(accountName, requested, sent) && ftpStat(sent, &info) && info.type == 1;
}

int ftpCmdStor(int sessionId, const char *arg, int) {
  const char *mapped = ftpGetRealPath(sessionId, arg, true);
  if (mapped == nullptr) {
    ftpSendReply(ftpReplyPlain, sessionId, 550, "Invalid path");
    return 0;
  }
  char path[ftpMaxPathLen];
  std::memcpy(path, mapped, sizeof(path));
  // The size is 0 because the length of an upload is not known in advance; the client's closing of
  // the connection marks its end.
  beginDataCommand(sessionId, pendingStor, path, 0);
  return 0;
}

// Moves at most one buffer of data in either direction and returns without waiting, so the engine
// can serve the sessions in turn. With op 0 it does nothing.
void ftpExecTransmission(int sessionId) {
  FtpSession &session = *ftpGetSession(sessionId);
  FtpTransfer &transfer = session.activeTrans;
  const uint32_t now = ftpNow();
  // A peer that takes or gives nothing for a while ends its transfer; the engine never waits
  // for it.
  const auto stalled = [&] {
    // timeLastCmd is also refreshed whenever data moves, so the limit counts from the last
    // progress. Returning true means that the transfer has been closed.
    if (now - session.timeLastCmd <= static_cast<uint32_t>(ftpDataStallSeconds)) return false;
    ftpRefusal("session %d of %s: its data connection moved nothing for %d seconds\n", sessionId,
               formatIPv4(session.remoteIp).c_str(), ftpDataStallSeconds);
    ftpSendReply(ftpReplyPlain, sessionId, 426, "Data connection error");
    ftpCloseTransmission(sessionId);
    return true;
  };
  if (transfer.op == 1) {
    // An empty file is finished without reading; a read of zero bytes would otherwise be taken for
    // a file error below.
    if (transfer.fileSize == 0) {
      ftpSendReply(ftpReplyPlain, sessionId, 226, "File send OK");
      ftpCloseTransmission(sessionId);
      return;
    }
    const std::size_t wanted =
        transfer.fileSize < sizeof(transferBuffer) ? transfer.fileSize : sizeof(transferBuffer);
    const std::size_t read = std::fread(transferBuffer, 1, wanted, transfer.fsHandle);
    // Bytes are still owed here, so reading none means that the file failed or became shorter.
    if (read == 0) {
      ftpSendReply(ftpReplyPlain, sessionId, 451, "File error");
      ftpCloseTransmission(sessionId);
      return;
    }
    std::size_t sent = 0;
    while (sent < read) {
      // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that could end
      // the process.
      const ssize_t piece = ::send(transfer.dataSocket, transferBuffer + sent, read - sent,
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
      if (piece < 0 && errno == EINTR) continue;
      if (piece < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (piece <= 0) {
        ftpSendReply(ftpReplyPlain, sessionId, 426, "Data connection error");
        ftpCloseTransmission(sessionId);
        return;
      }
      sent += static_cast<std::size_t>(piece);
    }
    // What the peer did not take yet is read again by the next step.
    if (sent < read) std::fseek(transfer.fsHandle, -static_cast<long>(read - sent), SEEK_CUR);
    // Nothing moved, so the activity time must stay as it was, or a stalled peer would never run
    // out of time.
    if (sent == 0) {
      stalled();
      return;
    }
    session.timeLastCmd = now;
    // Only what the peer took is counted. With 8000 bytes read and 5000 sent, the file has been
    // moved back by 3000 and fileSize falls by 5000.
    transfer.fileSize -= static_cast<uint32_t>(sent);
    if (transfer.fileSize == 0) {
      ftpSendReply(ftpReplyPlain, sessionId, 226, "File send OK");
      ftpCloseTransmission(sessionId);
    }
    return;
  }
  if (transfer.op == 2) {
    std::size_t held = 0;
    bool ended = false;
    while (held < sizeof(transferBuffer)) {
      const ssize_t received = recv(transfer.dataSocket, transferBuffer + held,
                                    sizeof(transferBuffer) - held, MSG_DONTWAIT);
      if (received < 0 && errno == EINTR) continue;
      if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (received <= 0) {
        ended = true;
        break;
      }
      held += static_cast<std::size_t>(received);
    }
    // Written before the end is looked at, so bytes that came together with the client's close are
    // kept. When nothing arrived, 0 equals 0 and the check passes.
    if (std::fwrite(transferBuffer, 1, held, transfer.fsHandle) != held) {
      ftpSendReply(ftpReplyPlain, sessionId, 451, "File error");
      ftpCloseTransmission(sessionId);
      return;
    }
    if (ended) {
      ftpSendReply(ftpReplyPlain, sessionId, 226, "File received OK");
      ftpCloseTransmission(sessionId);
      return;
    }
    if (held > 0)
      session.timeLastCmd = now;
    else
      stalled();
  }
}

void ftpCloseTransmission(int sessionId) {
  FtpSession &session = *ftpGetSession(sessionId);
  FtpTransfer &transfer = session.activeTrans;
  // With op 0 there is nothing to release, so a second call does not close the descriptors again
  // or lower the running count twice.
  if (transfer.op == 0) return;
  ftpCloseSocket(transfer.dataSocket);
  if (transfer.fsHandle != nullptr) std::fclose(transfer.fsHandle);
  transfer = {0, nullptr, -1, 0};
  --ftpState().transfersRunning;
}

}  // namespace Platform
}  // namespace Shared
