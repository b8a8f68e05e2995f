// Particle-system types: the immutable templates of particle effects that tech-tree content
// refers to (skills, attacks, units, resources, map objects), read from particle XML files and
// turned into live engine particle systems on demand. The base reads the elements that every
// particle file shares; the projectile and splash kinds add their flight and impact values.
//
// Loading runs on the main thread, once per template; a loaded template is only read.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/vec.h"
#include "types/type_loading.h"

namespace Shared {
namespace Graphics {
class AttackParticleSystem;
class GameParticleSystem;
class Model;
class ProjectileParticleSystem;
class RendererInterface;
class SplashParticleSystem;
class Texture2D;
class UnitParticleSystem;
}  // namespace Graphics
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class UnitParticleSystemType;

// Room for particles of the systems that templates create: a child effect and an attack system.
constexpr int childParticleSystemParticleCount = 2000;
constexpr int attackParticleSystemParticleCount = 1000;

class ParticleSystemType {
 public:
  ParticleSystemType();
  virtual ~ParticleSystemType();
  // Shares the texture and the model; every child template is copied into a new one.
  ParticleSystemType(const ParticleSystemType &source);
  ParticleSystemType &operator=(const ParticleSystemType &source);

  // Reads the shared elements from node (a file's root, or a referring element laid over it).
  // dir is the particle file's folder, renderer gives textures and models (none without
  // graphics; it may be null), parentLoader names the content that refers to the file and is
  // recorded with every file read. Throws the XML layer's errors for bad values.
  void load(const Shared::Xml::XmlNode *particleSystemNode, const std::string &dir,
            Shared::Graphics::RendererInterface *renderer, LoadedFileList &loadedFileList,
            const std::string &parentLoader, const std::string &techTreePath);

  // Configures an attack system and gives it a new playing child system per child template.
  // An unknown primitive or blend mode throws the engine's error; the system is then left
  // without the children this call made.
  void setValues(Shared::Graphics::AttackParticleSystem *ats) const;

  // Adds a "ParticleSystemType" child to rootNode, for the record: nothing reads it back.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) const;

  bool hasTexture() const { return texture != nullptr; }
  bool hasModel() const { return model != nullptr; }
  Shared::Graphics::Texture2D *getTexture() const { return texture; }
  Shared::Graphics::Model *getModel() const { return model; }
  float getModelCycle() const { return modelCycle; }
  const std::string &getType() const { return type; }
  const std::string &getPrimitive() const { return primitive; }
  const Shared::Graphics::Vec3f &getOffset() const { return offset; }
  const Shared::Graphics::Vec4f &getColor() const { return color; }
  const Shared::Graphics::Vec4f &getColorNoEnergy() const { return colorNoEnergy; }
  float getSize() const { return size; }
  float getSizeNoEnergy() const { return sizeNoEnergy; }
  // Per world update.
  float getSpeed() const { return speed; }
  float getGravity() const { return gravity; }
  float getEmissionRate() const { return emissionRate; }
  int getEnergyMax() const { return energyMax; }
  int getEnergyVar() const { return energyVar; }
  const std::string &getMode() const { return mode; }
  bool getTeamcolorNoEnergy() const { return teamcolorNoEnergy; }
  bool getTeamcolorEnergy() const { return teamcolorEnergy; }
  int getAlternations() const { return alternations; }
  int getParticleSystemStartDelay() const { return particleSystemStartDelay; }
  int getChildCount() const { return static_cast<int>(children.size()); }
  const UnitParticleSystemType *getChild(int i) const;

  // The hit-point window in which a unit shows the effect; set by the unit type's damage
  // effects, not by the particle file.
  bool getMinmaxEnabled() const { return minmaxEnabled; }
  int getMinHp() const { return minHp; }
  int getMaxHp() const { return maxHp; }
  bool getMinmaxIsPercent() const { return minmaxIsPercent; }
  void setMinmaxEnabled(bool value) { minmaxEnabled = value; }
  void setMinHp(int value) { minHp = value; }
  void setMaxHp(int value) { maxHp = value; }
  void setMinmaxIsPercent(bool value) { minmaxIsPercent = value; }

 protected:
  // Creates one playing child system per child template and adds them to system, all or none:
  // on an error the children made so far are deleted again. Returns the added children.
  std::vector<Shared::Graphics::UnitParticleSystem *> addChildSystems(
      Shared::Graphics::GameParticleSystem *system) const;

  std::string type;
  // Owned by the renderer's managers of the game scope.
  Shared::Graphics::Texture2D *texture = nullptr;
  Shared::Graphics::Model *model = nullptr;
  float modelCycle = 0.0f;
  // "quad" or "line", checked when a system is configured.
  std::string primitive;
  Shared::Graphics::Vec3f offset;
  Shared::Graphics::Vec4f color;
  Shared::Graphics::Vec4f colorNoEnergy;
  float size = 0.0f;
  float sizeNoEnergy = 0.0f;
  // Per world update (the file gives them per second).
  float speed = 0.0f;
  float gravity = 0.0f;
  // Particles per update.
  float emissionRate = 0.0f;
  // World updates.
  int energyMax = 0;
  int energyVar = 0;
  // "normal" or "black", checked when a system is configured.
  std::string mode;
  bool teamcolorNoEnergy = false;
  bool teamcolorEnergy = false;
  int alternations = 0;
  int particleSystemStartDelay = 0;
  std::vector<std::unique_ptr<UnitParticleSystemType>> children;
  bool minmaxEnabled = false;
  int minHp = 0;
  int maxHp = 0;
  bool minmaxIsPercent = false;
};

// What an attack launches: the effect that flies from attacker to target.
class ParticleSystemTypeProjectile : public ParticleSystemType {
 public:
  // Reads the particle file at path; referringNode, when given, is laid over the file's root
  // (its elements replace the file's elements of the same name). Every error is thrown as
  // "Error loading ParticleSystem: <path>\n" and its text.
  void load(Shared::Xml::XmlNode *referringNode, const std::string &dir, const std::string &path,
            Shared::Graphics::RendererInterface *renderer, LoadedFileList &loadedFileList,
            const std::string &parentLoader, const std::string &techTreePath);
  // A configured system of its own for the caller; an unknown primitive, mode or trajectory
  // throws the engine's error.
  std::unique_ptr<Shared::Graphics::ProjectileParticleSystem> create() const;
  void saveGame(Shared::Xml::XmlNode *rootNode) const override;

  // "linear", "parabolic" or "spiral", checked when a system is created.
  const std::string &getTrajectory() const { return trajectory; }
  // Per world update.
  float getTrajectorySpeed() const { return trajectorySpeed; }
  float getTrajectoryScale() const { return trajectoryScale; }
  float getTrajectoryFrequency() const { return trajectoryFrequency; }

 private:
  std::string trajectory;
  float trajectorySpeed = 0.0f;
  // Height or width of the curve.
  float trajectoryScale = 0.0f;
  // Turns of the spiral.
  float trajectoryFrequency = 0.0f;
};

// The impact effect of an attack.
class ParticleSystemTypeSplash : public ParticleSystemType {
 public:
  // As ParticleSystemTypeProjectile::load.
  void load(Shared::Xml::XmlNode *referringNode, const std::string &dir, const std::string &path,
            Shared::Graphics::RendererInterface *renderer, LoadedFileList &loadedFileList,
            const std::string &parentLoader, const std::string &techTreePath);
  std::unique_ptr<Shared::Graphics::SplashParticleSystem> create() const;
  void saveGame(Shared::Xml::XmlNode *rootNode) const override;

  float getEmissionRateFade() const { return emissionRateFade; }
  float getVerticalSpreadA() const { return verticalSpreadA; }
  float getVerticalSpreadB() const { return verticalSpreadB; }
  float getHorizontalSpreadA() const { return horizontalSpreadA; }
  float getHorizontalSpreadB() const { return horizontalSpreadB; }

 private:
  float emissionRateFade = 0.0f;
  float verticalSpreadA = 0.0f;
  float verticalSpreadB = 0.0f;
  float horizontalSpreadA = 0.0f;
  float horizontalSpreadB = 0.0f;
};

// The shell of every particle file loader: reads the file at path with the tech tree's tags,
// records it, lays referringNode (when given) over its root while readNode reads, and throws
// every error as "Error loading ParticleSystem: <path>\n" and its text.
void loadParticleFile(Shared::Xml::XmlNode *referringNode, const std::string &path,
                      LoadedFileList &loadedFileList, const std::string &parentLoader,
                      const std::string &techTreePath,
                      const std::function<void(const Shared::Xml::XmlNode *)> &readNode);

}  // namespace Game
}  // namespace Vrell
