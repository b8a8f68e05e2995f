// A master server's mod list as the client lobby and the mod centre read it: the first byte picks
// the kind, the rest is the reply, one entry a line. Oracles: an accepted entry's name is one
// plain folder name and its fields are the line's own, in their places; the mod centre accepts
// only what the lobby accepts, the same, and then with a decimal 32-bit checksum; a line with the
// fields and a plain name is never refused.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "menu/mod_list_line.h"
#include "platform/common/path_util.h"
#include "util/path_names.h"

namespace {

using namespace Vrell::Game;

constexpr ModKind kinds[] = {mkTechtree, mkTileset, mkMap, mkScenario};

bool isDecimal32(const std::string &text) {
  if (text.empty() || text.size() > 10) return false;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value <= UINT32_MAX;
}

bool sameRecord(const ModInfo &a, const ModInfo &b) {
  return a.name == b.name && a.count == b.count && a.crc == b.crc &&
         a.description == b.description && a.url == b.url && a.imageUrl == b.imageUrl &&
         a.localCrc == b.localCrc && a.type == b.type;
}

void checkLine(ModKind kind, const std::string &line) {
  const bool counted = kind == mkTechtree || kind == mkMap;
  std::vector<std::string> fields;
  Shared::PlatformCommon::splitByDelimiter(line, fields, "|");
  const bool complete = fields.size() >= (counted ? 6u : 5u);
  const std::optional<ModInfo> listed = parseModListLine(kind, line);
  const std::optional<ModInfo> catalogued = parseCatalogueLine(kind, line);

  if (!listed) {
    if (complete && Shared::Util::isPlainFolderName(fields[0])) {
      KorvaneFuzz::finding("a complete line with a plain name refused: " + line);
    }
    if (catalogued) KorvaneFuzz::finding("the mod centre took a line the lobby refused: " + line);
    return;
  }
  const ModInfo &record = *listed;
  if (!Shared::Util::isPlainFolderName(record.name)) {
    KorvaneFuzz::finding("an accepted name that is not a plain folder name: " + record.name);
  }
  if (record.type != kind || !record.localCrc.empty()) {
    KorvaneFuzz::finding("a record of another kind or with a local checksum: " + line);
  }
  const std::size_t first = counted ? 2 : 1;
  const std::string expected[] = {record.crc, record.description, record.url, record.imageUrl};
  for (std::size_t i = 0; i < 4; ++i) {
    if (fields[first + i] != expected[i]) KorvaneFuzz::finding("a field out of place: " + line);
  }
  if (record.name != fields[0] || record.count != (counted ? fields[1] : std::string())) {
    KorvaneFuzz::finding("the name or count is not the line's: " + line);
  }
  if (catalogued.has_value() != isDecimal32(record.crc)) {
    KorvaneFuzz::finding("the mod centre's checksum rule missed [" + record.crc + "]");
  }
  if (catalogued && !sameRecord(*catalogued, record)) {
    KorvaneFuzz::finding("the mod centre read the line otherwise: " + line);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size == 0) return 0;
  const ModKind kind = kinds[data[0] % 4];
  const std::string reply(reinterpret_cast<const char *>(data) + 1, size - 1);
  std::vector<std::string> lines;
  Shared::PlatformCommon::splitByDelimiter(reply, lines, "\n");
  for (const std::string &line : lines) checkLine(kind, line);
  return 0;
}
