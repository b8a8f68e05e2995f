// What the command-line tools of headless matches share: a folder of the run's own for its
// settings, removed at the end, and an error's text for the user without its stack trace.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/platform_exception_handler.h"

namespace KorvaneWorldRun {

class RunFolder {
 public:
  // The folder's name begins with the prefix, in the system's temporary folder.
  explicit RunFolder(const std::string &prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
      throw Shared::Platform::korvane_runtime_error("Cannot make a temporary folder");
    }
    path = pattern + "/";
  }
  ~RunFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  RunFolder(const RunFolder &) = delete;
  RunFolder &operator=(const RunFolder &) = delete;

  std::string path;  // ends in "/"
};

// The message alone: the stack trace of a missing file or a bad argument helps nobody here.
inline std::string messageWithoutTrace(std::string text) {
  const std::size_t trace = text.find(Shared::Platform::stackTraceHeading);
  if (trace != std::string::npos) text.resize(trace);
  return text;
}

}  // namespace KorvaneWorldRun
