#include "menu/lobby_content_checksums.h"

#include "platform/common/folder_tree_checksum.h"
#include "util/checksum.h"

namespace Vrell {
namespace Game {

namespace {

LobbyContentChecksums engineChecksums;
LobbyContentChecksums *replacement = nullptr;

}  // namespace

uint32_t LobbyContentChecksums::folderTree(const std::vector<std::string> &folders,
                                           const std::string &pattern,
                                           const std::string &filterFileExt, bool force) {
  return Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
      folders, pattern, filterFileExt, nullptr, force);
}

std::time_t LobbyContentChecksums::lastGenerated(const std::vector<std::string> &folders,
                                                 const std::string &pattern,
                                                 const std::string &filterFileExt) {
  return Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursivelyLastGenerated(
      folders, pattern, filterFileExt);
}

uint32_t LobbyContentChecksums::file(const std::string &path) {
  Shared::Util::Checksum checksum;
  checksum.addFile(path);
  return checksum.getSum();
}

LobbyContentChecksums &LobbyContentChecksums::current() {
  return replacement != nullptr ? *replacement : engineChecksums;
}

void LobbyContentChecksums::replace(LobbyContentChecksums *service) {
  replacement = service;
}

}  // namespace Game
}  // namespace Vrell
