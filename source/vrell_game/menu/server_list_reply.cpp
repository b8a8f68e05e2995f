#include "menu/server_list_reply.h"

#include <exception>

#include "util/conversion.h"

namespace Vrell {
namespace Game {

namespace {

std::vector<std::string> splitKeepingEmpty(const std::string &text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

bool isBlank(const std::string &line) {
  return line.find_first_not_of(' ') == std::string::npos;
}

}  // namespace

ServerListReply readServerListReply(const std::string &reply) {
  ServerListReply result;
  if (reply.empty()) return result;
  try {
    const std::vector<std::string> replyLines = splitKeepingEmpty(reply, '\n');
    for (std::size_t i = 0; i < replyLines.size(); ++i) {
      const std::string &line = replyLines[i];
      if (isBlank(line)) continue;
      const std::vector<std::string> fields = splitKeepingEmpty(line, '|');
      if (fields.size() < serverListFieldCount) {
        result.lastLine = ServerListReply::LastLine::tooShort;
        result.shortLineFields = fields.size();
        continue;
      }
      result.lastLine = ServerListReply::LastLine::match;
      ServerListEntry entry;
      entry.setVrellVersion(fields[0]);
      entry.setPlatform(fields[1]);
      entry.setBinaryCompileDate(fields[2]);
      entry.setServerTitle(fields[3].substr(0, maxServerTitleBytes));
      entry.setIpAddress(fields[4]);
      entry.setTech(fields[5]);
      entry.setMap(fields[6]);
      entry.setTileset(fields[7]);
      entry.setActiveSlots(Shared::Util::parseInt(fields[8]));
      entry.setNetworkSlots(Shared::Util::parseInt(fields[9]));
      entry.setConnectedClients(Shared::Util::parseInt(fields[10]));
      entry.setExternalConnectPort(Shared::Util::parseInt(fields[11]));
      entry.setCountry(fields[12]);
      entry.setStatus(Shared::Util::parseInt(fields[13]));
      result.matches.push_back({entry, i});
    }
  } catch (const std::exception &e) {
    result.error = e.what();
  }
  return result;
}

}  // namespace Game
}  // namespace Vrell
