// The observer of a projectile in flight: when the projectile arrives, the attack it carries hits
// the cell its attacker aimed at, as long as the attacker still exists. Owned by the projectile
// until it arrives, then by itself for the one call that resolves the hit. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "graphics/particle.h"
#include "graphics/vec.h"
#include "type_instances/unit.h"

namespace Vrell {
namespace Game {

class AttackSkillType;
class GameCamera;
class UnitUpdater;
class World;

class ParticleDamager : public Shared::Graphics::ParticleObserver {
 public:
  // The node under the projectile's own node.
  static constexpr const char *nodeName = "ParticleDamager";

  // What loading a saved damager reaches: the world whose units the attacker is looked up in,
  // its unit updater and the game camera.
  struct LoadContext {
    const World *world = nullptr;
    UnitUpdater *unitUpdater = nullptr;
    GameCamera *gameCamera = nullptr;
  };

  // Takes the attacker's current skill, target cell and target field.
  ParticleDamager(const Unit *attacker, UnitUpdater *unitUpdater, GameCamera *gameCamera);
  // Empty, for loadGame.
  ParticleDamager() = default;

  // The projectile arrived: the hit and its sound, then the damager deletes itself.
  void update(Shared::Graphics::ParticleSystem *particleSystem) override;
  void saveGame(Shared::Xml::XmlNode *rootNode) override;
  // genericData is a LoadContext. A skill the attacker's type lacks or that is no attack skill,
  // and a target cell or field that does not parse or lies off the map, are refused with
  // korvane_runtime_error. An attacker no longer in the world is no error: the damager keeps
  // the saved skill texts and deals nothing.
  void loadGame(const Shared::Xml::XmlNode *rootNode, void *genericData) override;

  // From now on saved projectiles come back with their damagers, for the context's world; the
  // loader stays registered while the result lives (a later registration takes over).
  static std::shared_ptr<void> registerLoader(const LoadContext &context);

  const UnitReference &getAttacker() const { return attacker; }
  const AttackSkillType *getAttackSkill() const { return ast; }
  const Shared::Graphics::Vec2i &getTargetPos() const { return targetPos; }
  int getTargetField() const { return targetField; }

 private:
  UnitReference attacker;
  const AttackSkillType *ast = nullptr;  // not owned
  UnitUpdater *unitUpdater = nullptr;    // not owned
  GameCamera *gameCamera = nullptr;      // not owned
  Shared::Graphics::Vec2i targetPos;
  int targetField = 0;
  // The skill as saved, written back unchanged when the attacker was not found on loading.
  std::string astName;
  int astClass = 0;
};

}  // namespace Game
}  // namespace Vrell
