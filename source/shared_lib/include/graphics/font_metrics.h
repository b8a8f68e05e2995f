// How wide and high a font's text is, and the word wrap built on that. With a text handler the
// handler measures; without one (the legacy bitmap fonts) the per-character width table that the
// platform's bitmap builder fills is summed.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/bitmap_font_metrics.h"

class Text;

namespace Shared {
namespace Graphics {

class FontMetrics : public Platform::BitmapFontMetrics {
 public:
  // The width table gets Font::charCount zeroed entries, the count in force now; a later
  // language that changes the count does not resize it.
  explicit FontMetrics(Text *textHandler = nullptr);

  void setTextHandler(Text *handler) { textHandler = handler; }
  Text *getTextHandler() const { return textHandler; }

  // The width of the longest line (the first of equal ones). With a handler its advance scaled by
  // Font::scaleFontValue; without, the sum of the width entries of at most Font::charCount bytes,
  // where a byte with the high bit set measures as "a". Throws korvane_runtime_error when a byte
  // is not below Font::charCount.
  float getTextWidth(const std::string &text) const;
  // The handler's line height, else the height the bitmap builder set.
  float getHeight(const std::string &text) const;
  // Breaks the text before every word that would pass maxWidth (even the first) and keeps the
  // text's own line breaks; every word comes out followed by a space.
  std::string wordWrapText(const std::string &text, int maxWidth) const;

  // The legacy width table, filled by the platform's bitmap builder.
  float *getWidths() override { return widths.data(); }
  const float *getWidths() const { return widths.data(); }
  int getWidthCount() const override { return static_cast<int>(widths.size()); }
  void setHeight(float value) override { height = value; }
  float getLegacyHeight() const { return height; }

 private:
  float legacyWidth(const std::string &line) const;
  float widthEntry(int code) const;

  std::vector<float> widths;
  float height = 0;
  // Not owned: the font owns its handler.
  Text *textHandler = nullptr;
};

}  // namespace Graphics
}  // namespace Shared
