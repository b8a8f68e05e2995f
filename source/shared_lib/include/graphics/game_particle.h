// The game's effects: particle systems that can carry a model, be drawn as lines, hold child
// systems that follow them and fly along paths. A unit effect sits on a unit or map object
// (smoke, glow, auras); a projectile flies from a start to an end point and, on arrival, tells
// its observer (which deals the damage) and starts its linked splash.
//
// A projectile's arrival decides when damage is dealt, and a dedicated server runs these systems
// without graphics, so the path, the straight-line position, the progress along the path and
// the arrival test use the deterministic vector maths only. The drawn position and the heading
// of the children are visual.
#pragma once

#include <string>
#include <vector>

#include "graphics/particle.h"

namespace Shared {
namespace Graphics {

class Model;
class UnitParticleSystem;
class SplashParticleSystem;

class GameParticleSystem : public ParticleSystem {
 public:
  enum Primitive {
    pQuad = 0,  // "quad"
    pLine = 1,  // "line"
  };

  explicit GameParticleSystem(int particleCount);
  // Orphans and fades every child: the children belong to the particle manager and end by
  // themselves once faded.
  ~GameParticleSystem() override;

  void render(ParticleRenderer *particleRenderer, ModelRenderer *modelRenderer) override;
  // Places every child at pos - offset.
  void setPos(const Vec3f &pos) override;
  int getChildCount() const override { return static_cast<int>(children.size()); }
  ParticleSystem *getChild(int i) override;
  void saveGame(Shared::Xml::XmlNode *rootNode) override;
  // Children saved with the system come back as new unit systems that nobody manages yet: the
  // caller hands the system to a particle manager, which manages the children with it. The
  // model's file name waits in modelFileLoadDeferred for the game to load it.
  void loadGame(const Shared::Xml::XmlNode *rootNode) override;
  virtual std::string getModelFileLoadDeferred() const { return modelFileLoadDeferred; }

  // The child is not owned: the manager that manages this system owns it.
  void addChild(UnitParticleSystem *child);
  void removeChild(UnitParticleSystem *child);
  // Places every child at pos - offset.
  void setOffset(const Vec3f &offset);
  void setModel(Model *model) { this->model = model; }
  void setModelCycle(float modelCycle) { this->modelCycle = modelCycle; }
  void setPrimitive(int primitive) { this->primitive = primitive; }
  void setDirection(const Vec3f &direction) { this->direction = direction; }
  // The model's animation phase in [0, 1], for this system (when it has a model) and every
  // child: relative progress when the model has no cycle, else the phase of absolute within it.
  void setTween(float relative, float absolute);

  Model *getModel() const { return model; }
  float getModelCycle() const { return modelCycle; }
  int getPrimitive() const { return primitive; }
  const Vec3f &getOffset() const { return offset; }
  const Vec3f &getDirection() const { return direction; }
  float getTween() const { return tween; }
  const std::vector<UnitParticleSystem *> &getChildren() const { return children; }

  // "quad" and "line"; any other text throws korvane_runtime_error.
  static int strToPrimitive(const std::string &text);

 protected:
  std::vector<UnitParticleSystem *> children;  // not owned
  int primitive = pQuad;
  std::string modelFileLoadDeferred;
  Model *model = nullptr;  // not owned
  float modelCycle = 0.0f;
  Vec3f offset;
  Vec3f direction{0.0f, 1.0f, 0.0f};
  float tween = 0.0f;
};

class UnitParticleSystem : public GameParticleSystem {
 public:
  enum Shape {
    shapeLinear = 0,     // "linear"
    shapeSpherical = 1,  // "spherical"
    shapeConical = 2,    // "conical"
  };

  // Set by the day-night clock every world update and shared by all unit systems.
  static bool isNight;
  static Vec3f lightColor;

  explicit UnitParticleSystem(int particleCount);
  // Leaves its parent's child list first.
  ~UnitParticleSystem() override;

  int getKindCode() const override { return kindUnit; }
  void update() override;
  // A child that ends by itself (a lifetime still running, or an emission rate that still
  // falls) ignores the call.
  void fade() override;
  // Only while the time of day shows this effect.
  bool getVisible() const override;
  void initParticle(Particle *p, int particleIndex) override;
  void updateParticle(Particle *p) override;
  void saveGame(Shared::Xml::XmlNode *rootNode) override;
  // Given the system's own "UnitParticleSystem" node; leaves the parent empty.
  void loadGame(const Shared::Xml::XmlNode *rootNode) override;

  // Fractions of the owner's skill cycle in which the effect runs; kept for the owner.
  virtual void setStartTime(float startTime) { this->startTime = startTime; }
  virtual float getStartTime() const { return startTime; }
  virtual void setEndTime(float endTime) { this->endTime = endTime; }
  virtual float getEndTime() const { return endTime; }

  // Degrees; here and in every descendant.
  void setRotation(float rotation);
  void setWind(float windAngle, float windSpeed) {
    this->windSpeed = particleWindVector(windAngle, windSpeed);
  }
  void setRadius(float radius) { this->radius = radius; }
  void setMinRadius(float minRadius) { this->minRadius = minRadius; }
  void setCRotation(const Vec3f &cRotation) { this->cRotation = cRotation; }
  void setRelative(bool relative) { this->relative = relative; }
  void setRelativeDirection(bool relativeDirection) { this->relativeDirection = relativeDirection; }
  void setFixed(bool fixed) { this->fixed = fixed; }
  void setShape(int shape) { this->shape = shape; }
  // Degrees.
  void setAngle(float angle) { this->angle = angle; }
  void setSizeNoEnergy(float sizeNoEnergy) { this->sizeNoEnergy = sizeNoEnergy; }
  void setGravity(float gravity) { this->gravity = gravity; }
  void setIsVisibleAtNight(bool value) { isVisibleAtNight = value; }
  void setIsVisibleAtDay(bool value) { isVisibleAtDay = value; }
  void setIsDaylightAffected(bool value) { isDaylightAffected = value; }
  void setRadiusBasedStartenergy(bool value) { radiusBasedStartenergy = value; }
  void setStaticParticleCount(int count) { staticParticleCount = count; }
  void setDelay(int delay) { this->delay = delay; }
  void setLifetime(int lifetime) { this->lifetime = lifetime; }
  void setEmissionRateFade(float emissionRateFade) { this->emissionRateFade = emissionRateFade; }

  float getRadius() const { return radius; }
  float getMinRadius() const { return minRadius; }
  const Vec3f &getWindSpeed() const { return windSpeed; }
  const Vec3f &getCRotation() const { return cRotation; }
  const Vec3f &getFixedAddition() const { return fixedAddition; }
  const Vec3f &getOldPosition() const { return oldPosition; }
  bool getEnergyUp() const { return energyUp; }
  bool getRelative() const { return relative; }
  bool getRelativeDirection() const { return relativeDirection; }
  bool getFixed() const { return fixed; }
  int getShape() const { return shape; }
  float getAngle() const { return angle; }
  float getSizeNoEnergy() const { return sizeNoEnergy; }
  float getGravity() const { return gravity; }
  float getRotation() const { return rotation; }
  bool getIsVisibleAtNight() const { return isVisibleAtNight; }
  bool getIsVisibleAtDay() const { return isVisibleAtDay; }
  bool getIsDaylightAffected() const { return isDaylightAffected; }
  bool getRadiusBasedStartenergy() const { return radiusBasedStartenergy; }
  int getStaticParticleCount() const { return staticParticleCount; }
  int getDelay() const { return delay; }
  int getLifetime() const { return lifetime; }
  float getEmissionRateFade() const { return emissionRateFade; }
  GameParticleSystem *getParent() const { return parent; }

  // "linear", "spherical" and "conical"; any other text throws korvane_runtime_error.
  static int strToShape(const std::string &text);

 private:
  friend class GameParticleSystem;  // sets and clears parent

  // Calls visit(name, member) for each member this class saves as an attribute.
  template <typename Visit>
  void visitSavedValues(Visit &visit);

  float radius = 0.5f;
  // Inner radius of the cone shapes.
  float minRadius = 0.0f;
  // Kept and saved; no effect on motion.
  Vec3f windSpeed;
  Vec3f cRotation{1.0f, 1.0f, 1.0f};
  // The emitter's movement of the last update, which fixed particles follow.
  Vec3f fixedAddition;
  Vec3f oldPosition;
  // Direction of the energy pulse of static particles.
  bool energyUp = false;
  float startTime = 0.0f;
  float endTime = 1.0f;
  // Offset and direction turn with rotation.
  bool relative = false;
  // With relative, the speed turns too.
  bool relativeDirection = true;
  bool fixed = false;
  int shape = shapeLinear;
  float angle = 0.0f;
  float sizeNoEnergy = 1.0f;
  float gravity = 0.0f;
  // Heading of the owner in degrees.
  float rotation = 0.0f;
  bool isVisibleAtNight = true;
  bool isVisibleAtDay = true;
  // The colour is multiplied by the daylight colour.
  bool isDaylightAffected = false;
  // The energy shrinks with the distance from the centre.
  bool radiusBasedStartenergy = false;
  // Above 0 particles pulse instead of dying while the system plays.
  int staticParticleCount = 0;
  // Updates before a child starts.
  int delay = 0;
  // Updates a child lives before it fades; -1 is unlimited.
  int lifetime = -1;
  // Subtracted from emissionRate every update.
  float emissionRateFade = 0.0f;
  GameParticleSystem *parent = nullptr;
};

class AttackParticleSystem : public GameParticleSystem {
 public:
  explicit AttackParticleSystem(int particleCount);

  int getKindCode() const override { return kindAttack; }
  void saveGame(Shared::Xml::XmlNode *rootNode) override;
  // Given the system's own "AttackParticleSystem" node.
  void loadGame(const Shared::Xml::XmlNode *rootNode) override;
  // Called once after the system is configured.
  virtual void initEmissionFade() {}

  void setSizeNoEnergy(float sizeNoEnergy) { this->sizeNoEnergy = sizeNoEnergy; }
  void setGravity(float gravity) { this->gravity = gravity; }
  float getSizeNoEnergy() const { return sizeNoEnergy; }
  float getGravity() const { return gravity; }

 protected:
  // Colour and size of a particle at energy ratio t.
  void interpolate(Particle *p, float t) const;

  float sizeNoEnergy = 0.0f;
  float gravity = 0.0f;

 private:
  // Calls visit(name, member) for each member this class saves as an attribute.
  template <typename Visit>
  void visitSavedValues(Visit &visit);
};

class ProjectileParticleSystem : public AttackParticleSystem {
 public:
  enum Trajectory {
    trajectoryLinear = 0,     // "linear"
    trajectoryParabolic = 1,  // "parabolic"
    trajectorySpiral = 2,     // "spiral"
  };

  // Within this distance of its end point (world units) a projectile has arrived.
  static constexpr float arrivalDistance = 0.5f;

  explicit ProjectileParticleSystem(int particleCount);
  // Unlinks the splash. An observer not yet told is deleted uncalled.
  ~ProjectileParticleSystem() override;

  int getKindCode() const override { return kindProjectile; }
  void update() override;
  void initParticle(Particle *p, int particleIndex) override;
  void updateParticle(Particle *p) override;
  void saveGame(Shared::Xml::XmlNode *rootNode) override;
  // Given the system's own "ProjectileParticleSystem" node. A saved splash comes back as a new
  // linked splash that nobody manages yet: the caller hands it to a particle manager.
  void loadGame(const Shared::Xml::XmlNode *rootNode) override;

  // Aims the projectile; the offset is taken in the path's own frame.
  void setPath(const Vec3f &startPos, const Vec3f &endPos);
  // The splash waits invisible and paused until the projectile arrives. Not owned.
  void link(SplashParticleSystem *splash);

  void setTrajectory(int trajectory) { this->trajectory = trajectory; }
  void setTrajectorySpeed(float value) { trajectorySpeed = value; }
  void setTrajectoryScale(float value) { trajectoryScale = value; }
  void setTrajectoryFrequency(float value) { trajectoryFrequency = value; }

  SplashParticleSystem *getSplash() const { return splash; }
  const Vec3f &getLastPos() const { return lastPos; }
  const Vec3f &getStartPos() const { return startPos; }
  const Vec3f &getEndPos() const { return endPos; }
  const Vec3f &getFlatPos() const { return flatPos; }
  const Vec3f &getXVector() const { return xVector; }
  const Vec3f &getYVector() const { return yVector; }
  const Vec3f &getZVector() const { return zVector; }
  int getTrajectory() const { return trajectory; }
  float getTrajectorySpeed() const { return trajectorySpeed; }
  float getTrajectoryScale() const { return trajectoryScale; }
  float getTrajectoryFrequency() const { return trajectoryFrequency; }

  // "linear", "parabolic" and "spiral"; any other text throws korvane_runtime_error.
  static int strToTrajectory(const std::string &text);

 private:
  friend class SplashParticleSystem;  // clears splash

  // Calls visit(name, member) for each member this class saves as an attribute.
  template <typename Visit>
  void visitSavedValues(Visit &visit);

  // Progress along the straight line in [0, 1]; a path of no length counts as done.
  float relativeProgress() const;
  void turnChildren();

  SplashParticleSystem *splash = nullptr;
  Vec3f lastPos;
  Vec3f startPos;
  Vec3f endPos;
  // The position along the straight line, which alone decides the arrival.
  Vec3f flatPos;
  // The path's frame.
  Vec3f xVector;
  Vec3f yVector;
  Vec3f zVector;
  int trajectory = trajectoryLinear;
  float trajectorySpeed = 1.0f;
  float trajectoryScale = 1.0f;
  float trajectoryFrequency = 1.0f;
};

class SplashParticleSystem : public AttackParticleSystem {
 public:
  explicit SplashParticleSystem(int particleCount);
  // Unlinks the projectile.
  ~SplashParticleSystem() override;

  int getKindCode() const override { return kindSplash; }
  void update() override;
  void initParticle(Particle *p, int particleIndex) override;
  void updateParticle(Particle *p) override;
  void saveGame(Shared::Xml::XmlNode *rootNode) override;
  // Given the system's own "SplashParticleSystem" node.
  void loadGame(const Shared::Xml::XmlNode *rootNode) override;
  // Keeps the configured emission rate as the start of the fade.
  void initEmissionFade() override { startEmissionRate = emissionRate; }

  void setEmissionRateFade(float value) { emissionRateFade = value; }
  void setVerticalSpreadA(float value) { verticalSpreadA = value; }
  void setVerticalSpreadB(float value) { verticalSpreadB = value; }
  void setHorizontalSpreadA(float value) { horizontalSpreadA = value; }
  void setHorizontalSpreadB(float value) { horizontalSpreadB = value; }

  ProjectileParticleSystem *getProjectile() const { return projectile; }
  float getEmissionRateFade() const { return emissionRateFade; }
  float getVerticalSpreadA() const { return verticalSpreadA; }
  float getVerticalSpreadB() const { return verticalSpreadB; }
  float getHorizontalSpreadA() const { return horizontalSpreadA; }
  float getHorizontalSpreadB() const { return horizontalSpreadB; }
  float getStartEmissionRate() const { return startEmissionRate; }

 private:
  friend class ProjectileParticleSystem;  // sets and clears projectile

  // Calls visit(name, member) for each member this class saves as an attribute.
  template <typename Visit>
  void visitSavedValues(Visit &visit);

  ProjectileParticleSystem *projectile = nullptr;
  float emissionRateFade = 1.0f;
  float verticalSpreadA = 1.0f;
  float verticalSpreadB = 0.0f;
  float horizontalSpreadA = 1.0f;
  float horizontalSpreadB = 0.0f;
  float startEmissionRate = 0.0f;
};

}  // namespace Graphics
}  // namespace Shared
