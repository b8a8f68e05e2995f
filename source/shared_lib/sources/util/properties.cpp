#include "util/properties.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_set>

#include "platform/common/folder_operations.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/text_encoding.h"
#include "platform/sdl/ticks.h"
#include "platform/win32/wide_path.h"
#include "util/conversion.h"
#include "util/path_tags.h"
#include "util/random_gen.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Util {

using Shared::Platform::korvane_runtime_error;

namespace {

// The first line that save writes to a file that does not begin with it.
constexpr const char *saveHeaderLine = "; === propertyMap File === ";

// The line buffer of the file format: at most 4095 bytes of text per line.
constexpr std::size_t maxLineLength = 4095;

// Editors put it before the first line of UTF-8 files; it is not text of the file.
const std::string utf8ByteOrderMark = "\xEF\xBB\xBF";

// The code page conversion of one line, when the file and the legacy-fonts flag ask for one.
bool convertCodePage(std::string &line, bool fileIsUtf8) {
  const bool legacy = Properties::legacyFontCodePage;
  std::unique_ptr<char[]> converted;
  if (!fileIsUtf8 && !legacy) {
    converted.reset(Shared::Platform::convertLatin1ToUtf8(line.c_str()));
  } else if (fileIsUtf8 && legacy) {
    converted.reset(Shared::Platform::convertUtf8ToLatin1(line.c_str()));
  } else {
    return false;
  }
  if (converted) {
    line.assign(converted.get());
  } else {
    line.clear();
  }
  return true;
}

// The whole file, read in one piece; false on a read error (what was read is kept).
bool readWholeFile(FILE *file, std::string &content) {
  content.clear();
  char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) content.append(chunk, got);
  return std::ferror(file) == 0;
}

void replaceEntryValue(Properties::PropertyVector &entries, const std::string &key,
                       const std::string &value) {
  for (Properties::PropertyEntry &entry : entries) {
    if (entry.first == key) {
      entry.second = value;
      return;
    }
  }
}

std::runtime_error accessError(const std::string &key, const std::string &path,
                               const std::exception &cause) {
  return std::runtime_error("Error accessing value: " + key + " in: " + path + "\n[" +
                            cause.what() + "]");
}

}  // namespace

bool Properties::legacyFontCodePage = false;

void Properties::load(const std::string &filePath, bool clearCurrentProperties) {
  path = filePath;
  const std::string systemPath = Shared::Platform::utf8PathToWide(filePath);
  FILE *file =
      Shared::PlatformCommon::isDirectory(filePath) ? nullptr : std::fopen(systemPath.c_str(), "r");
  if (file == nullptr) {
    KORVANE_TRACE(SystemFlags::debugSystem, " path = [%s]\n", filePath.c_str());
    throw korvane_runtime_error("File NOT FOUND, can't open file: [" + filePath + "]");
  }
  std::unique_ptr<FILE, int (*)(FILE *)> closer(file, &std::fclose);

  // One read serves both the UTF-8 test and the lines: the file is the same bytes for both. The
  // buffer is kept for the thread's next load, which then allocates nothing for it.
  static thread_local std::string content;
  const bool fileIsUtf8 =
      readWholeFile(file, content) && Shared::Platform::isWellFormedUtf8(content);
  closer.reset();

  if (clearCurrentProperties) clear();
  // Room for every line at once, rather than growing entry by entry.
  const std::size_t lineCount =
      static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) + 1;
  rawEntries.reserve(rawEntries.size() + lineCount);
  expandedEntries.reserve(expandedEntries.size() + lineCount);

  // The tags' values are read once for the whole file.
  const PathTagExpander tags = builtInTagExpander();
  std::string line;
  std::string expandedValue;
  int lineNumber = 0;
  for (std::size_t start = 0; start < content.size();) {
    const char *lineEnd = static_cast<const char *>(
        std::memchr(content.data() + start, '\n', content.size() - start));
    const std::size_t end = lineEnd == nullptr ? content.size() : lineEnd - content.data();
    const std::size_t length = end - start;
    line.assign(content, start, std::min(length, maxLineLength));
    start = end + 1;
    ++lineNumber;
    if (length > maxLineLength) {
      KORVANE_TRACE(
          SystemFlags::debugError,
          " Error [line %d of [%s] is longer than %d bytes; the rest of it was dropped]\n",
          lineNumber, filePath.c_str(), static_cast<int>(maxLineLength));
    }
    // Taken off before the code-page conversion, which would make other bytes of it.
    if (lineNumber == 1 && line.compare(0, utf8ByteOrderMark.size(), utf8ByteOrderMark) == 0) {
      line.erase(0, utf8ByteOrderMark.size());
    }
    if (!line.empty()) convertCodePage(line, fileIsUtf8);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t equals = line.find('=');
    if (line.empty() || line[0] == ';' || line[0] == '#' || equals == std::string::npos) {
      skippedLines.emplace_back(rawEntries.size(), line);
      continue;
    }

    std::string key = line.substr(0, equals);
    const std::string_view rawValue = std::string_view(line).substr(equals + 1);
    const bool expanded = tags.mayHoldTag(rawValue) && tags.expand(rawValue, expandedValue);
    if (!expanded) expandedValue.assign(rawValue);
    if (expanded && SystemFlags::VERBOSE_MODE_ENABLED) {
      std::printf("Property key [%s] now has value [%s] original_value [%s]\n", key.c_str(),
                  expandedValue.c_str(), std::string(rawValue).c_str());
    }

    const auto [raw, inserted] = rawValues.try_emplace(key, rawValue);
    expandedValues.insert_or_assign(key, expandedValue);
    if (inserted) {
      rawEntries.emplace_back(key, rawValue);
      expandedEntries.emplace_back(std::move(key), expandedValue);
    } else {
      raw->second.assign(rawValue);
      replaceEntryValue(rawEntries, key, raw->second);
      replaceEntryValue(expandedEntries, key, expandedValue);
    }
  }
}

bool Properties::save(const std::string &filePath, std::string *failure) const {
  std::string content;
  const auto addKey = [&](const std::string &key) {
    content += key;
    content += '=';
    content += rawValues.at(key);
    content += '\n';
  };
  const auto addLine = [&](const std::string &line) {
    content += line;
    content += '\n';
  };
  if (skippedLines.empty() || skippedLines.front().first != 0 ||
      skippedLines.front().second != saveHeaderLine) {
    content = std::string(saveHeaderLine) + "\n\n";
  }
  // The keys the setters added, in ascending order: each goes right before the first key of the
  // file that sorts after it, so that a file in key order stays in key order.
  std::unordered_set<std::string_view> fileKeys;
  for (const PropertyEntry &entry : rawEntries) fileKeys.insert(entry.first);
  std::vector<const std::string *> newKeys;
  for (const auto &entry : rawValues) {
    if (fileKeys.count(entry.first) == 0) newKeys.push_back(&entry.first);
  }
  auto nextNewKey = newKeys.begin();
  auto nextSkipped = skippedLines.begin();
  for (std::size_t index = 0; index < rawEntries.size(); ++index) {
    const std::string &key = rawEntries[index].first;
    for (; nextSkipped != skippedLines.end() && nextSkipped->first <= index; ++nextSkipped) {
      addLine(nextSkipped->second);
    }
    for (; nextNewKey != newKeys.end() && **nextNewKey < key; ++nextNewKey) addKey(**nextNewKey);
    addKey(key);
  }
  for (; nextSkipped != skippedLines.end(); ++nextSkipped) addLine(nextSkipped->second);
  for (; nextNewKey != newKeys.end(); ++nextNewKey) addKey(**nextNewKey);

  std::string reason;
  if (filePath.empty()) {
    reason = "no file name";
  } else if (Shared::PlatformCommon::replaceFileContent(filePath, content, nullptr, &reason)) {
    return true;
  }
  KORVANE_TRACE(SystemFlags::debugError, " Error [cannot save properties file [%s]: %s]\n",
                filePath.c_str(), reason.c_str());
  if (failure != nullptr) *failure = reason;
  return false;
}

void Properties::clear() {
  rawEntries.clear();
  skippedLines.clear();
  rawValues.clear();
  expandedEntries.clear();
  expandedValues.clear();
}

std::string Properties::toString() const {
  std::string result;
  for (const auto &entry : expandedValues) result += entry.first + "=" + entry.second + "\n";
  return result;
}

std::string Properties::getString(const std::string &key, const char *defaultValue) const {
  const auto found = expandedValues.find(key);
  if (found == expandedValues.end()) {
    if (defaultValue != nullptr) return defaultValue;
    throw std::runtime_error("Value not found in propertyMap: " + key + ", loaded from: " + path);
  }
  if (found->second.empty() && defaultValue != nullptr) return defaultValue;
  return found->second;
}

std::string Properties::getString(const char *key, const char *defaultValue) const {
  return getString(std::string(key), defaultValue);
}

bool Properties::hasString(const std::string &key) const {
  return expandedValues.count(key) != 0;
}

bool Properties::getBool(const std::string &key, const char *defaultValue) const {
  try {
    return parseBool(getString(key, defaultValue));
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    throw accessError(key, path, e);
  }
}

bool Properties::getBool(const char *key, const char *defaultValue) const {
  return getBool(std::string(key), defaultValue);
}

int Properties::getInt(const std::string &key, const char *defaultValue) const {
  try {
    return parseInt(getString(key, defaultValue));
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    throw accessError(key, path, e);
  }
}

int Properties::getInt(const char *key, const char *defaultValue) const {
  return getInt(std::string(key), defaultValue);
}

float Properties::getFloat(const std::string &key, const char *defaultValue) const {
  try {
    const std::string text = getString(key, defaultValue);
    const float value = parseFloat(text);
    // A setting is a measure: an infinity or NaN would slip through every range test.
    if (!std::isfinite(value)) {
      throw korvane_runtime_error("Error converting from string to float, found: [" + text + "]",
                                  true);
    }
    return value;
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    throw accessError(key, path, e);
  }
}

float Properties::getFloat(const char *key, const char *defaultValue) const {
  return getFloat(std::string(key), defaultValue);
}

int Properties::getInt(const std::string &key, int min, int max, const char *defaultValue) const {
  const int value = getInt(key, defaultValue);
  if (value < min || value > max) {
    throw korvane_runtime_error("Value out of range: " + key + ", min: " + formatInt64(min) +
                                ", max: " + formatInt64(max));
  }
  return value;
}

int Properties::getInt(const char *key, int min, int max, const char *defaultValue) const {
  return getInt(std::string(key), min, max, defaultValue);
}

float Properties::getFloat(const std::string &key, float min, float max,
                           const char *defaultValue) const {
  const float value = getFloat(key, defaultValue);
  if (!(value >= min && value <= max)) {
    throw korvane_runtime_error("Value out of range: " + key + ", min: " + formatFloat(min, 16) +
                                ", max: " + formatFloat(max, 16));
  }
  return value;
}

float Properties::getFloat(const char *key, float min, float max, const char *defaultValue) const {
  return getFloat(std::string(key), min, max, defaultValue);
}

void Properties::setString(const std::string &key, const std::string &value) {
  rawValues[key] = value;
  expandedValues[key] = value;
}

void Properties::setInt(const std::string &key, int value) {
  setString(key, formatInt64(value));
}

void Properties::setBool(const std::string &key, bool value) {
  setString(key, value ? "1" : "0");
}

void Properties::setFloat(const std::string &key, float value) {
  setString(key, formatFloat(value, 16));
}

int Properties::checkedIndex(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= expandedEntries.size()) {
    throw korvane_runtime_error("Property index out of range: " + formatInt64(index) +
                                ", count: " + formatInt64(getPropertyCount()) + ", in: " + path);
  }
  return index;
}

std::string Properties::getKeyAt(int index) const {
  return expandedEntries[checkedIndex(index)].first;
}

std::string Properties::getValueAt(int index) const {
  return expandedEntries[checkedIndex(index)].second;
}

std::string Properties::getRandomKey(bool realRandom) const {
  const int count = getPropertyCount();
  if (count == 0) return nothingFound;
  int index = 0;
  if (realRandom) {
    std::srand(Shared::Platform::getTicks());
    index = std::rand() % count;
  } else {
    // The bounds are 0 and count, not count - 1: a fresh generator's first draw is always
    // below count, so this mode always names the same entry for a given count.
    RandomGen random;
    index = random.randRange(0, count);
  }
  if (index < 0 || index >= count) return nothingFound;
  const std::string &key = expandedEntries[index].first;
  return key.empty() ? std::string(nothingFound) : key;
}

}  // namespace Util
}  // namespace Shared
