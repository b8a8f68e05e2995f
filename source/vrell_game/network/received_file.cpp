/*
 * Gathers incoming bytes in memory, passes them on in pieces to a temporary file, and then puts
 * that file in the place of the target. The constructor opens the temporary file, write may follow
 * any number of times, and commit comes last and works once, since it closes the descriptor. When
 * write or commit raises an error, the destructor clears the temporary file away.
 */
#include "network/received_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/common/folder_operations.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/win32/wide_path.h"
#include "util/checksum.h"
#include "util/format.h"
#include "util/path_names.h"
#include "util/source_file.h"

namespace Vrell {
namespace Game {

using Shared::Platform::utf8PathToWide;
using Shared::PlatformCommon::createDirectoryPaths;
using Shared::PlatformCommon::createFileBeside;
using Shared::PlatformCommon::getDirectoryFromPath;
using Shared::Util::Checksum;
using Shared::Util::getLastPathComponent;

namespace {
// The size of the pieces in which the received bytes reach the disc.
constexpr std::size_t writePieceBytes = 64 * 1024;
}  // namespace

ReceivedFile::ReceivedFile(std::string targetPath) : targetPath(std::move(targetPath)) {
  const std::string folder = getDirectoryFromPath(this->targetPath);
  if (!folder.empty()) {
    const int error = createDirectoryPaths(folder);
    if (error != 0) {
      KORVANE_THROW(" cannot create the folders of [%s]: %s", this->targetPath.c_str(),
                    std::strerror(error));
    }
  }
  if (!Checksum::skipsLayoutOf(this->targetPath)) {
    streamingChecksum = true;
    // The sum covers the target's name as well as its bytes, and the name goes in first; the
    // temporary name must not enter it.
    streamedChecksum.addString(getLastPathComponent(this->targetPath));
  }
  // The temporary file lies beside the target so that the rename in commit stays within one file
  // system, where it replaces the target in a single step.
  descriptor = createFileBeside(utf8PathToWide(this->targetPath), temporaryPath);
  if (descriptor < 0) {
    KORVANE_THROW(" cannot create a file beside [%s]: %s", this->targetPath.c_str(),
                  std::strerror(errno));
  }
}

ReceivedFile::~ReceivedFile() {
  closeDescriptor();
  if (!committed) ::unlink(temporaryPath.c_str());
}

void ReceivedFile::closeDescriptor() {
  if (descriptor < 0) return;
  ::close(descriptor);
  descriptor = -1;
}

void ReceivedFile::write(const void *data, std::size_t size) {
  const char *bytes = static_cast<const char *>(data);
  if (streamingChecksum) streamedChecksum.addBytes(data, size);
  pending.insert(pending.end(), bytes, bytes + size);
  bytesWritten += size;
  // With blocks of 512 bytes the 128th brings pending to 65536 bytes and sets off the first write.
  if (pending.size() >= writePieceBytes) flush();
}

void ReceivedFile::flush() {
  std::size_t done = 0;
  // A write may take fewer bytes than asked, so the loop goes on from done until the whole of
  // pending is out.
  while (done < pending.size()) {
    const ssize_t count =
        descriptor < 0 ? -1 : ::write(descriptor, pending.data() + done, pending.size() - done);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      KORVANE_THROW(" cannot write [%s]: %s", temporaryPath.c_str(), std::strerror(errno));
    }
    done += static_cast<std::size_t>(count);
  }
  pending.clear();
}

void ReceivedFile::commit(uint64_t expectedSize, uint32_t expectedChecksum) {
  if (descriptor < 0) KORVANE_THROW(" [%s] is no longer open", temporaryPath.c_str());
  flush();
  // Synced first: after a crash soon after the rename some file systems would show an empty file.
  int error = ::fsync(descriptor) == 0 ? 0 : errno;
  if (::close(descriptor) != 0 && error == 0) error = errno;
  // Cleared before the checks below can raise, so that the destructor does not close the same
  // number again, when another file may have it.
  descriptor = -1;
  if (error != 0) {
    KORVANE_THROW(" cannot write [%s]: %s", temporaryPath.c_str(), std::strerror(error));
  }
  if (bytesWritten != expectedSize) {
    KORVANE_THROW(" [%s] arrived with %llu bytes of %llu", targetPath.c_str(),
                  static_cast<unsigned long long>(bytesWritten),
                  static_cast<unsigned long long>(expectedSize));
  }
  const uint32_t received = streamingChecksum
                                ? streamedChecksum.getSum()
                                : Checksum::getFileSumNamed(temporaryPath, targetPath);
  if (received != expectedChecksum) {
    KORVANE_THROW(" [%s] arrived with checksum %u, the host announced %u", targetPath.c_str(),
                  received, expectedChecksum);
  }
  if (::rename(temporaryPath.c_str(), utf8PathToWide(targetPath).c_str()) != 0) {
    KORVANE_THROW(" cannot put the received file in the place of [%s]: %s", targetPath.c_str(),
                  std::strerror(errno));
  }
  // From here on the temporary name is gone, and the destructor has nothing to remove.
  committed = true;
  Checksum::removeFileFromCache(targetPath);
}

}  // namespace Game
}  // namespace Vrell
