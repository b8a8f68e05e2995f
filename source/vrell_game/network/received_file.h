// A content file arriving from the host. Its bytes go to a new file beside the target, which
// takes the target's place only once they are complete and match the checksum the host
// announced: a broken link, a host that stops early or a stranger on the transfer port must never
// empty or mangle a content file the client already has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "util/checksum.h"

namespace Vrell {
namespace Game {

class ReceivedFile {
 public:
  // Creates the folders along targetPath and the temporary file beside it; raises
  // korvane_runtime_error when either cannot be made. The target itself is not touched.
  explicit ReceivedFile(std::string targetPath);
  // Removes the temporary file unless it took the target's place.
  ~ReceivedFile();
  ReceivedFile(const ReceivedFile &) = delete;
  ReceivedFile &operator=(const ReceivedFile &) = delete;

  // Raises korvane_runtime_error when the bytes cannot be written. The bytes are gathered and
  // written in large pieces: the file arrives in blocks of a few hundred bytes.
  void write(const void *data, std::size_t size);
  uint64_t getBytesWritten() const { return bytesWritten; }
  const std::string &getTemporaryPath() const { return temporaryPath; }

  // Renames the received bytes over the target when they are expectedSize bytes whose checksum,
  // taken under the target's name, is expectedChecksum; otherwise raises korvane_runtime_error,
  // and the target stays as it was. The target's cached checksum is forgotten after the rename.
  void commit(uint64_t expectedSize, uint32_t expectedChecksum);

 private:
  void closeDescriptor();
  void flush();

  std::string targetPath;
  std::string temporaryPath;
  int descriptor = -1;
  uint64_t bytesWritten = 0;
  std::vector<char> pending;
  // The checksum taken as the bytes arrive, for files whose checksum covers their bytes as they
  // are; the others are read back once complete.
  bool streamingChecksum = false;
  Shared::Util::Checksum streamedChecksum;
  bool committed = false;
};

}  // namespace Game
}  // namespace Vrell
