// What the engine's loaders ask of the program's renderer: new textures and models that belong
// to the managers of one resource scope. The game's renderer implements it; loaders that read
// content (tech trees, tilesets) receive it so that they never depend on the game.
#pragma once

namespace Shared {
namespace Graphics {

class Texture2D;
class Model;

// The lifetimes of graphics resources: the global scope lives as long as the renderer, the menu
// scope as long as the main menu, the game scope as long as one match. The numbers are the ones
// callers pass around and must stay.
enum ResourceScope : int {
  rsGlobal = 0,
  rsMenu = 1,
  rsGame = 2,
};
constexpr int resourceScopeCount = 3;
static_assert(rsGame + 1 == resourceScopeCount, "the scopes are numbered from 0 without gaps");

class RendererInterface {
 public:
  virtual ~RendererInterface() = default;

  // Owned by the scope's texture or model manager, never by the caller. Null when the program
  // runs without graphics (headless, or before a renderer can make them).
  virtual Texture2D *newTexture2D(ResourceScope rs) = 0;
  virtual Model *newModel(ResourceScope rs) = 0;
};

}  // namespace Graphics
}  // namespace Shared
