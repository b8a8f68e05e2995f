// The fonts of one resource scope (global, menu, game). Fonts come from the graphics factory that
// the graphics interface holds; the manager owns them and ends and deletes them with the scope.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

namespace Shared {
namespace Graphics {

class Font;
class Font2D;
class Font3D;

class FontManager {
 public:
  FontManager() = default;
  virtual ~FontManager();
  FontManager(const FontManager &) = delete;
  FontManager &operator=(const FontManager &) = delete;

  // Null (and nothing kept) when no factory is installed or the factory makes no fonts.
  Font2D *newFont2D();
  Font3D *newFont3D();
  // Ends and deletes a font of this manager. A null font is ignored; a font the manager does not
  // hold throws korvane_runtime_error "found == false in endFont" when mustExistInList is set and
  // is left alone otherwise.
  void endFont(Font *font, bool mustExistInList = false);

  // Initialises every font in creation order; needs the OpenGL context current.
  void init();
  // Ends and deletes every font in creation order.
  void end();
  // After the OpenGL context was replaced: every font of this manager forgets what it held in the
  // old one, then, once every manager has done so, builds itself again
  // (Font::rebuildContextObjects).
  void forgetContextObjects();
  void rebuildContextObjects();

  std::size_t getFontCount() const { return fonts.size(); }

 private:
  std::vector<std::unique_ptr<Font>> fonts;
};

}  // namespace Graphics
}  // namespace Shared
