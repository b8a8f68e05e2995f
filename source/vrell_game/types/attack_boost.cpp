/*
 * Decides which units an attack boost reaches, describes the boost for display and writes it to a
 * saved game. isAffected narrows the candidates by target type, then by the optional unit list,
 * and tests the distance last. getDesc builds its text from the same settings, with
 * targetHeaderKey choosing the language key for the heading above the affected units.
 */
#include "types/attack_boost.h"

#include <algorithm>

#include "global/lang.h"
#include "graphics/unit_particle_type.h"
#include "type_instances/unit.h"
#include "types/unit_type.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Xml::XmlNode;

namespace {

const char *targetHeaderKey(AttackBoostTargetType targetType) {
  switch (targetType) {
    case abtAlly:
      return "AffectedUnitsFromTeam";
    case abtFoe:
      return "AffectedUnitsFromFoe";
    case abtFaction:
      return "AffectedUnitsFromYourFaction";
    case abtUnitTypes:
    case abtAll:
      return "AffectedUnitsFromAll";
  }
  // Reached for a value that matches no case; without it control would run off the end of the
  // function.
  return "AffectedUnitsFromAll";
}

}  // namespace

AttackBoost::AttackBoost() = default;

AttackBoost::~AttackBoost() = default;

bool AttackBoost::isAffected(const Unit *source, const Unit *dest) const {
  if (!enabled || source == nullptr || dest == nullptr) return false;
  // For the source itself includeSelf alone replaces the target type and unit list checks, so a
  // foe-only boost can still cover its own source.
  if (source == dest) {
    if (!includeSelf) return false;
  } else {
    switch (targetType) {
      case abtAlly:
        if (!source->isAlly(dest)) return false;
        break;
      case abtFoe:
        if (source->isAlly(dest)) return false;
        break;
      case abtFaction:
        if (source->getFactionIndex() != dest->getFactionIndex()) return false;
        break;
      case abtUnitTypes:
        // Here an empty list matches nobody, whereas for the other target types it means no limit
        // by unit type.
        if (boostUnitList.empty()) return false;
        break;
      case abtAll:
        break;
    }
    // Applies on top of the target type: with abtAlly and a list, dest must be an ally and also of
    // a listed type. Types are matched by id, not by pointer.
    if (!boostUnitList.empty()) {
      const int destTypeId = dest->getType()->getId();
      const bool listed =
          std::any_of(boostUnitList.begin(), boostUnitList.end(),
                      [destTypeId](const UnitType *type) { return type->getId() == destTypeId; });
      if (!listed) return false;
    }
  }
  // Vec2i::dist takes the square root in single precision with the deterministic maths.
  const float distance = source->getCenteredPos().dist(dest->getCenteredPos());
  // The edge counts as inside: with radius 5, a distance of exactly 5 is affected and 5.5 is not.
  // Distance runs between the centered positions, so for the source itself it is 0.
  return static_cast<float>(radius) >= distance;
}

std::string AttackBoost::getDesc() const {
  if (!enabled) return "";
  Lang &lang = Lang::getInstance();
  std::string text;
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) on a short literal plus a text.
  if (!boostUnitList.empty()) text.append("\n").append(lang.get("Effects")).append(":\n");
  text.append("  ").append(lang.get("effectRadius")).append(": ");
  text.append(std::to_string(radius)).append("\n");
  // Mentioned only when boosts do not stack; nothing is printed for the other case.
  if (!allowMultipleBoosts) {
    text.append("  ").append(lang.get("allowMultiBoost")).append(": ");
    text.append(lang.get("No")).append("\n");
  }
  text += boostUpgrade.getDesc();
  text += lang.get(targetHeaderKey(targetType)) + ":\n";
  if (boostUnitList.empty()) {
    text += lang.get("All") + "\n";
  } else {
    for (const UnitType *unitType : boostUnitList) {
      text.append("  ").append(unitType->getName(true)).append("\n");
    }
  }
  return text;
}

void AttackBoost::saveGame(XmlNode *rootNode) const {
  XmlNode *attackBoostNode = rootNode->addChild("AttackBoost");
  addBool(attackBoostNode, "enabled", enabled);
  addBool(attackBoostNode, "allowMultipleBoosts", allowMultipleBoosts);
  addInt(attackBoostNode, "radius", radius);
  // Stored as a number, so renumbering the target types would change the meaning of existing
  // saves.
  addInt(attackBoostNode, "targetType", targetType);
  for (const UnitType *unitType : boostUnitList) {
    attackBoostNode->addChild("UnitType")->addAttribute("name", unitType->getName(false));
  }
  boostUpgrade.saveGame(attackBoostNode);
  // An unset particle type writes nothing, so its absence from the node is how a save shows there
  // was none.
  if (unitParticleSystemTypeForSourceUnit) {
    unitParticleSystemTypeForSourceUnit->saveGame(attackBoostNode);
  }
  if (unitParticleSystemTypeForAffectedUnit) {
    unitParticleSystemTypeForAffectedUnit->saveGame(attackBoostNode);
  }
  addBool(attackBoostNode, "includeSelf", includeSelf);
  attackBoostNode->addAttribute("name", name);
}

}  // namespace Game
}  // namespace Vrell
