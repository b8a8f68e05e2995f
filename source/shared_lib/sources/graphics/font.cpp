#include "graphics/font.h"

#include <cstdlib>

namespace Shared {
namespace Graphics {

namespace {
// The defaults of record; a language file's font settings are applied over them.
constexpr int defaultCharCount = 256;
constexpr const char *defaultFontTypeName = "Times New Roman";
constexpr float defaultScaleFontValue = 0.8f;
constexpr float defaultScaleFontValueCenterHFactor = 4.0f;
constexpr int defaultBaseSize = 3;
constexpr int defaultFaceResolution = 72;
constexpr const char *defaultLangHeightText = "yW";
}  // namespace

int Font::charCount = defaultCharCount;
std::string Font::fontTypeName = defaultFontTypeName;
bool Font::fontIsMultibyte = false;
bool Font::fontIsRightToLeft = false;
bool Font::forceLegacyFonts = false;
float Font::scaleFontValue = defaultScaleFontValue;
float Font::scaleFontValueCenterHFactor = defaultScaleFontValueCenterHFactor;
int Font::baseSize = defaultBaseSize;
int Font::faceResolution = defaultFaceResolution;
std::string Font::langHeightText = defaultLangHeightText;

void Font::resetToDefaults() {
  charCount = defaultCharCount;
  fontTypeName = defaultFontTypeName;
  scaleFontValue = defaultScaleFontValue;
  fontIsMultibyte = false;
  fontIsRightToLeft = false;
  scaleFontValueCenterHFactor = defaultScaleFontValueCenterHFactor;
  baseSize = defaultBaseSize;
  faceResolution = defaultFaceResolution;
  langHeightText = defaultLangHeightText;
  setenv("KORVANE_FONT", "", 1);
  setenv("KORVANE_FONT_FAMILY", "", 1);
}

}  // namespace Graphics
}  // namespace Shared
