// The lines of the match tool's output that its tests compare.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace KorvaneTest {

inline std::vector<std::string> linesStartingWith(const std::string &out,
                                                  const std::string &start) {
  std::vector<std::string> lines;
  std::istringstream text(out);
  for (std::string line; std::getline(text, line);) {
    if (line.rfind(start, 0) == 0) lines.push_back(line);
  }
  return lines;
}

// "frame F world W" of each printed line: the computer players run on the host alone.
inline std::vector<std::string> worldLines(const std::string &out) {
  std::vector<std::string> lines;
  for (const std::string &line : linesStartingWith(out, "frame ")) {
    lines.push_back(line.substr(0, line.find(" ai ")));
  }
  return lines;
}

}  // namespace KorvaneTest
