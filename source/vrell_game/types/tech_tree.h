// The root of a match's static rules: a tech tree folder found in the data folders, with its
// resource types, its attack and armour types with their damage multipliers, and its factions.
// The world loads one per match by name and destroys it when the match ends; the command-line
// validation loads them the same way. It also keeps its own checksum over every file it read,
// which saved games carry.
//
// Loading and destruction run on the main thread, which keeps the window responsive between
// items; a loaded tree is only read and takes no lock.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "types/damage_multiplier.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/type_loading.h"
#include "util/checksum.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class TechTree {
 public:
  // The data folders in which tech tree folders are searched, in search order.
  explicit TechTree(const std::vector<std::string> &pathList);
  // Announces the unload on the loading screen.
  ~TechTree();
  TechTree(const TechTree &) = delete;
  TechTree &operator=(const TechTree &) = delete;

  // Loads the tech tree named techName with the factions of the set (in the set's order) and
  // returns the tree's own checksum. A name that no data folder holds (or that is no plain
  // folder name: it holds "/", "\", ".." or a NUL, as a peer's settings may send it) prints
  // ">>> techtree [<name>] path not found.\n", loads nothing and returns an empty checksum.
  Shared::Util::Checksum loadTech(const std::string &techName,
                                  const std::set<std::string> &factions,
                                  Shared::Util::Checksum *checksum, LoadedFileList &loadedFileList);
  // Loads the tree in the folder techPath; techtreeChecksum, when given, receives the tree's
  // own checksum. Throws korvane_runtime_error "Error loading Resource Types in: [<folder>/]\n",
  // "Error loading Tech Tree: <folder>/\n" or "Error loading Faction Types: <folder>/\n" with the
  // cause.
  void load(const std::string &techPath, const std::set<std::string> &factions,
            Shared::Util::Checksum *checksum, Shared::Util::Checksum *techtreeChecksum,
            LoadedFileList &loadedFileList);

  // The first existing folder "<data folder>/<name>" of the list; "" when none is.
  static std::string findPath(const std::string &techName,
                              const std::vector<std::string> &pathTechList);
  std::string findPath(const std::string &techName) const;

  // By untranslated name; korvane_runtime_error "Resource Type not found: ", "Armor Type not
  // found: ", "Attack Type not found: " or "Faction not found: " and the name otherwise.
  const ResourceType *getResourceType(const std::string &name) const;
  const ArmorType *getArmorType(const std::string &name) const;
  const AttackType *getAttackType(const std::string &name) const;
  const FactionType *getTypeByName(const std::string &name) const;
  // The tech resource that maps' resource cells of that number stand for, else
  // getFirstTechResourceType().
  const ResourceType *getTechResourceType(int resourceNumber) const;
  // The first tech resource with number 1; throws when the tree has none.
  const ResourceType *getFirstTechResourceType() const;
  float getDamageMultiplier(const AttackType *att, const ArmorType *art) const {
    return damageMultiplierTable.getDamageMultiplier(att, art);
  }

  std::string getName() const { return name; }
  std::string getPath() const { return treePath; }
  const std::vector<std::string> &getPathList() const { return pathList; }
  int getResourceTypeCount() const { return static_cast<int>(resourceTypes.size()); }
  const ResourceType *getResourceType(int i) const {
    return &resourceTypes[static_cast<std::size_t>(i)];
  }
  // The faction types, in the order of the faction set.
  int getTypeCount() const { return static_cast<int>(factionTypes.size()); }
  const FactionType *getType(int i) const { return &factionTypes[static_cast<std::size_t>(i)]; }
  int getArmorTypeCount() const { return static_cast<int>(armorTypes.size()); }
  const ArmorType *getArmorTypeByIndex(int i) const {
    return &armorTypes[static_cast<std::size_t>(i)];
  }
  int getAttackTypeCount() const { return static_cast<int>(attackTypes.size()); }
  const AttackType *getAttackTypeByIndex(int i) const {
    return &attackTypes[static_cast<std::size_t>(i)];
  }
  Shared::Util::Checksum *getChecksumValue() { return &checksumValue; }

  // The faults that loading lets pass, one English text each (see FactionType): per faction in
  // order, its unit and then its upgrade findings.
  std::vector<std::string> validateFactionTypes() const;
  // Per faction in order, its costs, stored and harvested resources that the tree lacks; then
  // one text per resource type of the tree that no faction costs or harvests, in tree order.
  std::vector<std::string> validateResourceTypes() const;

  // Adds a "TechTree" child with the tree's name and the sum of its checksum.
  void saveGame(Shared::Xml::XmlNode *rootNode);

 private:
  void loadResourceTypes(const std::string &currentPath, Shared::Util::Checksum *checksum,
                         LoadedFileList &loadedFileList);
  void loadTechFile(const std::string &currentPath, const std::string &techPath,
                    Shared::Util::Checksum *checksum, LoadedFileList &loadedFileList);
  void loadFactionTypes(const std::set<std::string> &factions, Shared::Util::Checksum *checksum,
                        LoadedFileList &loadedFileList);

  std::string name;
  // The tech folder with its trailing "/".
  std::string treePath;
  std::vector<std::string> pathList;
  // Each list is sized once before its elements load and never resized, so no loaded element
  // moves (a copied resource type would share its model and particle types).
  std::vector<ResourceType> resourceTypes;
  std::vector<FactionType> factionTypes;
  std::vector<ArmorType> armorTypes;
  std::vector<AttackType> attackTypes;
  DamageMultiplierTable damageMultiplierTable;
  Shared::Util::Checksum checksumValue;
};

}  // namespace Game
}  // namespace Vrell
