// The two images of the in-game minimap: the terrain, one colour pixel per surface cell, and the
// fog of war, one alpha per surface cell (0 unexplored, 0.5 explored, up to 1 in sight). The fog
// texture blends from the previous fog state to the new one over the frames after each
// fog-of-war computation, so the fog changes smoothly. Without graphics no image exists and
// every operation does nothing. Main thread only.
#pragma once

#include <memory>

#include "graphics/vec.h"

namespace Shared {
namespace Graphics {
class Pixmap2D;
class Texture2D;
}  // namespace Graphics
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class GameSettings;
class World;

class Minimap {
 public:
  // Fog alpha of a cell that was seen before but is not in sight now.
  static constexpr float exploredAlpha = 0.5f;

  Minimap();
  // Shows the unloading on the loading screen; the textures go with the renderer's game scope.
  ~Minimap();
  Minimap(const Minimap &) = delete;
  Minimap &operator=(const Minimap &) = delete;

  // w and h are the cell grid's size; the images cover the surface grid (half of it), the fog
  // images padded to powers of two.
  void init(int w, int h, const World *world, bool fogOfWar);
  // Starts a new fog state: the last one becomes the start of the blend and the new one starts
  // from what was explored; the world then raises the cells in sight.
  void resetFowTexture();
  void setFogOfWar(bool value);
  // Raises the new fog state of a surface cell to alpha; an incremental update raises the backup
  // too. Cells outside the images are ignored.
  void raiseFowAlpha(const Shared::Graphics::Vec2i &sPos, float alpha, bool incremental = false);
  // Whether raiseFowAlpha has a fog state to raise: a headless minimap has none.
  bool holdsFogState() const { return fowPixmap1 != nullptr || fowPixmap1Copy != nullptr; }
  // Shows the fog at t (0 to 1) of the way from the previous state to the new one.
  void updateFowTexture(float t);
  void backupFowPixmaps();
  void restoreFowPixmaps();
  // Paints the terrain image from the map and the tileset.
  void computeTexture(const World *world);

  // Adds "Minimap" with one "fowPixmap1" child per non-zero byte of the new fog state.
  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // Lays the saved bytes over the new fog state; bytes not listed keep their value. A malformed
  // entry throws and changes nothing.
  void loadGame(const Shared::Xml::XmlNode *rootNode);

  Shared::Graphics::Texture2D *getTexture() const { return tex; }
  Shared::Graphics::Texture2D *getFowTexture() const { return fowTex; }
  // For the renderer's and the tests' view of the fog states; null without graphics.
  const Shared::Graphics::Pixmap2D *getFowPixmap0() const { return fowPixmap0.get(); }
  const Shared::Graphics::Pixmap2D *getFowPixmap1() const { return fowPixmap1.get(); }
  const Shared::Graphics::Pixmap2D *getFowPixmap1Copy() const { return fowPixmap1Copy.get(); }

 private:
  bool startsExplored() const;

  std::unique_ptr<Shared::Graphics::Pixmap2D> fowPixmap0;
  std::unique_ptr<Shared::Graphics::Pixmap2D> fowPixmap1;
  std::unique_ptr<Shared::Graphics::Pixmap2D> fowPixmap0Copy;
  std::unique_ptr<Shared::Graphics::Pixmap2D> fowPixmap1Copy;
  Shared::Graphics::Texture2D *tex = nullptr;     // not owned: the renderer's game scope
  Shared::Graphics::Texture2D *fowTex = nullptr;  // not owned: the renderer's game scope
  bool fogOfWar = true;
  const GameSettings *gameSettings = nullptr;  // not owned
};

}  // namespace Game
}  // namespace Vrell
