#include "platform/common/path_util.h"

#include <cstdio>
#include <vector>

#include "util/system_flags.h"

namespace Shared {
namespace PlatformCommon {

namespace {
bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

std::size_t lastSeparator(const std::string &path) {
  return path.find_last_of("/\\");
}

// One segment of a path and the separator that follows it ('\0' for none).
struct Segment {
  std::string name;
  char separator;
};

std::vector<Segment> splitSegments(const std::string &path) {
  std::vector<Segment> segments;
  std::string name;
  for (char c : path) {
    if (isSeparator(c)) {
      segments.push_back({name, c});
      name.clear();
    } else {
      name += c;
    }
  }
  if (!name.empty() || segments.empty() || segments.back().separator != '\0') {
    segments.push_back({name, '\0'});
  }
  return segments;
}

std::string joinSegments(const std::vector<Segment> &segments) {
  std::string path;
  for (const Segment &s : segments) {
    path += s.name;
    if (s.separator != '\0') path += s.separator;
  }
  return path;
}

// The last element of a path ending in a separator is an empty name with no separator: it is
// the end of the text, not a segment.
bool isEndMarker(const std::vector<Segment> &segments, std::size_t i) {
  return i + 1 == segments.size() && segments[i].name.empty() && segments[i].separator == '\0';
}

void removeDotSegments(std::vector<Segment> &segments) {
  // A "/./" at the very start changes nothing.
  if (segments.size() > 1 && segments[0].name.empty() && segments[1].name == "." &&
      segments[1].separator != '\0') {
    return;
  }
  for (std::size_t i = 1; i < segments.size();) {
    if (segments[i].name == "." && segments[i].separator != '\0') {
      segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      ++i;
    }
  }
}

void removeParentSegments(std::vector<Segment> &segments) {
  if (!segments.empty() && segments[0].name == "..") return;
  for (std::size_t i = 1; i < segments.size();) {
    if (segments[i].name != ".." || isEndMarker(segments, i)) {
      ++i;
      continue;
    }
    const std::size_t parent = i - 1;
    const std::string &parentName = segments[parent].name;
    if (parentName == "..") {
      ++i;
    } else if (parent == 0 && parentName.empty()) {
      // Above the root there is nothing: "/../b" is "/b".
      segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (parentName == ".") {
      // "./../x" is "../x".
      segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(parent));
      i = parent + 1;
    } else {
      const char trailing = segments[i].separator;
      segments.erase(segments.begin() + static_cast<std::ptrdiff_t>(parent),
                     segments.begin() + static_cast<std::ptrdiff_t>(i + 1));
      if (parent > 0) {
        segments[parent - 1].separator = trailing;
      } else if (segments.empty()) {
        segments.push_back({"", '\0'});
      }
      i = parent > 0 ? parent : 1;
    }
  }
}
}  // namespace

std::string getFileNameFromPath(const std::string &path) {
  const std::size_t pos = lastSeparator(path);
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string getDirectoryFromPath(const std::string &path) {
  const std::size_t pos = lastSeparator(path);
  return pos == std::string::npos ? std::string() : path.substr(0, pos + 1);
}

void collapseDotSegments(std::string &path) {
  if (path.find('.') == std::string::npos) return;
  std::vector<Segment> segments = splitSegments(path);
  removeDotSegments(segments);
  removeParentSegments(segments);
  std::string collapsed = joinSegments(segments);
  if (collapsed != path) {
    if (Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED) {
      std::printf("CHANGED relative path from [%s] to [%s]\n", path.c_str(), collapsed.c_str());
    }
    path = collapsed;
  }
}

}  // namespace PlatformCommon
}  // namespace Shared
