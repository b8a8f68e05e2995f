// One playable side of a tech tree: its unit and upgrade types, the resources and units a player
// of that side starts with, its music and hints for the computer player. The tech tree loads one
// per faction name of the match from factions/<name>/ of its folder; a faction file whose root is
// "link" takes the faction of the same name from another tech tree instead, and the observer's
// pseudo-faction "*Observer*" loads nothing. Once loaded a faction type is only read, by every
// thread alike.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "type_instances/resource.h"
#include "types/type_loading.h"
#include "types/unit_type.h"
#include "types/upgrade_type.h"

namespace KorvaneTest {
class TechTypeBuilder;
}

namespace Shared {
namespace Sound {
class StrSound;
}
namespace Util {
class Checksum;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class ResourceType;
class TechTree;

// The unit lists of the computer player's hints, keyed by these numbers.
enum AIBehaviorUnitCategory : int {
  aibcWorkerUnits = 0,
  aibcWarriorUnits = 1,
  aibcResourceProducerUnits = 2,
  aibcBuildingUnits = 3,
};

// The static values a faction may set for the computer player; files name them by number or by
// the names of parseAIBehaviorStaticValueCategory.
enum AIBehaviorStaticValueCategory : int {
  aibsvcMaxBuildRadius = 0,
  aibsvcMinMinWarriors = 1,
  aibsvcMinMinWarriorsExpandCpuEasy = 2,
  aibsvcMinMinWarriorsExpandCpuMega = 3,
  aibsvcMinMinWarriorsExpandCpuUltra = 4,
  aibsvcMinMinWarriorsExpandCpuNormal = 5,
  aibsvcMaxMinWarriors = 6,
  aibsvcMaxExpansions = 7,
  aibsvcVillageRadius = 8,
  aibsvcMinStaticResourceCount = 9,
  aibsvcScoutResourceRange = 10,
  aibsvcMinWorkerAttackersHarvesting = 11,
  aibsvcMinBuildSpacing = 12,
};

// The value of a static value name ("MaxBuildRadius" ... "MinBuildSpacing", case as written);
// any other name throws std::runtime_error "unknown enum lookup [<name>]".
AIBehaviorStaticValueCategory parseAIBehaviorStaticValueCategory(const std::string &name);

// What getAIBehaviorStaticValue answers for a value the faction does not set.
constexpr int aiBehaviorStaticValueUnset = 2147483647;

// The personality of a faction type.
constexpr int factionPersonalityNormal = 0;
constexpr int factionPersonalityObserver = 1;

class FactionType {
 public:
  FactionType();
  // Deletes the music, then the rest.
  virtual ~FactionType();
  FactionType(const FactionType &) = delete;
  FactionType &operator=(const FactionType &) = delete;

  // Loads the faction factionName of techTree: the names of its unit and upgrade types, then
  // each unit type and upgrade type, then the faction file. Every file read goes into both
  // checksums and loadedFileList. A name that is no plain folder name fails, as do a link whose
  // tech tree is in no data folder and a chain of links that returns to a faction file already
  // read; the XML layer's, the lookups' and the type loaders' errors pass through, the latter as
  // "Error loading units: <folder>\n" or "Error loading upgrades: <folder>\n" and the cause.
  void load(const std::string &factionName, const TechTree *techTree,
            Shared::Util::Checksum *checksum, Shared::Util::Checksum *techtreeChecksum,
            LoadedFileList &loadedFileList);

  // The name, or its translation under "FactionName_".
  virtual std::string getName(bool translatedValue = false) const;

  // The first type of that untranslated name, never null. When there is none, the search is
  // listed on standard output (and in the system debug log when that is on) and
  // korvane_runtime_error "Unit type not found: [<name>] in faction type [<faction>]" (or
  // "Upgrade type not found: [") is thrown.
  const UnitType *getUnitType(const std::string &name) const;
  const UpgradeType *getUpgradeType(const std::string &name) const;

  int getUnitTypeCount() const { return static_cast<int>(unitTypes.size()); }
  int getUpgradeTypeCount() const { return static_cast<int>(upgradeTypes.size()); }
  const UnitType *getUnitType(int i) const { return &unitTypes[static_cast<std::size_t>(i)]; }
  const UpgradeType *getUpgradeType(int i) const {
    return &upgradeTypes[static_cast<std::size_t>(i)];
  }

  int getStartingUnitCount() const { return static_cast<int>(startingUnits.size()); }
  const UnitType *getStartingUnit(int i) const {
    return startingUnits[static_cast<std::size_t>(i)].first;
  }
  int getStartingUnitAmount(int i) const {
    return startingUnits[static_cast<std::size_t>(i)].second;
  }
  int getStartingResourceCount() const { return static_cast<int>(startingResources.size()); }
  const Resource *getStartingResource(int i) const {
    return &startingResources[static_cast<std::size_t>(i)];
  }
  // The amount of the first starting resource of that very type; 0 when none.
  int getStartingResourceAmount(const ResourceType *resourceType) const;
  // Whether some unit type costs the resource or harvests it (compared by name).
  bool usesResourceType(const ResourceType *rt) const;

  // The faults of a loaded faction that loading lets pass, one English text per finding in the
  // order the checks run; nothing is changed and nothing is thrown. Units are compared by their
  // untranslated names. validateFactionType checks the music's and the units' sound bit rates,
  // the commands' upgrade requirements, buildings, repaired units and morph targets, the number
  // of morph commands, the unit requirements, that some other unit yields each unit, the attack
  // variations and the skill combinations the computer player cannot handle;
  // validateFactionTypeUpgradeTypes that some unit researches each upgrade;
  // validateFactionTypeResourceTypes that every cost, stored resource and harvested resource is
  // one of resourceTypes (by name).
  std::vector<std::string> validateFactionType() const;
  std::vector<std::string> validateFactionTypeUpgradeTypes() const;
  std::vector<std::string> validateFactionTypeResourceTypes(
      const std::vector<const ResourceType *> &resourceTypes) const;

  Shared::Sound::StrSound *getMusic() const { return music.get(); }
  int getPersonalityType() const { return personalityType; }
  bool isLinked() const { return linked; }

  // The override stored under the key, or aiBehaviorStaticValueUnset.
  int getAIBehaviorStaticValue(int type) const;
  // Copies: computer players on their own threads read them.
  std::vector<std::pair<const UnitType *, int>> getAIBehaviorUnits(
      AIBehaviorUnitCategory category) const;
  std::vector<const UpgradeType *> getAIBehaviorUpgrades() const { return aiUpgrades; }

  // Frees the pixel data of every unit type's meeting-point image.
  void deletePixels();
  // A multi-line dump for debugging.
  std::string toString() const;

 private:
  friend class KorvaneTest::TechTypeBuilder;

  // Follows links from factionName's folder of techTreePath to the folder that holds the full
  // faction file, adding each tree it passes to treeFolders; returns false for the observer.
  bool resolveFolder(const std::string &factionName, const TechTree *techTree,
                     std::string &techTreePath, std::string &currentPath,
                     LoadedFileList &loadedFileList, std::vector<std::string> &treeFolders);
  void loadFactionFile(const std::string &path, const std::string &currentPath,
                       const std::string &techTreePath, const TechTree *techTree,
                       LoadedFileList &loadedFileList);
  void loadAIBehavior(const Shared::Xml::XmlNode *aiBehaviorNode);

  std::string name;
  // Each list is sized once, before its elements load, and never resized: everything that
  // points into them stays valid and no loaded type is copied. The index is the unit type's id.
  std::vector<UnitType> unitTypes;
  std::vector<UpgradeType> upgradeTypes;
  // In file order; the unit types are this faction type's.
  std::vector<std::pair<const UnitType *, int>> startingUnits;
  std::vector<Resource> startingResources;
  std::unique_ptr<Shared::Sound::StrSound> music;
  int personalityType = factionPersonalityNormal;
  // Per category, the unit types with their minimum, in file order.
  std::map<int, std::vector<std::pair<const UnitType *, int>>> mapAIBehaviorUnitCategories;
  std::vector<const UpgradeType *> aiUpgrades;
  std::map<int, int> aiStaticValues;
  bool linked = false;
};

}  // namespace Game
}  // namespace Vrell
