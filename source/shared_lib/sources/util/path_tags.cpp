#include "util/path_tags.h"

#include <cstring>

namespace Shared {
namespace Util {

namespace {

unsigned char byteAt(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

// Every occurrence of find, left to right, never searching inside an inserted replacement.
void replaceEvery(std::string_view text, const std::string &find, const std::string &replaceWith,
                  std::string &out) {
  out.clear();
  std::size_t start = 0;
  for (std::size_t match = text.find(find); match != std::string_view::npos;
       match = text.find(find, start)) {
    out.append(text.data() + start, match - start);
    out += replaceWith;
    start = match + find.size();
  }
  out.append(text.data() + start, text.size() - start);
}

}  // namespace

PathTagExpander::PathTagExpander(std::vector<Tag> orderedTags) {
  for (Tag &tag : orderedTags) {
    if (!tag.first.empty()) tags.push_back(std::move(tag));
  }
  index();
}

PathTagExpander::PathTagExpander(const std::map<std::string, std::string> &tagMap) {
  tags.reserve(tagMap.size());
  for (const auto &tag : tagMap) {
    if (!tag.first.empty()) tags.push_back(tag);
  }
  index();
}

void PathTagExpander::index() {
  std::array<uint32_t, 256> counts{};
  for (const Tag &tag : tags) ++counts[byteAt(tag.first, 0)];
  groupStart[0] = 0;
  for (std::size_t b = 0; b < 256; ++b) {
    groupStart[b + 1] = groupStart[b] + counts[b];
    beginsTag[b] = counts[b] != 0;
  }
  byFirstByte.assign(tags.size(), 0);
  std::array<uint32_t, 256> next{};
  for (std::size_t b = 0; b < 256; ++b) next[b] = groupStart[b];
  for (std::size_t i = 0; i < tags.size(); ++i) {
    byFirstByte[next[byteAt(tags[i].first, 0)]++] = static_cast<uint32_t>(i);
  }
}

bool PathTagExpander::mayHoldTag(std::string_view value) const {
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (beginsTag[byteAt(value, i)]) return true;
  }
  return false;
}

std::size_t PathTagExpander::firstOccurringTag(std::string_view value, std::size_t from) const {
  std::size_t first = tags.size();
  for (std::size_t at = 0; at < value.size(); ++at) {
    const unsigned char b = byteAt(value, at);
    if (!beginsTag[b]) continue;
    const std::size_t left = value.size() - at;
    for (uint32_t k = groupStart[b]; k < groupStart[b + 1]; ++k) {
      const uint32_t tag = byFirstByte[k];
      // Groups run in application order: nothing after the best found so far can win.
      if (tag >= first) break;
      if (tag < from) continue;
      const std::string &text = tags[tag].first;
      if (text.size() > left) continue;
      // Tags are short: a plain loop beats a call, and most candidates differ early.
      std::size_t i = 1;
      while (i < text.size() && text[i] == value[at + i]) ++i;
      if (i == text.size()) {
        first = tag;
        break;
      }
    }
    if (first == from) break;
  }
  return first;
}

bool PathTagExpander::expand(std::string_view value, std::string &out) const {
  std::size_t tag = firstOccurringTag(value, 0);
  if (tag == tags.size()) return false;
  std::string result;
  result.swap(out);
  replaceEvery(value, tags[tag].first, tags[tag].second, result);
  // Each later tag applies to the result so far, which a replacement may have given new tags
  // (inside it or across its seams).
  std::string spare;
  while ((tag = firstOccurringTag(result, tag + 1)) != tags.size()) {
    replaceEvery(result, tags[tag].first, tags[tag].second, spare);
    result.swap(spare);
  }
  const bool changed = std::string_view(result) != value;
  result.swap(out);
  return changed;
}

bool PathTagExpander::expandInPlace(std::string &value) const {
  if (!mayHoldTag(value)) return false;
  std::string result;
  if (!expand(value, result)) return false;
  value.swap(result);
  return true;
}

}  // namespace Util
}  // namespace Shared
