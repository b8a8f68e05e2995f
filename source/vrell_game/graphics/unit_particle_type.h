// The particle templates of effects that stay attached to something: a unit's skill, damage and
// boost effects, the children of every particle template, and (as the object kind) the effects
// of resources and map objects. They add the emitter's shape and placement, day and night
// visibility, and the delay and lifetime of a child effect.
#pragma once

#include <string>

#include "graphics/particle_type.h"

namespace Shared {
namespace Graphics {
class UnitParticleSystem;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class UnitParticleSystemType : public ParticleSystemType {
 public:
  UnitParticleSystemType() = default;
  UnitParticleSystemType(const UnitParticleSystemType &) = default;
  UnitParticleSystemType &operator=(const UnitParticleSystemType &) = default;
  ~UnitParticleSystemType() override = default;

  // Reads the unit particle file at path, as the projectile loader does (overlay of
  // referringNode, "Error loading ParticleSystem: " around every error).
  void load(Shared::Xml::XmlNode *referringNode, const std::string &dir, const std::string &path,
            Shared::Graphics::RendererInterface *renderer, LoadedFileList &loadedFileList,
            const std::string &parentLoader, const std::string &techTreePath);
  // The shared elements, then those of a unit effect, from node.
  void load(const Shared::Xml::XmlNode *particleSystemNode, const std::string &dir,
            Shared::Graphics::RendererInterface *renderer, LoadedFileList &loadedFileList,
            const std::string &parentLoader, const std::string &techTreePath);

  // Configures the system and gives it a new playing child system per child template; an
  // unknown primitive or blend mode throws the engine's error and leaves the system without
  // the children this call made.
  void setValues(Shared::Graphics::UnitParticleSystem *uts) const;

  // The base's "ParticleSystemType" child, then a "UnitParticleSystemType" child of rootNode.
  void saveGame(Shared::Xml::XmlNode *rootNode) const override;

  int getShape() const { return shape; }
  float getAngle() const { return angle; }
  float getRadius() const { return radius; }
  float getMinRadius() const { return minRadius; }
  float getEmissionRateFade() const { return emissionRateFade; }
  const Shared::Graphics::Vec3f &getDirection() const { return direction; }
  bool getRelative() const { return relative; }
  bool getRelativeDirection() const { return relativeDirection; }
  bool getFixed() const { return fixed; }
  int getStaticParticleCount() const { return staticParticleCount; }
  bool getIsVisibleAtNight() const { return isVisibleAtNight; }
  bool getIsVisibleAtDay() const { return isVisibleAtDay; }
  bool getIsDaylightAffected() const { return isDaylightAffected; }
  bool getRadiusBasedStartenergy() const { return radiusBasedStartenergy; }
  // World updates.
  int getDelay() const { return delay; }
  int getLifetime() const { return lifetime; }

  // Fractions of the owner's skill cycle; the skill loader sets them.
  float getStartTime() const { return startTime; }
  float getEndTime() const { return endTime; }
  void setStartTime(float value) { startTime = value; }
  void setEndTime(float value) { endTime = value; }

 protected:
  // 0 linear, 1 spherical, 2 conical (the engine's shape numbers).
  int shape = 0;
  // Degrees, for a conical emitter.
  float angle = 0.0f;
  float radius = 0.0f;
  float minRadius = 0.0f;
  float emissionRateFade = 0.0f;
  // Not read for a spherical emitter, which keeps the zero vector.
  Shared::Graphics::Vec3f direction;
  bool relative = false;
  bool relativeDirection = false;
  bool fixed = false;
  int staticParticleCount = 0;
  bool isVisibleAtNight = true;
  bool isVisibleAtDay = true;
  bool isDaylightAffected = false;
  bool radiusBasedStartenergy = false;
  // World updates that a child system waits before it starts.
  int delay = 0;
  // World updates that a child system lives; negative: as long as its parent.
  int lifetime = 0;
  float startTime = 0.0f;
  float endTime = 1.0f;
};

// The effects of resources and tileset objects. With the verbose switch on, its creation and
// deletion are announced on standard output.
class ObjectParticleSystemType : public UnitParticleSystemType {
 public:
  ObjectParticleSystemType();
  ObjectParticleSystemType(const ObjectParticleSystemType &source);
  ObjectParticleSystemType &operator=(const ObjectParticleSystemType &) = default;
  ~ObjectParticleSystemType() override;
};

}  // namespace Game
}  // namespace Vrell
