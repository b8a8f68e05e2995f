/*
 * Turns a failed file replacement into an exception that names the path, for callers that save
 * XML.
 */
#include "xml_files.h"

#include "platform/common/folder_operations.h"
#include "platform/common/korvane_runtime_error.h"

using Shared::Platform::korvane_runtime_error;

namespace Shared {
namespace Xml {

void replaceFile(const std::string &path, const std::string &bytes) {
  using Shared::PlatformCommon::FileReplaceFailure;
  FileReplaceFailure failure = FileReplaceFailure::none;
  if (Shared::PlatformCommon::replaceFileContent(path, bytes, &failure)) return;
  // Only a write failure has its own message; every other failure is reported as a file that can
  // not be opened.
  if (failure == FileReplaceFailure::write) {
    throw korvane_runtime_error("Can not write file: [" + path + "]");
  }
  throw korvane_runtime_error("Can not open file: [" + path + "]");
}

}  // namespace Xml
}  // namespace Shared
