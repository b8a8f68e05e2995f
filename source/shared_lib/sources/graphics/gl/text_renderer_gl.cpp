/*
 * Draws strings at a position, optionally centred and coloured, with one renderer for raster text
 * and one for text placed by the matrix. begin chooses the font and must precede render, which
 * uses it unchecked. Each render reorders the text with bidiConvert, works out the start point,
 * then draws through the font's text handler if it has one and through OpenGL display lists
 * otherwise. In handler text, tabs and line breaks split the string into pieces that are
 * positioned separately. Colour and matrix changes are undone before render returns.
 */
#include "graphics/gl/text_renderer_gl.h"

#include <GL/glew.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "graphics/font.h"
#include "graphics/gl/font_gl.h"
#include "graphics/gl/gl_error_report.h"
#include "platform/sdl/runtime_flags.h"
#include "util/source_file.h"

using Shared::Platform::RuntimeFlags;

namespace Shared {
namespace Graphics {
namespace Gl {

namespace {

// Tabs advance three font sizes from the line's start position.
constexpr float tabStopSizes = 3.0f;
// The legacy path's line step, in heights of "W".
constexpr float legacyLineHeights = 2.0f;

bool hasTabOrBreak(const std::string &text) {
  return text.find_first_of("\t\n") != std::string::npos;
}

// A tab and a line break each form a piece of their own; every run of other bytes one piece.
std::vector<std::string> splitPieces(const std::string &text) {
  // Text between separators is gathered into one run, so two text pieces never follow each other:
  // "a\t\tb" gives "a", tab, tab, "b". Empty text gives no pieces.
  std::vector<std::string> pieces;
  std::string run;
  for (const char c : text) {
    if (c == '\t' || c == '\n') {
      if (!run.empty()) pieces.push_back(std::move(run));
      run.clear();
      pieces.emplace_back(1, c);
    } else {
      run += c;
    }
  }
  if (!run.empty()) pieces.push_back(std::move(run));
  return pieces;
}

float tabStop(float position, int fontSize) {
  // The formula below amounts to position + 3 * fontSize: from 100 at size 20, (100 / 20 + 3) * 20
  // = 160. Size 0 would divide by zero, so the position is returned as it is.
  if (fontSize == 0) return position;
  const auto size = static_cast<float>(fontSize);
  return (position / size + tabStopSizes) * size;
}

// The code points of a UTF-8 text; malformed bytes are skipped. Only the text itself is read.
std::vector<uint32_t> decodeUtf8(const std::string &text) {
  std::vector<uint32_t> codes;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = 0;
    uint32_t code = 0;
    // The leading one bits of the first byte give the length, and the mask keeps its payload: the
    // bytes C3 A9 carry 0x03 and 0x29, and 0x03 << 6 | 0x29 is 0xE9.
    if (lead < 0x80) {
      length = 1;
      code = lead;
    } else if ((lead & 0xE0) == 0xC0) {
      length = 2;
      code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3;
      code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4;
      code = lead & 0x07;
    } else {
      ++i;
      continue;
    }
    // A sequence cut off by the end of the text ends the decoding; without this test the loop
    // below would index past the text.
    if (i + static_cast<std::size_t>(length) > text.size()) break;
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) {
        valid = false;
        break;
      }
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid) {
      // Moves on by one byte, not by the announced length, so the byte that broke the sequence is
      // looked at again as a lead: C3 41 still yields 41.
      ++i;
      continue;
    }
    codes.push_back(code);
    i += static_cast<std::size_t>(length);
  }
  return codes;
}

// The legacy multibyte path: the text's code points as 16-bit list offsets; codes at or beyond
// the font's lists are skipped.
void callListsMultibyte(const FontGl *lists, const std::string &text) {
  if (lists == nullptr || lists->getListCount() == 0) return;
  std::vector<GLushort> offsets;
  for (const uint32_t code : decodeUtf8(text)) {
    if (code < static_cast<uint32_t>(lists->getListCount()) && code <= UINT16_MAX) {
      offsets.push_back(static_cast<GLushort>(code));
    }
  }
  if (offsets.empty()) return;
  // The list base is context state; saving GL_LIST_BIT brings the former base back, so other
  // glCallLists users aren't shifted. Each offset is added to the base: code 65 calls list handle
  // + 65.
  glPushAttrib(GL_LIST_BIT);
  glListBase(lists->getHandle());
  glCallLists(static_cast<GLsizei>(offsets.size()), GL_UNSIGNED_SHORT, offsets.data());
  glPopAttrib();
}

// One legacy character; bytes beyond the font's lists would call another font's lists.
void callList(const FontGl *lists, unsigned char c) {
  if (lists != nullptr && c < lists->getListCount()) glCallList(lists->getHandle() + c);
}

}  // namespace

void TextRenderer2DGl::begin(Font2D *newFont) {
  font = newFont;
  // Null if the font isn't a FontGl, in which case the display list paths draw nothing.
  fontLists = dynamic_cast<FontGl *>(newFont);
  rendering = true;
}

void TextRenderer2DGl::end() {
  rendering = false;
}

void TextRenderer2DGl::render(const std::string &text, float x, float y, bool centered,
                              const Vec3f *color) {
  if (RuntimeFlags::verbose) printf("**** RENDERING 2D text [%s]\n", text.c_str());
  if (color != nullptr) {
    // The colour is set before glRasterPos2f, since the raster position takes over the colour
    // current at that moment. GL_CURRENT_BIT also covers the raster position, so the pop at the
    // end restores both.
    glPushAttrib(GL_CURRENT_BIT);
    glColor3f(color->x, color->y, color->z);
  }

  std::string renderText = text;
  Font::bidiConvert(renderText);
  const int fontSize = font->getSize();
  Text *handler = font->getTextHandler();
  const FontMetrics *metrics = font->getMetrics();

  float rx = x;
  float ry = y;
  int line = 0;
  // Measured after bidiConvert, on the string that is drawn. Text 80 wide centred on x = 200
  // starts at 160.
  if (centered && handler != nullptr) {
    rx = x - handler->Advance(renderText.c_str(), -1) * 0.5f;
    ry = y + handler->LineHeight(renderText.c_str(), -1) * 0.5f;
  } else if (centered) {
    rx = x - metrics->getTextWidth(renderText) * 0.5f;
    ry = y + metrics->getHeight(renderText) * 0.5f;
  }
  glRasterPos2f(rx, ry);

  if (handler != nullptr) {
    if (!hasTabOrBreak(renderText)) {
      handler->Render(renderText.c_str(), -1);
    } else {
      // Drawing a piece doesn't update rx, so tabs count from the start of the line and not from
      // the end of the last piece: at size 20, the second tab of a line starting at 10 lands on 10
      // + 60 + 60 = 130.
      for (const std::string &piece : splitPieces(renderText)) {
        if (piece == "\t") {
          ry = y - static_cast<float>(fontSize + 1) * static_cast<float>(line);
          rx = tabStop(rx, fontSize);
          glRasterPos2f(rx, ry);
        } else if (piece == "\n") {
          ++line;
          rx = x;
          ry = y - handler->LineHeight(piece.c_str(), -1) * static_cast<float>(line);
          glRasterPos2f(rx, ry);
        } else {
          handler->Render(piece.c_str(), -1);
        }
      }
    }
  } else if (Font::fontIsMultibyte) {
    callListsMultibyte(fontLists, renderText);
  } else {
    for (const char *c = renderText.c_str(); *c != '\0'; ++c) {
      const auto byte = static_cast<unsigned char>(*c);
      if (byte == '\t') {
        ry = y - static_cast<float>(fontSize + 1) * static_cast<float>(line);
        rx = tabStop(rx, fontSize);
        glRasterPos2f(rx, ry);
      } else if (byte == '\n') {
        ++line;
        rx = x;
        ry = y - legacyLineHeights * metrics->getHeight("W") * static_cast<float>(line);
        glRasterPos2f(rx, ry);
      } else {
        callList(fontLists, byte);
      }
    }
  }

  if (color != nullptr) glPopAttrib();
}

void TextRenderer3DGl::begin(Font3D *newFont) {
  rendering = true;
  font = newFont;
  fontLists = dynamic_cast<FontGl *>(newFont);
  // Saves the matrix mode until end pops it, so each begin needs its end; otherwise an entry stays
  // on the attribute stack.
  glPushAttrib(GL_TRANSFORM_BIT);
}

void TextRenderer3DGl::end() {
  rendering = false;
  glPopAttrib();
}

void TextRenderer3DGl::render(const std::string &text, float x, float y, bool centered,
                              const Vec3f *color) {
  if (text.empty()) return;
  std::string renderText = text;
  Font::bidiConvert(renderText);
  const int fontSize = font->getSize();
  Text *handler = font->getTextHandler();
  const FontMetrics *metrics = font->getMetrics();
  const float scale = Font::scaleFontValue;

  if (color != nullptr) {
    glPushAttrib(GL_CURRENT_BIT);
    glColor3f(color->x, color->y, color->z);
  }
  // The position is absolute: loading the identity sets the caller's matrix aside for this text,
  // and the pop brings it back.
  glPushMatrix();
  glLoadIdentity();

  float tx = x;
  float ty = y;
  if (handler != nullptr && centered) {
    tx = x - handler->Advance(renderText.c_str(), -1) * 0.5f;
    ty = y - handler->LineHeight(renderText.c_str(), -1) * scale * 0.5f;
  } else if (handler == nullptr && centered) {
    tx = x - metrics->getTextWidth(renderText) * 0.5f;
    ty = y - metrics->getHeight(renderText) * 0.5f;
  } else if (handler == nullptr) {
    tx = x - 1;
    ty = y - 1;
  }
  glTranslatef(tx, ty, 0);
  const float lineStart = tx;

  if (handler != nullptr) {
    glScalef(scale, scale, 1);
    if (!hasTabOrBreak(renderText)) {
      handler->Render(renderText.c_str(), -1);
      specialFTGLErrorCheckWorkaround(renderText);
    } else {
      // Tabs and breaks just move tx and ty, so several in a row add up. The flag makes the next
      // text piece start from the identity at the new point, as the matrix still holds the first
      // position. Since text pieces are never adjacent, the last branch serves a piece that opens
      // the string.
      bool reposition = false;
      for (const std::string &piece : splitPieces(renderText)) {
        if (piece == "\t") {
          tx = tabStop(tx, fontSize);
          reposition = true;
        } else if (piece == "\n") {
          ty -= handler->LineHeight("W", -1);
          tx = lineStart;
          reposition = true;
        } else if (reposition) {
          glPushMatrix();
          glLoadIdentity();
          glTranslatef(tx, ty, 0);
          glScalef(scale, scale, 1);
          handler->Render(piece.c_str(), -1);
          specialFTGLErrorCheckWorkaround(piece);
          glPopMatrix();
          reposition = false;
        } else {
          handler->Render(piece.c_str(), -1);
          specialFTGLErrorCheckWorkaround(piece);
        }
      }
    }
  } else if (Font::fontIsMultibyte) {
    callListsMultibyte(fontLists, renderText);
  } else {
    for (const char *c = renderText.c_str(); *c != '\0'; ++c) {
      callList(fontLists, static_cast<unsigned char>(*c));
    }
  }

  glPopMatrix();
  if (color != nullptr) glPopAttrib();
}

void TextRenderer3DGl::specialFTGLErrorCheckWorkaround(const std::string &text) {
  // glGetError hands out one recorded error per call, so the loop runs until none is left and
  // errors of one piece are not charged to the next. They are printed and counted, not thrown.
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    if (RuntimeFlags::verbose) {
      printf("\n\n" KORVANE_LOCATION_FORMAT " error = %d for text [%s]\n\n", KORVANE_LOCATION_ARGS,
             static_cast<int>(error), text.c_str());
    }
    printf(currentFTGLErrorCount > 0
               ? "\n**FTGL Error = %d [%s] for text [%s] currentFTGLErrorCount = %d\n\n"
               : "\n**FTGL #2 Error = %d [%s] for text [%s] currentFTGLErrorCount = %d\n\n",
           static_cast<int>(error), glErrorText(error), text.c_str(), currentFTGLErrorCount);
    fflush(stdout);
    ++currentFTGLErrorCount;
  }
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
