// A font: the engine's handle on one typeface at one size, with its metrics. Every font owns an
// FTGL text handler unless legacy fonts are forced or the handler cannot be built; without one it
// falls back to the legacy path, in which the platform builds one display list per character.
//
// The static members are the process-wide font settings. A language file may change them (its
// loader first restores the defaults); every font and text handler reads them at the moment it
// is built or measures text, so a change affects only what is created afterwards. Used on the
// main thread; forceLegacyFonts is set at start-up before other threads exist and only read
// after that.
#pragma once

#include <memory>
#include <string>

#include "graphics/font_metrics.h"
#include "graphics/font_text.h"

namespace Shared {
namespace Graphics {

class Font {
 public:
  // Size of the metrics width table and number of legacy display lists.
  static int charCount;
  // The type name every new font starts with.
  static std::string fontTypeName;
  static bool fontIsMultibyte;
  // Switched off again by every bidirectional conversion.
  static bool fontIsRightToLeft;
  // Forces the legacy bitmap fonts; also selects the code page that properties files are read in.
  // Never touched by resetToDefaults. It is the properties reader's flag of the same meaning.
  static bool &forceLegacyFonts;
  // Scale of text-handler widths and of 3-D text.
  static float scaleFontValue;
  // Horizontal centring factor read by the renderer.
  static float scaleFontValueCenterHFactor;
  static int baseSize;
  // The resolution in dpi given to text-handler face sizes.
  static int faceResolution;
  // The sample text whose bounding box gives the line height.
  static std::string langHeightText;

  // Restores every setting above but forceLegacyFonts, and leaves the font environment variables
  // KORVANE_FONT and KORVANE_FONT_FAMILY present but empty (an empty value means not set).
  static void resetToDefaults();

  // Reorders a UTF-8 text in place from logical to display order (right-to-left runs reversed)
  // and clears fontIsRightToLeft.
  static void bidiConvert(std::string &text);

  // Builds the text handler of the kind unless legacy fonts are forced; a handler that cannot be
  // built is logged to the error log and the font takes the legacy path.
  explicit Font(TextHandlerKind kind);
  virtual ~Font();
  Font(const Font &) = delete;
  Font &operator=(const Font &) = delete;

  // Needs the OpenGL context current.
  virtual void init() = 0;
  virtual void end() = 0;

  // After the OpenGL context was replaced, in two steps over every font: the first forgets what
  // the font held in the old context without releasing it (it is gone), the second builds the
  // font again in the current one. Every font takes the first step before any takes the second
  // (Text::releaseFace). A face that cannot be loaded again is logged to the error log and the
  // font goes on with the legacy path.
  virtual void forgetContextObjects();
  void rebuildContextObjects();

  std::string getType() const { return type; }
  // With a handler, loads the face the search finds for the file and family at the handler's
  // face size and takes the file as the type; a failure is logged, the handler dropped, and the
  // font goes on with the legacy path under the platform name.
  void setType(const std::string &platformName, const std::string &fontFile,
               const std::string &fontFamily);

  // The handler's face size when there is a handler, else the legacy point size.
  int getSize() const;
  // With a handler only its face size changes (which may throw); else the legacy point size.
  void setSize(int size);

  int getWidth() const { return width; }
  void setWidth(int value) { width = value; }

  FontMetrics *getMetrics() { return &metrics; }
  // Null on the legacy path.
  Text *getTextHandler() const { return textHandler.get(); }

 protected:
  std::string type;
  // The weight the legacy bitmap builder asks for.
  int width = 400;
  bool inited = false;
  // The point size of the legacy path.
  int size = 10;
  FontMetrics metrics;
  std::unique_ptr<Text> textHandler;
};

class Font2D : public Font {
 public:
  explicit Font2D(TextHandlerKind kind = textHandlerKind2D) : Font(kind) {}
};

class Font3D : public Font {
 public:
  explicit Font3D(TextHandlerKind kind = textHandlerKind3D) : Font(kind) {}

  float getDepth() const { return depth; }
  void setDepth(float value) { depth = value; }

 protected:
  float depth = 10.0f;
};

}  // namespace Graphics
}  // namespace Shared
