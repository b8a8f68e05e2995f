/*
 * Splits a catalogue line by a per-kind table of field positions and copies the pieces into a
 * ModInfo, refusing lines that are too short or badly named.
 */
#include "menu/mod_list_line.h"

#include <cstddef>
#include <vector>

#include "platform/common/path_util.h"
#include "util/path_names.h"

namespace Vrell {
namespace Game {

namespace {

// minimumFields is one more than the highest index, so a line that passes the size check can be
// read at each position.
struct FieldLayout {
  std::size_t minimumFields;
  // Field indices; -1 where the kind has no such field.
  int count, crc, description, url, imageUrl;
};

const FieldLayout &layoutOf(ModKind kind) {
  // For example, "a|2|77|text|u|i" has count 2 and crc 77; the uncounted layout would expect
  // "a|77|text|u|i".
  static const FieldLayout counted{6, 1, 2, 3, 4, 5};
  static const FieldLayout uncounted{5, -1, 1, 2, 3, 4};
  return kind == mkTileset || kind == mkScenario ? uncounted : counted;
}

std::string fieldOrEmpty(const std::vector<std::string> &fields, int index) {
  return index < 0 ? std::string() : fields[static_cast<std::size_t>(index)];
}

// Ten digits at most keeps stoull within range; 4294967295 passes and 4294967296 does not.
bool isUnsignedDecimal(const std::string &text) {
  if (text.empty() || text.size() > 10) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return std::stoull(text) <= 0xFFFFFFFFull;
}

}  // namespace

std::optional<ModInfo> parseModListLine(ModKind kind, const std::string &line) {
  const FieldLayout &layout = layoutOf(kind);
  std::vector<std::string> fields;
  Shared::PlatformCommon::splitByDelimiter(line, fields, "|");
  // Surplus fields are ignored.
  if (fields.size() < layout.minimumFields) return std::nullopt;
  if (!Shared::Util::isPlainFolderName(fields[0])) return std::nullopt;
  ModInfo record;
  record.name = fields[0];
  record.count = fieldOrEmpty(fields, layout.count);
  record.crc = fieldOrEmpty(fields, layout.crc);
  record.description = fieldOrEmpty(fields, layout.description);
  record.url = fieldOrEmpty(fields, layout.url);
  record.imageUrl = fieldOrEmpty(fields, layout.imageUrl);
  record.type = kind;
  return record;
}

std::optional<ModInfo> parseCatalogueLine(ModKind kind, const std::string &line) {
  std::optional<ModInfo> record = parseModListLine(kind, line);
  if (record && !isUnsignedDecimal(record->crc)) return std::nullopt;
  return record;
}

}  // namespace Game
}  // namespace Vrell
