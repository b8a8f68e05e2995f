// Path tags replaced in values, found quickly. The result is always that of replacing each tag in
// turn, in the given order, every occurrence left to right, each on the result of the ones
// before (so a replacement that holds a later tag is expanded by that tag, and one that holds
// its own tag is not searched again). Only tags that occur cost anything: a value is scanned
// once for the bytes that begin a tag, and most values hold none.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Shared {
namespace Util {

class PathTagExpander {
 public:
  using Tag = std::pair<std::string, std::string>;

  PathTagExpander() = default;
  // Tags applied in the order given; an empty tag never matches.
  explicit PathTagExpander(std::vector<Tag> tags);
  // Tags applied in ascending byte order of the tags, as a map holds them.
  explicit PathTagExpander(const std::map<std::string, std::string> &tagMap);

  bool empty() const { return tags.empty(); }
  // Whether byte b begins one of the tags.
  bool beginsTagAt(unsigned char b) const { return beginsTag[b]; }
  // Whether any byte of value begins one of the tags: false means expansion leaves it alone.
  bool mayHoldTag(std::string_view value) const;
  // When expansion changes value, writes the result to out and returns true; otherwise out's
  // content is unspecified. out must not be the storage that value views.
  bool expand(std::string_view value, std::string &out) const;
  // True when the value changed.
  bool expandInPlace(std::string &value) const;

 private:
  void index();
  // The first tag from tag index `from` on, in order, that occurs in value; tags.size() if none.
  std::size_t firstOccurringTag(std::string_view value, std::size_t from) const;

  std::vector<Tag> tags;
  // Tag indexes grouped by their first byte, each group in application order: the group of byte
  // b is byFirstByte[groupStart[b]] .. byFirstByte[groupStart[b + 1]].
  std::vector<uint32_t> byFirstByte;
  std::array<uint32_t, 257> groupStart{};
  std::array<bool, 256> beginsTag{};
};

}  // namespace Util
}  // namespace Shared
