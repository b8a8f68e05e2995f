/*
 * Checks a tech tree, a tileset or the tech tree of a scenario by loading it through World and
 * comparing the files that the loading read with those on disk. The loaders fill a LoadedFileList,
 * which gives for a read file the pairs of referring file and reference text; once normalised, it
 * drives both the unused-file report and the duplicate report. Rule findings come from World, so
 * loadTech has to run before they are asked for. With the purge flags the reports also delete
 * files, or merge duplicate sounds into one common file and rewrite the XML that names them.
 * Findings are printed and the run goes on, while a reference that cannot be found or a failed
 * file operation raises korvane_runtime_error and ends it.
 */
#include "main/tech_validation.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "global/config.h"
#include "main/command_line.h"
#include "platform/common/file_search.h"
#include "platform/common/folder_operations.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/common/shell_command.h"
#include "platform/win32/wide_path.h"
#include "types/tech_tree.h"
#include "types/type_loading.h"
#include "util/checksum.h"
#include "util/conversion.h"
#include "util/format.h"
#include "util/properties.h"
#include "world/world.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

namespace {

using Shared::Platform::korvane_runtime_error;
using Shared::PlatformCommon::replaceAll;
using Shared::PlatformCommon::replaceTextInFile;
using Shared::PlatformCommon::startsWith;
using Shared::Util::formatText;

// File sizes are shown in mebibytes.
constexpr double megabytesPerByte = 9.5367431640625e-07;
// The factor is 2 to the power of -20, which a double holds exactly, so comparing with == is sound
// here. A file of 1572864 bytes shows as 1.5.
static_assert(megabytesPerByte * 1048576.0 == 1.0, "one mebibyte is 1048576 bytes");
// The numbers printed after "Line ref" tell the report sites apart.
constexpr int lineRefUnusedFiles = 1;
// Used both by the check before a merge and by the rewriting itself, so a 2 in the error text
// means that merging was asked for.
constexpr int lineRefMergedReference = 2;
// Used when duplicates are reported without merging.
constexpr int lineRefCheckedReference = 3;
constexpr int lineRefTilesetUnusedFiles = 4;

const char *const ruleLine = "----------------------------------------------------------------";
const char *const subversionDeleteCommand = "svn delete ";
// Where merged duplicate sounds go, as the XML files then name them.
const std::string commonSoundsFolder = std::string(commonDataPathTag) + "/sounds/";

// The defaults only report. Two of the flags depend on others: purgeDuplicateFiles acts inside the
// duplicate report and so needs showDuplicateFiles, and svnDeleteFiles merely changes how a purge
// removes a file.
struct Flags {
  bool purgeUnusedFiles = false;
  bool purgeDuplicateFiles = false;
  bool showDuplicateFiles = true;
  bool svnDeleteFiles = false;
};

// Doubled separators of both kinds become single ones.
std::string withSingleSeparators(std::string path) {
  replaceAll(path, "//", "/");
  replaceAll(path, "\\\\", "\\");
  return path;
}

// Loaded paths are built from references in XML files and may hold dot segments, while the found
// files come from folder listings. Both must be spelt alike, because the reports compare them as
// plain strings: "techs/abc/x/../a.ogg" and "techs/abc/a.ogg" have to be one key.
std::string normalisedPath(const std::string &path) {
  std::string result = withSingleSeparators(path);
  Shared::PlatformCommon::collapseDotSegments(result);
  return result;
}

// The keys and both parts of every pair normalised; entries whose keys become equal merge.
LoadedFileList normalisedFileList(const LoadedFileList &loadedFileList) {
  LoadedFileList result;
  for (const auto &[path, references] : loadedFileList) {
    // The entry is created even when the list of references is empty, so a file that was read
    // without a recorded parent still counts as used.
    auto &entry = result[normalisedPath(path)];
    for (const auto &[parent, reference] : references) {
      entry.emplace_back(normalisedPath(parent), normalisedPath(reference));
    }
  }
  return result;
}

// Reads the size from disk, so it has to be called before the file is deleted or moved.
double fileMegabytes(const std::string &path) {
  return static_cast<double>(Shared::PlatformCommon::getFileSize(path)) * megabytesPerByte;
}

// Decides what a merge may touch. Duplicates of other kinds are listed and counted but stay where
// they are.
bool isSoundFile(const std::string &path) {
  const std::string extension = Shared::PlatformCommon::getFileExtension(path);
  return extension == "wav" || extension == "ogg";
}

// The file's path reaches the client as one shell word that no character of it can alter.
void subversionDelete(const std::string &path) {
  const std::string command =
      subversionDeleteCommand + Shared::PlatformCommon::quoteShellWord(path);
  // A failing command stops the whole run. Files handled before it stay deleted.
  if (!Shared::PlatformCommon::runShellCommand(command, 0, nullptr)) {
    throw korvane_runtime_error("Call to command failed [" + command + "]");
  }
}

// The findings are joined first and printed through "%s", so a percent sign in a finding is not
// taken as a format.
void printFindings(const std::vector<std::string> &findings) {
  std::string text = "\nErrors were detected:\n=====================\n";
  for (std::size_t i = 0; i < findings.size(); ++i) {
    if (i > 0) text += "\n";
    text += findings[i];
  }
  text += "\n=====================\n";
  std::printf("%s", text.c_str());
}

// Every file below the tech tree's folder in each folder of the list, as one found-file map;
// faction files only of the selected factions.
std::map<std::string, std::string> findTreeFiles(const std::vector<std::string> &folderList,
                                                 const std::string &techName,
                                                 const std::set<std::string> &factions) {
  std::map<std::string, std::string> foundFiles;
  // The folder is a copy because the slash is appended to it.
  for (std::string folder : folderList) {
    Shared::PlatformCommon::ensureTrailingSlash(folder);
    const std::string treeFolder = withSingleSeparators(folder + techName + "/");
    for (const std::string &listed : Shared::PlatformCommon::getFolderTreeContentsListRecursively(
             treeFolder + "*", "", false)) {
      const std::string file = withSingleSeparators(listed);
      // These texts are matched anywhere in the path, folder names included. A file left out here
      // is neither reported as unused nor purged.
      if (file.find("loading_screen") != std::string::npos ||
          file.find("preview_screen") != std::string::npos ||
          file.find("hud") != std::string::npos) {
        continue;
      }
      if (file.find("/factions/") != std::string::npos) {
        // The whole folder name: a faction abc must not take the files of abcd.
        bool selected = false;
        for (const std::string &faction : factions) {
          selected = selected || file.find("/factions/" + faction + "/") != std::string::npos;
        }
        if (!selected) continue;
      }
      // Keyed by path, so a folder that stands twice in the list gives its files once. The value
      // is the tree folder under which the file was found.
      foundFiles[file] = treeFolder;
    }
  }
  return foundFiles;
}

// Lists the found files that the loading never read; with purging, deletes those that lie in
// the loaded copy (loadedTreeFolder) and have no possible match by bare name.
void reportUnusedFiles(const std::map<std::string, std::string> &foundFiles,
                       const LoadedFileList &loadedFiles, const std::string &loadedTreeFolder,
                       const Flags &flags, double &purgedMegaBytes,
                       int lineRef = lineRefUnusedFiles) {
  bool foundUnused = false;
  int purgeCount = 0;
  for (const auto &[file, treeFolder] : foundFiles) {
    // Language files are passed over whether loaded or not, so a purge leaves them alone.
    if (loadedFiles.count(file) != 0 || file.find("lang/") != std::string::npos) continue;
    if (!foundUnused) {
      std::printf(
          "\nLine ref: %d, Warning, unused files were detected - START:\n=====================\n",
          lineRef);
      // The heading is printed with the first unused file, and the flag also decides on the
      // closing line; a tree without unused files prints nothing.
      foundUnused = true;
    }
    std::printf("[%s]\n", file.c_str());

    const std::string name = Shared::PlatformCommon::getFileNameFromPath(file);
    // The loaded list is searched for the bare name as a whole key: "techs/abc/sounds/a.ogg" is a
    // possible match when the list holds an entry "a.ogg". Such a file is kept even when purging,
    // since it may be the one that was read.
    if (loadedFiles.count(name) != 0) {
      std::printf("possible match on [%s] ?\n", name.c_str());
      continue;
    }
    // Another copy of the tree of the same name is only listed: nothing of it was loaded.
    if (!flags.purgeUnusedFiles || loadedTreeFolder.empty() ||
        !startsWith(file, loadedTreeFolder)) {
      continue;
    }
    ++purgeCount;
    // The size is added before the removal, as it cannot be read afterwards. The total belongs to
    // the caller and runs on over several trees.
    purgedMegaBytes += fileMegabytes(file);
    if (flags.svnDeleteFiles) {
      subversionDelete(file);
    } else {
      Shared::PlatformCommon::removeFile(file);
    }
  }
  if (!foundUnused) return;
  if (purgedMegaBytes > 0) {
    std::printf("Purged %.2f MB (%d) in files\n", purgedMegaBytes, purgeCount);
  }
  std::printf("\nLine ref: %d, Warning, unused files were detected - END:\n", lineRef);
}

// The names a duplicate group's sounds take in the tech tree's common-data folder.
struct CommonFile {
  // As the XML files name it: "$COMMONDATAPATH/sounds/" and the first file's name.
  std::string newCommonFileName;
  // The real folder that the tag stands for, ending in "/commondata/". References that start with
  // it can be turned into the tag form.
  std::string techCommonData;
  // On disk.
  std::string expandedFileName;
};

// With techPath "techs/", techName "abc" and the first file "techs/abc/factions/x/a.ogg", the XML
// name becomes "$COMMONDATAPATH/sounds/a.ogg" and the folder "techs/abc/commondata/". On disk the
// file is then "techs/abc/commondata/sounds/a.ogg". The name of the group's first file is kept, so
// files with other names end up under that one.
CommonFile commonFileFor(const std::string &firstFile, const std::string &techPath,
                         const std::string &techName) {
  CommonFile common;
  common.newCommonFileName =
      commonSoundsFolder + Shared::PlatformCommon::getFileNameFromPath(firstFile);
  common.techCommonData = techPath + techName + "/commondata/";
  replaceAll(common.techCommonData, "//", "/");
  common.expandedFileName = common.newCommonFileName;
  const Shared::Util::Properties::PropertyMap commonTag = {
      {commonDataPathTag, common.techCommonData}};
  const Shared::Util::Properties::PropertyMap tagMap =
      Shared::Util::Properties::buildTagReplacementMap(&commonTag);
  Shared::Util::Properties::expandTagsInValue(common.expandedFileName, &tagMap);
  // The folder ends in "/" and the text after the tag starts with one, so expanding leaves
  // "commondata//sounds". The single form is needed for comparing this path with the normalised
  // loaded paths.
  replaceAll(common.expandedFileName, "//", "/");
  return common;
}

// The reference with the common-data folder at its start written as the tag.
std::string inTagForm(const std::string &reference, const CommonFile &common) {
  // The reference must start with techCommonData; the callers test that first. With the folder
  // "techs/abc/commondata/", the reference "techs/abc/commondata/sounds/a.ogg" gives
  // "$COMMONDATAPATH/sounds/a.ogg". The slash is added back because the folder's own one is cut
  // off with it.
  return std::string(commonDataPathTag) + "/" + reference.substr(common.techCommonData.size());
}

// Prints the text and throws the same text, so the report on standard output shows where it
// stopped. The callers rely on it not returning.
[[noreturn]] void failToFindReference(int lineRef, const std::string &reference,
                                      const std::string &parentFile, const CommonFile &common) {
  const std::string text =
      formatText("Line ref = %d, Error finding text\n[%s]\nin file\n[%s]\nnew Common File [%s]\n",
                 lineRef, reference.c_str(), parentFile.c_str(), common.newCommonFileName.c_str());
  std::printf("\n\n=================================================\n%s", text.c_str());
  throw korvane_runtime_error(text);
}

// Without changing a file: each reference of the group's loaded sound files is found in its
// referring file, in its tag form, or the file already names the common file.
void checkReferences(const std::vector<std::string> &group, const LoadedFileList &loadedFiles,
                     const CommonFile &common, int lineRef) {
  for (const std::string &file : group) {
    const auto loaded = loadedFiles.find(file);
    if (!isSoundFile(file) || loaded == loadedFiles.end()) continue;
    for (const auto &[parent, reference] : loaded->second) {
      // A copy, so that the error below names the form that was searched for last.
      std::string searched = reference;
      // The last argument true makes this a search that leaves the file as it is. The reference is
      // tried first as the loader recorded it; an XML file that wrote it with the tag holds other
      // text, which the second attempt covers.
      bool found = replaceTextInFile(parent, searched, common.newCommonFileName, true);
      if (!found && startsWith(reference, common.techCommonData)) {
        searched = inTagForm(reference, common);
        found = replaceTextInFile(parent, searched, common.newCommonFileName, true);
      }
      if (!found) {
        // Replacing the common name by itself is a plain search. It accepts a file that names the
        // common file already, for example after an earlier merge.
        found = replaceTextInFile(parent, common.newCommonFileName, common.newCommonFileName, true);
      }
      if (!found) failToFindReference(lineRef, searched, parent, common);
    }
  }
}

// The merge moves, removes and rewrites files of the validated tree only: a sound of a linked tree
// (or a file that its reference names there) is left as it is, and the whole group with it.
void checkMergeStaysInTree(const std::vector<std::string> &group, const LoadedFileList &loadedFiles,
                           const CommonFile &common, const std::string &treeFolder) {
  // The list starts with the place where the common file will be written, because that path has to
  // lie in the tree as well.
  std::vector<std::string> touched = {common.expandedFileName};
  for (const std::string &file : group) {
    if (!isSoundFile(file)) continue;
    touched.push_back(file);
    const auto loaded = loadedFiles.find(file);
    if (loaded == loadedFiles.end()) continue;
    // The first part of the pair is the referring file, which the merge would rewrite.
    for (const auto &reference : loaded->second) touched.push_back(reference.first);
  }
  for (const std::string &file : touched) {
    // One file outside is enough to refuse the group. This runs before anything is moved, so the
    // group's files are still as they were when the error is raised.
    if (!Shared::PlatformCommon::liesInFolder(file, treeFolder)) {
      throw korvane_runtime_error(
          formatText("!!! Error [%s] lies outside the tech tree [%s]: the duplicates of [%s] are "
                     "not merged!",
                     file.c_str(), treeFolder.c_str(), group[0].c_str()));
    }
  }
}

// The duplicate figures count the files of a group after its first, the merged figures the sounds
// that were really removed. Three equal sounds of 2 MB give 4 MB (2) in both: the first is moved
// to the common folder and its space stays in use.
struct DuplicateTotals {
  double duplicateMegaBytes = 0;
  int duplicateCount = 0;
  double mergedMegaBytes = 0;
  int mergedCount = 0;
};

// Moves the group's first sound into the common-data folder, removes the other sounds and
// rewrites every reference to name the common file.
void mergeDuplicates(const std::vector<std::string> &group, const LoadedFileList &loadedFiles,
                     const CommonFile &common, const Flags &flags, DuplicateTotals &totals) {
  std::printf("----- move / remove duplicate files [%zu] first file is [%s]\n", group.size(),
              group[0].c_str());
  for (std::size_t i = 0; i < group.size(); ++i) {
    const std::string &file = group[i];
    if (!isSoundFile(file)) continue;
    std::printf("#1 [%u / %zu] removing duplicate [%s]\n", static_cast<unsigned int>(i),
                group.size(), file.c_str());
    // The caller passes only groups whose first file is a sound, so this branch runs and the
    // common file is in place before another copy is removed.
    if (i == 0) {
      // A tree that has no common sounds yet lacks this folder, and neither a copy nor a rename
      // creates it.
      Shared::PlatformCommon::createDirectoryPaths(
          Shared::PlatformCommon::getDirectoryFromPath(common.expandedFileName));
      if (flags.svnDeleteFiles) {
        // The copy has to come first, since the svn delete also removes the file from the working
        // folder.
        Shared::PlatformCommon::copyFile(file, common.expandedFileName);
        subversionDelete(file);
        std::printf("*** Duplicate file:\n[%s]\nwas svn deleted and copied to:\n[%s]\n",
                    file.c_str(), common.expandedFileName.c_str());
      } else {
        std::printf("moving duplicate [%s] to common data [%s] expanded to [%s]\n", file.c_str(),
                    common.newCommonFileName.c_str(), common.expandedFileName.c_str());
        // A failure here ends the merge while the other copies and the XML files are still
        // untouched. The reason comes from errno, so no other call may stand between the rename
        // and the message.
        if (!Shared::PlatformCommon::renameFile(file, common.expandedFileName)) {
          throw korvane_runtime_error(formatText("!!! Error [%s] Could not rename [%s] to [%s]!",
                                                 std::strerror(errno), file.c_str(),
                                                 common.expandedFileName.c_str()));
        }
        std::printf("*** Duplicate file:\n[%s]\nwas renamed to:\n[%s]\n", file.c_str(),
                    common.expandedFileName.c_str());
      }
      continue;
    }
    // Taken before the removal, after which the size is gone.
    const double megaBytes = fileMegabytes(file);
    if (flags.svnDeleteFiles) {
      subversionDelete(file);
      std::printf("*** Duplicate file:\n[%s]\nwas svn deleted\n", file.c_str());
    } else {
      std::printf("removing duplicate [%s]\n", file.c_str());
      Shared::PlatformCommon::removeFile(file);
      std::printf("*** Duplicate file:\n[%s]\nwas removed\n", file.c_str());
    }
    totals.mergedMegaBytes += megaBytes;
    ++totals.mergedCount;
  }

  std::printf("----- update XML files for duplicate files [%zu] first file is [%s]\n", group.size(),
              group[0].c_str());
  // One referring file may name several files of the group, each once rewritten.
  std::set<std::pair<std::string, std::string>> rewritten;
  // The references are rewritten after the files have moved. This loop includes the first sound,
  // because its path has changed too.
  for (const std::string &file : group) {
    const auto loaded = loadedFiles.find(file);
    if (!isSoundFile(file) || loaded == loadedFiles.end()) continue;
    for (const auto &pair : loaded->second) {
      // The same pair can occur more than once, as normalising may merge entries. Its text was
      // replaced the first time, so a second pass has nothing to do.
      if (!rewritten.insert(pair).second) continue;
      const std::string &parent = pair.first;
      std::string reference = pair.second;
      std::printf(
          "*** Searching parent file:\n[%s]\nfor duplicate file reference:\n[%s]\nto replace "
          "with newname:\n[%s]\n",
          parent.c_str(), reference.c_str(), common.newCommonFileName.c_str());
      // With false as the last argument the file is really changed. The order of attempts is that
      // of checkReferences, so what passed there is found here.
      bool found = replaceTextInFile(parent, reference, common.newCommonFileName, false);
      std::printf("foundText = %d\n", found ? 1 : 0);
      if (!found && startsWith(reference, common.techCommonData)) {
        std::printf("WARNING #1 [%d] techCommonData check\n[%s]\n[%s]\n[%s]\n[%s]\n", 0,
                    parent.c_str(), common.techCommonData.c_str(), reference.c_str(),
                    common.newCommonFileName.c_str());
        // From here on the reference holds the tag form, which the trace and a possible error then
        // show.
        reference = inTagForm(reference, common);
        found = replaceTextInFile(parent, reference, common.newCommonFileName, false);
        std::printf("WARNING #2 [%d] techCommonData check\n[%s]\n[%s]\n[%s]\n[%s]\n", found ? 1 : 0,
                    parent.c_str(), common.techCommonData.c_str(), reference.c_str(),
                    common.newCommonFileName.c_str());
      }
      // A file that already names the common file passed the check before anything moved.
      if (!found) {
        found = replaceTextInFile(parent, common.newCommonFileName, common.newCommonFileName, true);
      }
      if (!found) failToFindReference(lineRefMergedReference, reference, parent, common);
    }
  }
}

// Over the bytes alone: files of different names are duplicates too. A file that cannot be read
// (a loader named it, but it is not there) stops the check.
uint32_t contentChecksum(const std::string &path) {
  // The wide path lets names outside the system's code page open on Windows. Binary mode keeps
  // line ends from being translated, so the checksum covers the bytes as they are stored.
  std::ifstream file(Shared::Platform::utf8PathToWide(path), std::ios::binary);
  if (!file)
    throw korvane_runtime_error(formatText("Error calculating CRC for file [%s]", path.c_str()));
  Shared::Util::Checksum checksum;
  char buffer[65536];
  // The last read usually falls short and sets the fail state, yet its bytes still count, hence
  // the test of gcount. A file of 70000 bytes gives 65536, then 4464 from a failed read, then 0,
  // which ends the loop.
  while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0) {
    checksum.addBytes(buffer, static_cast<std::size_t>(file.gcount()));
  }
  return checksum.getSum();
}

// Groups the loaded files by checksum, prints the groups of two or more with their referring
// files, and then either merges a group or just checks that its references can be found. Files
// that were not loaded play no part. Groups are handled one after another, so an error in one
// leaves the merges of earlier groups done.
void reportDuplicates(const LoadedFileList &loadedFiles, const std::string &techPath,
                      const std::string &techName, const Flags &flags) {
  std::map<uint32_t, std::vector<std::string>> groups;
  // The loaded files come in path order, so the first file of a group, which gives the common file
  // its name, is the one whose path sorts first and does not change between runs on the same
  // files.
  for (const auto &entry : loadedFiles) groups[contentChecksum(entry.first)].push_back(entry.first);

  DuplicateTotals totals;
  bool foundDuplicates = false;
  for (const auto &[crc, group] : groups) {
    if (group.size() <= 1) continue;
    if (!foundDuplicates) {
      std::printf("\nWarning, duplicate files were detected - START:\n=====================\n");
      foundDuplicates = true;
    }
    std::printf("----- START duplicate files for CRC [%u] count [%zu] first file is [%s]\n", crc,
                group.size(), group[0].c_str());
    // A map prints a referring file once and in sorted order, even if it names several files of
    // the group.
    std::map<std::string, int> parents;
    for (std::size_t i = 0; i < group.size(); ++i) {
      if (i == 0) {
        std::printf("\n");
      } else {
        // The first file counts as the original: four equal files add three to the count.
        totals.duplicateMegaBytes += fileMegabytes(group[i]);
        ++totals.duplicateCount;
      }
      std::printf("[%s]\n", group[i].c_str());
      // The group was built from the keys of loadedFiles, so at() finds the entry.
      for (const auto &reference : loadedFiles.at(group[i])) ++parents[reference.first];
    }
    std::printf("----- Finding parents for duplicate files [%zu] first file is [%s]\n",
                group.size(), group[0].c_str());
    if (!parents.empty()) {
      std::printf("\tParents:\n");
      for (const auto &parent : parents) std::printf("\t[%s]\n", parent.first.c_str());
    }

    // Worked out without a merge too, because the check below accepts a file that already names
    // the common file.
    const CommonFile common = commonFileFor(group[0], techPath, techName);
    if (flags.purgeDuplicateFiles) {
      // Until a common file exists, sounds of a group led by another kind of file stay put.
      if (isSoundFile(group[0])) {
        // Every reference must be found, and the common file's place free, before the first
        // file moves.
        checkMergeStaysInTree(group, loadedFiles, common, techPath + techName + "/");
        checkReferences(group, loadedFiles, common, lineRefMergedReference);
        // An existing file at the target stops the run instead of being overwritten. The exception
        // is a group whose first file is that common file itself; the path is normalised to
        // compare with the loaded form.
        if (Shared::PlatformCommon::fileExists(common.expandedFileName) &&
            normalisedPath(common.expandedFileName) != group[0]) {
          // No system call has failed at this point, so errno holds nothing useful and the reason
          // is given directly as EEXIST.
          throw korvane_runtime_error(formatText("!!! Error [%s] Could not rename [%s] to [%s]!",
                                                 std::strerror(EEXIST), group[0].c_str(),
                                                 common.expandedFileName.c_str()));
        }
        mergeDuplicates(group, loadedFiles, common, flags, totals);
      }
    } else {
      // Nothing is changed here, but a reference that cannot be found still raises the error and
      // ends the run.
      checkReferences(group, loadedFiles, common, lineRefCheckedReference);
    }
    std::printf("----- END duplicate files [%zu] first file is [%s]\n", group.size(),
                group[0].c_str());
  }
  if (!foundDuplicates) return;
  std::printf("Duplicates %.2f MB (%d) in files\n", totals.duplicateMegaBytes,
              totals.duplicateCount);
  std::printf("Duplicates purged %.2f MB (%d) in files\n", totals.mergedMegaBytes,
              totals.mergedCount);
  std::printf("\nWarning, duplicate files were detected - END:\n");
}

// The names of a list value split at ",", each trimmed of blanks, printed under the heading.
std::vector<std::string> readFilter(const std::vector<std::string> &pieces, const char *heading) {
  std::vector<std::string> names;
  // Without a value the list stays empty, which the callers take as no filter: all names pass.
  if (pieces.size() < 2) return names;
  std::vector<std::string> items;
  Shared::PlatformCommon::splitByDelimiter(pieces[1], items, ",");
  std::printf("%s", heading);
  for (const std::string &item : items) {
    // Blanks are cut so that "abc, def" gives "abc" and "def"; names are compared exactly later
    // and " def" would match nothing.
    names.push_back(Shared::Util::trim(item, " "));
    std::printf("%s\n", names.back().c_str());
  }
  return names;
}

// Compares whole names, case included. An empty list contains nothing, so callers that treat it as
// "all" test for that first.
bool contains(const std::vector<std::string> &names, const std::string &name) {
  for (const std::string &entry : names) {
    if (entry == name) return true;
  }
  return false;
}

// The tech tree techName lies in folder (ending in "/") when it holds techName/techName.xml.
bool holdsTechTree(const std::string &folder, const std::string &techName) {
  return Shared::PlatformCommon::fileExists(folder + techName + "/" + techName + ".xml");
}

std::vector<std::string> foldersOfKind(const Config &config, DataFolderKind kind) {
  std::vector<std::string> folders = config.getPathListForType(kind);
  // With the slash in place the callers can append a name directly, as in folder + techName.
  for (std::string &folder : folders) Shared::PlatformCommon::ensureTrailingSlash(folder);
  return folders;
}

// The name (piece 1) and the purge word (piece 2) of a single-item mode, printed as kind's filter.
struct SingleItemFilter {
  std::string name;
  bool purgeUnusedFiles = false;
};

SingleItemFilter readSingleItemFilter(const std::vector<std::string> &pieces, const char *kind) {
  SingleItemFilter filter;
  // A missing name becomes an empty one.
  filter.name = pieces.size() >= 2 ? pieces[1] : "";
  std::printf("Filtering %s: %s\n", kind, filter.name.c_str());
  // The word counts only as the third piece and in exactly this spelling; otherwise the run just
  // reports.
  if (pieces.size() >= 3 && pieces[2] == "purgeunused") {
    filter.purgeUnusedFiles = true;
    std::printf("*NOTE All unused %s files will be deleted!\n", kind);
  }
  std::printf("\n---------------- Loading %s inside world ----------------\n", kind);
  return filter;
}

// "--validate-scenario=name[=purgeunused]": the tech tree that each scenario of that name plays
// with is checked, from the scenario's own folder when it brings one.
void validateScenario(int argc, char **argv, const Config &config) {
  const std::vector<std::string> pieces =
      getCommandArgumentPieces(argc, argv, "--validate-scenario", true);
  const SingleItemFilter filter = readSingleItemFilter(pieces, "scenario");
  const std::string &scenarioName = filter.name;
  const bool purgeUnusedFiles = filter.purgeUnusedFiles;
  World world;
  double purgedMegaBytes = 0;
  bool scenarioFound = false;
  const std::vector<std::string> techPaths = foldersOfKind(config, dfTechs);
  for (const std::string &scenarioPath : foldersOfKind(config, dfScenarios)) {
    std::vector<std::string> scenarios;
    Shared::PlatformCommon::findDirs(scenarioPath, scenarios, false);
    for (const std::string &scenario : scenarios) {
      if (scenario != scenarioName) continue;
      scenarioFound = true;
      // The scenario's folder ends in "/" because it may serve as a tech path below, to which the
      // tree's name is joined.
      const std::string scenarioFolder = scenarioPath + scenario + "/";
      Shared::Xml::XmlTree tree(dataFileXmlEngine);
      tree.load(scenarioFolder + scenario + ".xml",
                Shared::Util::Properties::buildTagReplacementMap());
      const std::string techName =
          tree.getRootNode()->getChild("tech-tree")->getAttribute("value")->getValue();
      std::printf("\nFound Scenario [%s] looking for techtree [%s]...\n", scenario.c_str(),
                  (scenarioFolder + techName + "/" + techName + ".xml").c_str());
      // A tree that the scenario brings takes precedence over one of the same name in the common
      // tech folders.
      if (holdsTechTree(scenarioFolder, techName)) {
        std::printf("\nFound Scenario [%s] with custom techtree [%s] validating...\n",
                    scenarioName.c_str(), techName.c_str());
        // The empty faction list selects all factions. Merging is passed as on but showing as off,
        // and since merging is part of the duplicate report, no duplicate is looked at.
        validateTechTreeFolder(scenarioFolder, techName, {}, world, purgeUnusedFiles, true, false,
                               false, purgedMegaBytes);
        continue;
      }
      for (const std::string &techPath : techPaths) {
        if (!holdsTechTree(techPath, techName)) continue;
        std::printf("\nFound Scenario [%s] with techtree [%s] validating...\n",
                    scenarioName.c_str(), techName.c_str());
        validateTechTreeFolder(techPath, techName, {}, world, purgeUnusedFiles, true, false, false,
                               purgedMegaBytes);
        // The folders are tried in their configured order and the first that holds the tree is
        // checked, not later copies of it.
        break;
      }
    }
  }
  if (!scenarioFound) {
    std::printf("\nWARNING, the scenario [%s] was NOT FOUND!\n", scenarioName.c_str());
  }
  std::printf("\n====== Finished Validation ======\n");
}

}  // namespace

// Loads one tech tree and reports on it in a fixed order: rule findings, unused files, duplicates.
// techPath must end in "/", as names are joined to it directly. An empty filteredFactionList
// selects all factions. purgedMegaBytes is added to, not reset, so one total can cover several
// trees.
void validateTechTreeFolder(const std::string &techPath, const std::string &techName,
                            const std::vector<std::string> &filteredFactionList, World &world,
                            bool purgeUnusedFiles, bool purgeDuplicateFiles,
                            bool showDuplicateFiles, bool svnDeleteFiles, double &purgedMegaBytes) {
  const Flags flags{purgeUnusedFiles, purgeDuplicateFiles, showDuplicateFiles, svnDeleteFiles};
  std::vector<std::string> factionFolders;
  Shared::PlatformCommon::findDirs(techPath + techName + "/factions/", factionFolders, false);
  // Returns without a word when the folder has no factions. validateScenarioData depends on this,
  // as it pairs tree names with tech folders that may not hold them.
  if (factionFolders.empty()) return;

  std::set<std::string> factions;
  for (const std::string &faction : factionFolders) {
    if (filteredFactionList.empty() || contains(filteredFactionList, faction)) {
      factions.insert(faction);
    }
  }
  std::printf("\n%s", ruleLine);
  std::printf("\nChecking techPath [%s] techName [%s] total faction count = %d\n", techPath.c_str(),
              techName.c_str(), static_cast<int>(factionFolders.size()));
  for (const std::string &faction : factionFolders) {
    if (factions.count(faction) != 0) std::printf("Using faction [%s]\n", faction.c_str());
  }
  // The filter matched none of this tree's factions, so there is nothing to load; the closing rule
  // keeps the output framed.
  if (factions.empty()) {
    std::printf("%s", ruleLine);
    return;
  }

  // The given folder comes first, so a tree in a scenario's own folder is among the places
  // searched; the configured folders follow and may repeat it.
  std::vector<std::string> folderList = {techPath};
  for (const std::string &folder : Config::getInstance().getPathListForType(dfTechs)) {
    folderList.push_back(folder);
  }
  Shared::Util::Checksum checksum;
  LoadedFileList rawLoadedFiles;
  // Fills rawLoadedFiles and gives the world its tech tree. The validation calls and getTechTree
  // below work on that result, so they have to come after it.
  world.loadTech(folderList, techName, factions, &checksum, rawLoadedFiles);
  const LoadedFileList loadedFiles = normalisedFileList(rawLoadedFiles);
  const TechTree *techTree = world.getTechTree();

  // Set by the two rule checks alone. Unused or duplicate files do not set it, so the closing text
  // can say NO ERRORS after a list of them.
  bool foundErrors = false;
  if (const std::vector<std::string> findings = world.validateFactionTypes(); !findings.empty()) {
    foundErrors = true;
    printFindings(findings);
  }
  std::printf("\nChecking resources, count = %d\n", techTree->getResourceTypeCount());
  for (int i = 0; i < techTree->getResourceTypeCount(); ++i) {
    std::printf("Found techtree resource [%s]\n", techTree->getResourceType(i)->getName().c_str());
  }
  if (const std::vector<std::string> findings = world.validateResourceTypes(); !findings.empty()) {
    foundErrors = true;
    printFindings(findings);
  }

  const std::map<std::string, std::string> foundFiles =
      findTreeFiles(folderList, techName, factions);
  std::printf("Found techtree filecount = %zu, used = %zu\n", foundFiles.size(),
              loadedFiles.size());
  // The folder passed is that of the tree the world reports as loaded, which bounds what a purge
  // may delete. Copies of the tree in other folders are found too, but only listed.
  reportUnusedFiles(foundFiles, loadedFiles, withSingleSeparators(techTree->getPath()), flags,
                    purgedMegaBytes);
  if (flags.showDuplicateFiles) reportDuplicates(loadedFiles, techPath, techName, flags);

  if (!foundErrors) {
    std::printf(
        "\nValidation found NO ERRORS for techPath [%s] techName [%s] factions checked (count = "
        "%d):\n",
        techPath.c_str(), techName.c_str(), static_cast<int>(factions.size()));
    for (const std::string &faction : factions) std::printf("Faction [%s]\n", faction.c_str());
  }
  std::printf("%s", ruleLine);
}

// The counterpart of validateTechTreeFolder for a tileset: it has no rule checks and no choice of
// factions. tilesetPath must end in "/", and purgedMegaBytes is added to.
void validateTilesetFolder(const std::string &tilesetPath, const std::string &tilesetName,
                           World &world, bool purgeUnusedFiles, bool purgeDuplicateFiles,
                           bool showDuplicateFiles, bool svnDeleteFiles, double &purgedMegaBytes) {
  const Flags flags{purgeUnusedFiles, purgeDuplicateFiles, showDuplicateFiles, svnDeleteFiles};
  Shared::Util::Checksum checksum;
  LoadedFileList rawLoadedFiles;
  world.loadTileset({tilesetPath}, tilesetName, &checksum, rawLoadedFiles);
  const LoadedFileList loadedFiles = normalisedFileList(rawLoadedFiles);

  const std::string tilesetFolder = withSingleSeparators(tilesetPath + tilesetName + "/");
  std::map<std::string, std::string> foundFiles;
  for (const std::string &listed : Shared::PlatformCommon::getFolderTreeContentsListRecursively(
           tilesetFolder + "*", "", false)) {
    // Unlike the files of a tech tree, none are left out by name at this stage. Separators are
    // made single so that the keys compare with the loaded list.
    foundFiles[withSingleSeparators(listed)] = tilesetFolder;
  }
  std::printf("Found tileset filecount = %zu, used = %zu\n", foundFiles.size(), loadedFiles.size());
  reportUnusedFiles(foundFiles, loadedFiles, tilesetFolder, flags, purgedMegaBytes,
                    lineRefTilesetUnusedFiles);
  if (flags.showDuplicateFiles) {
    reportDuplicates(loadedFiles, tilesetPath, tilesetName, flags);
  }
  // Nothing in a tileset is checked against rules yet, so nothing can be found wrong.
  std::printf("\nValidation found NO ERRORS for tilesetPath [%s] tilesetName [%s]:\n",
              tilesetPath.c_str(), tilesetName.c_str());
  std::printf("%s", ruleLine);
}

// Checks the tilesets of the name given with "--validate-tileset" in the configured tileset
// folders. The same name in two folders is checked in both, with one world and one running total.
void validateTilesetData(int argc, char **argv) {
  std::printf("====== Started Validation ======\n");
  const Config &config = Config::getInstance();
  const std::vector<std::string> pieces =
      getCommandArgumentPieces(argc, argv, "--validate-tileset", true);
  // Without the option there is no name to look for, so the run ends here with its message and
  // before a world is created.
  if (pieces.empty()) {
    std::printf("\nInvalid missing tileset specified on commandline\n\n");
    return;
  }
  const SingleItemFilter filter = readSingleItemFilter(pieces, "tileset");
  World world;
  double purgedMegaBytes = 0;
  for (const std::string &tilesetPath : foldersOfKind(config, dfTilesets)) {
    std::vector<std::string> tilesets;
    Shared::PlatformCommon::findDirs(tilesetPath, tilesets, false);
    for (const std::string &tileset : tilesets) {
      if (tileset != filter.name) continue;
      // Duplicates are never looked at here: show off, so merging never runs.
      validateTilesetFolder(tilesetPath, tileset, world, filter.purgeUnusedFiles, true, false,
                            false, purgedMegaBytes);
    }
  }
  std::printf("\n====== Finished Validation ======\n");
}

// Picks one of two modes. A named scenario is handled by validateScenario alone; otherwise the
// tech trees are checked, narrowed by the faction and tech-tree options.
void validateScenarioData(int argc, char **argv) {
  std::printf("====== Started Validation ======\n");
  const Config &config = Config::getInstance();
  // This mode returns before the other options are read, so faction and tech-tree filters have no
  // effect along with it.
  if (findCommandArgument(argc, argv, "--validate-scenario=")) {
    validateScenario(argc, argv, config);
    return;
  }
  Flags flags;

  std::vector<std::string> factionFilter;
  const std::vector<std::string> factionPieces =
      getCommandArgumentPieces(argc, argv, "--validate-factions", true);
  if (!factionPieces.empty()) {
    factionFilter =
        readFilter(factionPieces, "Filtering factions and only looking for the following:\n");
    if (factionPieces.size() >= 3 && factionPieces[2] == "purgeunused") {
      // The same flag that the word on the tech-tree option sets; either option is enough to turn
      // it on.
      flags.purgeUnusedFiles = true;
      std::printf("*NOTE All unused faction files will be deleted!\n");
    }
  }

  const std::vector<std::string> techPaths = config.getPathListForType(dfTechs);
  std::vector<std::string> techTreeNames;
  Shared::PlatformCommon::findDirsInPathList(techPaths, techTreeNames);

  std::vector<std::string> techTreeFilter;
  const std::vector<std::string> techTreePieces =
      getCommandArgumentPieces(argc, argv, "--validate-techtrees", true);
  if (!techTreePieces.empty()) {
    techTreeFilter =
        readFilter(techTreePieces, "Filtering techtrees and only looking for the following:\n");
    // The words may stand in any order as pieces 2 to 4. With
    // "--validate-techtrees=abc=hideduplicates=purgeunused", piece 1 is the name and pieces 2 and
    // 3 set the two flags. A word that is not known is passed over without a message.
    for (std::size_t i = 2; i < techTreePieces.size() && i <= 4; ++i) {
      const std::string &word = techTreePieces[i];
      if (word == "purgeunused") {
        flags.purgeUnusedFiles = true;
        std::printf("*NOTE All unused techtree files will be deleted!\n");
      } else if (word == "purgeduplicates") {
        // Takes effect only while duplicates are shown; together with "hideduplicates" nothing is
        // merged.
        flags.purgeDuplicateFiles = true;
        std::printf("*NOTE All duplicate techtree files will be merged!\n");
      } else if (word == "svndelete") {
        // Deletes nothing by itself: it replaces the plain removal in whichever purge is switched
        // on.
        flags.svnDeleteFiles = true;
        std::printf("*NOTE All unused / duplicate techtree files will be removed from svn!\n");
      } else if (word == "hideduplicates") {
        flags.showDuplicateFiles = false;
        std::printf("*NOTE All duplicate techtree files will NOT be shown!\n");
      }
    }
  }

  std::printf("\n---------------- Loading factions inside world ----------------");
  // One world serves all the trees and is loaded anew for each tree checked.
  World world;
  double purgedMegaBytes = 0;
  for (std::string techPath : techPaths) {
    Shared::PlatformCommon::ensureTrailingSlash(techPath);
    // The names were gathered from all the folders together, so a pair of folder and name need not
    // exist. Such a pair has no factions and is passed over by the callee. A name that exists in
    // two folders is checked in each.
    for (const std::string &techName : techTreeNames) {
      if (!techTreeFilter.empty() && !contains(techTreeFilter, techName)) continue;
      validateTechTreeFolder(techPath, techName, factionFilter, world, flags.purgeUnusedFiles,
                             flags.purgeDuplicateFiles, flags.showDuplicateFiles,
                             flags.svnDeleteFiles, purgedMegaBytes);
    }
  }
  std::printf("\n====== Finished Validation ======\n");
}

}  // namespace Game
}  // namespace Vrell
