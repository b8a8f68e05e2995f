/*
 * Measures a file in two steps over one handle: its size by seeking to the end, then, after a
 * rewind, its element openings by reading it in chunks. The buffer has a fixed size whatever the
 * file's length, and the unique_ptr closes the handle on return and on throw.
 */
#include "game/saved_game_bounds.h"

#include <cstdio>
#include <memory>

#include "platform/common/korvane_runtime_error.h"

namespace Vrell {
namespace Game {

namespace {

constexpr std::size_t scanChunkBytes = 64 * 1024;

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};

// An element begins with "<" and a name: end tags, comments, declarations and processing
// instructions start with "</", "<!" and "<?".
bool startsElement(char next) {
  return next != '/' && next != '!' && next != '?';
}

}  // namespace

void checkSavedGameBounds(const std::string &path, int64_t maxBytes, int64_t maxElements) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) return;
  if (std::fseek(file.get(), 0, SEEK_END) == 0) {
    const long size = std::ftell(file.get());
    if (size > maxBytes) {
      throw Shared::Platform::korvane_runtime_error(
          "Saved game is too large to load: " + path + " (" + std::to_string(size) +
          " bytes, at most " + std::to_string(maxBytes) + ")");
    }
  }
  std::rewind(file.get());
  char buffer[scanChunkBytes];
  int64_t elements = 0;
  bool afterOpen = false;  // the last byte of the previous chunk was "<"
  for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) {
    for (std::size_t i = 0; i < read; ++i) {
      // The flag is tested before it is updated, so it speaks of the preceding byte: "<a><b/></a>"
      // counts two.
      if (afterOpen && startsElement(buffer[i])) ++elements;
      afterOpen = buffer[i] == '<';
    }
    // Checked after each chunk, so an oversized file is refused without being read to its end.
    if (elements > maxElements) {
      throw Shared::Platform::korvane_runtime_error(
          "Saved game has too many elements to load: " + path + " (more than " +
          std::to_string(maxElements) + ")");
    }
  }
}

}  // namespace Game
}  // namespace Vrell
