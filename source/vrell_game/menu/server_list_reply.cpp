/*
 * Splits the master server's reply into lines and each line into fields, and turns the lines with
 * enough fields into matches. Exceptions end the reading but keep the matches found so far.
 */
#include "menu/server_list_reply.h"

#include <exception>

#include "platform/common/path_util.h"
#include "util/conversion.h"

namespace Vrell {
namespace Game {

namespace {

bool isBlank(const std::string &line) {
  return line.find_first_not_of(' ') == std::string::npos;
}

}  // namespace

ServerListReply readServerListReply(const std::string &reply) {
  ServerListReply result;
  if (reply.empty()) return result;
  try {
    std::vector<std::string> replyLines;
    Shared::PlatformCommon::splitByDelimiter(reply, replyLines, "\n");
    for (std::size_t i = 0; i < replyLines.size(); ++i) {
      const std::string &line = replyLines[i];
      // A skipped line still counts in i, so the matches after it keep their distance in
      // lineIndex.
      if (isBlank(line)) continue;
      std::vector<std::string> fields;
      Shared::PlatformCommon::splitByDelimiter(line, fields, "|");
      if (fields.size() < serverListFieldCount) {
        // A short line does not stop the reading: 13 fields are noted here and the next line is
        // tried.
        result.lastLine = ServerListReply::LastLine::tooShort;
        result.shortLineFields = fields.size();
        continue;
      }
      // Set before the numbers are parsed, so a line with a bad number leaves LastLine::match and
      // an error, but adds no match.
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
