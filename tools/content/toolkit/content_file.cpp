/*
 * Writes a byte string to disk as one file: folders first, then open, write and a checked close,
 * with a failure at any step raised as an error.
 */
#include "toolkit/content_file.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/common/korvane_runtime_error.h"
#include "util/format.h"
#include "util/source_file.h"

namespace KorvaneContent {

namespace {

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

}  // namespace

void createParentFolders(const std::string &path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has no folder to create.
  if (parent.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  if (error) {
    KORVANE_THROW(" Can't create the folder [%s]: %s", parent.string().c_str(),
                  error.message().c_str());
  }
}

void writeContentFile(const std::string &path, const std::string &bytes) {
  createParentFolders(path);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (file == nullptr) KORVANE_THROW(" Can't open [%s] for writing", path.c_str());
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  // fclose flushes buffered bytes, so a full disk may only show here. release() gives up the
  // handle first, or FileCloser would close it twice.
  if (!written || std::fclose(file.release()) != 0) {
    KORVANE_THROW(" Can't write [%s] whole", path.c_str());
  }
}

}  // namespace KorvaneContent
