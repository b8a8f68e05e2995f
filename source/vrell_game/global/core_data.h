// The core data: the textures, sounds, music and fonts of "data/core" that the menus and the game
// share, one set per process. Its assets arrive with the image, font and sound readers; until
// then loading announces itself in the loading log and holds nothing. Main thread only.
#pragma once

namespace Shared {
namespace Graphics {
class Texture2D;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class CoreData {
 public:
  static CoreData &getInstance();
  // Puts another core data in the place of the game's (a test's recording one); nullptr restores
  // the game's. The caller keeps ownership.
  static void replaceInstance(CoreData *replacement);

  CoreData(const CoreData &) = delete;
  CoreData &operator=(const CoreData &) = delete;
  virtual ~CoreData() = default;

  virtual void load();
  // Releases what load made.
  virtual void cleanup();

  bool isLoaded() const { return loaded; }

  // The fire and smoke of burning units; none until the core textures load, and none headless.
  Shared::Graphics::Texture2D *getFireTexture() const { return fireTexture; }

 protected:
  CoreData() = default;

  Shared::Graphics::Texture2D *fireTexture = nullptr;  // owned by the global texture scope

 private:
  bool loaded = false;
};

}  // namespace Game
}  // namespace Vrell
