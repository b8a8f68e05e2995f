/*
 * Keeps the process-wide font settings and the Font objects that measure text through a TextFTGL
 * handler or, lacking one, use their own type and size fields. An exception while the handler is
 * created, reinitialised or reloaded is logged and the handler is dropped, so a font outlives the
 * failure. metrics holds a bare pointer to the handler and has to be cleared before a handler it
 * knows is deleted. bidiConvert is independent of all this and reorders a string in place.
 */
#include "graphics/font.h"

#include <fribidi/fribidi.h>

#include <climits>
#include <cstdlib>
#include <exception>
#include <vector>

#include "graphics/gl/text_ftgl.h"
#include "util/properties.h"
#include "util/source_file.h"
#include "util/system_flags.h"

using Shared::Util::SystemFlags;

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

// A UTF-8 character is at most 4 bytes, so the converted text needs at most 4 bytes per code
// point; texts beyond this length would overflow FriBidi's int indices on the way back.
constexpr std::size_t maxBidiTextBytes = INT_MAX / 4 - 1;

void copySettingsToTextHandler() {
  Gl::TextFTGL::faceResolution = Font::faceResolution;
  Gl::TextFTGL::langHeightText = Font::langHeightText;
}
}  // namespace

int Font::charCount = defaultCharCount;
std::string Font::fontTypeName = defaultFontTypeName;
bool Font::fontIsMultibyte = false;
bool Font::fontIsRightToLeft = false;
// A reference, not a copy: writing it changes the flag in Properties and the reverse.
// resetToDefaults does not touch it.
bool &Font::forceLegacyFonts = Shared::Util::Properties::legacyFontCodePage;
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

void Font::bidiConvert(std::string &text) {
  const std::size_t n = text.size();
  // Empty and overlong texts stay as they are, but the right-to-left flag at the end is cleared
  // for them as well.
  if (n > 0 && n <= maxBidiTextBytes) {
    const auto length = static_cast<FriBidiStrIndex>(n);
    // UTF-8 decoding yields at most one code point per byte, so n entries hold any result, with
    // two to spare.
    std::vector<FriBidiChar> logical(n + 2);
    const FriBidiStrIndex count =
        fribidi_charset_to_unicode(FRIBIDI_CHAR_SET_UTF8, text.data(), length, logical.data());
    std::vector<FriBidiChar> visual(n + 2);
    // A neutral base direction lets FriBidi derive the paragraph direction from the text itself.
    FriBidiParType baseDirection = FRIBIDI_PAR_ON;
    // Zero means failure; the text then keeps its logical order.
    if (fribidi_log2vis(logical.data(), count, &baseDirection, visual.data(), nullptr, nullptr,
                        nullptr) != 0) {
      // Room for four bytes per code point and the terminator: three ASCII letters get a buffer of
      // 13 bytes. The returned length excludes the terminator.
      std::vector<char> converted(4 * n + 1);
      const FriBidiStrIndex bytes =
          fribidi_unicode_to_charset(FRIBIDI_CHAR_SET_UTF8, visual.data(), count, converted.data());
      text.assign(converted.data(), static_cast<std::size_t>(bytes));
    }
  }
  fontIsRightToLeft = false;
}

Font::Font(TextHandlerKind kind) : type(fontTypeName) {
  // Without a handler the font works from type and size alone, and the other methods test for
  // that.
  if (forceLegacyFonts) return;
  try {
    // Copied before construction so that the handler's constructor can read the current settings,
    // and again afterwards so that both sets agree whatever it did to them.
    copySettingsToTextHandler();
    textHandler = std::make_unique<Gl::TextFTGL>(kind);
    copySettingsToTextHandler();
    metrics.setTextHandler(textHandler.get());
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    textHandler.reset();
  }
}

Font::~Font() = default;

void Font::setType(const std::string &platformName, const std::string &fontFile,
                   const std::string &fontFamily) {
  if (textHandler) {
    try {
      type = fontFile;
      // Read before init so that the new face opens at the size in use.
      const int faceSize = textHandler->GetFaceSize();
      textHandler->init(fontFile, fontFamily, faceSize);
      metrics.setTextHandler(textHandler.get());
    } catch (const std::exception &e) {
      KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
      // Cleared first, because metrics would otherwise keep a pointer to the deleted handler.
      metrics.setTextHandler(nullptr);
      textHandler.reset();
    }
  }
  // Tested again instead of using an else, so it also covers a handler dropped just above;
  // platformName then replaces the file name already stored in type.
  if (!textHandler) type = platformName;
}

// First half of a pair: releases the face and marks the font uninitialised. rebuildContextObjects
// then reloads the face and calls init, which runs even if the reload failed and the handler was
// dropped.
void Font::forgetContextObjects() {
  if (textHandler) textHandler->releaseFace();
  inited = false;
}

void Font::rebuildContextObjects() {
  if (textHandler) {
    try {
      textHandler->reloadFace();
    } catch (const std::exception &e) {
      KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
      metrics.setTextHandler(nullptr);
      textHandler.reset();
    }
  }
  init();
}

int Font::getSize() const {
  return textHandler ? textHandler->GetFaceSize() : size;
}

// Only one of the two sizes is written. While a handler exists, the size field keeps its earlier
// value, and getSize returns that value if the handler is later dropped.
void Font::setSize(int value) {
  if (textHandler) {
    textHandler->SetFaceSize(value);
  } else {
    size = value;
  }
}

}  // namespace Graphics
}  // namespace Shared
