// The checker of tech-tree content that "--validate-techtrees" and "--validate-factions" make of
// the program: each selected tech tree is loaded into a world, the rule faults that its types
// report are printed, and the files of its folders that the loading never read are listed, as
// are loaded files with identical content. On request the unused files are deleted, identical
// sound files are merged into the tech tree's common-data folder (with the XML files that name
// them rewritten), or files are removed through the Subversion client ("svn" on the command
// path). Everything goes to standard output; a fault that stops the check is thrown as
// korvane_runtime_error.
#pragma once

#include <string>
#include <vector>

namespace Vrell {
namespace Game {

class World;

// The tech-tree mode: the filters and flags come from the values of "--validate-factions="
// (factions, then "purgeunused") and "--validate-techtrees=" (tech trees, then up to three of
// "purgeunused", "purgeduplicates", "svndelete", "hideduplicates"); every tech tree of every
// tech-tree folder that passes the filter is checked with validateTechTreeFolder. With
// "--validate-scenario=name[=purgeunused]" the scenario mode runs instead: the tech tree that each
// scenario folder of that name plays with is checked, from the scenario's own folder when it
// holds the tree, else from the first tech-tree folder that does. Throws korvane_runtime_error
// when a scenario's description cannot be read or names no tech tree.
void validateScenarioData(int argc, char **argv);

// Checks the tech tree techName of the folder techPath (which holds tech trees and ends in "/")
// with the factions of the filter (all when it is empty) loaded into world. A tree without
// faction folders there prints nothing. Unused files are deleted only with purgeUnusedFiles and
// only from the copy that was loaded; purgedMegaBytes adds up the deleted sizes over the run.
// Throws korvane_runtime_error when the tree fails to load, a file's checksum cannot be taken, a
// Subversion command or a rename fails, or a duplicate's reference is not found in the file that
// refers to it; merging changes nothing on disk for a group until all its references are found.
void validateTechTreeFolder(const std::string &techPath, const std::string &techName,
                            const std::vector<std::string> &filteredFactionList, World &world,
                            bool purgeUnusedFiles, bool purgeDuplicateFiles,
                            bool showDuplicateFiles, bool svnDeleteFiles, double &purgedMegaBytes);

// "--validate-tileset=name[=purgeunused]": every tileset folder of that name is checked with
// validateTilesetFolder; no tileset of that name prints no report. Without "=" only a short
// message is printed.
void validateTilesetData(int argc, char **argv);

// Loads the tileset tilesetName of the folder tilesetPath (which holds tilesets and ends in "/")
// into world and lists the files of its folder that the loading never read; with
// purgeUnusedFiles those are deleted, and purgedMegaBytes adds up their sizes. Duplicates are
// shown, and merged, only with the flags of validateTechTreeFolder. Throws korvane_runtime_error
// when the tileset fails to load.
void validateTilesetFolder(const std::string &tilesetPath, const std::string &tilesetName,
                           World &world, bool purgeUnusedFiles, bool purgeDuplicateFiles,
                           bool showDuplicateFiles, bool svnDeleteFiles, double &purgedMegaBytes);

}  // namespace Game
}  // namespace Vrell
