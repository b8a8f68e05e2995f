// Two content checksum messages (the host's or a client's, always raw) read from hostile bytes
// one after the other: the first byte picks the kinds. A message read holds at most 1500 files,
// names that end inside their fields, a host's names that stay inside their folders, and writes
// itself back to a message that reads as the same; the report of two read lists gives a line
// per file at most.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "network/network_message_synch.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/path_names.h"

namespace {

using namespace Vrell::Game;

std::unique_ptr<NetworkMessageSynchFileList> makeKind(bool host) {
  if (host) return std::make_unique<NetworkMessageSynchNetworkGameData>();
  return std::make_unique<NetworkMessageSynchNetworkGameDataStatus>();
}

bool isContentName(const std::string &name) {
  return name.empty() || Shared::Util::isPlainFolderName(name);
}

void check(const NetworkMessageSynchFileList &message, bool host) {
  if (message.getTechCRCFileCount() > NetworkMessageSynchFileList::maxFileCount) {
    KorvaneFuzz::finding("a message holds more than 1500 files");
  }
  for (const auto &[name, crc] : message.getFileList()) {
    if (name.size() >= NetworkMessageSynchFileList::fileNameSize) {
      KorvaneFuzz::finding("a file name runs past its field");
    }
  }
  if (host) {
    const auto &hostMessage = static_cast<const NetworkMessageSynchNetworkGameData &>(message);
    if (!isContentName(hostMessage.getMap()) || !isContentName(hostMessage.getTileset()) ||
        !isContentName(hostMessage.getTech())) {
      KorvaneFuzz::finding("a host's message names another folder");
    }
  }
  std::vector<unsigned char> again;
  message.encode([&](const void *data, std::size_t size) {
    const auto *p = static_cast<const unsigned char *>(data);
    again.insert(again.end(), p, p + size);
  });
  const std::unique_ptr<NetworkMessageSynchFileList> reread = makeKind(host);
  if (!reread->decode(again.data(), again.size()) ||
      reread->getFileList() != message.getFileList()) {
    KorvaneFuzz::finding("a message read does not read back as itself");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  KorvaneFuzz::useHeadlessGameSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const bool hosts[2] = {(data[0] & 1) != 0, (data[0] & 2) != 0};
  const std::vector<unsigned char> input(data + 1, data + size);
  std::unique_ptr<NetworkMessageSynchFileList> messages[2];
  std::size_t offset = 0;
  for (int i = 0; i < 2; ++i) {
    messages[i] = makeKind(hosts[i]);
    std::size_t consumed = 0;
    if (!messages[i]->decode(input.data() + offset, input.size() - offset, &consumed)) return 0;
    check(*messages[i], hosts[i]);
    offset += consumed;
  }
  const std::string report = NetworkMessageSynchFileList::getTechCRCFileMismatchReport(
      "t", messages[0]->getFileList(), messages[1]->getFileList());
  // The counts' line and the line that a side has none, then a line per file at most (names
  // may hold line ends, so the lines themselves are not counted).
  std::size_t bound = 128;
  for (const auto &message : messages) {
    for (const auto &[name, crc] : message->getFileList()) bound += name.size() + 32;
  }
  if (report.size() > bound || report.rfind("Techtree: [t] Filecount local: ", 0) != 0) {
    KorvaneFuzz::finding("the report says more than its files");
  }
  return 0;
}
