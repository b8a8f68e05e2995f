#include "platform/win32/font_display_lists.h"

#include <GL/glew.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "util/source_file.h"
#include "util/system_flags.h"

using Shared::Util::SystemFlags;

namespace Shared {
namespace Platform {

int charSet = 1;

namespace {

// Windows' height 0 leaves the size to the system; this is a readable one, in pixels.
constexpr int defaultPixelHeight = 12;
// The weights Windows accepts; 0 asks for none in particular.
constexpr int minWeight = 1;
constexpr int maxWeight = 1000;
// The character whose black box gives the metrics' height.
constexpr unsigned long heightCharacter = 'a';

std::vector<std::string> &systemFontList() {
  static std::vector<std::string> list;
  return list;
}

void fillSystemFontList() {
  std::vector<std::string> &list = systemFontList();
  FcPattern *pattern = FcPatternCreate();
  FcObjectSet *objects = FcObjectSetBuild(FC_FAMILY, static_cast<char *>(nullptr));
  FcFontSet *fonts =
      (pattern != nullptr && objects != nullptr) ? FcFontList(nullptr, pattern, objects) : nullptr;
  if (fonts != nullptr) {
    for (int i = 0; i < fonts->nfont; ++i) {
      FcChar8 *family = nullptr;
      for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch;
           ++n) {
        list.emplace_back(reinterpret_cast<const char *>(family));
      }
    }
    FcFontSetDestroy(fonts);
  }
  if (objects != nullptr) FcObjectSetDestroy(objects);
  if (pattern != nullptr) FcPatternDestroy(pattern);
  // fontconfig lists in no fixed order.
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  for (const std::string &name : list) {
    KORVANE_TRACE(SystemFlags::debugSystem, " found system font [%s]\n", name.c_str());
  }
}

struct FaceFile {
  std::string file;
  int index = 0;
  std::string family;
};

// fontconfig's best match for a family name and weight. The name is taken as a family, never
// parsed as a pattern.
bool matchFace(const std::string &name, int weight, FaceFile &face) {
  FcPattern *pattern = FcPatternCreate();
  if (pattern == nullptr) return false;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.c_str()));
  if (weight != 0) {
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        FcWeightFromOpenType(std::clamp(weight, minWeight, maxWeight)));
  }
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern *match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return false;
  FcChar8 *file = nullptr;
  FcChar8 *family = nullptr;
  const bool found = FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch;
  if (found) {
    face.file = reinterpret_cast<const char *>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &face.index) != FcResultMatch) face.index = 0;
    if (FcPatternGetString(match, FC_FAMILY, 0, &family) == FcResultMatch) {
      face.family = reinterpret_cast<const char *>(family);
    }
  }
  FcPatternDestroy(match);
  return found;
}

// Windows' sign convention: a positive height is the cell (ascender plus descender), a negative
// one the character (em) height.
bool setPixelHeight(FT_Face face, int size) {
  FT_Size_RequestRec request{};
  request.type = size > 0 ? FT_SIZE_REQUEST_TYPE_REAL_DIM : FT_SIZE_REQUEST_TYPE_NOMINAL;
  const long pixels = size == 0 ? defaultPixelHeight : std::abs(static_cast<long>(size));
  request.height = pixels * 64;  // 26.6 fixed point
  return FT_Request_Size(face, &request) == 0;
}

// The glyph's rows turned upside down, as glBitmap wants them (bottom row first, byte-aligned).
std::vector<GLubyte> bottomUpRows(const FT_Bitmap &bitmap) {
  const unsigned int rowBytes = (bitmap.width + 7) / 8;
  std::vector<GLubyte> rows(static_cast<std::size_t>(rowBytes) * bitmap.rows);
  for (unsigned int row = 0; row < bitmap.rows; ++row) {
    const unsigned char *source = bitmap.buffer + static_cast<std::ptrdiff_t>(row) * bitmap.pitch;
    std::copy(source, source + rowBytes,
              rows.begin() + static_cast<std::ptrdiff_t>(bitmap.rows - 1 - row) * rowBytes);
  }
  return rows;
}

// Compiles one character's list; answers its advance in pixels, or -1 without a glyph (the list
// stays empty).
int compileCharacter(FT_Face face, unsigned int list, unsigned long code) {
  const bool loaded = face != nullptr && FT_Get_Char_Index(face, code) != 0 &&
                      FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0 &&
                      face->glyph->bitmap.pixel_mode == FT_PIXEL_MODE_MONO;
  glNewList(list, GL_COMPILE);
  int advance = -1;
  if (loaded) {
    const FT_GlyphSlot glyph = face->glyph;
    // A signed 16-bit cell increment, as the Windows glyph metrics give it.
    advance = static_cast<int16_t>((glyph->advance.x + 32) >> 6);
    const std::vector<GLubyte> rows = bottomUpRows(glyph->bitmap);
    glBitmap(static_cast<GLsizei>(glyph->bitmap.width), static_cast<GLsizei>(glyph->bitmap.rows),
             static_cast<GLfloat>(-glyph->bitmap_left),
             static_cast<GLfloat>(static_cast<int>(glyph->bitmap.rows) - glyph->bitmap_top),
             static_cast<GLfloat>(advance), 0.0f, rows.empty() ? nullptr : rows.data());
  }
  glEndList();
  return advance;
}

}  // namespace

const std::vector<std::string> &getSystemFontList() {
  return systemFontList();
}

void createGlFontBitmaps(unsigned int &base, const std::string &fontName, int size, int width,
                         int charCount, BitmapFontMetrics &metrics) {
  std::string useRealFontName = fontName;
  KORVANE_TRACE(SystemFlags::debugSystem,
                " trying to load useRealFontName [%s], size = %d, width = %d\n",
                useRealFontName.c_str(), size, width);

  FaceFile match;
  const bool matched = matchFace(useRealFontName, width, match);
  if (systemFontList().empty()) {
    fillSystemFontList();
  } else {
    // The system's own spelling of a listed name, else the face fontconfig chose in its place.
    std::string replacement;
    for (const std::string &entry : systemFontList()) {
      if (strcasecmp(entry.c_str(), useRealFontName.c_str()) == 0) {
        replacement = entry;
        break;
      }
    }
    if (replacement.empty() && matched) replacement = match.family;
    if (!replacement.empty() && replacement != useRealFontName) {
      KORVANE_TRACE(SystemFlags::debugSystem, " switch font name from [%s] to [%s]\n",
                    useRealFontName.c_str(), replacement.c_str());
      useRealFontName = replacement;
    }
  }

  FT_Library library = nullptr;
  FT_Face face = nullptr;
  if (matched && FT_Init_FreeType(&library) == 0) {
    if (FT_New_Face(library, match.file.c_str(), match.index, &face) != 0 ||
        !setPixelHeight(face, size)) {
      if (face != nullptr) FT_Done_Face(face);
      face = nullptr;
    }
  }

  // Pixel data is unpacked when a list is compiled: tightly packed rows, most significant bit
  // first.
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  float *widths = metrics.getWidths();
  const int widthCount = metrics.getWidthCount();
  for (int c = 0; c < charCount; ++c) {
    const int advance =
        compileCharacter(face, base + static_cast<unsigned int>(c), static_cast<unsigned long>(c));
    if (c < widthCount) {
      widths[c] = advance < 0 ? missingGlyphWidth : static_cast<float>(advance);
    }
  }
  glPopClientAttrib();
  KORVANE_TRACE(SystemFlags::debugSystem,
                " wglUseFontBitmaps returned = %d, charCount = %d, base = %d\n",
                face != nullptr ? 1 : 0, charCount, static_cast<int>(base));

  const bool heightKnown =
      face != nullptr && FT_Get_Char_Index(face, heightCharacter) != 0 &&
      FT_Load_Char(face, heightCharacter, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO) == 0;
  KORVANE_TRACE(SystemFlags::debugSystem, " GetGlyphOutline returned = %d\n", heightKnown ? 1 : -1);
  if (heightKnown) metrics.setHeight(static_cast<float>(face->glyph->bitmap.rows));

  if (face != nullptr) FT_Done_Face(face);
  if (library != nullptr) FT_Done_FreeType(library);
}

void createGlFontOutlines(unsigned int & /*base*/, const std::string & /*fontName*/, int /*width*/,
                          float /*depth*/, int /*charCount*/, BitmapFontMetrics & /*metrics*/) {
  std::printf("Shared::Platform::createGlFontOutlines");
  std::printf(" not implemented.\n");
}

}  // namespace Platform
}  // namespace Shared
