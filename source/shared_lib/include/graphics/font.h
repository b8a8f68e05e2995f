// The process-wide font settings. A language file may change them (its loader first restores the
// defaults); every font and text handler reads them at the moment it is built or measures text,
// so a change affects only what is created afterwards. Used on the main thread; forceLegacyFonts
// is set at start-up before other threads exist and only read after that.
#pragma once

#include <string>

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
  // Never touched by resetToDefaults.
  static bool forceLegacyFonts;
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
};

}  // namespace Graphics
}  // namespace Shared
