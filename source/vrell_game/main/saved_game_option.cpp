#include "main/saved_game_option.h"

#include <cstdio>
#include <vector>

#include "main/command_line.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"

namespace Vrell {
namespace Game {

namespace {

constexpr std::size_t maxMessageLength = 8095;
// The lines above and below the message.
constexpr std::size_t frameRuleLength = 86;

}  // namespace

std::string savedGameFileOption(int argc, char **argv, const std::string &userDataRoot) {
  const std::vector<std::string> pieces =
      getCommandArgumentPieces(argc, argv, "--load-saved-game", true);
  std::string fileName = pieces.size() > 1 ? pieces[1] : "";
  if (fileName.empty() || Shared::PlatformCommon::fileExists(fileName)) return fileName;
  const std::string inSavedFolder = userDataRoot + "saved/" + fileName;
  if (!userDataRoot.empty() && Shared::PlatformCommon::fileExists(inSavedFolder)) {
    return inSavedFolder;
  }
  std::string text = "File specified for loading a saved game cannot be found: [" + fileName + "]";
  if (text.size() > maxMessageLength) text.resize(maxMessageLength);
  const std::string rule(frameRuleLength, '=');
  std::printf("\n\n%s\n%s\n%s\n\n\n", rule.c_str(), text.c_str(), rule.c_str());
  throw Shared::Platform::korvane_runtime_error(text, true);
}

}  // namespace Game
}  // namespace Vrell
