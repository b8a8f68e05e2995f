/*
 * Creates 2D and 3D fonts through the current graphics factory and owns them until they are ended.
 * Callers receive plain pointers that dangle once endFont or end has run, so they must not delete
 * them or keep them past that. Calls about the graphics context are passed on to the held fonts in
 * the order of creation.
 */
#include "graphics/font_manager.h"

#include <algorithm>

#include "graphics/font.h"
#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "platform/common/korvane_runtime_error.h"

namespace Shared {
namespace Graphics {

namespace {
GraphicsFactory *factory() {
  return GraphicsInterface::getInstance().getFactory();
}
}  // namespace

FontManager::~FontManager() {
  end();
}

// Gives null when there is no factory or it yields no font; nothing is added to the list then.
Font2D *FontManager::newFont2D() {
  Font2D *font = factory() != nullptr ? factory()->newFont2D() : nullptr;
  if (font != nullptr) fonts.emplace_back(font);
  return font;
}

Font3D *FontManager::newFont3D() {
  Font3D *font = factory() != nullptr ? factory()->newFont3D() : nullptr;
  if (font != nullptr) fonts.emplace_back(font);
  return font;
}

void FontManager::endFont(Font *font, bool mustExistInList) {
  if (font == nullptr) return;
  const auto found =
      std::find_if(fonts.begin(), fonts.end(),
                   [font](const std::unique_ptr<Font> &f) { return f.get() == font; });
  if (found == fonts.end()) {
    if (mustExistInList) throw Platform::korvane_runtime_error("found == false in endFont");
    return;
  }
  // The font leaves the list before its end() runs, and is deleted when owned goes out of scope.
  std::unique_ptr<Font> owned = std::move(*found);
  fonts.erase(found);
  owned->end();
}

void FontManager::init() {
  for (const std::unique_ptr<Font> &font : fonts) font->init();
}

void FontManager::forgetContextObjects() {
  for (const std::unique_ptr<Font> &font : fonts) font->forgetContextObjects();
}

void FontManager::rebuildContextObjects() {
  for (const std::unique_ptr<Font> &font : fonts) font->rebuildContextObjects();
}

void FontManager::end() {
  for (std::unique_ptr<Font> &font : fonts) {
    font->end();
    font.reset();
  }
  fonts.clear();
}

}  // namespace Graphics
}  // namespace Shared
