#include "menu/lobby_lists.h"

#include "facilities/game_util.h"
#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/diagnostics.h"
#include "util/format.h"

namespace Vrell {
namespace Game {

namespace {

// The error log takes one formatted buffer of this size.
constexpr std::size_t maxErrorTextLength = 8095;

}  // namespace

std::vector<std::string> displayForms(const std::vector<std::string> &names) {
  std::vector<std::string> result;
  result.reserve(names.size());
  for (const std::string &name : names) result.push_back(formatNameForDisplay(name));
  return result;
}

std::vector<std::string> multiplierItems() {
  std::vector<std::string> items;
  for (int i = 0; i < multiplierItemCount; ++i) {
    items.push_back(Shared::Util::formatText("%.1f", 0.5 + i * 0.1));
  }
  return items;
}

std::vector<std::string> findContentFolders(DataFolderKind kind, const std::string &scenarioDir,
                                            const char *noneFound) {
  std::vector<std::string> results;
  Shared::PlatformCommon::findDirsInPathList(
      Config::getInstance().getPathListForType(kind, scenarioDir), results);
  if (results.empty()) throw Shared::Platform::korvane_runtime_error(noneFound);
  return results;
}

std::string lobbyErrorText(const char *sourceFile, const char *operation, int line,
                           const std::string &cause) {
  std::string text =
      Shared::Util::formatText(KORVANE_LOCATION_SHORT_FORMAT "\nError detected:\n%s\n", sourceFile,
                               KORVANE_NAME_ARGS(operation), line, cause.c_str());
  if (text.size() > maxErrorTextLength) text.resize(maxErrorTextLength);
  return text;
}

}  // namespace Game
}  // namespace Vrell
