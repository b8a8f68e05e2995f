/*
 * Builds the core fonts from one static table of slots, where each slot pairs a 2D and a 3D font
 * field with the keys of its settings. loadFonts walks the table, and for each slot loadFont works
 * out name, size and file, ends what the slot still holds and creates one font of the active
 * family in the renderer's global scope. forgetFonts walks the same table, so a slot added there
 * is covered by both. The font fields are the only state carried from one load to the next.
 */
#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/font.h"
#include "graphics/renderer.h"
#include "util/conversion.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Font;
using Shared::Util::SystemFlags;

namespace {

// Legacy bitmap fonts scale with the screen height against this one, in pixels ...
constexpr int legacyFontReferenceHeight = 1024;
// ... and are never smaller than this, in points: smaller bitmap glyphs cannot be read.
constexpr int legacyFontMinimumSize = 10;
// The weight of the normal menu font (the font default is 400).
constexpr int menuFontNormalWidth = 700;

}  // namespace

// The prefix, postfix and base size keys are looked up in the configuration and then in the
// language, the file and family keys in the configuration alone. A width of 0 leaves the font's
// own default, and the label serves the trace only.
struct CoreData::FontSlot {
  Shared::Graphics::Font2D *CoreData::*font2D;
  Shared::Graphics::Font3D *CoreData::*font3D;
  const char *label;
  const char *prefixKey;
  const char *postfixKey;
  const char *baseSizeKey;
  const char *fileKey;
  const char *familyKey;
  int width;
};

// Only legacy fonts follow the screen height, in integer arithmetic: at height 768 a size of 24
// becomes 24 * 768 / 1024 = 18, while 10 becomes 7 and, with no adjustment, is raised to 10. Other
// fonts get Font::baseSize added instead.
int CoreData::computeFontSize(int size) {
  const Config &config = Config::getInstance();
  int result = size;
  if (Font::forceLegacyFonts) {
    result = size * config.getInt("ScreenHeight") / legacyFontReferenceHeight;
  }
  // Added after the scaling, so it counts the same at every screen height, and before the minimum,
  // so a negative adjustment cannot push a legacy font below it.
  result += config.getInt("FontSizeAdjustment");
  if (!Font::forceLegacyFonts) {
    result += Font::baseSize;
  } else if (result < legacyFontMinimumSize) {
    result = legacyFontMinimumSize;
  }
  KORVANE_TRACE(SystemFlags::debugSystem, " fontsize orginal %d      calculated:%d   \n", size,
                result);
  return result;
}

void CoreData::loadFont(const FontSlot &slot) {
  const Config &config = Config::getInstance();
  Lang &lang = Lang::getInstance();
  std::string prefix = config.getString(slot.prefixKey);
  std::string postfix = config.getString(slot.postfixKey);
  int size = computeFontSize(config.getInt(slot.baseSizeKey));
  // An entry in the current language wins over the configuration, key by key, so a language may
  // replace the size alone and keep the configured prefix and postfix.
  if (lang.hasString(slot.prefixKey)) prefix = lang.get(slot.prefixKey);
  if (lang.hasString(slot.postfixKey)) postfix = lang.get(slot.postfixKey);
  if (lang.hasString(slot.baseSizeKey)) {
    size = computeFontSize(Shared::Util::parseInt(lang.get(slot.baseSizeKey)));
  }
  // Put together after the overrides because the final size is part of the name: prefix "a-", size
  // 18 and postfix "-b" give "a-18-b".
  const std::string name = prefix + std::to_string(size) + postfix;
  const std::string file = config.getString(slot.fileKey, "");
  const std::string family = config.getString(slot.familyKey, "");

  Renderer &renderer = Renderer::getInstance();
  const auto setUp = [&](Font *font) {
    font->setType(name, file, family);
    font->setSize(size);
    if (slot.width != 0) font->setWidth(slot.width);
  };
  // A reference to the field itself, so the assignments below change the core data and not a local
  // copy. Both variants are ended whatever the mode, so a switch between 2D and 3D text leaves no
  // font of the other family behind.
  Shared::Graphics::Font2D *&font2D = this->*slot.font2D;
  if (font2D != nullptr) {
    renderer.endFont(font2D, Shared::Graphics::rsGlobal, false);
    font2D = nullptr;
  }
  if (!Renderer::renderText3DEnabled) {
    font2D = renderer.newFont(Shared::Graphics::rsGlobal);
    // The renderer may return no font; the field then stays null and there is nothing to set up.
    if (font2D != nullptr) setUp(font2D);
  }
  Shared::Graphics::Font3D *&font3D = this->*slot.font3D;
  if (font3D != nullptr) {
    renderer.endFont(font3D, Shared::Graphics::rsGlobal, false);
    font3D = nullptr;
  }
  if (Renderer::renderText3DEnabled) {
    font3D = renderer.newFont3D(Shared::Graphics::rsGlobal);
    if (font3D != nullptr) setUp(font3D);
  }
  KORVANE_TRACE(SystemFlags::debugSystem, " %sFontName = [%s] %sFontSize = %d\n", slot.label,
                name.c_str(), slot.label, size);
}

const std::vector<CoreData::FontSlot> &CoreData::fontSlots() {
  static const std::vector<FontSlot> slots = {
      {&CoreData::displayFont, &CoreData::displayFont3D, "display", "FontDisplayPrefix",
       "FontDisplayPostfix", "FontDisplayBaseSize", "FontDisplay", "FontDisplayFamily", 0},
      {&CoreData::displayFontSmall, &CoreData::displayFontSmall3D, "displaySmall",
       "FontDisplayPrefix", "FontDisplayPostfix", "FontDisplaySmallBaseSize", "FontSmallDisplay",
       "FontSmallDisplayFamily", 0},
      {&CoreData::menuFontNormal, &CoreData::menuFontNormal3D, "menuNormal", "FontMenuNormalPrefix",
       "FontMenuNormalPostfix", "FontMenuNormalBaseSize", "FontMenuNormal", "FontMenuNormalFamily",
       menuFontNormalWidth},
      {&CoreData::menuFontBig, &CoreData::menuFontBig3D, "menuBig", "FontMenuBigPrefix",
       "FontMenuBigPostfix", "FontMenuBigBaseSize", "FontMenuBig", "FontMenuBigFamily", 0},
      {&CoreData::menuFontVeryBig, &CoreData::menuFontVeryBig3D, "menuVeryBig", "FontMenuBigPrefix",
       "FontMenuBigPostfix", "FontMenuVeryBigBaseSize", "FontMenuVeryBig", "FontMenuVeryBigFamily",
       0},
      {&CoreData::consoleFont, &CoreData::consoleFont3D, "console", "FontConsolePrefix",
       "FontConsolePostfix", "FontConsoleBaseSize", "FontConsole", "FontConsoleFamily", 0},
  };
  return slots;
}

void CoreData::loadFonts() {
  for (const FontSlot &slot : fontSlots()) loadFont(slot);
}

// Ended again, a deleted font's address could name a font made in the same load, which would be
// deleted under its new slot and its memory given to the next slot's font.
void CoreData::forgetFonts() {
  for (const FontSlot &slot : fontSlots()) {
    this->*slot.font2D = nullptr;
    this->*slot.font3D = nullptr;
  }
}

}  // namespace Game
}  // namespace Vrell
