#include "facilities/logger.h"

#include <cstdio>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/win32/wide_path.h"

namespace Vrell {
namespace Game {

namespace {

constexpr const char *defaultLogFileName = "log.txt";

FILE *openFile(const std::string &path, const char *mode) {
  return std::fopen(Shared::Platform::utf8PathToWide(path).c_str(), mode);
}

}  // namespace

Logger &Logger::getInstance() {
  static Logger logger;
  return logger;
}

Logger::Logger() {
  std::string folder = getReadWriteDataPath(GameConstants::logsPathKey);
  if (folder.empty()) {
    folder = Config::getInstance().getString("UserData_Root", "");
    if (!folder.empty()) Shared::PlatformCommon::ensureTrailingSlash(folder);
  }
  fileName = folder + defaultLogFileName;
}

void Logger::add(const std::string &text, bool /*renderScreen*/, const std::string &status) {
  if (FILE *file = openFile(fileName, "at+")) {
    std::fprintf(file, "%s\n", text.c_str());
    std::fclose(file);
  }
  current = text;
  statusText = status;
}

void Logger::clear() {
  FILE *file = openFile(fileName, "wt+");
  if (file == nullptr) {
    throw Shared::Platform::korvane_runtime_error("Error opening log file" + fileName);
  }
  std::fprintf(file, "Log file\n\n");
  std::fclose(file);
}

}  // namespace Game
}  // namespace Vrell
