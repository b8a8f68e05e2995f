// The FTGL text handler: a TrueType face loaded with FTGL over FreeType, drawn as pixmap glyphs
// (2-D) or texture glyphs (3-D). Every FTGL failure throws korvane_runtime_error; OpenGL errors
// met on the way are printed with their GLU text but do not stop the operation. Main thread
// only.
#pragma once

#include <memory>
#include <string>

#include "graphics/font_text.h"

class FTFont;

namespace Shared {
namespace Graphics {
namespace Gl {

class TextFTGL : public Text {
 public:
  // Copied from the font settings before every font is built, and process-wide like them.
  static int faceResolution;
  static std::string langHeightText;

  // Loads the face the font search finds without a requested file, at face size 24.
  explicit TextFTGL(TextHandlerKind kind);
  ~TextFTGL() override;

  // Replaces the face; a face size below 1 means 24. Loads the glyphs of a 92-character sample.
  void init(const std::string &fontFile, const std::string &fontFamily, int faceSize) override;
  // The glyph textures of a released face are deleted by name, so every handler releases its
  // face before any of them loads again: the new context holds no texture of theirs by then.
  void releaseFace() override;
  // Throws korvane_runtime_error when the face cannot be loaded again.
  void reloadFace() override;
  void SetFaceSize(int size) override;
  int GetFaceSize() override;

  // A length of 0 draws nothing.
  void Render(const wchar_t *text, int length = -1) override;
  void Render(const char *utf8Text, int length = -1) override;
  float Advance(const wchar_t *text, int length = -1) override;
  float Advance(const char *utf8Text, int length = -1) override;
  // The height of langHeightText's bounding box (FTGL's own line height when that is 0); the
  // text itself is not measured. The wide form computes it once per process.
  float LineHeight(const wchar_t *text, int length = -1) override;
  float LineHeight(const char *utf8Text, int length = -1) override;

  // The glyphs every init loads, in that order.
  static const char *const sampleText;

 private:
  // Makes the FTGL font of this handler's kind on fontFile.
  void createFont();
  // After the face size is set: raises its error, then selects the Unicode character map.
  void checkFaceSizeAndSetEncoding();
  // Sets the face size at the resolution, selects the encoding and loads the sample's glyphs.
  void sizeFaceAndLoadSample(unsigned int size, unsigned int resolution);
  FTFont &font();

  std::unique_ptr<FTFont> ftFont;
  // The file the search chose; cleared once the face has loaded or failed.
  std::string fontFile;
  // The file of the face loaded last, the resolution (dpi) its size was last set at, and the
  // face size it had when it was released: a face loaded again looks as it did, whatever the
  // font settings have become since.
  std::string loadedFile;
  unsigned int sizedResolution = 72;
  unsigned int releasedFaceSize = 0;
};

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
