// The first screen of a normal start: for the configured time a 3D scene of the intro models
// seen through a fixed camera, timed texts and pictures from the current language and optional
// corner pictures, after an optional intro video played in full. Any key but Alt+Return, a click
// or the end of its time leaves it for the main menu. Timings, camera and switches come from the
// element "intro" of "data/core/menu/menu.xml".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/camera.h"
#include "graphics/vec.h"
#include "main/program_state.h"
#include "util/random_gen.h"

namespace Shared {
namespace Graphics {
class Font2D;
class Font3D;
class Model;
class Texture2D;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

// A timed text (with its fonts) or picture (with its size) of the intro; positions are
// virtual-screen pixels, -1 for centred; the time is milliseconds from the intro's start.
class IntroItem {
 public:
  IntroItem(const std::string &text, const Shared::Graphics::Vec2i &pos, int time,
            Shared::Graphics::Font2D *font, Shared::Graphics::Font3D *font3D)
      : text(text), pos(pos), time(time), font(font), font3D(font3D) {}
  IntroItem(Shared::Graphics::Texture2D *texture, const Shared::Graphics::Vec2i &pos,
            const Shared::Graphics::Vec2i &size, int time)
      : pos(pos), size(size), time(time), texture(texture) {}

  const std::string &getText() const { return text; }
  const Shared::Graphics::Vec2i &getPos() const { return pos; }
  const Shared::Graphics::Vec2i &getSize() const { return size; }
  int getTime() const { return time; }
  Shared::Graphics::Font2D *getFont() const { return font; }
  Shared::Graphics::Font3D *getFont3D() const { return font3D; }
  Shared::Graphics::Texture2D *getTexture() const { return texture; }

 private:
  std::string text;
  Shared::Graphics::Vec2i pos;
  Shared::Graphics::Vec2i size;
  int time = 0;
  Shared::Graphics::Font2D *font = nullptr;
  Shared::Graphics::Font3D *font3D = nullptr;
  Shared::Graphics::Texture2D *texture = nullptr;
};

class Intro : public ProgramState {
 public:
  // Milliseconds; each construction resets them before the menu file may replace them.
  static int introTime;
  static int appearTime;
  static int showTime;
  static int disappearTime;
  static constexpr int defaultIntroTime = 3000;
  static constexpr int defaultAppearTime = 500;
  static constexpr int defaultShowTime = 500;
  static constexpr int defaultDisappearTime = 500;
  // Texts and pictures are read for "IntroText1" to this number.
  static constexpr int maxIntroItems = 99;
  // The size of a picture item whose texture could not be made (headless).
  static constexpr int missingPictureWidth = 256;
  static constexpr int missingPictureHeight = 128;

  // May block while the intro video plays.
  explicit Intro(Program *program);
  ~Intro() override;

  void render() override;
  void update() override;
  void mouseUpLeft(int x, int y) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void keyDown(SDL_KeyboardEvent key) override;

  // One text's cycle: appear, show and twice the disappear time.
  static int cycleTime() { return appearTime + showTime + 2 * disappearTime; }
  // The model shown after modelIndex at elapsedMs: each of count models takes an equal share of
  // the time from modelShowTime to introTime, the last one until the end.
  static int nextModelIndex(int modelIndex, int count, int elapsedMs, int modelShowTime);
  // Where corner picture k of size tw x th stands on a w x h screen; the ninth place (k mod 9 =
  // 8) has none of its own and keeps previous, the place of the picture before it.
  static Shared::Graphics::Vec2i cornerPicturePosition(int k, int tw, int th, int w, int h,
                                                       const Shared::Graphics::Vec2i &previous);
  // The alpha of an item d ms after its time (at most 1), 0 outside its appear, show and
  // disappear span.
  static float itemAlpha(int d);

  const std::vector<std::unique_ptr<IntroItem>> &getTexts() const { return texts; }
  int getModelShowTime() const { return modelShowTime; }
  int getModelCount() const { return static_cast<int>(models.size()); }
  int getTimer() const { return timer; }

 private:
  void readMenuFile();
  void loadModels();
  void shuffleModels();
  // Returns c, the counter of the default start times, as the texts leave it.
  int readTexts(int screenW, int screenH);
  void placeCornerPictures(int count, int interval, bool shuffled, int start, int screenW,
                           int screenH);
  void playIntroVideo();
  void leaveForMainMenu();

  std::vector<std::unique_ptr<IntroItem>> texts;
  int timer = 0;
  int mouseX = 0;
  int mouseY = 0;
  int mouse2dAnim = 0;
  int modelIndex = 0;
  float minAnimSpeed = 0.0f;
  float maxAnimSpeed = 0.0f;
  std::vector<Shared::Graphics::Model *> models;
  Shared::Graphics::Camera camera;
  Shared::Util::RandomGen random;
  float anim = 0.0f;
  float fade = 0.0f;
  Shared::Graphics::Vec3f startPosition{5.0f, 10.0f, 40.0f};
  int modelShowTime = 0;
  bool exitAfterIntroVideo = false;

  // What the menu file asks for.
  bool showModels = false;
  bool shuffleModelOrder = false;
  int pictureCount = 0;
  int pictureInterval = 0;
  bool shufflePictures = false;
};

}  // namespace Game
}  // namespace Vrell
