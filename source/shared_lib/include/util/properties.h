// A key=value text file: every settings, key-binding, language and hint file is read through it.
// Each entry is kept twice: its raw value as written in the file, which save writes back so that
// a tag such as $HOME survives a load and a save, and its value with the path tags expanded,
// which every lookup reads. Not locked: one thread uses an object at a time. The tag values are
// process-wide and guarded.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Shared {
namespace Util {

class PathTagExpander;

class Properties {
 public:
  using PropertyEntry = std::pair<std::string, std::string>;
  using PropertyVector = std::vector<PropertyEntry>;
  // Keys in ascending byte order.
  using PropertyMap = std::map<std::string, std::string>;

  // Text that getRandomKey gives when the picked key is empty or there is nothing to pick.
  static constexpr const char *nothingFound = "nothing found";

  // Whether the legacy bitmap fonts are forced, which chooses the code page that every line is
  // read in: the fonts' own switch (Font::forceLegacyFonts) is this flag, kept here so that
  // reading a file needs nothing of the graphics code.
  static bool legacyFontCodePage;

  // Reads the file. Lines are split at their first '='; a line whose first byte is ';' or '#' is
  // a comment; a line without '=' is skipped; keys and values are never trimmed. A key that
  // occurs again keeps its first position and takes the last value. Throws
  // korvane_runtime_error "File NOT FOUND, can't open file: [path]" when the file does not open,
  // leaving the entries as they were. Lines are read up to 4095 bytes: the rest of a longer line
  // is dropped (and logged), never read as a line of its own.
  void load(const std::string &path, bool clearCurrentProperties = true);
  // Writes the loaded lines back in their order: every line the reader skipped as it was read
  // (comments, empty lines, lines without '=', sections) and each key once, at its first line,
  // as key=raw value. Keys that only the setters added go in ascending order, each right before
  // the first loaded key that sorts after it. A file that does not begin with the header line gets
  // it and an empty line first; so a file that loaded nothing is the header, an empty line and
  // the keys in ascending order. The write goes through a temporary file beside the target that
  // replaces it only once it is complete, so a failed write leaves the old file intact. Returns
  // false (and logs why, and gives the system's error text in failure) when it fails.
  bool save(const std::string &path, std::string *failure = nullptr) const;
  // Empties the entries; the path stays.
  void clear();
  // key=value lines of the expanded values in key order (a debugging aid).
  std::string toString() const;

  // A missing key gives defaultValue, or throws std::runtime_error without one; an empty value
  // gives defaultValue when there is one.
  std::string getString(const std::string &key, const char *defaultValue = nullptr) const;
  std::string getString(const char *key, const char *defaultValue = nullptr) const;
  bool hasString(const std::string &key) const;

  // Every failure (a missing key without default included) is logged and rethrown as
  // std::runtime_error "Error accessing value: <key> in: <path>\n[<cause>]".
  bool getBool(const std::string &key, const char *defaultValue = nullptr) const;
  bool getBool(const char *key, const char *defaultValue = nullptr) const;
  int getInt(const std::string &key, const char *defaultValue = nullptr) const;
  int getInt(const char *key, const char *defaultValue = nullptr) const;
  // Infinities and NaN ("inf", "nan", or a number beyond the float range) are not numbers.
  float getFloat(const std::string &key, const char *defaultValue = nullptr) const;
  float getFloat(const char *key, const char *defaultValue = nullptr) const;
  // A value outside [min, max] throws korvane_runtime_error "Value out of range: ...".
  int getInt(const std::string &key, int min, int max, const char *defaultValue = nullptr) const;
  int getInt(const char *key, int min, int max, const char *defaultValue = nullptr) const;
  float getFloat(const std::string &key, float min, float max,
                 const char *defaultValue = nullptr) const;
  float getFloat(const char *key, float min, float max, const char *defaultValue = nullptr) const;

  // The setters change the lookups and what save writes, but not the file-order entries that
  // the index-based operations read. Values are stored as given, without tag expansion.
  void setString(const std::string &key, const std::string &value);
  void setInt(const std::string &key, int value);
  void setBool(const std::string &key, bool value);
  // 16 decimals.
  void setFloat(const std::string &key, float value);

  // Over the loaded entries in file order, with expanded values. An index out of range throws
  // korvane_runtime_error.
  int getPropertyCount() const { return static_cast<int>(expandedEntries.size()); }
  std::string getKeyAt(int index) const;
  std::string getValueAt(int index) const;
  // realRandom: seeded from the millisecond tick count; otherwise always the same entry for a
  // given count (the first draw of a fresh RandomGen). nothingFound when there is no entry or
  // the picked key is empty.
  std::string getRandomKey(bool realRandom) const;

  const std::string &getPath() const { return path; }

  // Path tags. With no tagMap the built-in tags are applied in their fixed order; with one,
  // exactly its entries in ascending byte order of their tags. Every occurrence is replaced left
  // to right and a replacement is not searched again for the same tag. Returns true when the
  // value changed.
  static bool expandTagsInValue(std::string &value, const PropertyMap *tagMap = nullptr);
  // The built-in tags with their present values, with extraTags assigned over them.
  static PropertyMap buildTagReplacementMap(const PropertyMap *extraTags = nullptr);
  // The built-in tags with their present values, in their fixed order, ready to expand many
  // values: what expandTagsInValue with no tagMap applies.
  static PathTagExpander builtInTagExpander();

  static void setApplicationPath(const std::string &value);
  static std::string getApplicationPath();
  static void setGameVersion(const std::string &value);
  static void setTechtreePath(const std::string &value);
  static void setScenarioPath(const std::string &value);
  static void setTutorialPath(const std::string &value);

 private:
  int checkedIndex(int index) const;

  PropertyVector rawEntries;
  // The lines the reader skipped, each with the number of keys of rawEntries before it.
  std::vector<std::pair<std::size_t, std::string>> skippedLines;
  PropertyMap rawValues;
  PropertyVector expandedEntries;
  PropertyMap expandedValues;
  std::string path;
};

}  // namespace Util
}  // namespace Shared
