// The game's renderer, one per process. So far it draws what the shell and the program states
// need of it: clearing, the 2D menu projection, the program's message box (its frame and button,
// and its text on standard error, since no font is loaded yet), the 2D pointer and the buffer
// swap. Headless it draws nothing. It makes no textures or models yet: loaders get none from
// it, as a headless program does. Main thread only.
#pragma once

#include <string>

#include "graphics/renderer_interface.h"

namespace Vrell {
namespace Game {

class GraphicMessageBox;
class Program;

class Renderer : public Shared::Graphics::RendererInterface {
 public:
  static Renderer &getInstance();
  // Puts another renderer in the place of the game's (a test's recording one); nullptr restores
  // the game's. The caller keeps ownership.
  static void replaceInstance(Renderer *replacement);

  Renderer(const Renderer &) = delete;
  Renderer &operator=(const Renderer &) = delete;
  ~Renderer() override = default;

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

 protected:
  Renderer() = default;

 private:
  Program *program = nullptr;
  // Frames presented so far, and the frame in which the box was last drawn with the text last
  // written to standard error: a box is reported once per showing.
  long long frameCount = 0;
  long long lastBoxFrame = -2;
  std::string reportedBoxText;

  static bool rendererEnded;
};

}  // namespace Game
}  // namespace Vrell
