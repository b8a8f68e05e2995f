// The game's renderer, one per process. So far it draws what the shell and the program states
// need of it: clearing, the 2D menu projection, the program's message box (its frame and button,
// and its text on standard error, since no font is loaded yet), the 2D pointer and the buffer
// swap. Headless it draws nothing. It makes no textures or models yet: loaders get none from
// it, as a headless program does. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/renderer_interface.h"

namespace Shared {
namespace Graphics {
class ParticleManager;
class ParticleSystem;
class Texture3D;
class UnitParticleSystem;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class Game;
class GraphicMessageBox;
class Object;
class Program;
class Unit;

class Renderer : public Shared::Graphics::RendererInterface {
 public:
  static Renderer &getInstance();
  // Puts another renderer in the place of the game's (a test's recording one); nullptr restores
  // the game's. The caller keeps ownership.
  static void replaceInstance(Renderer *replacement);

  Renderer(const Renderer &) = delete;
  Renderer &operator=(const Renderer &) = delete;
  ~Renderer() override;

  // None, whatever the scope, until the renderer draws content.
  Shared::Graphics::Texture2D *newTexture2D(Shared::Graphics::ResourceScope rs) override;
  Shared::Graphics::Model *newModel(Shared::Graphics::ResourceScope rs) override;

  // Global set-up once the OpenGL context is current.
  virtual void init();
  // Final shutdown.
  virtual void end();

  // The colour and depth buffers, or the depth buffer only.
  virtual void clearBuffers();
  virtual void clearZBuffer();
  // The orthographic projection of the 1000 x 750 virtual screen, for menus and the interface.
  virtual void reset2d();
  // Nothing for a box that is not visible.
  virtual void renderMessageBox(const GraphicMessageBox *box);
  // The game's own pointer at (x, y) with its animation step (0 to 99); drawn only while the
  // system pointer is hidden and the setting "No2DMouseRendering" leaves it on.
  virtual void renderMouse2d(int x, int y, int anim, float fade = 0.0f);
  // Presents the frame.
  virtual void swapBuffers();

  void setProgram(Program *value) { program = value; }
  Program *getProgram() const { return program; }
  static bool isEnded() { return rendererEnded; }

  // What the map, units and factions ask of the renderer and, through it, of the running game.
  // Without graphics there are no textures or models, and particle systems are held by the
  // particle manager of their scope until they have faded.

  // The running match; none outside one, where the world frame counts as 0.
  virtual Game *getGame() const { return nullptr; }
  // Owned by the scope's texture manager; none until the renderer draws content.
  virtual Shared::Graphics::Texture3D *newTexture3D(Shared::Graphics::ResourceScope rs);
  // The scope's particle manager takes the system and its children over and deletes them once
  // they have faded, so every stored pointer is tested with validateParticleSystemStillExists
  // before use.
  virtual void manageParticleSystem(Shared::Graphics::ParticleSystem *particleSystem,
                                    Shared::Graphics::ResourceScope rs);
  virtual bool validateParticleSystemStillExists(Shared::Graphics::ParticleSystem *particleSystem,
                                                 Shared::Graphics::ResourceScope rs) const;
  // Deletes the listed systems that the scope's manager holds, at once, and empties the list.
  virtual void cleanupParticleSystems(
      std::vector<Shared::Graphics::ParticleSystem *> &particleSystems,
      Shared::Graphics::ResourceScope rs);
  virtual void cleanupUnitParticleSystems(
      std::vector<Shared::Graphics::UnitParticleSystem *> &particleSystems,
      Shared::Graphics::ResourceScope rs);
  // Advances the scope's systems once and deletes those that have faded.
  virtual void updateParticleManager(Shared::Graphics::ResourceScope rs, int renderFps = -1);
  // Systems restored from a saved game wait here until the game starts and hands them over with
  // manageDeferredParticleSystems.
  virtual void deferParticleSystem(
      std::pair<Shared::Graphics::ParticleSystem *, Shared::Graphics::ResourceScope> deferred);
  virtual void manageDeferredParticleSystems();
  // Drop a map object or a unit from the cached lists of what the camera sees, so that none
  // keeps a pointer to it after its destruction.
  virtual void forgetObject(Object *object);
  virtual void forgetUnit(Unit *unit);

 protected:
  Renderer();

 private:
  Program *program = nullptr;
  // Frames presented so far, and the frame in which the box was last drawn with the text last
  // written to standard error: a box is reported once per showing.
  long long frameCount = 0;
  long long lastBoxFrame = -2;
  std::string reportedBoxText;
  // One per resource scope.
  std::unique_ptr<Shared::Graphics::ParticleManager>
      particleManager[Shared::Graphics::resourceScopeCount];
  std::vector<std::pair<Shared::Graphics::ParticleSystem *, Shared::Graphics::ResourceScope>>
      deferredParticleSystems;

  static bool rendererEnded;
};

}  // namespace Game
}  // namespace Vrell
