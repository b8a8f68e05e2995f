/*
 * Draws and measures text through FTGL, with a pixmap font for 2D and a texture font for 3D. A
 * face is created from a font file, checked for errors, sized and set to Unicode before use; init
 * swaps it for another file. releaseFace and reloadFace drop the face and rebuild it from the
 * remembered path, size and resolution. FTGL reports failures through Error(), which the methods
 * here turn into exceptions after their calls.
 */
#include <GL/glew.h>
// FTGL after GLEW, which must come before every other OpenGL header.
#include <FTGL/ftgl.h>

#include <cstdio>

#include "graphics/font_search.h"
#include "graphics/gl/gl_error_report.h"
#include "graphics/gl/text_ftgl.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "util/format.h"
#include "util/source_file.h"

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::RuntimeFlags;
using Shared::Util::formatText;

namespace Shared {
namespace Graphics {
namespace Gl {

namespace {
// The face size a handler starts with, and takes when asked for one below 1.
constexpr unsigned int defaultFaceSize = 24;
// The wide-text line height is measured once per process; this start value means not yet.
constexpr float lineHeightNotMeasured = -1000.0f;
float wideLineHeight = lineHeightNotMeasured;
}  // namespace

// FreeType computes pixels as size * resolution / 72, so at 72 a size of 24 gives 24 pixels and at
// 144 it would give 48.
int TextFTGL::faceResolution = 72;
// The y reaches below the baseline and the W up to capital height, so the box around both spans a
// line of text.
std::string TextFTGL::langHeightText = "yW";

const char *const TextFTGL::sampleText =
    "abcdefghijklmnopqrstuvwxyz"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    "01234567890-=!@#$%^&*()_+:"
    "\""
    "{}[]/?.,<>"
    "\\"
    "';";

void TextFTGL::createFont() {
  // Reads kind and fontFile, so fontFile must be set first. FTGL's constructors don't throw on an
  // unreadable file; the caller has to check Error() before using the face.
  switch (kind) {
    case textHandlerKind2D:
      ftFont = std::make_unique<FTPixmapFont>(fontFile.c_str());
      break;
    case textHandlerKind3D:
      ftFont = std::make_unique<FTTextureFont>(fontFile.c_str());
      break;
    default:
      throw korvane_runtime_error("font render type not set to a known value!");
  }
}

// ftFont is also empty between releaseFace and reloadFace, where a call that needs the face ends
// in this exception.
FTFont &TextFTGL::font() {
  // Only reachable after a failed init, whose font drops the handler at once.
  if (!ftFont) throw korvane_runtime_error("FTGL: no font loaded");
  return *ftFont;
}

void TextFTGL::checkFaceSizeAndSetEncoding() {
  if (ftFont->Error() != 0) {
    throw korvane_runtime_error(
        formatText("FTGL: error setting face size, #%d", static_cast<int>(ftFont->Error())));
  }
  // Selects the Unicode character map, so that the code points of UTF-8 and wide text find their
  // glyphs.
  if (!ftFont->CharMap(ft_encoding_unicode)) {
    throw korvane_runtime_error("FTGL: error setting encoding");
  }
  if (ftFont->Error() != 0) {
    throw korvane_runtime_error(
        formatText("FTGL: error setting encoding, #%d", static_cast<int>(ftFont->Error())));
  }
}

TextFTGL::TextFTGL(TextHandlerKind kind) : Text(kind) {
  fontFile = findFontFile(nullptr, nullptr);
  if (fontFile.empty()) {
    // FTGL is not asked to open a file that does not exist.
    printf("FTGL: error loading font: %s\n", "no font file found");
    throw korvane_runtime_error("FTGL: error loading font: no font file found");
  }
  createFont();
  if (RuntimeFlags::verbose) {
    printf(kind == textHandlerKind2D ? "2D font [%s]\n" : "3D font [%s]\n", fontFile.c_str());
  }
  if (ftFont->Error() != 0) {
    printf("FTGL: error loading font: %s\n", fontFile.c_str());
    ftFont.reset();
    const std::string message = "FTGL: error loading font: " + fontFile;
    fontFile.clear();
    throw korvane_runtime_error(message);
  }
  // fontFile is just the input of createFont; loadedFile keeps the path for reloadFace, which thus
  // needs no new search.
  loadedFile = fontFile;
  fontFile.clear();

  sizedResolution = static_cast<unsigned int>(faceResolution);
  ftFont->FaceSize(defaultFaceSize, sizedResolution);
  KORVANE_REPORT_GL_ERROR(" for size = %u res = %d\n", defaultFaceSize, faceResolution);
  checkFaceSizeAndSetEncoding();
}

TextFTGL::~TextFTGL() = default;

void TextFTGL::init(const std::string &requestedFile, const std::string &fontFamily, int faceSize) {
  // The old face is dropped before the search, so if no file is found or it can't be loaded, the
  // handler has no face and font() throws.
  ftFont.reset();
  fontFile = findFontFile(requestedFile.c_str(), fontFamily.c_str());
  if (fontFile.empty()) {
    printf("FTGL: error loading font: %s\n", "no font file found");
    throw korvane_runtime_error("FTGL: error loading font: no font file found");
  }
  createFont();
  if (ftFont->Error() != 0) {
    printf("FTGL: error loading font: %s\n", fontFile.c_str());
    ftFont.reset();
    fontFile.clear();
    throw korvane_runtime_error("FTGL: error loading font");
  }
  loadedFile = fontFile;
  fontFile.clear();

  const int size = faceSize < 1 ? static_cast<int>(defaultFaceSize) : faceSize;
  sizeFaceAndLoadSample(static_cast<unsigned int>(size), static_cast<unsigned int>(faceResolution));
}

void TextFTGL::sizeFaceAndLoadSample(unsigned int size, unsigned int resolution) {
  // The resolution is noted for reloadFace. Sizing comes before the sample, because glyphs are
  // built for the size in force.
  sizedResolution = resolution;
  ftFont->FaceSize(size, resolution);
  KORVANE_REPORT_GL_ERROR(" for size = %u res = %u\n", size, resolution);
  checkFaceSizeAndSetEncoding();

  // Loads the glyphs of the sample now rather than at the first draw.
  ftFont->Advance(sampleText);
  KORVANE_REPORT_GL_ERROR(" for text [%s]\n", sampleText);
  if (ftFont->Error() != 0) {
    throw korvane_runtime_error(
        formatText("FTGL: error advancing(a), #%d", static_cast<int>(ftFont->Error())));
  }
}

void TextFTGL::releaseFace() {
  if (!ftFont) return;
  // Read before the reset, which destroys the face that knows its size. The early return above
  // keeps a second call from touching the saved value.
  releasedFaceSize = ftFont->FaceSize();
  ftFont.reset();
}

void TextFTGL::reloadFace() {
  if (ftFont) return;
  if (loadedFile.empty()) throw korvane_runtime_error("FTGL: no font loaded");
  fontFile = loadedFile;
  createFont();
  fontFile.clear();
  if (ftFont->Error() != 0) {
    ftFont.reset();
    throw korvane_runtime_error("FTGL: error loading font: " + loadedFile);
  }
  // Uses the resolution the face was last sized with, not faceResolution: a face sized at 72 comes
  // back at 72 even if the static has since become 96. A saved size of 0 falls back to the
  // default.
  sizeFaceAndLoadSample(releasedFaceSize < 1 ? defaultFaceSize : releasedFaceSize, sizedResolution);
}

void TextFTGL::SetFaceSize(int size) {
  FTFont &f = font();
  sizedResolution = static_cast<unsigned int>(faceResolution);
  f.FaceSize(static_cast<unsigned int>(size), sizedResolution);
  KORVANE_REPORT_GL_ERROR(" for facesize = %d\n", size);
  if (f.Error() != 0) {
    throw korvane_runtime_error(
        formatText("FTGL: error setting face size, #%d", static_cast<int>(f.Error())));
  }
}

int TextFTGL::GetFaceSize() {
  return static_cast<int>(font().FaceSize());
}

void TextFTGL::Render(const char *utf8Text, int length) {
  // Tested before font(), so empty output needs no face. A length of -1 makes FTGL read up to the
  // terminator.
  if (length == 0) return;
  FTFont &f = font();
  f.Render(utf8Text, length, FTPoint(0, 0, 0), FTPoint(0, 0, 0), FTGL::RENDER_ALL);
  KORVANE_REPORT_GL_ERROR(" for text [%s]\n", utf8Text);
  if (f.Error() != 0) {
    throw korvane_runtime_error(
        formatText("FTGL: error trying to render, #%d", static_cast<int>(f.Error())));
  }
}

void TextFTGL::Render(const wchar_t *text, int length) {
  if (length == 0) return;
  FTFont &f = font();
  f.Render(text, length, FTPoint(0, 0, 0), FTPoint(0, 0, 0), FTGL::RENDER_ALL);
  if (f.Error() != 0) {
    throw korvane_runtime_error(
        formatText("FTGL: error trying to render, #%d", static_cast<int>(f.Error())));
  }
}

float TextFTGL::Advance(const char *utf8Text, int length) {
  FTFont &f = font();
  const float result = f.Advance(utf8Text, length, FTPoint(0, 0, 0));
  KORVANE_REPORT_GL_ERROR(" for text [%s]\n", utf8Text);
  if (f.Error() != 0) {
    throw korvane_runtime_error(
        formatText("FTGL: error trying to advance(b), #%d", static_cast<int>(f.Error())));
  }
  return result;
}

float TextFTGL::Advance(const wchar_t *text, int length) {
  FTFont &f = font();
  const float result = f.Advance(text, length, FTPoint(0, 0, 0));
  if (f.Error() != 0) {
    throw korvane_runtime_error(
        formatText("FTGL: error trying to advance(c), #%d", static_cast<int>(f.Error())));
  }
  return result;
}

float TextFTGL::LineHeight(const char *utf8Text, int /*length*/) {
  FTFont &f = font();
  // The argument text isn't measured; langHeightText is used in its place, so the height doesn't
  // vary with the characters of a line. A box from -5 to 18 gives 23, and a box of height 0 falls
  // back to the font's own line height.
  const FTBBox box = f.BBox(langHeightText.c_str(), -1, FTPoint(0, 0, 0), FTPoint(0, 0, 0));
  KORVANE_REPORT_GL_ERROR(" for text [%s]\n", utf8Text);
  float height = static_cast<float>(box.Upper().Y()) - static_cast<float>(box.Lower().Y());
  if (height == 0.0f) {
    height = f.LineHeight();
    KORVANE_REPORT_GL_ERROR(" for text [%s]\n", utf8Text);
  }
  if (f.Error() != 0) {
    throw korvane_runtime_error(
        formatText("FTGL: error trying to get lineheight, #%d", static_cast<int>(f.Error())));
  }
  return height;
}

float TextFTGL::LineHeight(const wchar_t * /*text*/, int /*length*/) {
  // Exact comparison works, as the start value is stored unchanged and not computed. Once a height
  // is stored, later calls return it without needing a face.
  if (wideLineHeight == lineHeightNotMeasured) {
    FTFont &f = font();
    const FTBBox box = f.BBox(langHeightText.c_str(), -1, FTPoint(0, 0, 0), FTPoint(0, 0, 0));
    float height = static_cast<float>(box.Upper().Y()) - static_cast<float>(box.Lower().Y());
    if (height == 0.0f) height = f.LineHeight();
    // Checked before storing, so a failed measurement isn't kept and the next call measures again.
    if (f.Error() != 0) {
      throw korvane_runtime_error(
          formatText("FTGL: error trying to get lineheight, #%d", static_cast<int>(f.Error())));
    }
    wideLineHeight = height;
  }
  return wideLineHeight;
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
