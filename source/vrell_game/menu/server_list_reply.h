// The master server's list reply: one match a line, its fields separated by "|". Read apart from
// the server browser, which turns the matches into rows, so that the reading stands on its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "menu/server_line.h"

namespace Vrell {
namespace Game {

// A reply line of a match holds at least this many fields; more are ignored.
constexpr std::size_t serverListFieldCount = 14;
// The longest title kept, as the console and the log take it.
constexpr std::size_t maxServerTitleBytes = 8095;

struct ServerListReply {
  struct Match {
    ServerListEntry entry;
    // The line's index in the reply, blank lines counted: the row's place.
    std::size_t lineIndex = 0;
  };
  enum class LastLine { none, tooShort, match };

  // The matches read, in the order of the reply, up to the line that stopped the reading.
  std::vector<Match> matches;
  // What the last line read that was not blank held.
  LastLine lastLine = LastLine::none;
  // The fields of that line when it held too few.
  std::size_t shortLineFields = 0;
  // Why the reading stopped before the end (a number field that is not a number); empty when
  // every line was read.
  std::string error;
};

ServerListReply readServerListReply(const std::string &reply);

}  // namespace Game
}  // namespace Vrell
