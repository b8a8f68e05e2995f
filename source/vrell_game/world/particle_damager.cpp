/*
 * Resolves a projectile's attack on arrival and carries a pending one through a saved game. The
 * constructor copies the skill, target cell and field from the attacker, so a later change of the
 * attacker's target does not move the hit. update hands these values to the unit updater and then
 * ends the damager's life. saveGame writes them under nodeName, and the loader set by
 * registerLoader builds a new damager from that node through loadGame.
 */
#include "world/particle_damager.h"

#include <exception>
#include <utility>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "sound/sound_renderer.h"
#include "types/attack_skill_type.h"
#include "types/unit_type.h"
#include "util/conversion.h"
#include "util/format.h"
#include "world/map.h"
#include "world/unit_updater.h"
#include "world/world.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::ParticleSystem;
using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatText;
using Shared::Xml::XmlNode;

namespace {

// A count other than two and a number that parseInt rejects end in the same error, which quotes
// the whole text.
Vec2i parseTargetPos(const std::string &text) {
  const std::vector<std::string> components =
      Shared::Graphics::VecDetail::componentTexts(text, 2, "Vec2i");
  try {
    if (components.size() == 2) {
      return Vec2i(Shared::Util::parseInt(components[0]), Shared::Util::parseInt(components[1]));
    }
  } catch (const std::exception &) {
    // Reported below with the whole text.
  }
  throw korvane_runtime_error("Saved " + std::string(ParticleDamager::nodeName) +
                              " has a targetPos [" + text + "] that is not a cell position");
}

}  // namespace

// In the initialisers attacker is the parameter, not the member, and it is dereferenced at once,
// so it must not be null.
ParticleDamager::ParticleDamager(const Unit *attacker, UnitUpdater *unitUpdater,
                                 GameCamera *gameCamera)
    : attacker(attacker),
      ast(static_cast<const AttackSkillType *>(attacker->getCurrSkill())),
      unitUpdater(unitUpdater),
      gameCamera(gameCamera),
      targetPos(attacker->getTargetPos()),
      targetField(attacker->getTargetField()) {
  if (ast != nullptr) {
    astName = ast->getName();
    astClass = ast->getClass();
  }
}

// The attacker is looked up only now. If it is gone there is neither hit nor sound, but the code
// below still ends the damager.
void ParticleDamager::update(ParticleSystem *particleSystem) {
  Unit *attackerUnit = attacker.getUnit();
  if (attackerUnit != nullptr && ast != nullptr && unitUpdater != nullptr) {
    unitUpdater->hit(attackerUnit, ast, targetPos, targetField);
    // Drawing a sound advances only the container's own generator, never the simulation's.
    Shared::Sound::StaticSound *sound =
        const_cast<SoundContainer &>(ast->getProjSounds()).getRandSound();
    // The sound is drawn before visibility is tested, so an unseen projectile advances the
    // container's generator as well.
    if (particleSystem->getVisible() && sound != nullptr) {
      SoundRenderer::getInstance().playFx(sound, attackerUnit->getCurrVector(),
                                          unitUpdater->getListenerPosition());
    }
  }
  // Fading lets go of the observer before telling it, so the damager owns itself here; a system
  // that still holds it deletes it on letting go.
  if (particleSystem->getObserver() == this) {
    // This call may delete the damager, so no member may be touched after it.
    particleSystem->setObserver(nullptr);
    return;
  }
  delete this;
}

// Skill name and class come from the stored copies, not from ast, which is null after loading
// without an attacker.
void ParticleDamager::saveGame(XmlNode *rootNode) {
  XmlNode *node = rootNode->addChild(nodeName);
  attacker.saveGame(node);
  node->addAttribute("astName", astName);
  node->addAttribute("astClass", std::to_string(astClass));
  node->addAttribute("targetPos", targetPos.toString());
  node->addAttribute("targetField", std::to_string(targetField));
}

void ParticleDamager::loadGame(const XmlNode *rootNode, void *genericData) {
  const LoadContext *context = static_cast<const LoadContext *>(genericData);
  if (context == nullptr || context->world == nullptr) {
    throw korvane_runtime_error("Saved " + std::string(nodeName) + " loaded without a world");
  }
  // Everything is read into locals first and stored only at the end.
  const XmlNode *node = rootNode->getChild(nodeName);
  UnitReference loadedAttacker;
  loadedAttacker.loadGame(node, context->world);
  const std::string loadedAstName = node->getAttribute("astName")->getValue();
  const int loadedAstClass = Shared::Xml::savedIntAttribute(node, "astClass");
  const Vec2i loadedTargetPos = parseTargetPos(node->getAttribute("targetPos")->getValue());
  const int loadedTargetField = Shared::Xml::savedIntAttribute(node, "targetField");

  // Checked even when the attacker is gone, since the lookup further down then does not run.
  if (loadedAstClass != scAttack) {
    throw korvane_runtime_error(formatText(
        "Saved %s astClass names the skill [%s] of class [%d], which is not an attack skill",
        nodeName, loadedAstName.c_str(), loadedAstClass));
  }
  const Map *map = context->world->getMap();
  if (!map->isInside(loadedTargetPos)) {
    throw korvane_runtime_error(
        formatText("Saved %s has a targetPos [%s] outside the map (%d x %d)", nodeName,
                   loadedTargetPos.toString().c_str(), map->getW(), map->getH()));
  }
  if (loadedTargetField != fLand && loadedTargetField != fAir) {
    throw korvane_runtime_error(
        formatText("Saved %s has a targetField [%d]: it must be 0 (land) or 1 (air)", nodeName,
                   loadedTargetField));
  }
  // Stays null when the attacker is not found, and update then skips the hit.
  const AttackSkillType *loadedAst = nullptr;
  if (const Unit *unit = loadedAttacker.getUnit(); unit != nullptr) {
    try {
      loadedAst = static_cast<const AttackSkillType *>(
          unit->getType()->getSkillType(loadedAstName, scAttack));
    } catch (const korvane_runtime_error &error) {
      throw korvane_runtime_error(formatText("Saved %s names a skill the unit type [%s] lacks: %s",
                                             nodeName, unit->getType()->getName().c_str(),
                                             error.what()));
    }
  }

  // Every check lies above, so a refused node leaves the damager as it was.
  attacker = loadedAttacker;
  ast = loadedAst;
  unitUpdater = context->unitUpdater;
  gameCamera = context->gameCamera;
  targetPos = loadedTargetPos;
  targetField = loadedTargetField;
  astName = loadedAstName;
  astClass = loadedAstClass;
}

std::shared_ptr<void> ParticleDamager::registerLoader(const LoadContext &context) {
  // Which registration is in force; an older one going away leaves a newer one alone.
  static int current = 0;
  // Two registrations get the tokens 1 and 2. Letting go of the first compares 1 with 2 and
  // changes nothing; letting go of the second removes the loader and does not bring the first one
  // back.
  const int token = ++current;
  // The context is captured by value, so the caller's struct may go away, but the objects it
  // points to must last as long as the loader is used.
  ParticleSystem::setObserverLoader(nodeName, [context](const XmlNode *systemNode) {
    // The unique_ptr frees the damager if loadGame throws; release hands it to the caller only
    // after a complete load.
    auto damager = std::make_unique<ParticleDamager>();
    // The captured copy is const here and loadGame takes a plain void pointer, hence the local
    // copy.
    LoadContext loading = context;
    damager->loadGame(systemNode, &loading);
    return damager.release();
  });
  // A shared_ptr runs its deleter even for a null pointer, once the last copy goes. The result
  // therefore works as a guard although it compares equal to null.
  return std::shared_ptr<void>(nullptr, [token](void *) {
    if (token == current) ParticleSystem::setObserverLoader(nodeName, {});
  });
}

}  // namespace Game
}  // namespace Vrell
