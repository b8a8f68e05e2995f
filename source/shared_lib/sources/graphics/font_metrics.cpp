/*
 * Measures text for layout and breaks it into lines. With a text handler the width and height come
 * from it; without one, the width is the sum of a per-character table and the height a stored
 * value. wordWrapText builds on getTextWidth, so both sources wrap by the same rules.
 */
#include "graphics/font_metrics.h"

#include <algorithm>

#include "graphics/font.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"

using Shared::PlatformCommon::replaceAll;
using Shared::PlatformCommon::splitByDelimiter;

namespace Shared {
namespace Graphics {

namespace {
// The legacy width of a byte with the high bit set: that of "a".
constexpr int standInCharacter = 'a';

// Longest means most bytes, not greatest drawn width, and the first of equal lines wins. The
// result refers to text or to storage, so both must outlive it.
const std::string &longestLine(const std::string &text, std::string &storage) {
  if (text.find('\n') == std::string::npos) return text;
  std::vector<std::string> lines;
  splitByDelimiter(text, lines, "\n");
  std::size_t longest = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (lines[i].size() > lines[longest].size()) longest = i;
  }
  storage = std::move(lines[longest]);
  return storage;
}
}  // namespace

// The table gets its size from Font::charCount at this moment and starts with zero widths; a
// negative count gives an empty table.
FontMetrics::FontMetrics(Text *textHandler)
    : widths(static_cast<std::size_t>(std::max(Font::charCount, 0)), 0.0f),
      textHandler(textHandler) {}

float FontMetrics::widthEntry(int code) const {
  // A table built before a language raised Font::charCount is read only within its own size.
  if (code >= 0 && code < getWidthCount()) return widths[static_cast<std::size_t>(code)];
  if (standInCharacter < getWidthCount()) return widths[standInCharacter];
  return 0.0f;
}

float FontMetrics::legacyWidth(const std::string &line) const {
  float width = 0.0f;
  const std::size_t count =
      std::min(line.size(), static_cast<std::size_t>(std::max(Font::charCount, 0)));
  for (std::size_t i = 0; i < count; ++i) {
    const int c = static_cast<signed char>(line[i]);
    if (c >= Font::charCount) {
      throw Platform::korvane_runtime_error("str[i] >= Font::charCount, [" + line +
                                            "] i = " + std::to_string(i));
    }
    width += widthEntry(c < 0 ? standInCharacter : c);
  }
  return width;
}

float FontMetrics::getTextWidth(const std::string &text) const {
  std::string storage;
  const std::string &line = longestLine(text, storage);
  if (textHandler != nullptr) return textHandler->Advance(line.c_str(), -1) * Font::scaleFontValue;
  return legacyWidth(line);
}

float FontMetrics::getHeight(const std::string &text) const {
  if (textHandler != nullptr) return textHandler->LineHeight(text.c_str(), -1);
  return height;
}

std::string FontMetrics::wordWrapText(const std::string &text, int maxWidth) const {
  // Each line break becomes a word of its own.
  std::string spaced = text;
  replaceAll(spaced, "\n", " \n ");
  std::vector<std::string> words;
  splitByDelimiter(spaced, words, " ");

  std::string result;
  float lineWidth = 0.0f;
  for (const std::string &word : words) {
    if (word == "\n") {
      result += "\n";
      lineWidth = 0.0f;
      continue;
    }
    // The word is tested without its trailing space, though the running width includes the spaces:
    // at 60 of 100, a word of 40 stays and one of 41 wraps. A word wider than maxWidth is not
    // split.
    if (getTextWidth(word) + lineWidth > static_cast<float>(maxWidth)) {
      result += "\n";
      lineWidth = 0.0f;
    }
    const std::string spacedWord = word + " ";
    lineWidth += getTextWidth(spacedWord);
    result += spacedWord;
  }
  return result;
}

}  // namespace Graphics
}  // namespace Shared
