// The animated 3D scene behind the main menu, as the renderer draws it: the background model, the
// about screen's characters, a water plane with raindrop splashes, fog, and the camera that moves
// between the menu screens' viewpoints. The main menu owns it and fills it from its menu file; the
// renderer only reads it. Main thread only.
#pragma once

#include <array>
#include <cstddef>

#include "graphics/camera.h"
#include "graphics/vec.h"

namespace Shared {
namespace Graphics {
class Model;
class Texture2D;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class MenuBackground {
 public:
  // The drops that fall on the water while it rains.
  static constexpr int raindropCount = 1000;
  // The about screen's characters, left to right.
  static constexpr int characterCount = 5;

  // Models and textures are the menu scope's; none is owned here. Null entries draw nothing.
  Shared::Graphics::Model *getMainModel() const { return mainModel; }
  void setMainModel(Shared::Graphics::Model *value) { mainModel = value; }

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

  const Shared::Graphics::Camera *getCamera() const { return &camera; }
  Shared::Graphics::Camera *getCamera() { return &camera; }

  Shared::Graphics::Model *getCharacterModel(int i) const { return characterModels[index(i)]; }
  void setCharacterModel(int i, Shared::Graphics::Model *value) {
    characterModels[index(i)] = value;
  }

  // The key-frame phase of every model, 0 to 1.
  float getAnim() const { return anim; }
  void setAnim(float value) { anim = value; }
  // 0 to 1, rising while a menu fades in.
  float getFade() const { return fade; }
  void setFade(float value) { fade = value; }

  // The camera position of the about screen: the characters show while the camera is near it.
  const Shared::Graphics::Vec3f &getAboutPosition() const { return aboutPosition; }
  void setAboutPosition(const Shared::Graphics::Vec3f &value) { aboutPosition = value; }

 private:
  static std::size_t index(int i) { return static_cast<std::size_t>(i); }

  Shared::Graphics::Model *mainModel = nullptr;
  bool water = false;
  float waterHeight = 0.0f;
  const Shared::Graphics::Texture2D *waterTexture = nullptr;
  bool fog = false;
  float fogDensity = 0.0f;
  bool rain = false;
  std::array<Shared::Graphics::Vec2f, raindropCount> raindropPos{};
  std::array<float, raindropCount> raindropStates{};
  Shared::Graphics::Camera camera;
  std::array<Shared::Graphics::Model *, characterCount> characterModels{};
  float anim = 0.0f;
  float fade = 0.0f;
  Shared::Graphics::Vec3f aboutPosition;
};

}  // namespace Game
}  // namespace Vrell
