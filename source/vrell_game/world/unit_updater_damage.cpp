// The unit updater's attacks: launching the projectile or the hit, the victims of a hit and the
// damage formula with the kill's bookkeeping.

#include "game/game_settings.h"
#include "game/script_manager.h"
#include "game/stats.h"
#include "graphics/game_particle.h"
#include "graphics/particle_type.h"
#include "graphics/pixmap.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "platform/common/korvane_runtime_error.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/attack_skill_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "world/map.h"
#include "world/particle_damager.h"
#include "world/pos_iterators.h"
#include "world/unit_updater.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::ParticleSystem;
using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Platform::korvane_runtime_error;

namespace {

// The effect shows for the local player when the attacker's or the target's surface cell is
// visible to the local team, or the whole map is shown.
bool attackVisibleToPlayer(const World *world, const Map *map, const Unit *unit) {
  const int team = world->getThisTeamIndex();
  // One visible cell of the two is enough, so a shot from unseen ground at a visible target still
  // shows, and so does the reverse.
  for (const Vec2i &cell : {unit->getPos(), unit->getTargetPos()}) {
    const Vec2i surface = Map::toSurfaceCoords(cell);
    // The bounds test must come first: a target position may lie off the surface map, where no
    // cell can be read.
    if (map->isInsideSurface(surface) && map->getSurfaceCell(surface)->isVisible(team)) {
      return true;
    }
  }
  // Visibility of a cell is asked by team, the revealed map by faction index.
  return world->isWorldRevealedToPlayer(world->getThisFactionIndex());
}

// The colour is the top-left pixel of the faction's texture; a faction without a texture leaves
// the system's own colour.
void showForFaction(ParticleSystem *particleSystem, bool visible, const Faction *faction) {
  particleSystem->setVisible(visible);
  if (const Shared::Graphics::Texture2D *texture = faction->getTexture()) {
    particleSystem->setFactionColor(texture->getPixmap()->getPixel3f(0, 0));
  }
}

}  // namespace

// The current skill must be an attack skill, since the cast is unchecked. With a projectile no
// damage is done here: the ParticleDamager set as its observer gets the unit and this updater for
// that. Without one the hit lands within this call.
void UnitUpdater::launchAttack(Unit *unit) {
  const AttackSkillType *ast = static_cast<const AttackSkillType *>(unit->getCurrSkill());
  const Vec3f start = unit->getCurrVector();
  const Vec3f end = unit->getTargetVec();
  const bool visible = attackVisibleToPlayer(world, map, unit);
  Renderer &renderer = Renderer::getInstance();

  Shared::Graphics::ProjectileParticleSystem *projectile = nullptr;
  if (ast->getProjParticleType() != nullptr) {
    std::unique_ptr<Shared::Graphics::ProjectileParticleSystem> created =
        ast->getProjParticleType()->create();
    created->setPath(start, end);
    created->setObserver(new ParticleDamager(unit, this, gameCamera));
    showForFaction(created.get(), visible, unit->getFaction());
    // Until here the unique_ptr frees the system if a step throws; the raw pointer is kept because
    // the splash may still have to be linked to it.
    projectile = created.release();
    renderer.manageParticleSystem(projectile, Shared::Graphics::rsGame);
  } else {
    hit(unit, ast, unit->getTargetPos(), unit->getTargetField());
  }

  if (ast->getSplashParticleType() != nullptr) {
    std::unique_ptr<Shared::Graphics::SplashParticleSystem> created =
        ast->getSplashParticleType()->create();
    created->setPos(end);
    showForFaction(created.get(), visible, unit->getFaction());
    Shared::Graphics::SplashParticleSystem *splash = created.release();
    renderer.manageParticleSystem(splash, Shared::Graphics::rsGame);
    // Without a projectile there is nothing to link to, and the splash is simply placed at the
    // target.
    if (projectile != nullptr) projectile->link(splash);
  }
}

// Skill, target position and field are read from the attacker at the time of the call, so a caller
// that needs earlier values must pass them to the other overload.
void UnitUpdater::hit(Unit *attacker) {
  hit(attacker, static_cast<const AttackSkillType *>(attacker->getCurrSkill()),
      attacker->getTargetPos(), attacker->getTargetField());
}

void UnitUpdater::hit(Unit *attacker, const AttackSkillType *ast, const Vec2i &targetPos,
                      int targetField) {
  if (!ast->getSplash()) {
    Unit *attacked = map->getCell(targetPos)->getUnit(targetField);
    // Distance 0 divides by 1, so a direct hit keeps its full strength.
    if (attacked != nullptr) damage(attacker, ast, attacked, 0.0f);
    return;
  }
  CircularPosIterator cells(map, targetPos, ast->getSplashRadius());
  while (cells.next()) {
    const Vec2i &pos = cells.getPos();
    Unit *attacked = map->getCell(pos)->getUnit(targetField);
    if (attacked == nullptr) continue;
    // An ally is spared except on the target cell itself, which is hit whoever stands there.
    if (!ast->getSplashDamageAll() && attacker->isAlly(attacked) && pos != targetPos) continue;
    // Stored before the script call, so a handler that asks for the last attacked unit finds this
    // victim.
    attacker->setLastAttackedUnitId(attacked->getId());
    if (scriptManager != nullptr) scriptManager->onUnitAttacking(attacker);
    damage(attacker, ast, attacked, cellDistance(targetPos, pos));
  }
}

// Distance weakens the blow before armor is taken off, and the multiplier scales what remains.
// With variation 5, strength 100, distance 1, armor 10 and multiplier 1.5: 105 / 2 = 52.5, less 10
// is 42.5, times 1.5 is 63.75, cut to 63.
int UnitUpdater::damagePoints(int variation, int strength, float distance, int armor,
                              float multiplier) {
  float points = static_cast<float>(variation) + static_cast<float>(strength);
  // distance + 1 is not rounded to a float before the division.
  points = static_cast<float>(static_cast<double>(points) / (static_cast<double>(distance) + 1.0));
  points = points - static_cast<float>(armor);
  points = points * multiplier;
  // Armor above the weakened strength gives a negative value; the floor makes each hit cost at
  // least 1 point and never heal.
  if (points < 1.0f) points = 1.0f;
  return static_cast<int>(points);
}

void UnitUpdater::damage(Unit *attacker, const AttackSkillType *ast, Unit *attacked,
                         float distance) {
  if (attacker == nullptr) throw korvane_runtime_error("attacker == NULL");
  if (ast == nullptr) throw korvane_runtime_error("ast == NULL");
  if (attacked == nullptr) throw korvane_runtime_error("attacked == NULL");

  const UnitType *attackedType = attacked->getType();
  const int strength = ast->getTotalAttackStrength(attacker->getTotalUpgrade());
  const int variation = ast->getAttackVar();
  const int armor = attackedType->getTotalArmor(attacked->getTotalUpgrade());
  const float multiplier =
      world->getTechTree()->getDamageMultiplier(ast->getAttackType(), attackedType->getArmorType());
  // One draw per victim from the attacker's own generator, so the order in which a splash visits
  // its cells decides who gets which number. Changing that order, or skipping a draw, shifts all
  // later draws of this unit.
  const int drawn = attacker->getRandom()->randRange(-variation, variation);
  const int points = damagePoints(drawn, strength, distance, armor, multiplier);

  // Set before the hit points fall, so the script handlers below already see who struck.
  attacked->setLastAttackerUnitId(attacker->getId());
  if (attacked->decHp(points)) {
    world->getStats()->kill(attacker->getFactionIndex(), attacked->getFactionIndex(),
                            attacker->getTeam() != attacked->getTeam(),
                            attackedType->getCountUnitDeathInStats(),
                            attackedType->getCountUnitKillInStats());
    if (attackedType->getCountKillForUnitUpgrade()) attacker->incKills(attacked->getTeam());
    if (world->getGameSettings()->getPathFinderType() != 0) {
      throw korvane_runtime_error("detected unsupported pathfinder type!");
    }
    // The cause must be set before onUnitDied, whose handler may read it.
    attacked->setCauseOfDeath(ucodAttacked);
    if (scriptManager != nullptr) scriptManager->onUnitDied(attacked);
  }
  // Asked after the points are taken: a victim left dead raises no onUnitAttacked.
  if (attacked->isAlive() && scriptManager != nullptr) scriptManager->onUnitAttacked(attacked);
}

}  // namespace Game
}  // namespace Vrell
