// Particle systems: small emitters that own a fixed pool of particles, create new ones at a
// fractional rate each world update, move them, fade their colour and size with their
// remaining energy and let them die. This file holds the base and the simple kinds (fire for
// burning units, rain and snow for the weather); the game's effects with children, models and
// trajectories are in game_particle.h, the list that owns and advances them in
// particle_manager.h.
//
// Particles are visual: each system draws from its own RandomGen (never seeded, so systems built
// alike draw alike), never from the world's generators. They are advanced once per world update,
// not per rendered frame, and nothing here allocates after construction or loading.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/vec.h"
#include "util/random_gen.h"

namespace Shared {
namespace Xml {
class XmlNode;
}

namespace Graphics {

class Texture;
class ModelRenderer;
class ParticleRenderer;
class ParticleSystem;

// Degrees to radians everywhere in the particle code use this single-precision pi.
constexpr float particlePi = 3.1415925f;
constexpr float particleTwoPi = 2.0f * particlePi;  // 6.2831850

inline float particleDegreesToRadians(float degrees) {
  return degrees * 2.0f * particlePi / 360.0f;
}

// A plain value record, copied whole when a slot is reused.
class Particle {
 public:
  Vec3f pos;
  // The previous position; the other end of a line particle.
  Vec3f lastPos;
  // Displacement per update.
  Vec3f speed;
  // Change of speed per update.
  Vec3f accel;
  Vec4f color;
  // Edge length of its quad.
  float size = 0.0f;
  // Remaining life in updates.
  int32_t energy = 0;

  const Vec3f &getPos() const { return pos; }
  const Vec3f &getLastPos() const { return lastPos; }
  const Vec3f &getSpeed() const { return speed; }
  const Vec3f &getAccel() const { return accel; }
  const Vec4f &getColor() const { return color; }
  float getSize() const { return size; }
  int32_t getEnergy() const { return energy; }
};

// Told once when the system it observes starts to fade. A system owns its observer and deletes
// it with itself, except that fading hands the observer over: from its update on the observer
// owns itself (the game's damage dealer deletes itself there).
class ParticleObserver {
 public:
  virtual ~ParticleObserver() = default;
  virtual void update(ParticleSystem *particleSystem) = 0;
  // Writes the observer's own node under the system's node.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) = 0;
  virtual void loadGame(const Shared::Xml::XmlNode *rootNode, void *genericData) = 0;
};

// Rebuilds a saved observer from the system's own node, which holds the observer's node; the
// caller owns the result. Throwing refuses the saved game.
using ParticleObserverLoader =
    std::function<ParticleObserver *(const Shared::Xml::XmlNode *systemNode)>;

class ParticleSystem {
 public:
  // Stored as 32-bit integers; a loaded value outside the three acts like sPlay.
  enum State : int32_t {
    sPause = 0,  // nothing moves, nothing is emitted
    sPlay = 1,
    sFade = 2,  // the live particles live on, nothing new is emitted
  };
  enum BlendMode : int32_t {
    bmNormal = 0,  // "normal"
    bmBlack = 1,   // "black"
  };

  // getKindCode values. kindAny stands for every kind where a kind is asked for.
  static constexpr int kindAny = 0;
  static constexpr int kindFire = 1;
  static constexpr int kindUnit = 2;
  static constexpr int kindRain = 3;
  static constexpr int kindSnow = 4;
  static constexpr int kindAttack = 5;
  static constexpr int kindSplash = 5;
  static constexpr int kindProjectile = 6;

  // Pools sized from a saved game are refused above this: counts beyond it are damage, not
  // effects (the game's largest pools hold 2000).
  static constexpr int maxLoadedParticleCount = 1000000;

  explicit ParticleSystem(int particleCount);
  virtual ~ParticleSystem();
  ParticleSystem(const ParticleSystem &) = delete;
  ParticleSystem &operator=(const ParticleSystem &) = delete;

  virtual int getKindCode() const = 0;
  // Once per world update.
  virtual void update();
  virtual void render(ParticleRenderer *particleRenderer, ModelRenderer *modelRenderer);
  virtual bool getVisible() const { return visible; }
  virtual std::string getTextureFileLoadDeferred() const { return textureFileLoadDeferred; }
  virtual int getTextureFileLoadDeferredId() const { return textureFileLoadDeferredId; }
  virtual int getTextureFileLoadDeferredFormat() const { return textureFileLoadDeferredFormat; }
  virtual int getTextureFileLoadDeferredComponents() const {
    return textureFileLoadDeferredComponents;
  }
  // These five set the value here and then on each child, last child first.
  virtual void setState(State state);
  virtual void setPos(const Vec3f &pos);
  virtual void setActive(bool active);
  virtual void setVisible(bool visible);
  // Also copies the colour into the red, green and blue of color and colorNoEnergy where the
  // team-colour flags ask for it.
  virtual void setFactionColor(const Vec3f &factionColor);
  // Stops emitting; hands the fading to the observer (once) and to every child.
  virtual void fade();
  virtual int getChildCount() const { return 0; }
  // Throws std::out_of_range for a bad index.
  virtual ParticleSystem *getChild(int i);
  // Adds this system's node under the given node.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode);
  // Fills the system from a node written by saveGame. The texture is not restored: its file name
  // waits in the deferred fields for the game to load it. An observer comes back through the
  // loader registered for its node name; one nobody registered for is dropped. A loader that
  // refuses its node stops the load before this system's own values change.
  virtual void loadGame(const Shared::Xml::XmlNode *rootNode);
  // The loader of saved observers whose node carries that name; an empty loader removes it.
  // Main thread only, like loading.
  static void setObserverLoader(const std::string &nodeName, ParticleObserverLoader loader);
  virtual void initParticle(Particle *p, int particleIndex);
  virtual void updateParticle(Particle *p);
  virtual bool deathTest(Particle *p);

  // Empty when no particle lives and the system is not paused.
  bool isEmpty() const;

  void setTexture(Texture *texture) { this->texture = texture; }
  void setEmissionRate(float emissionRate) { this->emissionRate = emissionRate; }
  void setMaxParticleEnergy(int maxParticleEnergy) { this->maxParticleEnergy = maxParticleEnergy; }
  void setVarParticleEnergy(int varParticleEnergy) { this->varParticleEnergy = varParticleEnergy; }
  void setParticleSize(float particleSize) { this->particleSize = particleSize; }
  void setSpeed(float speed) { this->speed = speed; }
  void setColor(const Vec4f &color) { this->color = color; }
  void setColorNoEnergy(const Vec4f &colorNoEnergy) { this->colorNoEnergy = colorNoEnergy; }
  // Takes ownership; an observer attached before is deleted.
  void setObserver(ParticleObserver *observer) { this->observer.reset(observer); }
  void setBlendMode(int blendMode) { this->blendMode = blendMode; }
  void setTeamcolorNoEnergy(bool value) { teamcolorNoEnergy = value; }
  void setTeamcolorEnergy(bool value) { teamcolorEnergy = value; }
  void setAlternations(int alternations) { this->alternations = alternations; }
  void setParticleSystemStartDelay(int delay) { particleSystemStartDelay = delay; }

  State getState() const { return state; }
  int getBlendMode() const { return blendMode; }
  bool getActive() const { return active; }
  int getAliveParticleCount() const { return aliveParticleCount; }
  int getParticleCount() const { return particleCount; }
  // The pool, whose first getAliveParticleCount() entries are alive.
  const std::vector<Particle> &getParticles() const { return particles; }
  const Particle *getParticle(int i) const { return &particles.at(static_cast<std::size_t>(i)); }
  Texture *getTexture() const { return texture; }
  const Vec3f &getPos() const { return pos; }
  const Vec4f &getColor() const { return color; }
  const Vec4f &getColorNoEnergy() const { return colorNoEnergy; }
  float getEmissionRate() const { return emissionRate; }
  float getEmissionState() const { return emissionState; }
  int getMaxParticleEnergy() const { return maxParticleEnergy; }
  int getVarParticleEnergy() const { return varParticleEnergy; }
  float getParticleSize() const { return particleSize; }
  float getSpeed() const { return speed; }
  const Vec3f &getFactionColor() const { return factionColor; }
  bool getTeamcolorNoEnergy() const { return teamcolorNoEnergy; }
  bool getTeamcolorEnergy() const { return teamcolorEnergy; }
  int getAlternations() const { return alternations; }
  int getParticleSystemStartDelay() const { return particleSystemStartDelay; }
  ParticleObserver *getObserver() const { return observer.get(); }
  const Shared::Util::RandomGen &getRandom() const { return random; }

  // "normal" and "black"; any other text throws korvane_runtime_error.
  static int strToBlendMode(const std::string &text);

 protected:
  // A free slot, or the weakest particle of a full pool; null when the pool has no slot at all.
  Particle *createParticle();

  std::vector<Particle> particles;
  Shared::Util::RandomGen random;
  int blendMode = bmNormal;
  State state = sPlay;
  bool active = true;
  bool visible = true;
  int aliveParticleCount = 0;
  int particleCount = 0;
  std::string textureFileLoadDeferred;
  int textureFileLoadDeferredId = 0;
  int textureFileLoadDeferredFormat = 0;
  int textureFileLoadDeferredComponents = 0;
  Texture *texture = nullptr;  // not owned
  Vec3f pos;
  Vec4f color{1.0f, 1.0f, 1.0f, 1.0f};
  Vec4f colorNoEnergy{0.0f, 0.0f, 0.0f, 0.0f};
  float emissionRate = 15.0f;
  // The fractional emission accumulator; starting at 1 makes the first update emit.
  float emissionState = 1.0f;
  int maxParticleEnergy = 250;
  int varParticleEnergy = 50;
  float particleSize = 1.0f;
  float speed = 1.0f;
  Vec3f factionColor{1.0f, 1.0f, 1.0f};
  bool teamcolorNoEnergy = false;
  bool teamcolorEnergy = false;
  int alternations = 0;
  int particleSystemStartDelay = 0;
  std::unique_ptr<ParticleObserver> observer;

 private:
  // Calls visit(name, member) for each member saved as a plain attribute after the texture.
  template <typename Visit>
  void visitSavedValues(Visit &visit);
};

// The weather and fire kinds turn a wind given as an angle and a speed into a vector.
Vec3f particleWindVector(float angleDegrees, float windSpeed);

// The fire, rain and snow kinds: spread over a radius around their position and blown by a wind.
class WindParticleSystem : public ParticleSystem {
 public:
  void setRadius(float radius) { this->radius = radius; }
  void setWind(float windAngle, float windSpeed) {
    this->windSpeed = particleWindVector(windAngle, windSpeed);
  }
  float getRadius() const { return radius; }
  const Vec3f &getWindSpeed() const { return windSpeed; }

 protected:
  WindParticleSystem(int particleCount, float radius)
      : ParticleSystem(particleCount), radius(radius) {}

  // Rain and snow: at the system's height over a random point of the square of the radius around
  // it, in the system's colour, with the weather's energy.
  void placeWeatherParticle(Particle *p);

  float radius;
  Vec3f windSpeed;
};

class FireParticleSystem : public WindParticleSystem {
 public:
  explicit FireParticleSystem(int particleCount);

  int getKindCode() const override { return kindFire; }
  void initParticle(Particle *p, int particleIndex) override;
  void updateParticle(Particle *p) override;
  void saveGame(Shared::Xml::XmlNode *rootNode) override;
  void loadGame(const Shared::Xml::XmlNode *rootNode) override;
};

class RainParticleSystem : public WindParticleSystem {
 public:
  explicit RainParticleSystem(int particleCount);

  int getKindCode() const override { return kindRain; }
  // Always as alpha-faded streaks, active or not.
  void render(ParticleRenderer *particleRenderer, ModelRenderer *modelRenderer) override;
  void initParticle(Particle *p, int particleIndex) override;
  bool deathTest(Particle *p) override;
};

class SnowParticleSystem : public WindParticleSystem {
 public:
  explicit SnowParticleSystem(int particleCount);

  int getKindCode() const override { return kindSnow; }
  void initParticle(Particle *p, int particleIndex) override;
  bool deathTest(Particle *p) override;
};

// Rain and snow particles fall for at most this many updates (250 seconds at 40 updates per
// second) unless they reach the ground first.
constexpr int32_t weatherParticleEnergy = 10000;

}  // namespace Graphics
}  // namespace Shared
