// Fills faction types and unit types without their files, and the units that the types read, so
// that the skill, upgrade, boost and unit-type tests can give them the values a case needs (a
// unit type named here may still load its own file). Skills themselves are read from files,
// through their own loaders.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game_settings.h"
#include "graphics/vec.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/skill_type.h"
#include "types/type_loading.h"
#include "types/unit_type.h"

namespace Shared {
namespace Graphics {
class Texture2D;
}
}  // namespace Shared

namespace Vrell {
namespace Game {
class Faction;
class ResourceType;
class TechTree;
}  // namespace Game
}  // namespace Vrell

namespace KorvaneTest {

class TechTypeBuilder {
 public:
  // The faction's name and its unit and upgrade types, named in this order; unit type i gets
  // the id i. Sizes the lists, so it is called once per faction type.
  static void nameFaction(Vrell::Game::FactionType &faction, const std::string &name,
                          const std::vector<std::string> &unitNames,
                          const std::vector<std::string> &upgradeNames = {});
  static Vrell::Game::UnitType &unitType(Vrell::Game::FactionType &faction, int i);
  static Vrell::Game::UpgradeType &upgradeType(Vrell::Game::FactionType &faction, int i);

  struct UnitValues {
    int maxHp = 0;
    int hpRegeneration = 0;
    int maxEp = 0;
    int epRegeneration = 0;
    int armor = 0;
    int sight = 0;
    int size = 1;
  };
  static void setValues(Vrell::Game::UnitType &type, const UnitValues &values);
  // One value of a loaded type, the others kept.
  static void setProductionTime(Vrell::Game::UnitType &type, int productionTime);
  static void setSize(Vrell::Game::UnitType &type, int size);
  // A cell map declared with allowEmpty that occupies none of the type's cells.
  static void setEmptyCellMap(Vrell::Game::UnitType &type);
  static void setMaxHp(Vrell::Game::UnitType &type, int maxHp);
  static void setMeetingPoint(Vrell::Game::UnitType &type, bool meetingPoint);
  // 0: the file does not say; 1: counted; 2: not counted.
  static void setCountInVictoryConditions(Vrell::Game::UnitType &type, int value);
  // The amount a new patch of the resource holds.
  static void setDefaultAmount(Vrell::Game::ResourceType &resourceType, int amount);
  // One start sound and one built sound for the build command, as loaded sound files would give
  // (the headless loading reads none); the command type owns them.
  static void giveBuildSounds(const Vrell::Game::BuildCommandType &bct);
  // One command sound and one selection sound for the type, which owns them.
  static void giveUnitSounds(Vrell::Game::UnitType &type);
  // The repair command as a type that cannot walk would give it (no "move-skill").
  static void removeMoveSkill(const Vrell::Game::RepairCommandType &rct);
  // Appended to the type's skills, which own them.
  static void addSkills(Vrell::Game::UnitType &type,
                        std::vector<std::unique_ptr<Vrell::Game::SkillType>> skills);
  // The commands of a file laid out as a unit file's ("commands" under the root), loaded for the
  // type (their skills are the type's) and put before its own commands at index `at`.
  static void insertCommands(Vrell::Game::UnitType &type, const std::string &path, std::size_t at,
                             const Vrell::Game::TechTree *techTree,
                             const Vrell::Game::FactionType *factionType,
                             Vrell::Game::LoadedFileList &loadedFileList);

  // The attack variation of the type's attack skill of that name, below 0 too, which loading
  // refuses.
  static void setAttackVar(Vrell::Game::UnitType &type, const std::string &skillName,
                           int attackVar);

  // Changes to an attack skill of a loaded type; what is left unset stays as loaded.
  struct AttackEdits {
    std::optional<int> strength = std::nullopt;
    std::optional<int> var = std::nullopt;
    std::optional<int> range = std::nullopt;
    std::optional<int> epCost = std::nullopt;
    std::optional<bool> land = std::nullopt;
    std::optional<bool> air = std::nullopt;
    std::optional<bool> splash = std::nullopt;
    std::optional<int> splashRadius = std::nullopt;
    std::optional<bool> splashDamageAll = std::nullopt;
    // Each attack brings spawnCount units of that type of the attacker's faction.
    std::optional<std::string> spawnUnit = std::nullopt;
    std::optional<int> spawnCount = std::nullopt;
    // Hits at once: the projectile effect goes.
    bool noProjectile = false;
  };
  // Throws std::invalid_argument when the type has no attack skill of that name.
  static void editAttack(Vrell::Game::UnitType &type, const std::string &skillName,
                         const AttackEdits &edits);
  // A type that cannot fight: its attack skills and its attack and guard commands go.
  static void removeAttacks(Vrell::Game::UnitType &type);
  static void setArmor(Vrell::Game::UnitType &type, int armor);
  // 0: no limit.
  static void setMaxUnitCount(Vrell::Game::UnitType &type, int count);

  struct UnitState {
    int id = 0;
    int hp = 0;
    int ep = 0;
    const Vrell::Game::UnitType *type = nullptr;
    int factionIndex = 0;
    int team = 0;
    Shared::Graphics::Vec2i pos = Shared::Graphics::Vec2i(0, 0);
    // How many route cells the unit keeps at a time; a unit on a map draws it.
    int pathFindRefreshCellCount = 0;
    int field = 0;
  };
  // The type the unit had before its last morph.
  static void setPreMorphType(Vrell::Game::Unit &unit, const Vrell::Game::UnitType *type);
  // Gives a bare unit its values; its faction is the builder's faction of that index and team.
  static void place(Vrell::Game::Unit &unit, const UnitState &state);
  // Lends a bare unit a path, which the caller keeps owning: a unit without a map does not
  // delete it. The caller takes it back (nullptr) before either goes.
  static void lendPath(Vrell::Game::Unit &unit, Vrell::Game::UnitPathInterface *path);
  // A faction of that index and team that lives as long as the program.
  static Vrell::Game::Faction *faction(int factionIndex, int team);
  static void addStartingResource(Vrell::Game::FactionType &faction,
                                  const Vrell::Game::ResourceType *resourceType, int amount);
  // A faction of that index and team that the caller owns (it deletes its units), with the team
  // texture given (not owned; may be null).
  static std::unique_ptr<Vrell::Game::Faction> ownedFaction(
      int factionIndex, int team, Shared::Graphics::Texture2D *teamTexture = nullptr);
  // The field a unit of the type starts in.
  static void setField(Vrell::Game::UnitType &type, Vrell::Game::Field field);
  // The light a unit of the type carries at night.
  static void setLight(Vrell::Game::UnitType &type, const Shared::Graphics::Vec3f &color);
  // A consumable's interval in seconds, 0 or below too, which the tech data never gives.
  static void setInterval(const Vrell::Game::ResourceType &resourceType, int seconds);
  static void setControlType(Vrell::Game::Faction &faction, Vrell::Game::ControlType control);
  // The type's cost in the resource (a negative one yields it); an entry is added when none is.
  static void setCost(Vrell::Game::UnitType &type, const Vrell::Game::ResourceType *resourceType,
                      int amount);
  // The type without its commands of the class (no unit may hold one of them).
  static void removeCommands(Vrell::Game::UnitType &type, Vrell::Game::CommandClass commandClass);
  // Appended to the unit's queue, which owns it, unchecked and without its effects.
  static void queueCommand(Vrell::Game::Unit &unit, Vrell::Game::Command *command);
  // The faction type's override of a computer player's behaviour value.
  static void setAIBehaviorStaticValue(Vrell::Game::FactionType &faction, int category, int value);
  // The computer player's wanted units of the category, in place of the loaded list.
  static void setAIBehaviorUnits(Vrell::Game::FactionType &faction, int category,
                                 std::vector<std::pair<const Vrell::Game::UnitType *, int>> units);
  static void setStartLocationIndex(Vrell::Game::Faction &faction, int startLocationIndex);
  // The unit's upgrades add bonus cells to the range of every attack skill.
  static void setAttackRangeBonus(Vrell::Game::Unit &unit, int bonus);
  // The faction's rules without a match.
  static void setFactionType(Vrell::Game::Faction &faction,
                             const Vrell::Game::FactionType *factionType);

  // What the in-game interface reads of a unit type: its pictures (not owned), whether units of
  // it are selected together, have a meeting point or turn when placed.
  struct InterfaceValues {
    Shared::Graphics::Texture2D *image = nullptr;
    Shared::Graphics::Texture2D *cancelImage = nullptr;
    Shared::Graphics::Texture2D *meetingPointImage = nullptr;
    bool multiSelect = true;
    bool meetingPoint = false;
    bool rotationAllowed = false;
  };
  static void setInterfaceValues(Vrell::Game::UnitType &type, const InterfaceValues &values);
  // Appended to the type's commands with the next id, the name and the picture (not owned).
  static Vrell::Game::CommandType &addCommand(Vrell::Game::UnitType &type,
                                              std::unique_ptr<Vrell::Game::CommandType> command,
                                              const std::string &name,
                                              Shared::Graphics::Texture2D *image);
  static void addBuilding(Vrell::Game::BuildCommandType &command,
                          const Vrell::Game::UnitType *building);
  static void setProducedUnit(Vrell::Game::ProduceCommandType &command,
                              const Vrell::Game::UnitType *unit);
  static void setProducedUpgrade(Vrell::Game::UpgradeCommandType &command,
                                 const Vrell::Game::UpgradeType *upgrade);
  // The unit joins the faction (which then owns it) with these values, on the map when one is
  // given (its cells are not marked).
  static void enlist(Vrell::Game::Unit &unit, Vrell::Game::Faction &faction, int id,
                     const Vrell::Game::UnitType *type, const Shared::Graphics::Vec2i &pos,
                     Vrell::Game::Map *map = nullptr);
  // The skill the unit runs now, without its effects.
  static void setCurrSkill(Vrell::Game::Unit &unit, const Vrell::Game::SkillType *skill);
};

// The skills of a file laid out as a unit file's: an optional "attack-boosts" element and a
// "skills" list under the root. Each is made by the skill factory from its "type" and loaded
// with the file's folder, the file as its parent loader, the tree and the faction type.
std::vector<std::unique_ptr<Vrell::Game::SkillType>> loadSkills(
    const std::string &path, const Vrell::Game::TechTree *techTree,
    const Vrell::Game::FactionType *factionType, Vrell::Game::LoadedFileList &loadedFileList);

}  // namespace KorvaneTest
