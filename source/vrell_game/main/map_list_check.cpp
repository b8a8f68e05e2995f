#include "main/map_list_check.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "global/config.h"
#include "global/process_state.h"
#include "main/exception_handler.h"
#include "main/program.h"
#include "main/program_state.h"
#include "map/map_preview.h"
#include "platform/common/file_search.h"
#include "platform/common/folder_operations.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/win32/wide_path.h"
#include "util/format.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatText;

// The folder list's second entry is the user-data one: its copies are the ones renamed.
constexpr std::size_t userDataFolderIndex = 1;

struct RenamedContent {
  DataFolderKind kind;
  const char *noneFound;
  const char *heading;
  const char *renamedFormat;  // name, old folder, new folder
};

const RenamedContent tilesetContent = {dfTilesets, "No tilesets were found!",
                                       "Warning duplicate tilesets were detected and renamed:\n",
                                       "tileset [%s] in [%s]\nwas renamed to [%s]"};
const RenamedContent techTreeContent = {dfTechs, "No tech-trees were found!",
                                        "Warning duplicate techtrees were detected and renamed:\n",
                                        "techtree [%s] in [%s]\nwas renamed to [%s]"};

// A dangling link takes the name as well. A path that cannot be examined at all (a name too long)
// counts as free: the rename then fails and says why.
bool pathExists(const std::string &path) {
  std::error_code error;
  const std::filesystem::file_type type =
      std::filesystem::symlink_status(Shared::Platform::utf8PathToWide(path), error).type();
  return type != std::filesystem::file_type::not_found && type != std::filesystem::file_type::none;
}

bool isSameFolder(const std::string &first, const std::string &second) {
  std::error_code error;
  return std::filesystem::equivalent(Shared::Platform::utf8PathToWide(first),
                                     Shared::Platform::utf8PathToWide(second), error) &&
         !error;
}

// The first of "<name>_custom", "<name>_custom2", "<name>_custom3", ... that nothing in the folder
// holds: a name taken by an earlier rename must not stop this one.
std::string freeCustomName(const std::string &folder, const std::string &name) {
  std::string candidate = name + "_custom";
  for (int number = 2; pathExists(folder + candidate); ++number) {
    candidate = name + "_custom" + std::to_string(number);
  }
  return candidate;
}

// The names that occur more than once, each once, in the order of their first occurrence.
std::vector<std::string> duplicateNames(const std::vector<std::string> &names) {
  std::vector<std::string> duplicates;
  for (std::size_t i = 0; i < names.size(); ++i) {
    bool seenBefore = false;
    for (std::size_t j = 0; j < i && !seenBefore; ++j) seenBefore = names[j] == names[i];
    if (seenBefore) continue;
    for (std::size_t j = i + 1; j < names.size(); ++j) {
      if (names[j] == names[i]) {
        duplicates.push_back(names[i]);
        break;
      }
    }
  }
  return duplicates;
}

// Renames the user-data copy of every name found in more than one folder of the kind; the
// report's part for the kind, empty when there is nothing to rename.
std::string renameDuplicates(const Config &config, const RenamedContent &content) {
  const std::vector<std::string> folders = config.getPathListForType(content.kind);
  std::vector<std::string> names;
  Shared::PlatformCommon::findDirsInPathList(folders, names, false, true);
  if (names.empty()) throw korvane_runtime_error(content.noneFound);
  // The user-data folder can be the data folder itself (the same settings for both, or a link):
  // its content is then no second copy, and renaming it would move the installed content.
  if (folders.size() > userDataFolderIndex &&
      isSameFolder(folders[0], folders[userDataFolderIndex])) {
    return "";
  }

  const std::vector<std::string> duplicates = duplicateNames(names);
  if (duplicates.empty() || folders.size() <= userDataFolderIndex) return "";
  std::string part = content.heading;
  std::string userFolder = folders[userDataFolderIndex];
  Shared::PlatformCommon::ensureTrailingSlash(userFolder);
  for (const std::string &name : duplicates) {
    const std::string oldFolder = userFolder + name;
    const std::string newName = freeCustomName(userFolder, name);
    const std::string newFolder = userFolder + newName;
    if (!Shared::PlatformCommon::renameFile(oldFolder, newFolder)) {
      // The content stays where it was, still ambiguous but whole; the start goes on.
      part += formatText("Error [%s]\nCould not rename [%s] to [%s]!\n", std::strerror(errno),
                         oldFolder.c_str(), newFolder.c_str());
      continue;
    }
    part += formatText(content.renamedFormat, name.c_str(), oldFolder.c_str(), newFolder.c_str());
    // Without its own description file the folder is simply not offered; nothing is lost, and a
    // file that already has the new name is never replaced.
    const std::string newFile = newFolder + "/" + newName + ".xml";
    if (!pathExists(newFile)) {
      Shared::PlatformCommon::renameFile(newFolder + "/" + name + ".xml", newFile);
    }
  }
  return part;
}

}  // namespace

void checkMapList() {
  const Config &config = Config::getInstance();

  std::vector<std::string> invalidMaps;
  const std::vector<std::string> maps = Shared::Map::MapPreview::findAllValidMaps(
      config.getPathListForType(dfMaps), "", false, true, &invalidMaps);
  if (maps.empty()) throw korvane_runtime_error("No maps were found!");
  std::string report;
  if (!invalidMaps.empty()) {
    report += "Warning invalid maps were detected (will be ignored):\n";
    for (const std::string &map : invalidMaps) report += formatText("map [%s]\n", map.c_str());
  }
  report += renameDuplicates(config, tilesetContent);
  report += renameDuplicates(config, techTreeContent);

  if (report.empty()) return;
  if (mainProgram != nullptr && mainProgram->getState() != nullptr) {
    mainProgram->getState()->setForcedMouseRender(true);
  }
  ExceptionHandler::DisplayMessage(report.c_str(), false);
}

}  // namespace Game
}  // namespace Vrell
