// A master server's list reply as the server browser reads it into matches. Oracles: the matches
// come in the order of their lines, each from a line of enough fields, its texts that line's own
// (the title cut to its limit) and free of line and field separators; a reading that stops names
// a number it could not read, and one that does not stop took every line of enough fields; what
// the last line held is what the reading says it held.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "menu/server_list_reply.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/conversion.h"

namespace {

using namespace Vrell::Game;

std::vector<std::string> split(const std::string &text, char separator) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (c == separator) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

bool isBlank(const std::string &line) {
  return line.find_first_not_of(' ') == std::string::npos;
}

void checkMatch(const ServerListReply::Match &match, const std::string &line) {
  const ServerListEntry &entry = match.entry;
  const std::vector<std::string> fields = split(line, '|');
  if (fields.size() < serverListFieldCount) KorvaneFuzz::finding("a match from a short line");
  const std::string texts[] = {
      entry.getVrellVersion(), entry.getPlatform(),  entry.getBinaryCompileDate(),
      entry.getServerTitle(),  entry.getIpAddress(), entry.getTech(),
      entry.getMap(),          entry.getTileset(),   entry.getCountry()};
  const std::size_t textFields[] = {0, 1, 2, 3, 4, 5, 6, 7, 12};
  for (std::size_t i = 0; i < 9; ++i) {
    if (texts[i].find_first_of("\n|") != std::string::npos) {
      KorvaneFuzz::finding("a separator inside a field: " + texts[i]);
    }
    const std::string &field = fields[textFields[i]];
    const std::string want = i == 3 ? field.substr(0, maxServerTitleBytes) : field;
    if (texts[i] != want) KorvaneFuzz::finding("a field that is not its line's: " + texts[i]);
  }
  const int32_t numbers[] = {entry.getActiveSlots(), entry.getNetworkSlots(),
                             entry.getConnectedClients(), entry.getExternalConnectPort(),
                             entry.getStatus()};
  const std::size_t numberFields[] = {8, 9, 10, 11, 13};
  for (std::size_t i = 0; i < 5; ++i) {
    int value = 0;
    if (!Shared::Util::tryParseInt(fields[numberFields[i]], &value) || value != numbers[i]) {
      KorvaneFuzz::finding("a number that is not its field's: " + fields[numberFields[i]]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // A number that is not one raises an error; walking the stack for each would be most of a run.
  Shared::Platform::disableBacktrace = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string reply(reinterpret_cast<const char *>(data), size);
  const ServerListReply read = readServerListReply(reply);
  if (reply.empty()) {
    if (!read.matches.empty() || read.lastLine != ServerListReply::LastLine::none) {
      KorvaneFuzz::finding("an empty reply read as something");
    }
    return 0;
  }
  const std::vector<std::string> lines = split(reply, '\n');
  std::size_t next = 0;
  for (const ServerListReply::Match &match : read.matches) {
    if (match.lineIndex < next || match.lineIndex >= lines.size()) {
      KorvaneFuzz::finding("a match out of order or past the last line");
    }
    checkMatch(match, lines[match.lineIndex]);
    next = match.lineIndex + 1;
  }
  if (!read.error.empty()) {
    if (read.error.rfind("Error converting from string to int", 0) != 0) {
      KorvaneFuzz::finding("the reading stopped for another reason: " + read.error);
    }
    return 0;
  }
  std::size_t full = 0;
  ServerListReply::LastLine last = ServerListReply::LastLine::none;
  std::size_t lastFields = 0;
  for (const std::string &line : lines) {
    if (isBlank(line)) continue;
    lastFields = split(line, '|').size();
    const bool enough = lastFields >= serverListFieldCount;
    full += enough ? 1 : 0;
    last = enough ? ServerListReply::LastLine::match : ServerListReply::LastLine::tooShort;
  }
  if (full != read.matches.size()) KorvaneFuzz::finding("a line of enough fields was left out");
  if (last != read.lastLine ||
      (last == ServerListReply::LastLine::tooShort && lastFields != read.shortLineFields)) {
    KorvaneFuzz::finding("the last line read as something else");
  }
  return 0;
}
