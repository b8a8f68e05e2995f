/*
 * Turns a faction's folder into types that point at each other, in an order the code depends on.
 * First the folder is resolved, which settles the name, the personality and the tree that later
 * paths start from. Next the unit and upgrade lists are sized and named from the sub-folders, and
 * then each type reads its own files. The faction file comes last, because its starting units and
 * computer player hints are looked up by name in those lists. Afterwards the class answers lookups
 * by scanning the filled lists, returning pointers into them.
 */
#include "types/faction_type.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "facilities/game_util.h"
#include "facilities/logger.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "graphics/texture.h"
#include "platform/common/file_search.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "sound/sound.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "util/checksum.h"
#include "util/diagnostics.h"
#include "util/path_names.h"
#include "util/properties.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;
using Shared::Xml::XmlAttribute;
using Shared::Xml::XmlNode;

namespace {

// The first type of the untranslated name. A failed search is always listed on standard
// output, so that a broken faction can be read off the console of a player who runs without
// debug logs, and then thrown as "<kind> type not found: [<name>] in faction type [<faction>]".
template <typename Type>
const Type *findByName(const std::vector<Type> &types, const std::string &name, const char *kind,
                       const std::string &factionName, Shared::Util::SourceSite site) {
  // The address returned is that of the element in the caller's vector, which is why the list is
  // taken by reference; it would dangle once that vector were resized.
  for (const Type &type : types) {
    if (type.getName(false) == name) return &type;
  }
  // From here on the search has failed. The site is the caller's, so that the lines name the
  // lookup method that was asked rather than this template.
  std::printf(KORVANE_LOCATION_FORMAT " scanning [%s] size = %zu\n", KORVANE_SITE_ARGS(site),
              name.c_str(), types.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    std::printf(KORVANE_LOCATION_FORMAT " scanning [%s] idx = %d [%s]\n", KORVANE_SITE_ARGS(site),
                name.c_str(), static_cast<int>(i), types[i].getName(false).c_str());
  }
  // The same listing goes to the debug log; asking first spares the loop when that log is off. The
  // sizes are cast to int because the format says %d.
  if (SystemFlags::isEnabled(SystemFlags::debugSystem)) {
    SystemFlags::handleDebug(SystemFlags::debugSystem,
                             KORVANE_LOCATION_FORMAT " scanning [%s] size = %d\n",
                             KORVANE_SITE_ARGS(site), name.c_str(), static_cast<int>(types.size()));
    for (std::size_t i = 0; i < types.size(); ++i) {
      SystemFlags::handleDebug(SystemFlags::debugSystem,
                               KORVANE_LOCATION_FORMAT " scanning [%s] idx = %d [%s]\n",
                               KORVANE_SITE_ARGS(site), name.c_str(), static_cast<int>(i),
                               types[i].getName(false).c_str());
    }
  }
  throw Shared::Platform::korvane_runtime_error(std::string(kind) + " type not found: [" + name +
                                                "] in faction type [" + factionName + "]");
}

// A name as it can be shown in a message: a NUL byte would end the text there.
std::string printableName(const std::string &name) {
  // An error text is read through what(), a C string. The three characters a, NUL, b come out as
  // the four characters a\0b, so the rest of the message stays visible.
  std::string text;
  for (char c : name) {
    if (c == '\0') {
      text += "\\0";
    } else {
      text += c;
    }
  }
  return text;
}

// The sub-folder names of folder in byte order; none when the folder is missing.
std::vector<std::string> subFolderNames(const std::string &folder) {
  std::vector<std::string> names;
  Shared::PlatformCommon::findDirs(folder, names, false);
  return names;
}

// The root's child list of that name, item by item: every child must be an itemName.
template <typename Visit>
void forEachItem(const XmlNode *listNode, const char *itemName, Visit visit) {
  for (unsigned int i = 0; i < listNode->getChildCount(); ++i) {
    visit(listNode->getChild(itemName, i));
    processLoaderEvents();
  }
}

}  // namespace

AIBehaviorStaticValueCategory parseAIBehaviorStaticValueCategory(const std::string &name) {
  // Built on the first call, once even if several threads arrive together, and constant from then
  // on, so lookups need no lock.
  static const std::map<std::string, AIBehaviorStaticValueCategory> categories = {
      {"MaxBuildRadius", aibsvcMaxBuildRadius},
      {"MinMinWarriors", aibsvcMinMinWarriors},
      {"MinMinWarriorsExpandCpuEasy", aibsvcMinMinWarriorsExpandCpuEasy},
      {"MinMinWarriorsExpandCpuMega", aibsvcMinMinWarriorsExpandCpuMega},
      {"MinMinWarriorsExpandCpuUltra", aibsvcMinMinWarriorsExpandCpuUltra},
      {"MinMinWarriorsExpandCpuNormal", aibsvcMinMinWarriorsExpandCpuNormal},
      {"MaxMinWarriors", aibsvcMaxMinWarriors},
      {"MaxExpansions", aibsvcMaxExpansions},
      {"VillageRadius", aibsvcVillageRadius},
      {"MinStaticResourceCount", aibsvcMinStaticResourceCount},
      {"ScoutResourceRange", aibsvcScoutResourceRange},
      {"MinWorkerAttackersHarvesting", aibsvcMinWorkerAttackersHarvesting},
      {"MinBuildSpacing", aibsvcMinBuildSpacing},
  };
  const auto found = categories.find(name);
  // Falling back to a default would hide a misspelling, since 0 is itself a valid key
  // (MaxBuildRadius). The comparison is exact: "maxbuildradius" ends up here too.
  if (found == categories.end()) throw std::runtime_error("unknown enum lookup [" + name + "]");
  return found->second;
}

// Defined here because the faction header itself only declares StrSound, and both constructor and
// destructor must be able to destroy the unique_ptr, which needs the full class.
FactionType::FactionType() = default;

FactionType::~FactionType() {
  // Left to the language, members go in reverse order of declaration, which would destroy the hint
  // maps before the music. The explicit reset puts the music first.
  music.reset();
}

// The name is set while load resolves the folder; before that it is empty.
std::string FactionType::getName(bool translatedValue) const {
  if (!translatedValue) return name;
  return translatedTypeName("FactionName_", name);
}

// The parameter hides the field, so this->name is needed to put the faction's own name into the
// error message.
const UnitType *FactionType::getUnitType(const std::string &name) const {
  return findByName(unitTypes, name, "Unit", this->name, KORVANE_HERE);
}

// Works as soon as load has named the upgrade types, before they have read their files. A caller
// that asks during loading may keep the pointer but cannot yet rely on the type's contents.
const UpgradeType *FactionType::getUpgradeType(const std::string &name) const {
  return findByName(upgradeTypes, name, "Upgrade", this->name, KORVANE_HERE);
}

// Expects a fresh object. The type lists are replaced here while the starting units and hint lists
// are appended to, so entries left from an earlier load would point at unit types that no longer
// exist. When an error is thrown the object stays partly filled.
void FactionType::load(const std::string &factionName, const TechTree *techTree,
                       Shared::Util::Checksum *checksum, Shared::Util::Checksum *techtreeChecksum,
                       LoadedFileList &loadedFileList) {
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
  // The names arrive in a host's match settings; one that is no plain folder name would lead
  // the loader out of the data folders.
  if (!Shared::Util::isPlainFolderName(factionName)) {
    throw korvane_runtime_error("The faction name [" + printableName(factionName) +
                                "] is no plain folder name: it may not hold \"/\", \"\\\", \"..\" "
                                "or a NUL byte");
  }
  // Counted before the folder is resolved, because resolving already records the link files and
  // the faction file, and the check at the end has to cover those as well.
  const LoadedFileCounts filesBefore = countLoadedFiles(loadedFileList);
  // A copy, because resolveFolder overwrites it with the linked tree's path. The techTree pointer
  // is not switched: after a link, files come from the linked tree while resource types are still
  // looked up in the tree that was passed in.
  std::string techTreePath = techTree->getPath();
  std::string currentPath;
  // The folders whose files the faction may name: its tree's and those its links pass through.
  std::vector<std::string> treeFolders = {techTreePath};
  const bool hasFolder =
      resolveFolder(factionName, techTree, techTreePath, currentPath, loadedFileList, treeFolders);
  // Must follow resolveFolder, which is what sets the name shown here. The observer is announced
  // as well, although nothing is loaded for it.
  announceLoading("LogScreenGameLoadingFactionType", name);
  if (!hasFolder) {
    KORVANE_TRACE(SystemFlags::debugSystem, "\n");
    return;
  }

  // A link changes the tree but never the faction's name, so the same factionName gives both the
  // folder and the file: "magic" leads to factions/magic/magic.xml in whichever tree the links
  // ended.
  const std::string path = currentPath + factionName + ".xml";
  KORVANE_TRACE(SystemFlags::debugSystem, " Loading faction [%s] currentPath [%s]\n", path.c_str(),
                currentPath.c_str());
  checksum->addFile(path);
  techtreeChecksum->addFile(path);

  // Every type is named before any loads, so that each may name any other.
  const std::vector<std::string> unitNames = subFolderNames(currentPath + "units/");
  unitTypes = std::vector<UnitType>(unitNames.size());
  for (std::size_t i = 0; i < unitNames.size(); ++i) {
    unitTypes[i].setNameFromFolder(currentPath + "units/" + unitNames[i]);
    processLoaderEvents();
  }
  // Without an upgrades folder the list is empty, and the loops over the upgrade types simply do
  // not run.
  const std::vector<std::string> upgradeNames = subFolderNames(currentPath + "upgrades/");
  upgradeTypes = std::vector<UpgradeType>(upgradeNames.size());
  for (std::size_t i = 0; i < upgradeNames.size(); ++i) {
    upgradeTypes[i].setNameFromFolder(currentPath + "upgrades/" + upgradeNames[i]);
    processLoaderEvents();
  }

  Logger &logger = Logger::getInstance();
  // Factions loaded earlier may have moved the progress already, so this one's share is added to
  // where it stands now.
  const int startProgress = logger.getProgress();
  // The factions of a tree share the 100 points of the progress; a faction type loaded on its
  // own counts as the only one.
  const int factionCount = std::max(1, techTree->getTypeCount());
  try {
    for (std::size_t i = 0; i < unitTypes.size(); ++i) {
      // The untranslated name is the folder's spelling and leads back to the folder it was taken
      // from. The index is handed over as the unit type's id, so the order of the sub-folders
      // decides the ids.
      unitTypes[i].loaddd(static_cast<int>(i), currentPath + "units/" + unitTypes[i].getName(),
                          techTree, techTreePath, this, checksum, techtreeChecksum, loadedFileList);
      // Computed afresh from i + 1 instead of being added up, so the cut to whole points does not
      // accumulate. With 4 factions and 2 unit types, the first gives 0.5 * 100 / 4 = 12.5, cut to
      // 12, and the second the full 25.
      const double share = static_cast<double>(i + 1) / static_cast<double>(unitTypes.size());
      logger.setProgress(startProgress + static_cast<int>(share * 100.0 / factionCount));
      processLoaderEvents();
    }
  } catch (const std::exception &e) {
    // The cause, such as a unit name with no folder, keeps its text and gets the folder in front,
    // so the message tells which faction it came from.
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    throw korvane_runtime_error("Error loading units: " + currentPath + "\n" + e.what(),
                                Shared::Platform::carriesStackTrace(e));
  }
  try {
    // Runs after the units, which therefore see upgrade types that have a name but no contents
    // yet. Upgrades do not move the progress.
    for (UpgradeType &upgradeType : upgradeTypes) {
      upgradeType.load(currentPath + "upgrades/" + upgradeType.getName(), techTree, this, checksum,
                       techtreeChecksum, loadedFileList);
      processLoaderEvents();
    }
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    throw korvane_runtime_error("Error loading upgrades: " + currentPath + "\n" + e.what(),
                                Shared::Platform::carriesStackTrace(e));
  }

  // Outside the two try blocks, so errors in the faction file arrive without a "Error loading"
  // prefix.
  loadFactionFile(path, currentPath, techTreePath, techTree, loadedFileList);
  // Has to be the last step: only now does the list hold the unit, upgrade and music files. The
  // earlier count marks where this faction's entries begin.
  refuseFilesOutsideTree(loadedFileList, filesBefore, treeFolders);
  KORVANE_TRACE(SystemFlags::debugSystem, "\n");
}

// techTreePath goes in as the starting tree and comes out as the tree of the last link followed.
// currentPath comes out with a trailing slash, which load relies on when it appends file and
// folder names.
bool FactionType::resolveFolder(const std::string &factionName, const TechTree *techTree,
                                std::string &techTreePath, std::string &currentPath,
                                LoadedFileList &loadedFileList,
                                std::vector<std::string> &treeFolders) {
  std::string techTreeName = techTree->getName();
  // The faction files read so far: a link back to one of them would be followed for ever.
  std::vector<std::string> chain;
  while (true) {
    // Plain joining, so techTreePath must end in a slash. The first one has to arrive that way;
    // linked ones are given theirs further down.
    currentPath = techTreePath + "factions/" + factionName;
    Shared::PlatformCommon::ensureTrailingSlash(currentPath);
    name = Shared::Util::getLastPathComponent(currentPath);
    // Decided before any file is opened: the observer needs no folder on disk.
    if (name == formatNameForDisplay(GameConstants::observerSlotName)) {
      personalityType = factionPersonalityObserver;
      return false;
    }
    // An object whose personality was already something other than normal reads no file either.
    if (personalityType != factionPersonalityNormal) return false;

    const std::string path = currentPath + factionName + ".xml";
    // If tree A links to B and B back to A, the third pass finds A's file in the chain and the
    // message reads A -> B -> A. Paths are compared as text.
    if (std::find(chain.begin(), chain.end(), path) != chain.end()) {
      std::string links;
      for (const std::string &file : chain) links += file + " -> ";
      throw korvane_runtime_error(
          "The faction links come back to a faction file already read: " + links + path);
    }
    chain.push_back(path);

    // This first parse only needs the root's name and the link's target. The full faction file is
    // parsed again in loadFactionFile, with the tags of the tree in which it was finally found.
    Shared::Xml::XmlTree xmlTree(dataFileXmlEngine);
    xmlTree.load(path, Shared::Util::Properties::buildTagReplacementMap());
    const XmlNode *rootNode = xmlTree.getRootNode();
    if (rootNode->getName() != "link") {
      // For a faction reached through a link this is the second record of the same file; the pass
      // that followed the link has already entered it.
      recordLoadedFile(loadedFileList, path, currentPath, currentPath);
      return true;
    }

    KORVANE_TRACE(SystemFlags::debugSystem, " Faction [%s] is a linked faction\n", name.c_str());
    linked = true;
    const std::string linkedName =
        rootNode->getChild("techtree")->getAttribute("name")->getRestrictedValue();
    // A tech tree lies right below a data folder; a link that finds none there fails here
    // rather than reading whatever lies below the file system's root.
    std::string linkedPath =
        Shared::Util::isPlainFolderName(linkedName) ? techTree->findPath(linkedName) : "";
    // A name that is no plain folder name was turned into an empty path above, so it fails with
    // the same message as a tree that was not found.
    if (linkedPath.empty()) {
      throw korvane_runtime_error("The faction link " + path + " names the tech tree [" +
                                  linkedName + "], which is in no data folder");
    }
    // The slash must be there before the path is stored, since the next pass appends "factions/"
    // directly.
    Shared::PlatformCommon::ensureTrailingSlash(linkedPath);
    techTreePath = linkedPath;
    techTreeName = linkedName;
    // Without this entry the linked tree's files would count as lying outside the faction's trees
    // in the final check of load. The starting tree stays in the list.
    treeFolders.push_back(linkedPath);
    std::string linkedFolder = techTreePath + "factions/" + factionName;
    Shared::PlatformCommon::ensureTrailingSlash(linkedFolder);
    recordLoadedFile(loadedFileList, linkedFolder + factionName + ".xml", linkedFolder,
                     linkedFolder);
    recordLoadedFile(loadedFileList, path, currentPath, currentPath);
    KORVANE_TRACE(SystemFlags::debugSystem, " techTreePath [%s] techTreeName [%s]\n",
                  techTreePath.c_str(), techTreeName.c_str());
  }
}

// Needs the unit and upgrade types to be named already, because starting units and hints are
// resolved through getUnitType and getUpgradeType, which throw for an unknown name.
void FactionType::loadFactionFile(const std::string &path, const std::string &currentPath,
                                  const std::string &techTreePath, const TechTree *techTree,
                                  LoadedFileList &loadedFileList) {
  KORVANE_TRACE(SystemFlags::debugSystem, " Loading faction xml [%s]\n", path.c_str());
  Shared::Xml::XmlTree xmlTree(dataFileXmlEngine);
  xmlTree.load(path, techTreeTagMap(techTreePath));
  const XmlNode *factionNode = xmlTree.getRootNode();

  const XmlNode *startingResourcesNode = factionNode->getChild("starting-resources");
  // Sized up front and then filled by index; forEachItem visits each child once, so the index
  // stays in range. A resource listed twice keeps both entries, and getStartingResourceAmount
  // answers with the first.
  startingResources.resize(startingResourcesNode->getChildCount());
  std::size_t resourceIndex = 0;
  forEachItem(startingResourcesNode, "resource", [&](const XmlNode *resourceNode) {
    startingResources[resourceIndex++].init(
        techTree->getResourceType(resourceNode->getAttribute("name")->getRestrictedValue()),
        resourceNode->getAttribute("amount")->getIntValue());
  });

  forEachItem(factionNode->getChild("starting-units"), "unit", [&](const XmlNode *unitNode) {
    startingUnits.emplace_back(getUnitType(unitNode->getAttribute("name")->getRestrictedValue()),
                               unitNode->getAttribute("amount")->getIntValue());
  });

  const XmlNode *musicNode = factionNode->getChild("music");
  // The path attribute is only read when the value is true. Otherwise music stays null, and
  // getMusic hands that null out.
  if (musicNode->getAttribute("value")->getBoolValue()) {
    const XmlAttribute *pathAttribute = musicNode->getAttribute("path");
    const std::string musicPath = pathAttribute->getRestrictedValue(currentPath);
    music = std::make_unique<Shared::Sound::StrSound>();
    music->open(musicPath);
    // The list gets the path as the file spells it beside the resolved one that was opened.
    recordLoadedFile(loadedFileList, musicPath, path, pathAttribute->getRestrictedValue());
  }

  if (factionNode->hasChild("ai-behavior")) loadAIBehavior(factionNode->getChild("ai-behavior"));
}

void FactionType::loadAIBehavior(const XmlNode *aiBehaviorNode) {
  // Read before the static values, so an entry there with type 9 or the name
  // MinStaticResourceCount replaces this one.
  if (aiBehaviorNode->hasAttribute("min-static-resource-count")) {
    aiStaticValues[aibsvcMinStaticResourceCount] =
        aiBehaviorNode->getAttribute("min-static-resource-count")->getIntValue();
  }
  if (aiBehaviorNode->hasChild("static-values")) {
    const XmlNode *staticValuesNode = aiBehaviorNode->getChild("static-values");
    for (unsigned int i = 0; i < staticValuesNode->getChildCount(); ++i) {
      const XmlNode *staticNode = staticValuesNode->getChild("static", i);
      // The number wins when both attributes are present: type 8 and type-name VillageRadius reach
      // the same key. A key given twice keeps the later value.
      const int key = staticNode->hasAttribute("type")
                          ? staticNode->getAttribute("type")->getIntValue()
                          : parseAIBehaviorStaticValueCategory(
                                staticNode->getAttribute("type-name")->getValue());
      aiStaticValues[key] = staticNode->getAttribute("value")->getIntValue();
    }
  }
  // Pairs each element name with its category, so that one loop reads the four lists.
  const struct {
    const char *element;
    AIBehaviorUnitCategory category;
  } unitLists[] = {
      {"worker-units", aibcWorkerUnits},
      {"warrior-units", aibcWarriorUnits},
      {"resource-producer-units", aibcResourceProducerUnits},
      {"building-units", aibcBuildingUnits},
  };
  for (const auto &unitList : unitLists) {
    if (!aiBehaviorNode->hasChild(unitList.element)) continue;
    const XmlNode *listNode = aiBehaviorNode->getChild(unitList.element);
    for (unsigned int i = 0; i < listNode->getChildCount(); ++i) {
      const XmlNode *unitNode = listNode->getChild("unit", i);
      // The map entry appears with the first unit, so a missing or empty list leaves none, and
      // getAIBehaviorUnits answers with an empty vector.
      mapAIBehaviorUnitCategories[unitList.category].emplace_back(
          getUnitType(unitNode->getAttribute("name")->getRestrictedValue()),
          unitNode->getAttribute("minimum")->getIntValue());
    }
  }
  if (aiBehaviorNode->hasChild("upgrades")) {
    const XmlNode *upgradesNode = aiBehaviorNode->getChild("upgrades");
    for (unsigned int i = 0; i < upgradesNode->getChildCount(); ++i) {
      aiUpgrades.push_back(getUpgradeType(
          upgradesNode->getChild("upgrade", i)->getAttribute("name")->getRestrictedValue()));
    }
  }
}

int FactionType::getStartingResourceAmount(const ResourceType *resourceType) const {
  for (const Resource &resource : startingResources) {
    // Compares pointers, unlike usesResourceType: a resource type of the same name from another
    // tree does not match.
    if (resource.getType() == resourceType) return resource.getAmount();
  }
  return 0;
}

bool FactionType::usesResourceType(const ResourceType *rt) const {
  const std::string resourceName = rt->getName(false);
  for (const UnitType &unitType : unitTypes) {
    for (int i = 0; i < unitType.getCostCount(); ++i) {
      const ResourceType *cost = unitType.getCost(i)->getType();
      if (cost != nullptr && cost->getName(false) == resourceName) return true;
    }
    for (int i = 0; i < unitType.getCommandTypeCount(); ++i) {
      const CommandType *commandType = unitType.getCommandType(i);
      // The class test is what makes the cast below valid; a command of another class must not get
      // past it.
      if (commandType->getClass() != ccHarvest) continue;
      const auto *harvest = static_cast<const HarvestCommandType *>(commandType);
      for (int j = 0; j < harvest->getHarvestedResourceCount(); ++j) {
        if (harvest->getHarvestedResource(j)->getName(false) == resourceName) return true;
      }
    }
  }
  return false;
}

int FactionType::getAIBehaviorStaticValue(int type) const {
  // The unset value is the largest int, so a caller has to test for it before calculating: adding
  // 1 would overflow. A faction that sets exactly this number looks as if it had set nothing.
  const auto found = aiStaticValues.find(type);
  return found != aiStaticValues.end() ? found->second : aiBehaviorStaticValueUnset;
}

std::vector<std::pair<const UnitType *, int>> FactionType::getAIBehaviorUnits(
    AIBehaviorUnitCategory category) const {
  // Uses find because operator[] would insert a missing category, and this is called from several
  // threads at once.
  const auto found = mapAIBehaviorUnitCategories.find(category);
  if (found == mapAIBehaviorUnitCategories.end()) return {};
  return found->second;
}

void FactionType::deletePixels() {
  for (UnitType &unitType : unitTypes) {
    if (unitType.getMeetingPointImage() != nullptr) unitType.getMeetingPointImage()->deletePixels();
  }
}

std::string FactionType::toString() const {
  std::string text = "Faction Name: " + name + "\n";
  text += "Unit Type List count = " + std::to_string(unitTypes.size()) + "\n";
  for (const UnitType &unitType : unitTypes) text += unitType.toString() + "\n";
  text += "Upgrade Type List count = " + std::to_string(upgradeTypes.size()) + "\n";
  for (std::size_t i = 0; i < upgradeTypes.size(); ++i) {
    // The index shown is the one getUpgradeType(int) takes.
    text += "index: " + std::to_string(i) + " " + upgradeTypes[i].getReqDesc() + "\n";
  }
  return text;
}

}  // namespace Game
}  // namespace Vrell
