/*
 * Loads the menu's scene from the menu file and moves it on by one step per update. The
 * constructor creates water texture and models in the renderer's rsMenu scope and keeps plain
 * pointers to them. update turns rates per second into shares per step through
 * GameConstants::updateFps, for the raindrops, the brightening and the model animation. A camera
 * glide is set up by startCameraTransition and carried out by update. The rain system belongs to
 * the particle manager, so it is looked up there before it is touched again.
 */
#include "menu/menu_background.h"

#include <algorithm>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "graphics/model.h"
#include "graphics/particle.h"
#include "graphics/quaternion.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "util/properties.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Camera;
using Shared::Graphics::rsMenu;
using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec3f;

namespace {

constexpr const char *waterTextureFile = "data/core/menu/textures/water.tga";
constexpr const char *characterFilePrefix = "data/core/menu/about_models/character";
// The single-precision pi of the menu file's angles.
constexpr float menuPi = 3.1415925f;
// The rain's emitter: falling at 12 and blown at 4 world units per second from 25 units up.
constexpr float rainSpeed = 12.0f;
constexpr float rainEmissionRate = 25.0f;
constexpr float rainWindAngle = -90.0f;  // degrees
constexpr float rainWindSpeed = 4.0f;
constexpr float rainHeight = 25.0f;
constexpr float rainRadius = 30.0f;
constexpr float rainAlpha = 0.2f;
// The scene brightens and the models animate by shares of 0.6 per second.
constexpr float brightnessPerSecond = 0.6f;

Vec3f readVec3f(const Shared::Xml::XmlNode *node) {
  return Vec3f(node->getAttribute("x")->getFloatValue(), node->getAttribute("y")->getFloatValue(),
               node->getAttribute("z")->getFloatValue());
}

bool rainEffectMenu() {
  return Config::getInstance().getBool("RainEffectMenu", "true");
}

double updateFps() {
  return static_cast<double>(GameConstants::updateFps);
}

}  // namespace

// 180 degrees give 180 * 2 * menuPi / 360 = menuPi. The sum is done in double and rounded to float
// once, at the end.
float menuDegreesToRadians(float degrees) {
  return static_cast<float>(static_cast<double>(degrees) * 2.0 * static_cast<double>(menuPi) /
                            360.0);
}

Camera readMenuCamera(const Shared::Xml::XmlNode *cameraNode, const std::string &name) {
  Camera result;
  result.setPosition(readVec3f(cameraNode->getChild(name + "-position")));
  const Vec3f degrees = readVec3f(cameraNode->getChild(name + "-rotation"));
  // The file's Euler angles become a quaternion, the form that update interpolates during a glide.
  result.setOrientation(Shared::Graphics::Quaternion(Shared::Graphics::EulerAngles(
      menuDegreesToRadians(degrees.x), menuDegreesToRadians(degrees.y),
      menuDegreesToRadians(degrees.z))));
  return result;
}

MenuBackground::MenuBackground() {
  const std::string data = getReadWriteDataPath(GameConstants::dataPathKey);
  Shared::Xml::XmlTree xmlTree(Shared::Xml::xmlEngineRapidXml);
  xmlTree.load(resolveCoreDataPath(data, menuFile),
               Shared::Util::Properties::buildTagReplacementMap());
  const Shared::Xml::XmlNode *root = xmlTree.getRootNode();
  Renderer &renderer = Renderer::getInstance();

  const Shared::Xml::XmlNode *waterNode = root->getChild("water");
  water = waterNode->getAttribute("value")->getBoolValue();
  if (water) {
    // The height is read only with water on, just as the density below is read only with fog on.
    waterHeight = waterNode->getAttribute("height")->getFloatValue();
    if (Shared::Graphics::Texture2D *texture = renderer.newTexture2D(rsMenu); texture != nullptr) {
      texture->getPixmap()->init(4);
      texture->load(resolveCoreDataPath(data, waterTextureFile));
      waterTexture = texture;
    }
  }

  const Shared::Xml::XmlNode *fogNode = root->getChild("fog");
  fog = fogNode->getAttribute("value")->getBoolValue();
  if (fog) fogDensity = fogNode->getAttribute("density")->getFloatValue();

  if (rainEffectMenu()) {
    rain = root->getChild("rain")->getAttribute("value")->getBoolValue();
    if (rain) createRain();
  }

  const Shared::Xml::XmlNode *cameraNode = root->getChild("camera");
  camera = readMenuCamera(cameraNode, "start");

  // Menu files without this node get the default model.
  mainModelFile =
      root->hasChild("menu-background-model")
          ? root->getChild("menu-background-model")->getAttribute("value")->getRestrictedValue()
          : std::string(defaultMainModelFile);
  if (Shared::Graphics::Model *model = renderer.newModel(rsMenu); model != nullptr) {
    model->load(resolveCoreDataPath(data, mainModelFile));
    mainModel = model;
  }
  for (int i = 0; i < characterCount; ++i) {
    Shared::Graphics::Model *model = renderer.newModel(rsMenu);
    // A null model leaves its entry as it was, and the remaining characters are still loaded.
    if (model == nullptr) continue;
    model->load(resolveCoreDataPath(data, characterFilePrefix + std::to_string(i) + ".v3d"));
    characterModels[index(i)] = model;
  }

  aboutPosition = readVec3f(cameraNode->getChild("about-position"));
  cameraNode->getChild("about-rotation");
}

MenuBackground::~MenuBackground() {
  removeRain();
}

void MenuBackground::createRain() {
  // Replacing the pointer here would lose track of a system that the manager still runs.
  if (rainSystem != nullptr) return;
  const float fps = static_cast<float>(GameConstants::updateFps);
  auto *system = new Shared::Graphics::RainParticleSystem(rainParticleCount);
  // Speeds are handed over per step: at 40 updates a second, 12 would become 12 / 40 = 0.3 world
  // units. The emission rate below is passed undivided.
  system->setSpeed(rainSpeed / fps);
  system->setEmissionRate(rainEmissionRate);
  system->setWind(rainWindAngle, rainWindSpeed / fps);
  system->setPos(Vec3f(0.0f, rainHeight, 0.0f));
  system->setColor(Shared::Graphics::Vec4f(1.0f, 1.0f, 1.0f, rainAlpha));
  system->setRadius(rainRadius);
  // The manager owns it from here on.
  Renderer::getInstance().manageParticleSystem(system, rsMenu);
  rainSystem = system;
  for (int i = 0; i < raindropCount; ++i) {
    raindropStates[index(i)] = static_cast<float>(sceneRandom.randRange(0, 1));
    placeRaindrop(i);
  }
}

void MenuBackground::removeRain() {
  if (rainSystem == nullptr) return;
  Renderer &renderer = Renderer::getInstance();
  // The manager may have dropped the system by now, so the pointer is used only after the renderer
  // confirms that it still holds it.
  if (renderer.validateParticleSystemStillExists(rainSystem, rsMenu)) {
    rainSystem->fade();
    std::vector<Shared::Graphics::ParticleSystem *> systems{rainSystem};
    renderer.cleanupParticleSystems(systems, rsMenu);
  }
  // Cleared in either case, since createRain does nothing while the pointer is set.
  rainSystem = nullptr;
}

void MenuBackground::placeRaindrop(int i) {
  // The two draws stand in statements of their own because the order of evaluation of function
  // arguments is not fixed, and x and z could swap their random numbers.
  const int x = sceneRandom.randRange(-raindropArea, raindropArea);
  const int z = sceneRandom.randRange(-raindropArea, raindropArea);
  raindropPos[index(i)] = Vec2f(static_cast<float>(x), static_cast<float>(z));
}

void MenuBackground::update() {
  const float fps = static_cast<float>(GameConstants::updateFps);
  // The setting is read at every step, so the rain starts or stops while the menu is shown,
  // whatever the menu file said.
  if (rainEffectMenu()) {
    if (!rain) {
      rain = true;
      createRain();
    }
    for (int i = 0; i < raindropCount; ++i) {
      float &state = raindropStates[index(i)];
      // A drop lasts about one second: its state climbs to 1, then goes back to 0 at a new random
      // place.
      state += 1.0f / fps;
      if (state >= 1.0f) {
        state = 0.0f;
        placeRaindrop(i);
      }
    }
  } else if (rain) {
    rain = false;
    removeRain();
  }

  if (transitionTarget != nullptr) {
    const double progress = static_cast<double>(transitionProgress);
    // The glide slows down as it nears the target: at progress 0 a step is (0.1 + 0.01) / 20 =
    // 0.0055, close to 1 it is about 0.01 / 20 = 0.0005. The 0.01 keeps the steps from shrinking
    // to nothing short of the end. The factor 60 / updateFps fits the step to the update rate, so
    // 30 updates a second take steps twice as large.
    transitionProgress = static_cast<float>(progress + ((1.0 - progress) / 10.0 + 0.01) / 20.0 *
                                                           (60.0 / updateFps()));
    // The last step passes 1 by up to one step's size; the camera stops at its target.
    const float t = std::min(transitionProgress, 1.0f);
    // Positions are interpolated from the stored start and not from the current camera, so t = 0.5
    // is exactly halfway.
    const Vec3f &from = transitionStart.getPosition();
    const Vec3f &to = transitionTarget->getPosition();
    const auto step = [t](float a, float b) {
      const float difference = b - a;
      const float moved = difference * t;
      return a + moved;
    };
    camera.setPosition(Vec3f(step(from.x, to.x), step(from.y, to.y), step(from.z, to.z)));
    camera.setOrientation(
        transitionStart.getOrientation().lerp(t, transitionTarget->getOrientation()));
    if (transitionProgress >= 1.0f) {
      // Dropping the target ends the glide and lets go of a camera that belongs to someone else.
      transitionTarget = nullptr;
      transitionProgress = 0.0f;
    }
  }

  if (fade <= 1.0f) {
    // Capped at 1; a scene that starts at 0 reaches full brightness after 1 / 0.6, about 1.7
    // seconds.
    fade = static_cast<float>(std::min(
        1.0, static_cast<double>(fade) + static_cast<double>(brightnessPerSecond) / updateFps()));
  }

  // A fifth of 0.6 makes 0.12 per second. The random part below adds up to the same again, so a
  // pass from 0 to 1 takes between roughly 4.2 and 8.3 seconds.
  const float animStep =
      static_cast<float>(static_cast<double>(brightnessPerSecond) / updateFps() / 5.0);
  anim += sceneRandom.randRange(0.0f, animStep) + animStep;
  // The excess is dropped, so a new pass begins at exactly 0 and the value left by update is at
  // most 1.
  if (anim > 1.0f) anim = 0.0f;
}

// Starts from where the camera stands now, so a switch in the middle of a glide does not make it
// jump. A null target stops the glide in place. The target is not owned and has to live until the
// glide ends or another call replaces it; MainMenu::setState makes such a call before it deletes a
// screen whose camera is the target.
void MenuBackground::startCameraTransition(const Camera *target) {
  transitionTarget = target;
  transitionStart = camera;
  transitionProgress = 0.0f;
}

}  // namespace Game
}  // namespace Vrell
