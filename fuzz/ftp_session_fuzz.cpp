// One FTP session's control bytes, cut into pieces anywhere, through the engine's line handling
// and commands. Oracles: every reply is one line of a three-digit code, and every local path
// that a command maps (and every working folder) stays inside the account's root.
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/posix/ftp_server/ftp_engine.h"

namespace {

using namespace Shared::Platform;

std::string root;

[[noreturn]] void finding(const std::string &message) {
  std::fprintf(stderr, "ftp session fuzz: %s\n", message.c_str());
  std::abort();
}

// Under the root, and no component of the part after it climbs.
void checkInsideRoot(const std::string &path) {
  const std::string top = root.substr(0, root.size() - 1);
  if (path != top && path.compare(0, root.size(), root) != 0)
    finding("a mapped path left the root: " + path);
  const std::string tail = "/" + path.substr(top.size()) + "/";
  if (tail.find("/../") != std::string::npos) finding("a mapped path climbs: " + path);
}

bool allowedFile(uint32_t, const char *, const char *localPath) {
  checkInsideRoot(localPath);
  return true;
}

void checkReplies(std::string &held) {
  for (std::size_t end; (end = held.find("\r\n")) != std::string::npos; held.erase(0, end + 2)) {
    const std::string line = held.substr(0, end);
    if (line.size() < 4 || line[0] < '1' || line[0] > '6' || line[1] < '0' || line[1] > '9' ||
        line[2] < '0' || line[2] > '9' || line[3] != ' ')
      finding("a reply without its code: " + line);
    if (line.find_first_of("\r\n") != std::string::npos)
      finding("a reply of more than one line: " + line);
  }
}

void drain(int reader, std::string &held) {
  char buffer[4096];
  ssize_t got;
  while ((got = recv(reader, buffer, sizeof(buffer), MSG_DONTWAIT)) > 0)
    held.append(buffer, static_cast<std::size_t>(got));
  checkReplies(held);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Where it may, the target takes a network of its own, so that no data connection it tries
  // can reach another program's service.
  unshare(CLONE_NEWNET);
  std::string pattern =
      (std::filesystem::temp_directory_path() / "korvane-ftp-fuzz-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) finding("cannot make a scratch folder");
  static const std::string scratch = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  });
  root = scratch + "/root/";
  std::filesystem::create_directories(root + "sub/deeper");
  std::filesystem::create_directories(scratch + "outside");
  std::ofstream(root + "file.txt") << "contents";
  std::ofstream(root + "sub/inner.bin") << "x";
  std::ofstream(scratch + "/secret") << "outside";
  // Read, list and change folder: no command may change the root's contents between inputs.
  ftpAddAccount("maps", "", root.c_str(), FTP_ACC_RD | FTP_ACC_LS | FTP_ACC_DIR);
  ftpRegisterHooks(nullptr, nullptr, nullptr, nullptr, allowedFile);
  // Data connections fail at once: there is no client to make one.
  ftpSetDataConnectionWaitMillis(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) finding("no socket pair");
  // A documentation address: an active data connection to it goes nowhere.
  const int sessionId = ftpOpenSession(pair[0], 0xc0000201, 40000);
  if (sessionId < 0) finding("no free session");
  // The first byte sets where the bytes are cut.
  const unsigned cutSeed = data[0];
  std::size_t at = 1;
  std::string replies;
  bool open = true;
  for (unsigned piece = 0; open && at < size; ++piece) {
    const std::size_t length = std::min<std::size_t>(size - at, 1 + ((cutSeed * (piece + 7)) % 97));
    open = ftpHandleReceived(sessionId, reinterpret_cast<const char *>(data + at), length);
    if (open) {
      const FtpSession *session = ftpGetSession(sessionId);
      if (session->userLoggedIn) {
        if (session->workingDir[0] != '/') finding("a working folder without its slash");
        const std::string piecePath(reinterpret_cast<const char *>(data + at),
                                    strnlen(reinterpret_cast<const char *>(data + at), length));
        if (const char *local = ftpGetRealPath(sessionId, piecePath.c_str(), true))
          checkInsideRoot(local);
        if (const char *local = ftpGetRealPath(sessionId, session->workingDir, true))
          checkInsideRoot(local);
      }
    }
    drain(pair[1], replies);
    at += length;
  }
  if (open) ftpCloseSession(sessionId);
  drain(pair[1], replies);
  close(pair[1]);
  return 0;
}
