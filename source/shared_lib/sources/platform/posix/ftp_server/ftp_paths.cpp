// Client paths mapped into the account's root folder, and the file information of a local path.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "ftp_internal.h"
#include "platform/posix/socket.h"

namespace Shared {
namespace Platform {

namespace {

char pathScratchBuf[ftpMaxPathLen];

// False when the text had to be cut.
bool append(char *out, std::size_t &used, const char *text, std::size_t length) {
  const std::size_t room = ftpMaxPathLen - 1 - used;
  const bool fits = length <= room;
  if (!fits) length = room;
  std::memcpy(out + used, text, length);
  used += length;
  out[used] = '\0';
  return fits;
}

void toCalendar(time_t when, FtpPathInfo::Time &out) {
  tm fields{};
  localtime_r(&when, &fields);
  out = {fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday,
         fields.tm_hour,        fields.tm_min,     fields.tm_sec};
}

}  // namespace

bool ftpVirtualPath(const char *workingDir, const char *path, bool normalize, char *out) {
  char joined[2 * ftpRxBufferSize + 2];
  if (path[0] == '/')
    std::snprintf(joined, sizeof(joined), "%s", path);
  else
    std::snprintf(joined, sizeof(joined), "%s/%s", workingDir, path);

  // Component by component: doubled slashes collapse, and with normalize "." goes and ".."
  // takes the component before it, never climbing above the root.
  std::size_t used = 0;
  bool whole = true;
  out[0] = '\0';
  const char *cursor = joined;
  while (*cursor != '\0') {
    while (*cursor == '/') ++cursor;
    const char *end = cursor;
    while (*end != '\0' && *end != '/') ++end;
    const std::size_t length = static_cast<std::size_t>(end - cursor);
    if (length == 0) break;
    if (normalize && length == 1 && cursor[0] == '.') {
    } else if (normalize && length == 2 && cursor[0] == '.' && cursor[1] == '.') {
      while (used > 0 && out[used - 1] != '/') --used;
      if (used > 0) --used;
      out[used] = '\0';
    } else {
      whole = append(out, used, "/", 1) && append(out, used, cursor, length) && whole;
    }
    cursor = end;
  }
  if (used == 0) append(out, used, "/", 1);
  return whole;
}

const char *ftpGetRealPath(int sessionId, const char *path, bool normalize) {
  const FtpSession *session = ftpGetSession(sessionId);
  pathScratchBuf[0] = '\0';
  if (session == nullptr) return nullptr;
  char root[ftpMaxPathLen];
  const int rootLength = ftpAccountRoot(session->userId, root);
  // Without a root the path would be taken from the host's own top folder.
  if (rootLength <= 0) return nullptr;
  // A path cut to fit could end in a part of a name (".." of "...") that means another folder.
  char virtualPath[ftpMaxPathLen];
  if (!ftpVirtualPath(session->workingDir, path, normalize, virtualPath)) return nullptr;
  std::size_t used = 0;
  bool whole = append(pathScratchBuf, used, root, std::strlen(root));
  if (used > 0 && pathScratchBuf[used - 1] != '/')
    whole = append(pathScratchBuf, used, "/", 1) && whole;
  whole = append(pathScratchBuf, used, virtualPath + 1, std::strlen(virtualPath + 1)) && whole;
  if (!whole) {
    pathScratchBuf[0] = '\0';
    return nullptr;
  }
  if (used > 1 && pathScratchBuf[used - 1] == '/') pathScratchBuf[--used] = '\0';
  // The root itself may be a link (a shared content store); nothing served beneath it may be,
  // or a link in the folder would reach past it.
  std::size_t rootEnd = std::strlen(root);
  while (rootEnd > 0 && root[rootEnd - 1] == '/') --rootEnd;
  for (std::size_t at = rootEnd + 1; at <= used; ++at) {
    if (at != used && pathScratchBuf[at] != '/') continue;
    const char kept = pathScratchBuf[at];
    pathScratchBuf[at] = '\0';
    struct stat status {};
    const bool link = lstat(pathScratchBuf, &status) == 0 && S_ISLNK(status.st_mode);
    pathScratchBuf[at] = kept;
    if (link) {
      ftpRefusal("a path of session %d of %s: [%s] goes through a link\n", sessionId,
                 formatIPv4(session->remoteIp).c_str(), path);
      pathScratchBuf[0] = '\0';
      return nullptr;
    }
  }
  return pathScratchBuf;
}

int ftpChangeDir(int sessionId, const char *path) {
  FtpSession *session = ftpGetSession(sessionId);
  const char *local = ftpGetRealPath(sessionId, path, true);
  FtpPathInfo info;
  if (local == nullptr || !ftpStat(local, &info) || info.type != 2) return -2;
  char virtualPath[ftpMaxPathLen];
  ftpVirtualPath(session->workingDir, path, true, virtualPath);
  std::memcpy(session->workingDir, virtualPath, sizeof(virtualPath));
  return 0;
}

bool ftpStat(const char *localPath, FtpPathInfo *info) {
  struct stat status {};
  // A link is shown as one and never followed.
  if (lstat(localPath, &status) != 0) return false;
  info->type = S_ISREG(status.st_mode) ? 1 : S_ISDIR(status.st_mode) ? 2 : 4;
  info->size = static_cast<uint32_t>(status.st_size);
  info->links = static_cast<uint16_t>(status.st_nlink);
  toCalendar(status.st_ctime, info->created);
  toCalendar(status.st_atime, info->accessed);
  toCalendar(status.st_mtime, info->modified);
  std::strcpy(info->owner, "ftp");
  std::strcpy(info->group, "ftp");
  return true;
}

}  // namespace Platform
}  // namespace Shared
