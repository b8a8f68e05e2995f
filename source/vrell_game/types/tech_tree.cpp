/*
 * Loads a tech tree from its folder and answers lookups on the result. A load runs in three
 * phases, resource types, then the tree's own XML file with its attack types, armor types and
 * damage multipliers, then the requested factions, and the order matters because a faction is
 * handed the tree itself to load from. Each phase feeds two checksums, the caller's and the tree's
 * own. The lookups return pointers into the tree's vectors, so those pointers last only until the
 * next load or the tree's destruction.
 */
#include "types/tech_tree.h"

#include <algorithm>
#include <cstdio>

#include "facilities/logger.h"
#include "global/lang.h"
#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "types/skill_type.h"
#include "util/conversion.h"
#include "util/path_names.h"
#include "util/properties.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::Checksum;
using Shared::Util::SystemFlags;
using Shared::Xml::XmlNode;

namespace {

// Lets other threads run and the window respond between the phases of a load.
void yieldToOthers() {
  Shared::Platform::sleep(0);
  processLoaderEvents();
}

}  // namespace

// Only the search folders are kept here; no file is read until a load is asked for.
TechTree::TechTree(const std::vector<std::string> &pathList) : pathList(pathList) {
  // Every tree names its unnamed attack boosts from 1 again, so that a reload names them alike.
  SkillType::resetNextAttackBoostId();
}

TechTree::~TechTree() {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  Logger::getInstance().add(Lang::getInstance().get("LogScreenGameUnLoadingTechtree"), true);
  // Clearing by hand fixes the order of destruction: the resource types are already gone when the
  // faction types are destroyed, while the armor and attack types still exist. A faction type's
  // destructor must therefore not follow a pointer to a resource type.
  resourceTypes.clear();
  factionTypes.clear();
  armorTypes.clear();
  attackTypes.clear();
}

// The first folder that holds a directory of that name wins, so the order of the list is the
// priority. The result carries no trailing slash, which load adds itself; an empty string means no
// folder matched.
std::string TechTree::findPath(const std::string &techName,
                               const std::vector<std::string> &pathTechList) {
  // The loop variable is a copy because the slash is added in place and the caller's list is
  // const.
  for (std::string folder : pathTechList) {
    Shared::PlatformCommon::ensureTrailingSlash(folder);
    const std::string path = folder + techName;
    if (Shared::PlatformCommon::isDirectory(path)) return path;
  }
  return "";
}

std::string TechTree::findPath(const std::string &techName) const {
  return findPath(techName, pathList);
}

// An unknown tree is not an exception: the problem is printed, the returned checksum has had
// nothing added and the name stays empty. Errors inside a tree that was found do throw, from load.
// The checksum pointer must not be null, since the tech file's phase uses it unchecked.
Checksum TechTree::loadTech(const std::string &techName, const std::set<std::string> &factions,
                            Checksum *checksum, LoadedFileList &loadedFileList) {
  name = "";
  Checksum techtreeChecksum;
  // A name that is not a plain folder name is never joined to a search folder; it takes the same
  // way out as a tree that was not found.
  const std::string path =
      Shared::Util::isPlainFolderName(techName) ? findPath(techName) : std::string();
  if (path.empty()) {
    std::printf(">>> techtree [%s] path not found.\n", techName.c_str());
    return techtreeChecksum;
  }
  load(path, factions, checksum, &techtreeChecksum, loadedFileList);
  return techtreeChecksum;
}

// Every phase wraps what it catches in a new error that puts the folder in front, so the text
// reads from the outer step to the inner cause. After a throw the phases already finished stay
// loaded, and techtreeChecksum, which may be null, is not written.
void TechTree::load(const std::string &techPath, const std::set<std::string> &factions,
                    Checksum *checksum, Checksum *techtreeChecksum,
                    LoadedFileList &loadedFileList) {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  std::string currentPath = techPath;
  Shared::PlatformCommon::ensureTrailingSlash(currentPath);
  treePath = currentPath;
  name = Shared::Util::getLastPathComponent(currentPath);
  announceLoading("LogScreenGameLoadingTechtree", name);
  // Taken before the first phase, so that the check after the tech file can tell what this tree
  // recorded from what the list already held.
  const LoadedFileCounts filesBefore = countLoadedFiles(loadedFileList);

  try {
    loadResourceTypes(currentPath, checksum, loadedFileList);
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    throw korvane_runtime_error(
        "Error loading Resource Types in: [" + currentPath + "]\n" + e.what(),
        Shared::Platform::carriesStackTrace(e));
  }
  yieldToOthers();

  try {
    loadTechFile(currentPath, techPath, checksum, loadedFileList);
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    throw korvane_runtime_error("Error loading Tech Tree: " + currentPath + "\n" + e.what(),
                                Shared::Platform::carriesStackTrace(e));
  }
  // The factions check their own files, which may lie in the trees they link to.
  refuseFilesOutsideTree(loadedFileList, filesBefore, {currentPath});

  try {
    loadFactionTypes(factions, checksum, loadedFileList);
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    throw korvane_runtime_error("Error loading Faction Types: " + currentPath + "\n" + e.what(),
                                Shared::Platform::carriesStackTrace(e));
  }

  // Copied only now because the factions add their files to checksumValue too; an earlier copy
  // would miss them.
  if (techtreeChecksum != nullptr) *techtreeChecksum = checksumValue;
  Lang::getInstance().loadTechTreeStrings(name);
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

void TechTree::loadResourceTypes(const std::string &currentPath, Checksum *checksum,
                                 LoadedFileList &loadedFileList) {
  // Every entry of "resources/" is taken as a resource folder, in byte order of the names so
  // that every peer loads them alike.
  std::vector<std::string> filenames;
  Shared::PlatformCommon::findAll(currentPath + "resources/*.", filenames, false, true);
  // Sized once and filled in place, so no element moves while or after it loads.
  resourceTypes = std::vector<ResourceType>(filenames.size());
  for (std::size_t i = 0; i < filenames.size(); ++i) {
    resourceTypes[i].load(currentPath + "resources/" + filenames[i], checksum, &checksumValue,
                          loadedFileList, treePath);
    processLoaderEvents();
  }
  for (ResourceType &resourceType : resourceTypes) resourceType.deletePixels();
}

// The file is named after its folder: a tree in "techs/abc" is read from "techs/abc/abc.xml". The
// attack and armor types must be complete before the multipliers, which refer to both by name.
void TechTree::loadTechFile(const std::string &currentPath, const std::string &techPath,
                            Checksum *checksum, LoadedFileList &loadedFileList) {
  const std::string path = currentPath + Shared::Util::getLastPathComponent(techPath) + ".xml";
  checksum->addFile(path);
  checksumValue.addFile(path);

  Shared::Xml::XmlTree xmlTree(dataFileXmlEngine);
  xmlTree.load(path, techTreeTagMap(currentPath));
  recordLoadedFile(loadedFileList, path, currentPath, currentPath);
  Shared::Util::Properties::setTechtreePath(currentPath);
  if (Shared::Platform::RuntimeFlags::verbose) {
    std::printf("==> Set techtree path to [%s]\n", currentPath.c_str());
  }
  const XmlNode *techTreeNode = xmlTree.getRootNode();

  const XmlNode *attackTypesNode = techTreeNode->getChild("attack-types");
  // The whole child count is taken as the number of attack types, so the element is expected to
  // hold nothing else. The armor types and multipliers below are read the same way.
  attackTypes = std::vector<AttackType>(attackTypesNode->getChildCount());
  for (std::size_t i = 0; i < attackTypes.size(); ++i) {
    const XmlNode *attackTypeNode =
        attackTypesNode->getChild("attack-type", static_cast<unsigned int>(i));
    attackTypes[i].setName(attackTypeNode->getAttribute("name")->getRestrictedValue());
    // Ids are positions in the file: three attack types get 0, 1 and 2, and reordering them in the
    // file changes their ids.
    attackTypes[i].setId(static_cast<int>(i));
    processLoaderEvents();
  }
  Shared::Platform::sleep(0);

  const XmlNode *armorTypesNode = techTreeNode->getChild("armor-types");
  armorTypes = std::vector<ArmorType>(armorTypesNode->getChildCount());
  for (std::size_t i = 0; i < armorTypes.size(); ++i) {
    const XmlNode *armorTypeNode =
        armorTypesNode->getChild("armor-type", static_cast<unsigned int>(i));
    armorTypes[i].setName(armorTypeNode->getAttribute("name")->getRestrictedValue());
    armorTypes[i].setId(static_cast<int>(i));
    processLoaderEvents();
  }

  // Needs the final counts of both lists, and has to come before the first multiplier is set.
  damageMultiplierTable.init(getAttackTypeCount(), getArmorTypeCount());
  const XmlNode *damageMultipliersNode = techTreeNode->getChild("damage-multipliers");
  for (unsigned int i = 0; i < damageMultipliersNode->getChildCount(); ++i) {
    const XmlNode *damageMultiplierNode = damageMultipliersNode->getChild("damage-multiplier", i);
    // A name missing from the lists read above throws here and ends the load.
    const AttackType *attackType =
        getAttackType(damageMultiplierNode->getAttribute("attack")->getRestrictedValue());
    const ArmorType *armorType =
        getArmorType(damageMultiplierNode->getAttribute("armor")->getRestrictedValue());
    const float value = damageMultiplierNode->getAttribute("value")->getFloatValue();
    damageMultiplierTable.setDamageMultiplier(attackType, armorType, value);
    processLoaderEvents();
  }
  Shared::Platform::sleep(0);
}

// The set hands out the names sorted and without duplicates, so the loading order does not depend
// on the order in which the factions were chosen.
void TechTree::loadFactionTypes(const std::set<std::string> &factions, Checksum *checksum,
                                LoadedFileList &loadedFileList) {
  Lang &lang = Lang::getInstance();
  Logger &logger = Logger::getInstance();
  const int count = static_cast<int>(factions.size());
  factionTypes = std::vector<FactionType>(factions.size());
  int i = 0;
  for (const std::string &factionName : factions) {
    logger.setState(lang.get("Loading") + " " + lang.get("Faction") + " [" + std::to_string(i + 1) +
                    " / " + std::to_string(count) + "] - " + factionName);
    // Progress counts finished factions: with three of them it shows 0, 33 and 66, and this loop
    // never sets 100. An empty set skips the loop, so count is never 0 in the division.
    logger.setProgress(static_cast<int>(static_cast<double>(i) / count * 100.0));
    factionTypes[static_cast<std::size_t>(i)].load(factionName, this, checksum, &checksumValue,
                                                   loadedFileList);
    yieldToOthers();
    ++i;
  }
}

// Never returns null: a missing name throws, as in the other lookups by name below. The first
// match in loading order is returned.
const ResourceType *TechTree::getResourceType(const std::string &name) const {
  for (const ResourceType &resourceType : resourceTypes) {
    if (resourceType.getName() == name) return &resourceType;
  }
  throw korvane_runtime_error("Resource Type not found: " + name);
}

const ArmorType *TechTree::getArmorType(const std::string &name) const {
  for (const ArmorType &armorType : armorTypes) {
    if (armorType.getName() == name) return &armorType;
  }
  throw korvane_runtime_error("Armor Type not found: " + name);
}

const AttackType *TechTree::getAttackType(const std::string &name) const {
  for (const AttackType &attackType : attackTypes) {
    if (attackType.getName() == name) return &attackType;
  }
  throw korvane_runtime_error("Attack Type not found: " + name);
}

// Finds only factions that were named in the load; others in the tree's folder are unknown here.
const FactionType *TechTree::getTypeByName(const std::string &name) const {
  for (const FactionType &factionType : factionTypes) {
    if (factionType.getName(false) == name) return &factionType;
  }
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  throw korvane_runtime_error("Faction not found: " + name);
}

// A number that no tech resource carries falls back to the one numbered 1: with resources 1, 2 and
// 3, asking for 4 gives number 1. Callers that need an exact match must compare the number of the
// result.
const ResourceType *TechTree::getTechResourceType(int resourceNumber) const {
  for (const ResourceType &resourceType : resourceTypes) {
    if (resourceType.getClass() == rcTech && resourceType.getResourceNumber() == resourceNumber) {
      return &resourceType;
    }
  }
  return getFirstTechResourceType();
}

// First means numbered 1, not first in the list: a tree whose tech resources are numbered 2 and 3
// throws.
const ResourceType *TechTree::getFirstTechResourceType() const {
  for (const ResourceType &resourceType : resourceTypes) {
    if (resourceType.getClass() == rcTech && resourceType.getResourceNumber() == 1) {
      return &resourceType;
    }
  }
  throw korvane_runtime_error("The referenced tech tree [" + name +
                              "] is either missing or has no resources defined but at least one "
                              "resource is required.");
}

// Collects the messages of both checks, faction by faction in loading order; an empty result means
// that neither reported anything.
std::vector<std::string> TechTree::validateFactionTypes() const {
  std::vector<std::string> results;
  for (const FactionType &factionType : factionTypes) {
    for (std::vector<std::string> part :
         {factionType.validateFactionType(), factionType.validateFactionTypeUpgradeTypes()}) {
      results.insert(results.end(), part.begin(), part.end());
    }
  }
  return results;
}

std::vector<std::string> TechTree::validateResourceTypes() const {
  // Pointers to the tree's own resource types: a copy would share their particle types.
  std::vector<const ResourceType *> techResources;
  for (const ResourceType &resourceType : resourceTypes) techResources.push_back(&resourceType);
  // Starts with every resource type and shrinks with each faction. With gold, wood and stone, one
  // faction using gold and another using wood, only stone is left and reported. Only loaded
  // factions count, so with none loaded every resource is reported.
  std::vector<const ResourceType *> unused = techResources;

  std::vector<std::string> results;
  for (const FactionType &factionType : factionTypes) {
    const std::vector<std::string> part =
        factionType.validateFactionTypeResourceTypes(techResources);
    results.insert(results.end(), part.begin(), part.end());
    // Removes pointers from this list only; techResources stays complete because each faction is
    // checked against all of them.
    unused.erase(std::remove_if(unused.begin(), unused.end(),
                                [&factionType](const ResourceType *resourceType) {
                                  return factionType.usesResourceType(resourceType);
                                }),
                 unused.end());
  }
  for (const ResourceType *resourceType : unused) {
    results.push_back("The Resource type [" + resourceType->getName(false) +
                      "] is not used by any units in this techtree!");
  }
  return results;
}

// Writes just the name and the checksum, as a record of which tree was played; none of the loaded
// types are stored.
void TechTree::saveGame(XmlNode *rootNode) {
  XmlNode *techTreeNode = rootNode->addChild("TechTree");
  techTreeNode->addAttribute("name", name);
  techTreeNode->addAttribute("checksumValue", Shared::Util::formatUInt(checksumValue.getSum()));
}

}  // namespace Game
}  // namespace Vrell
