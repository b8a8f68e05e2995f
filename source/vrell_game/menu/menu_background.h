// The animated 3D scene behind the main menu, as the renderer draws it: the background model, the
// about screen's characters, a water plane with raindrop splashes, rain, fog, and the camera that
// glides between the menu screens' viewpoints. The main menu owns it, fills it from the menu file
// and steps it at the world rate; the renderer only reads it. Main thread only.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "graphics/camera.h"
#include "graphics/vec.h"
#include "util/random_gen.h"

namespace Shared {
namespace Graphics {
class Model;
class Texture2D;
class RainParticleSystem;
}  // namespace Graphics
namespace Xml {
class XmlNode;
}  // namespace Xml
}  // namespace Shared

namespace Vrell {
namespace Game {

class MenuBackground {
 public:
  // The drops that fall on the water while it rains.
  static constexpr int raindropCount = 1000;
  // The about screen's characters, left to right.
  static constexpr int characterCount = 5;
  // Raindrop splashes land in this square around the origin, in world units.
  static constexpr int raindropArea = 32;
  static constexpr int rainParticleCount = 4000;
  // The file of the scene and of every menu screen's camera, below the core data folder.
  static constexpr const char *menuFile = "data/core/menu/menu.xml";
  static constexpr const char *defaultMainModelFile = "data/core/menu/main_model/menu_main.v3d";

  // Reads the menu file and creates the models and the water texture through the renderer's menu
  // scope (none headless). The XML layer's errors leave here.
  MenuBackground();
  // A scene of no file, filled through its setters.
  struct Empty {};
  explicit MenuBackground(Empty) {}
  // Removes the rain.
  ~MenuBackground();
  MenuBackground(const MenuBackground &) = delete;
  MenuBackground &operator=(const MenuBackground &) = delete;

  // One step per world update; allocates nothing unless the rain is switched back on.
  void update();
  // The camera glides from where it stands now to the target, which must outlive the transition.
  void startCameraTransition(const Shared::Graphics::Camera *target);

  // Models and textures are the menu scope's; none is owned here. Null entries draw nothing.
  Shared::Graphics::Model *getMainModel() const { return mainModel; }
  void setMainModel(Shared::Graphics::Model *value) { mainModel = value; }
  // The main model's file below the core data folder, created or not.
  const std::string &getMainModelFile() const { return mainModelFile; }

  bool getWater() const { return water; }
  // World units.
  float getWaterHeight() const { return waterHeight; }
  const Shared::Graphics::Texture2D *getWaterTexture() const { return waterTexture; }
  void setWater(bool value, float height, const Shared::Graphics::Texture2D *texture) {
    water = value;
    waterHeight = height;
    waterTexture = texture;
  }

  bool getFog() const { return fog; }
  float getFogDensity() const { return fogDensity; }
  void setFog(bool value, float density) {
    fog = value;
    fogDensity = density;
  }

  // Raindrops fall only on water: without it they are not drawn.
  bool getRain() const { return rain; }
  void setRain(bool value) { rain = value; }
  // (x, z) of each drop, in world units.
  const Shared::Graphics::Vec2f &getRaindropPos(int i) const { return raindropPos[index(i)]; }
  void setRaindropPos(int i, const Shared::Graphics::Vec2f &value) {
    raindropPos[index(i)] = value;
  }
  // The current size of the drop's splash, 0 to 1.
  float getRaindropState(int i) const { return raindropStates[index(i)]; }
  void setRaindropState(int i, float value) { raindropStates[index(i)] = value; }
  // The falling rain, which the renderer's menu-scope particle manager owns; null without rain.
  const Shared::Graphics::RainParticleSystem *getRainSystem() const { return rainSystem; }

  const Shared::Graphics::Camera *getCamera() const { return &camera; }
  Shared::Graphics::Camera *getCamera() { return &camera; }
  const Shared::Graphics::Camera *getTransitionTarget() const { return transitionTarget; }
  float getTransitionProgress() const { return transitionProgress; }

  Shared::Graphics::Model *getCharacterModel(int i) const { return characterModels[index(i)]; }
  void setCharacterModel(int i, Shared::Graphics::Model *value) {
    characterModels[index(i)] = value;
  }

  // The key-frame phase of every model, 0 to 1.
  float getAnim() const { return anim; }
  void setAnim(float value) { anim = value; }
  // The scene's brightness, 0 to 1, rising once after the scene is built.
  float getFade() const { return fade; }
  void setFade(float value) { fade = value; }

  // The camera position of the about screen: the characters show while the camera is near it.
  const Shared::Graphics::Vec3f &getAboutPosition() const { return aboutPosition; }
  void setAboutPosition(const Shared::Graphics::Vec3f &value) { aboutPosition = value; }

 private:
  static std::size_t index(int i) { return static_cast<std::size_t>(i); }
  void createRain();
  void removeRain();
  void placeRaindrop(int i);

  Shared::Graphics::Model *mainModel = nullptr;
  std::string mainModelFile;
  bool water = false;
  float waterHeight = 0.0f;
  const Shared::Graphics::Texture2D *waterTexture = nullptr;
  bool fog = false;
  float fogDensity = 0.0f;
  bool rain = false;
  std::array<Shared::Graphics::Vec2f, raindropCount> raindropPos{};
  std::array<float, raindropCount> raindropStates{};
  Shared::Graphics::RainParticleSystem *rainSystem = nullptr;
  Shared::Graphics::Camera camera;
  Shared::Graphics::Camera transitionStart;
  const Shared::Graphics::Camera *transitionTarget = nullptr;
  float transitionProgress = 0.0f;
  // Unseeded: every scene draws the same raindrops.
  Shared::Util::RandomGen sceneRandom;
  std::array<Shared::Graphics::Model *, characterCount> characterModels{};
  float anim = 0.0f;
  float fade = 0.0f;
  Shared::Graphics::Vec3f aboutPosition;
};

// Degrees of the menu file in radians: times 2 pi / 360 with pi in single precision, computed in
// double.
float menuDegreesToRadians(float degrees);
// A camera from the "<name>-position" and "<name>-rotation" (degrees) children of the menu file's
// "camera" node; a missing child or attribute raises the XML layer's error.
Shared::Graphics::Camera readMenuCamera(const Shared::Xml::XmlNode *cameraNode,
                                        const std::string &name);

}  // namespace Game
}  // namespace Vrell
