#include "xml_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "platform/win32/korvane_runtime_error.h"
#include "platform/win32/wide_path.h"

using Shared::Platform::korvane_runtime_error;

namespace Shared {
namespace Xml {

namespace {

void writeAll(int descriptor, const std::string &bytes, const std::string &path) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) throw korvane_runtime_error("Can not write file: [" + path + "]");
    written += static_cast<std::size_t>(count);
  }
}

}  // namespace

void replaceFile(const std::string &path, const std::string &bytes) {
  static std::atomic<unsigned> sequence{0};
  const std::string target = Shared::Platform::utf8PathToWide(path);
  std::string temporary;
  int descriptor = -1;
  // A name already taken (by another save of the same file) just takes the next number.
  for (int attempt = 0; attempt < 100 && descriptor < 0; ++attempt) {
    temporary = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(++sequence);
    descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno != EEXIST) break;
  }
  if (descriptor < 0) throw korvane_runtime_error("Can not open file: [" + path + "]");
  try {
    writeAll(descriptor, bytes, path);
    // Without it a crash soon after the rename could leave an empty file on some file systems.
    if (::fsync(descriptor) != 0) throw korvane_runtime_error("Can not write file: [" + path + "]");
  } catch (...) {
    ::close(descriptor);
    ::unlink(temporary.c_str());
    throw;
  }
  if (::close(descriptor) != 0) {
    ::unlink(temporary.c_str());
    throw korvane_runtime_error("Can not write file: [" + path + "]");
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw korvane_runtime_error("Can not open file: [" + path + "]");
  }
}

}  // namespace Xml
}  // namespace Shared
