// The checks of a loaded faction type for faults that loading lets pass. Each finding is one
// complete English text; the checks only read the types.
#include <string>
#include <vector>

#include "sound/sound.h"
#include "types/attack_skill_type.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/skill_type.h"
#include "types/unit_type.h"
#include "types/upgrade_type.h"
#include "util/format.h"

namespace Vrell {
namespace Game {

namespace {

// Some sound drivers crash on sounds of a higher bit rate (as the sound information gives it:
// bytes per second for WAV, the nominal rate for Ogg); one of exactly this rate passes.
constexpr int maxSafeSoundBitRate = 200000;
// The command panel has room for this many morph buttons of one unit type.
constexpr int maxDisplayableMorphCommands = 6;
// Each finding is cut to the engine's message buffer.
using Shared::Util::formatText;

// The pointer lives only as long as the string. A temporary such as getName(false) lasts until the
// end of the full statement, which is long enough for a formatText call, but the result must not
// be kept in a variable when it comes from a temporary.
const char *text(const std::string &value) {
  return value.c_str();
}

// Whether a unit type of the faction type has the untranslated name.
bool hasUnitNamed(const FactionType &factionType, const std::string &name) {
  // Names are compared rather than addresses, so a unit type from another faction object counts as
  // present when this faction has one of the same name.
  for (int i = 0; i < factionType.getUnitTypeCount(); ++i) {
    if (factionType.getUnitType(i)->getName(false) == name) return true;
  }
  return false;
}

// Whether a unit type of the faction type has an upgrade command for the upgrade of that name.
bool canAnyUnitUpgrade(const FactionType &factionType, const std::string &upgradeName) {
  for (int i = 0; i < factionType.getUnitTypeCount(); ++i) {
    const UnitType *unitType = factionType.getUnitType(i);
    for (int j = 0; j < unitType->getCommandTypeCount(); ++j) {
      const CommandType *commandType = unitType->getCommandType(j);
      // Must come before the cast, which is valid only for the upgrade class. The command merely
      // has to exist; whether a player can ever obtain the unit that has it is not examined.
      if (commandType->getClass() != ccUpgrade) continue;
      const UpgradeType *upgrade =
          static_cast<const UpgradeCommandType *>(commandType)->getProducedUpgrade();
      if (upgrade != nullptr && upgrade->getName(false) == upgradeName) return true;
    }
  }
  return false;
}

// Whether the command produces, builds, morphs into or spawns a unit of that name.
bool yieldsUnitNamed(const CommandType *commandType, const std::string &name) {
  // The class decides which command type the pointer may be cast to, so each case casts only to
  // its own.
  switch (commandType->getClass()) {
    case ccProduce: {
      const UnitType *produced =
          static_cast<const ProduceCommandType *>(commandType)->getProducedUnit();
      return produced != nullptr && produced->getName(false) == name;
    }
    case ccBuild: {
      const auto *build = static_cast<const BuildCommandType *>(commandType);
      // A build command can offer several buildings, and one match is enough.
      for (int i = 0; i < build->getBuildingCount(); ++i) {
        const UnitType *building = build->getBuilding(i);
        if (building != nullptr && building->getName(false) == name) return true;
      }
      return false;
    }
    case ccMorph: {
      const UnitType *target = static_cast<const MorphCommandType *>(commandType)->getMorphUnit();
      return target != nullptr && target->getName(false) == name;
    }
    case ccAttack: {
      const AttackSkillType *attack =
          static_cast<const AttackCommandType *>(commandType)->getAttackSkillType();
      // The spawned unit is held as a name, not as a pointer, so it is compared directly. A spawn
      // count of 0 yields nothing, even when the name matches.
      return attack != nullptr && !attack->getSpawnUnit().empty() &&
             attack->getSpawnUnitCount() >= 1 && attack->getSpawnUnit() == name;
    }
    default:
      return false;
  }
}

// A unit type never counts as its own producer.
bool hasOtherProducer(const FactionType &factionType, const UnitType *unitType) {
  // Looks one step back only: two unit types that can do no more than morph into each other both
  // pass. Starting units are not consulted, so one that players merely start with is reported.
  const std::string name = unitType->getName(false);
  for (int i = 0; i < factionType.getUnitTypeCount(); ++i) {
    const UnitType *other = factionType.getUnitType(i);
    if (other->getId() == unitType->getId()) continue;
    for (int j = 0; j < other->getCommandTypeCount(); ++j) {
      if (yieldsUnitNamed(other->getCommandType(j), name)) return true;
    }
  }
  return false;
}

// A sound that was not read (no window) keeps the bit rate 0 and passes.
bool exceedsSafeBitRate(const Shared::Sound::Sound *sound) {
  // Strictly greater, so 200000 passes and 200001 does not. A WAV of 44100 Hz, 16 bit, stereo
  // needs 44100 * 2 * 2 = 176400 bytes per second and passes; the same in 24 bit needs 264600 and
  // is reported. The cast keeps the comparison unsigned on both sides, and null, as for a faction
  // without music, passes.
  return sound != nullptr &&
         sound->getInfo()->getBitRate() > static_cast<unsigned int>(maxSafeSoundBitRate);
}

void checkUnitSounds(const FactionType &factionType, const UnitType *unitType,
                     std::vector<std::string> &results) {
  // Walks over pointers to the two containers, so neither is copied. A file that is used in both
  // is reported once for each.
  for (const SoundContainer *container :
       {&unitType->getSelectionSounds(), &unitType->getCommandSounds()}) {
    for (const Shared::Sound::StaticSound *sound : container->getSounds()) {
      if (!exceedsSafeBitRate(sound)) continue;
      // The arguments must follow the placeholders in order and type: the bit rate is unsigned and
      // takes %u, the limit is an int and takes %d.
      results.push_back(formatText(
          "The Unit [%s] in Faction [%s] has the sound [%s]\nwhich has a bitrate of [%u] which "
          "may cause some sound drivers to crash, please use a bitrate of %d or less!",
          text(unitType->getName(false)), text(factionType.getName(false)),
          text(sound->getFileName()), sound->getInfo()->getBitRate(), maxSafeSoundBitRate));
    }
  }
}

// The upgrade requirements, buildings, repaired units and morph target of one command; counts
// the morph commands.
void checkCommand(const FactionType &factionType, const UnitType *unitType,
                  const CommandType *commandType, int &morphCommandCount,
                  std::vector<std::string> &results) {
  // getName returns by value, so the names are kept in locals here; the pointers that text() takes
  // from them then hold for the whole function.
  const std::string unitName = unitType->getName(false);
  const std::string factionName = factionType.getName(false);
  const std::string commandName = commandType->getName(false);

  // Applies to commands of every class, hence its place before the switch. Several missing
  // upgrades on one command give one finding each.
  for (int i = 0; i < commandType->getUpgradeReqCount(); ++i) {
    const UpgradeType *required = commandType->getUpgradeReq(i);
    if (required == nullptr || canAnyUnitUpgrade(factionType, required->getName(false))) continue;
    results.push_back(formatText(
        "The Unit [%s] in Faction [%s] has the command [%s]\nwhich has upgrade requirement [%s] "
        "but there are no units able to perform the upgrade!",
        text(unitName), text(factionName), text(commandName), text(required->getName(false))));
  }

  // Only classes that refer to other unit types have a case; the others are finished after the
  // upgrade check.
  switch (commandType->getClass()) {
    case ccBuild: {
      const auto *build = static_cast<const BuildCommandType *>(commandType);
      for (int i = 0; i < build->getBuildingCount(); ++i) {
        const UnitType *building = build->getBuilding(i);
        if (building == nullptr) continue;
        const std::string buildingName = building->getName(false);
        // Existence is tested first and the skill only when the name was found, so a building
        // gives at most one finding per listing.
        if (!hasUnitNamed(factionType, buildingName)) {
          results.push_back(formatText(
              "The Unit [%s] in Faction [%s] has the command [%s]\nwhich can build the Unit [%s] "
              "but the Unit to be built does not exist in this faction!",
              text(unitName), text(factionName), text(commandName), text(buildingName)));
        } else if (!building->hasSkillClass(scBeBuilt)) {
          results.push_back(formatText(
              "The Unit [%s] in Faction [%s] has the command [%s]\nwhich can build the Unit [%s] "
              "but the Unit to be built\ndoes not have the skill class [be_built_skill] in this "
              "faction!",
              text(unitName), text(factionName), text(commandName), text(buildingName)));
        }
      }
      break;
    }
    case ccRepair: {
      const auto *repair = static_cast<const RepairCommandType *>(commandType);
      for (int i = 0; i < repair->getRepairableUnitCount(); ++i) {
        const UnitType *repaired = repair->getRepairableUnit(i);
        // Repair lists are checked for existence alone; no skill is demanded of the repaired unit.
        if (repaired == nullptr || hasUnitNamed(factionType, repaired->getName(false))) continue;
        results.push_back(formatText(
            "The Unit [%s] in Faction [%s] has the command [%s]\nwhich can repair the Unit [%s] "
            "but the Unit to be repaired does not exist in this faction!",
            text(unitName), text(factionName), text(commandName), text(repaired->getName(false))));
      }
      break;
    }
    case ccMorph: {
      // Counted before the target is looked at, so a morph command with a missing target still
      // takes up one of the places in the panel. The counter belongs to the caller, which starts
      // it at 0 for each unit type.
      ++morphCommandCount;
      const UnitType *target = static_cast<const MorphCommandType *>(commandType)->getMorphUnit();
      // This break leaves the switch, whereas the loops in the other cases use continue to go on
      // to their next entry.
      if (target == nullptr || hasUnitNamed(factionType, target->getName(false))) break;
      results.push_back(formatText(
          "The Unit [%s] in Faction [%s] has the command [%s]\nwhich can morph into the Unit [%s] "
          "but the Unit to be morphed to does not exist in this faction!",
          text(unitName), text(factionName), text(commandName), text(target->getName(false))));
      break;
    }
    default:
      break;
  }
}

}  // namespace

// The music comes first, then all checks of one unit type before the next begins, so the findings
// about a unit stand together. A unit type with several faults gives several texts, since no check
// stops the ones after it.
std::vector<std::string> FactionType::validateFactionType() const {
  std::vector<std::string> results;
  // Points into the name field, which holds because nothing in this const method changes it.
  const char *factionName = name.c_str();

  // A null music does not pass this test, so the branch can use the pointer without asking again.
  if (exceedsSafeBitRate(music.get())) {
    results.push_back(formatText(
        "The Faction [%s] has the music [%s]\nwhich has a bitrate of [%u] which may cause some "
        "sound drivers to crash, please use a bitrate of %d or less!",
        factionName, text(music->getFileName()), music->getInfo()->getBitRate(),
        maxSafeSoundBitRate));
  }

  for (const UnitType &unitType : unitTypes) {
    const std::string unitName = unitType.getName(false);
    checkUnitSounds(*this, &unitType, results);

    // Has to start anew for each unit type, because the limit applies to one unit's panel and not
    // to the faction.
    int morphCommandCount = 0;
    for (int i = 0; i < unitType.getCommandTypeCount(); ++i) {
      checkCommand(*this, &unitType, unitType.getCommandType(i), morphCommandCount, results);
    }
    // Six morph commands pass; a seventh gives one finding for the unit, not one per surplus
    // command. The text names the limit, not the number found.
    if (morphCommandCount > maxDisplayableMorphCommands) {
      results.push_back(formatText(
          "The Unit [%s] in Faction [%s] has more than %d morph commands which is too many to "
          "display in the UI!",
          text(unitName), factionName, maxDisplayableMorphCommands));
    }

    for (int i = 0; i < unitType.getUnitReqCount(); ++i) {
      // getUnitReq casts from ProducibleType to UnitType at this point, which needs the full class
      // and therefore the unit_type.h include. Only the existence of the required unit is checked
      // here; whether it can be obtained shows up in its own turn of the loop.
      const UnitType *required = unitType.getUnitReq(i);
      if (required == nullptr || hasUnitNamed(*this, required->getName(false))) continue;
      results.push_back(
          formatText("The Unit [%s] in Faction [%s] has the required Unit [%s]\nbut the required "
                     "unit does not exist in this faction!",
                     text(unitName), factionName, text(required->getName(false))));
    }

    if (!hasOtherProducer(*this, &unitType)) {
      results.push_back(
          formatText("The Unit [%s] in Faction [%s] has no other units that can produce, build or "
                     "morph into it in this faction!",
                     text(unitName), factionName));
    }

    if (unitType.hasSkillClass(scAttack)) {
      for (int i = 0; i < unitType.getSkillTypeCount(); ++i) {
        const SkillType *skillType = unitType.getSkillType(i);
        // A unit may mix attack skills with others, so each skill's class is tested again before
        // the cast.
        if (skillType->getClass() != scAttack) continue;
        const auto *attack = static_cast<const AttackSkillType *>(skillType);
        // Zero is accepted, meaning damage without variation is no finding; -1 is reported.
        if (attack->getAttackVar() >= 0) continue;
        results.push_back(formatText(
            "The Unit [%s] in Faction [%s] has the skill [%s] with an INVALID attack var "
            "value which is < 0 [%d]!",
            text(unitName), factionName, text(attack->getName()), attack->getAttackVar()));
      }
    }

    // This and the next check are independent: a unit type with be-built and harvest skills but no
    // move skill gets both texts.
    if (unitType.hasSkillClass(scBeBuilt) && unitType.hasSkillClass(scHarvest)) {
      results.push_back(formatText(
          "The Unit [%s] in Faction [%s] has both a bebuilt and harvest skill which will "
          "cause AI problems for CPU players!",
          text(unitName), factionName));
    }
    if (unitType.hasSkillClass(scHarvest) && !unitType.hasSkillClass(scMove)) {
      results.push_back(formatText(
          "The Unit [%s] in Faction [%s] has a harvest skill but no move skill so it cannot "
          "harvest!",
          text(unitName), factionName));
    }
  }
  return results;
}

std::vector<std::string> FactionType::validateFactionTypeUpgradeTypes() const {
  std::vector<std::string> results;
  for (const UpgradeType &upgradeType : upgradeTypes) {
    // The upgrade is looked for among the commands of this faction's units by name; one unit type
    // with a matching command is enough.
    if (canAnyUnitUpgrade(*this, upgradeType.getName(false))) continue;
    results.push_back(
        formatText("The Upgrade Type [%s] in Faction [%s] has no Unit able to produce this upgrade "
                   "in this faction!",
                   text(upgradeType.getName(false)), text(name)));
  }
  return results;
}

std::vector<std::string> FactionType::validateFactionTypeResourceTypes(
    const std::vector<const ResourceType *> &resourceTypes) const {
  // Compares by name, so a resource type object from another tree passes as long as the given list
  // has one of that name. Entries of the list must not be null, and with an empty list each
  // resource looked up is reported. The list is captured by reference, which is fine because the
  // lambda does not outlive this call.
  const auto inTech = [&resourceTypes](const ResourceType *resourceType) {
    for (const ResourceType *techResource : resourceTypes) {
      if (techResource->getName(false) == resourceType->getName(false)) return true;
    }
    return false;
  };

  std::vector<std::string> results;
  for (const UnitType &unitType : unitTypes) {
    const std::string unitName = unitType.getName(false);
    for (int i = 0; i < unitType.getCostCount(); ++i) {
      const ResourceType *cost = unitType.getCost(i)->getType();
      // An entry without a type has no name to compare and is passed over; the loops below do the
      // same.
      if (cost == nullptr || inTech(cost)) continue;
      results.push_back(
          formatText("The Unit [%s] in Faction [%s] has the resource req [%s]\nbut there are no "
                     "such resources in this tech!",
                     text(unitName), text(name), text(cost->getName(false))));
    }
    // Stored resources are checked apart from costs, so a resource missing from the tech that a
    // unit both costs and stores gives two findings.
    for (int i = 0; i < unitType.getStoredResourceCount(); ++i) {
      const ResourceType *stored = unitType.getStoredResource(i)->getType();
      if (stored == nullptr || inTech(stored)) continue;
      results.push_back(
          formatText("The Unit [%s] in Faction [%s] has the stored resource [%s]\nbut there are no "
                     "such resources in this tech!",
                     text(unitName), text(name), text(stored->getName(false))));
    }
    for (int i = 0; i < unitType.getCommandTypeCount(); ++i) {
      const CommandType *commandType = unitType.getCommandType(i);
      // Skips the other command classes, for which the cast to the harvest type would be invalid.
      if (commandType->getClass() != ccHarvest) continue;
      const auto *harvest = static_cast<const HarvestCommandType *>(commandType);
      for (int j = 0; j < harvest->getHarvestedResourceCount(); ++j) {
        const ResourceType *harvested = harvest->getHarvestedResource(j);
        if (harvested == nullptr || inTech(harvested)) continue;
        // One finding per command and resource: two harvest commands of a unit that name the same
        // missing resource give two texts, told apart by the command's name.
        results.push_back(formatText(
            "The Unit [%s] in Faction [%s] has the command [%s] which can harvest the resource "
            "[%s]\nbut there are no such resources in this tech!",
            text(unitName), text(name), text(harvest->getName(false)),
            text(harvested->getName(false))));
      }
    }
  }
  return results;
}

}  // namespace Game
}  // namespace Vrell
