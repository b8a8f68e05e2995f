// What the lobby screens build their lists and errors from: content folders, display forms, the
// resource multiplier items and the screens' error text.
#pragma once

#include <string>
#include <vector>

#include "global/config.h"

namespace Vrell {
namespace Game {

std::vector<std::string> displayForms(const std::vector<std::string> &names);
// The resource multipliers 0.5 to 4.9 in steps of 0.1, with one decimal; item 5 is 1.0.
constexpr int multiplierItemCount = 45;
std::vector<std::string> multiplierItems();
// The sub-folders of every folder of the kind (the scenario's folder first when given), merged
// and sorted; none raises noneFound.
std::vector<std::string> findContentFolders(DataFolderKind kind, const std::string &scenarioDir,
                                            const char *noneFound);
// "In [file::operation line]\nError detected:\ncause\n", cut to the error log's buffer.
std::string lobbyErrorText(const char *sourceFile, const char *operation, int line,
                           const std::string &cause);

}  // namespace Game
}  // namespace Vrell
