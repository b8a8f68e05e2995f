// The legacy bitmap fonts: one OpenGL display list per character code, drawn with glBitmap. The
// face for a type name is fontconfig's best match, rendered by FreeType; character code c is
// Unicode code point c. Nothing here fails to the caller: a face that cannot be loaded leaves
// empty lists and the missing-glyph width. Main thread only, with the OpenGL context current.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/bitmap_font_metrics.h"

namespace Shared {
namespace Platform {

// The character set fonts are created and listed with (1: every set). Nothing in the program
// changes it.
extern int charSet;

// Width a character without a glyph measures, in pixels.
constexpr float missingGlyphWidth = 6.0f;

// Fills the lists base .. base + charCount - 1 with characters 0 .. charCount - 1 of the face
// for fontName at size pixels and the weight (400 normal, 700 bold), and the metrics: each
// character's advance (missingGlyphWidth without a glyph; entries beyond the metrics' own table
// are not written) and the height of the black box of "a".
void createGlFontBitmaps(unsigned int &base, const std::string &fontName, int size, int width,
                         int charCount, BitmapFontMetrics &metrics);
// Outline fonts are not supported: prints a line saying so and builds nothing.
void createGlFontOutlines(unsigned int &base, const std::string &fontName, int width, float depth,
                          int charCount, BitmapFontMetrics &metrics);

// The family names of the system font list, filled on the first createGlFontBitmaps call.
const std::vector<std::string> &getSystemFontList();

}  // namespace Platform
}  // namespace Shared
