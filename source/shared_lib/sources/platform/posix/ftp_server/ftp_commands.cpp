// The command table, the dispatcher and the commands that need no data connection.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "ftp_internal.h"

namespace Shared {
namespace Platform {

namespace {

using FtpHandler = int (*)(int sessionId, const char *arg, int length);

// One row per command: execFtpCmd finds the row by its word, checks login, rights and a running
// transfer against it, then calls its handler with the argument. A handler sends its own reply and
// returns 0, or -1 to have the session closed. Handlers use the session without a null check,
// because the dispatcher has already used the same id.
struct FtpCommand {
  const char *cmdToken;
  int tokLen;
  // Looked at only when needLogin is set; 0 asks for no right beyond being logged in.
  int neededRights;
  bool needLogin;
  // A command without this is dropped with no reply while a transfer runs.
  bool duringTransfer;
  FtpHandler handler;
};

// An unknown name gets the same 331 as a known one; the failure shows only at PASS. Login is
// cleared at once, so USER in a running session logs it out until a PASS succeeds.
int cmdUser(int sessionId, const char *arg, int) {
  FtpSession &session = *ftpGetSession(sessionId);
  session.userId = ftpFindAccountId(arg);
  std::strncpy(session.userName, session.userId != 0 ? arg : "", ftpMaxNameLen);
  session.userName[ftpMaxNameLen] = '\0';
  session.userLoggedIn = false;
  ftpTrace("Session %d: USER %s\n", sessionId, session.userName);
  ftpSendReply(ftpReplyPlain, sessionId, 331, "Please specify the password");
  return 0;
}

// Without a preceding USER that named an account, userId is 0, which matches no account, so the
// login fails. A failure also forgets the chosen account, and the client must send USER again.
int cmdPass(int sessionId, const char *arg, int) {
  FtpSession &session = *ftpGetSession(sessionId);
  if (ftpPasswordMatches(session.userId, arg)) {
    session.userLoggedIn = true;
    std::strcpy(session.workingDir, "/");
    ftpTrace("Session %d: logged in as %s\n", sessionId, session.userName);
    ftpSendReply(ftpReplyPlain, sessionId, 230, "Login successful");
  } else {
    session.userId = 0;
    session.userName[0] = '\0';
    ftpTrace("Session %d: login failed\n", sessionId);
    ftpSendReply(ftpReplyPlain, sessionId, 530, "Login failed");
  }
  return 0;
}

int cmdSyst(int sessionId, const char *, int) {
  ftpSendReply(ftpReplyPlain, sessionId, 215, "UNIX Type: L8");
  return 0;
}

int cmdNoop(int sessionId, const char *, int) {
  ftpSendReply(ftpReplyPlain, sessionId, 200, "NOOP command successful");
  return 0;
}

int cmdQuit(int sessionId, const char *, int) {
  ftpSendReply(ftpReplyPlain, sessionId, 221, "Goodby");
  // Passed on by execFtpCmd to processHeld, which closes the session after the reply has gone out.
  return -1;
}

int cmdAbor(int sessionId, const char *, int) {
  // Only a running transfer has something to close; the 226 is sent in either case.
  if (ftpGetSession(sessionId)->activeTrans.op != 0) ftpCloseTransmission(sessionId);
  ftpSendReply(ftpReplyPlain, sessionId, 226, "Aborted.");
  return 0;
}

int cmdPwd(int sessionId, const char *, int) {
  const FtpSession &session = *ftpGetSession(sessionId);
  ftpSendReply(ftpReplyQuoted, sessionId, 257,
               session.workingDir[0] != '\0' ? session.workingDir : "/");
  return 0;
}

int cmdType(int sessionId, const char *arg, int) {
  FtpSession &session = *ftpGetSession(sessionId);
  // A missing argument is an empty string, not null, so it falls through to the 504.
  if (arg[0] == 'A' || arg[0] == 'a') {
    session.binary = false;
    ftpSendReply(ftpReplyPlain, sessionId, 200, "Switching to ascii mode");
  } else if (arg[0] == 'I' || arg[0] == 'i') {
    session.binary = true;
    ftpSendReply(ftpReplyPlain, sessionId, 200, "Switching to binary mode");
  } else {
    ftpSendReply(ftpReplyPlain, sessionId, 504, "Unknown type-code");
  }
  return 0;
}

int cmdCwd(int sessionId, const char *arg, int) {
  if (ftpChangeDir(sessionId, arg) == 0)
    ftpSendReply(ftpReplyPlain, sessionId, 250, "Directory successfully changed");
  else
    ftpSendReply(ftpReplyPlain, sessionId, 550, "Failed to change directory");
  return 0;
}

int cmdCdup(int sessionId, const char *, int length) {
  // Going up is an ordinary directory change to "..", so it shares the checks and replies of CWD.
  return cmdCwd(sessionId, "..", length);
}

int cmdStru(int sessionId, const char *arg, int) {
  if (arg[0] == 'F' || arg[0] == 'f')
    ftpSendReply(ftpReplyPlain, sessionId, 200, "Switching to file mode");
  else
    ftpSendReply(ftpReplyPlain, sessionId, 504, "Only file mode supported");
  return 0;
}

// Runs a file-system operation on the mapped argument and answers its success or failure.
int fileOperation(int sessionId, const char *arg, int (*operation)(const char *), int okCode,
                  const char *okText, int failCode, const char *failText) {
  const char *path = ftpGetRealPath(sessionId, arg, true);
  // A path that cannot be mapped skips the operation and gets the same failure reply.
  if (path != nullptr && operation(path) == 0)
    ftpSendReply(ftpReplyPlain, sessionId, okCode, okText);
  else
    ftpSendReply(ftpReplyPlain, sessionId, failCode, failText);
  return 0;
}

// Gives mkdir the one-argument form that fileOperation calls; the process's umask narrows the
// mode.
int makeFolder(const char *path) {
  return mkdir(path, 0777);
}

int cmdDele(int sessionId, const char *arg, int) {
  return fileOperation(sessionId, arg, unlink, 250, "File deleted", 450, "Could not delete file");
}

int cmdMkd(int sessionId, const char *arg, int) {
  return fileOperation(sessionId, arg, makeFolder, 250, "Directory created", 550,
                       "Could create directory");
}

int cmdRmd(int sessionId, const char *arg, int) {
  return fileOperation(sessionId, arg, rmdir, 250, "Directory removed", 550,
                       "Could remove directory");
}

// The information of the mapped argument; false after the 550 reply.
bool examineArgument(int sessionId, const char *arg, FtpPathInfo &info) {
  const char *path = ftpGetRealPath(sessionId, arg, true);
  if (path != nullptr && ftpStat(path, &info)) return true;
  // What RETR would send in its place (a client asks for the size before it fetches).
  char sent[ftpMaxPathLen];
  // Fills info from the substitute; its path in sent is needed only for the call.
  if (path != nullptr && ftpSubstituteFile(sessionId, path, sent, info)) return true;
  ftpSendReply(ftpReplyPlain, sessionId, 550, "Invalid path");
  return false;
}

int cmdSize(int sessionId, const char *arg, int) {
  FtpPathInfo info;
  if (!examineArgument(sessionId, arg, info)) return 0;
  char text[16];
  std::snprintf(text, sizeof(text), "%d", static_cast<int>(info.size));
  ftpSendReply(ftpReplyPlain, sessionId, 213, text);
  return 0;
}

int cmdMdtm(int sessionId, const char *arg, int) {
  FtpPathInfo info;
  if (!examineArgument(sessionId, arg, info)) return 0;
  const FtpPathInfo::Time &t = info.modified;
  char text[64];
  // Zero padding keeps the fields at fixed places: 5 March 2024, 07:08:09 gives 20240305070809.
  std::snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  ftpSendReply(ftpReplyPlain, sessionId, 213, text);
  return 0;
}

int cmdMlst(int sessionId, const char *, int) {
  ftpSendReply(ftpReplyPlain, sessionId, 550, "MLST command not implemented");
  return 0;
}

// The first row whose token begins the word wins. No token here begins another, so the order is
// free; a new token that extends a shorter one would have to stand before it.
const FtpCommand cmds[] = {
    {"USER", 4, 0, false, false, cmdUser},
    {"PASS", 4, 0, false, false, cmdPass},
    {"SYST", 4, 0, true, false, cmdSyst},
    {"PORT", 4, 0, true, false, ftpCmdPort},
    {"NOOP", 4, 0, true, false, cmdNoop},
    {"QUIT", 4, 0, false, true, cmdQuit},
    {"ABOR", 4, 0, false, true, cmdAbor},
    {"LIST", 4, FTP_ACC_LS, true, false, ftpCmdList},
    {"NLST", 4, FTP_ACC_LS, true, false, ftpCmdNlst},
    {"PWD", 3, FTP_ACC_RD, true, false, cmdPwd},
    {"XPWD", 4, FTP_ACC_DIR, true, false, cmdPwd},
    {"TYPE", 4, 0, true, false, cmdType},
    {"PASV", 4, 0, true, false, ftpCmdPasv},
    {"CWD", 3, FTP_ACC_DIR, true, false, cmdCwd},
    {"CDUP", 4, FTP_ACC_DIR, true, false, cmdCdup},
    {"STRU", 4, 0, true, false, cmdStru},
    {"RETR", 4, FTP_ACC_RD, true, false, ftpCmdRetr},
    {"STOR", 4, FTP_ACC_WR, true, false, ftpCmdStor},
    {"DELE", 4, FTP_ACC_WR, true, false, cmdDele},
    {"MKD", 3, FTP_ACC_WR, true, false, cmdMkd},
    {"XMKD", 4, FTP_ACC_WR, true, false, cmdMkd},
    {"RMD", 3, FTP_ACC_WR, true, false, cmdRmd},
    {"XRMD", 4, FTP_ACC_WR, true, false, cmdRmd},
    {"SIZE", 4, FTP_ACC_RD, true, false, cmdSize},
    {"MDTM", 4, FTP_ACC_RD, true, false, cmdMdtm},
    {"MLST", 4, FTP_ACC_RD, true, false, cmdMlst},
    {"MLSD", 4, FTP_ACC_LS, true, false, ftpCmdMlsd},
};
// Stops the build when a row is added or removed without this count being changed.
static_assert(sizeof(cmds) / sizeof(cmds[0]) == 27);

}  // namespace

// line must be zero-terminated, without its CR LF, and at most ftpRxBufferSize long, or word
// overflows. The checks run in order: known word, account still there, login, rights, running
// transfer. A failed check ends the call with 0, which keeps the caller from closing the session
// itself.
int execFtpCmd(int sessionId, char *line, int length) {
  FtpSession &session = *ftpGetSession(sessionId);
  // The command word is matched in upper case; the argument keeps its case, also where it
  // follows the word without a blank ("CWDmaps").
  char word[ftpRxBufferSize + 1];
  int wordLength = 0;
  while (wordLength < length && !std::isspace(static_cast<unsigned char>(line[wordLength]))) {
    word[wordLength] =
        static_cast<char>(std::toupper(static_cast<unsigned char>(line[wordLength])));
    ++wordLength;
  }
  word[wordLength] = '\0';
  const FtpCommand *command = nullptr;
  for (const FtpCommand &candidate : cmds) {
    // Compares only the token's length: "CWDmaps" becomes CWDMAPS, matches CWD on three letters,
    // and its argument starts at the fourth.
    if (wordLength >= candidate.tokLen &&
        std::strncmp(word, candidate.cmdToken, static_cast<std::size_t>(candidate.tokLen)) == 0) {
      command = &candidate;
      break;
    }
  }
  if (command == nullptr) {
    // The line comes back in the reply: without its control characters it stays one line.
    std::memcpy(line, word, static_cast<std::size_t>(wordLength));
    int kept = 0;
    for (int i = 0; i < length; ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      // Compacts in place; kept never passes i, so no byte is overwritten before it is read.
      if (c >= 0x20 && c != 0x7f) line[kept++] = line[i];
    }
    line[kept] = '\0';
    ftpSendReply(ftpReplyPlain, sessionId, 500, line);
    session.timeLastCmd = ftpNow();
    return 0;
  }
  // On false the session is already closed and its slot cleared, so there is nobody left to
  // answer.
  if (!ftpFollowAccount(sessionId)) return 0;
  if (command->needLogin) {
    // Both are needed: a failed PASS sets userId to 0 but leaves userLoggedIn as it was.
    if (session.userId == 0 || !session.userLoggedIn) {
      ftpSendReply(ftpReplyPlain, sessionId, 530, "Please login with USER and PASS.");
      return 0;
    }
    if (!ftpHasRights(session.userId, command->neededRights)) {
      ftpSendReply(ftpReplyPlain, sessionId, 550, "Permission denied.");
      return 0;
    }
  }
  if (session.activeTrans.op != 0 && !command->duringTransfer) return 0;
  const char *arg = line + command->tokLen;
  while (*arg == ' ' || *arg == '\t') ++arg;
  // Keeps the password out of the trace.
  if (std::strncmp(command->cmdToken, "PASS", 4) == 0)
    ftpTrace("Session %d: PASS ****\n", sessionId);
  else
    ftpTrace("Session %d: %s\n", sessionId, line);
  // The length left for the argument: "CWD  maps" has 9 characters, the argument starts at 5, so 4
  // are passed.
  const int result = command->handler(sessionId, arg, length - static_cast<int>(arg - line));
  // A handler may have closed the session, and a cleared slot must stay cleared. The refusals
  // above return earlier and so do not extend the idle time, while an unknown command does.
  if (session.open) session.timeLastCmd = ftpNow();
  return result;
}

}  // namespace Platform
}  // namespace Shared
