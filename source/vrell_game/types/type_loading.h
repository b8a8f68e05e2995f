// What every loader of a tech tree shares: the record of the files it read, the path tags of its
// data files, the plain values of elements and saved records, the loading-screen announcement
// and the event pumping between items.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "graphics/particle_attributes.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace Shared {
namespace Graphics {
class Texture2D;
}
namespace Util {
class Checksum;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class SoundContainer;

// The full path of every file a tech-tree load read, with the (parent loader, path as written)
// pairs of the places that referred to it. The caller of the load owns it.
using LoadedFileList = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

// The engine that reads every data file of the game.
constexpr Shared::Xml::XmlEngineParserType dataFileXmlEngine = Shared::Xml::xmlEngineRapidXml;

// The data files' tag that names the tech tree's shared folder.
constexpr const char *commonDataPathTag = "$COMMONDATAPATH";

// The standard path tags plus "$COMMONDATAPATH" for techTreePath + "/commondata/".
Shared::Xml::TagReplacementMap techTreeTagMap(const std::string &techTreePath);

void recordLoadedFile(LoadedFileList &loadedFileList, const std::string &path,
                      const std::string &parentLoader, const std::string &asWritten);

// How many references each file of a list has: what a load adds shows against it afterwards.
using LoadedFileCounts = std::map<std::string, std::size_t>;
LoadedFileCounts countLoadedFiles(const LoadedFileList &loadedFileList);

// A tech tree's paths may name only files of its own folders: each reference added since before
// must name a file that, with "..", tags and links resolved, lies in one of treeFolders or in its
// "commondata" folder (which may be a link of its own). Otherwise a downloaded tree could read
// any file of the user's, and the validation's purges would then move or delete it. Throws
// korvane_runtime_error "The file [<referring file>] names the path [<path as written>], which
// lies outside the tech tree's folders: [<file>]".
void refuseFilesOutsideTree(const LoadedFileList &loadedFileList, const LoadedFileCounts &before,
                            const std::vector<std::string> &treeFolders);

// A translated loading text with the name in its place. The text comes from a language file
// (mods bring their own), so it is not given to printf: the first "%s" becomes the name, each
// "%%" becomes "%", and every other "%" stays as it is.
std::string formatLoadingText(const std::string &format, const std::string &name);
// The same with a number: the first "%d" becomes it as well.
std::string formatLoadingText(const std::string &format, const std::string &name, int number);

// The current language's text of key, formatted with the name in display form, on the loading
// screen.
void announceLoading(const std::string &key, const std::string &name);
void announceLoading(const std::string &key, const std::string &name, int number);

// A name list of a data file ("unit-requirements" and its kin), gathered by name: the number of
// items, and per distinct name (in byte order) the amount of its last item, 0 for lists without
// amounts. Every child must be an itemName.
struct NameList {
  std::size_t itemCount = 0;
  std::map<std::string, int> amounts;
  bool duplicate = false;
};
NameList gatherNames(const Shared::Xml::XmlNode *listNode, const char *itemName, bool withAmount);
// "WARNING, <kind> type [<name>] has one or more duplicate <what>\n" on standard output when the
// list held a name twice.
void warnOfDuplicates(const NameList &list, const char *kind, const char *what,
                      const std::string &typeName);

// The "value" attribute of node's child of that name, through the XML layer's checks; the
// forms with absent give that value when the node has no such child.
float floatValue(const Shared::Xml::XmlNode *node, const char *childName);
float floatValue(const Shared::Xml::XmlNode *node, const char *childName, float min, float max);
int intValue(const Shared::Xml::XmlNode *node, const char *childName);
int intValue(const Shared::Xml::XmlNode *node, const char *childName, int absent);
// Out of min..max: "Xml Attribute int out of range: <childName>: <value>".
int intValue(const Shared::Xml::XmlNode *node, const char *childName, int min, int max);
int intValueOr(const Shared::Xml::XmlNode *node, const char *childName, int absent, int min,
               int max);

// The largest magnitude of a tech tree's quantities (hit points, energy and their regeneration,
// costs, stores, speeds, times, attack values): the simulation adds them up, takes percentages
// and counts frames with them in 32 bits, which a quantity of up to a million keeps far from the
// ends of int.
constexpr int maxTypeQuantity = 1000000;
bool boolValue(const Shared::Xml::XmlNode *node, const char *childName);
bool boolValue(const Shared::Xml::XmlNode *node, const char *childName, bool absent);
std::string restrictedValue(const Shared::Xml::XmlNode *node, const char *childName);

// Saved games record the types' values in the attribute forms of the saved particle systems:
// ints in decimal, flags as 1 or 0, floats with 16 decimals.
using Shared::Graphics::ParticleAttributes::addBool;
using Shared::Graphics::ParticleAttributes::addFloat;
using Shared::Graphics::ParticleAttributes::addInt;

// A type's own data file at path, in the folder currentPath: added to both checksums, read into
// xmlTree with the standard path tags and "$COMMONDATAPATH" for techTreePath, and recorded under
// its folder.
void loadDataFile(Shared::Xml::XmlTree &xmlTree, const std::string &path,
                  const std::string &currentPath, const std::string &techTreePath,
                  Shared::Util::Checksum *checksum, Shared::Util::Checksum *techtreeChecksum,
                  LoadedFileList &loadedFileList);

// A texture of the game's scope loaded from currentPath + the attribute's path (its leading
// slash dropped with stripSlash), or none without graphics. The file is recorded under
// parentLoader either way, so that a dedicated server lists the same files as a player.
Shared::Graphics::Texture2D *loadTypeImage(const Shared::Xml::XmlAttribute *pathAttribute,
                                           const std::string &currentPath, bool stripSlash,
                                           const std::string &parentLoader,
                                           LoadedFileList &loadedFileList);

// Each itemName child of soundNode (every child must be one): a static sound loaded from
// currentPath + its "path" without a leading slash and recorded under parentLoader. The container
// owns the sounds until deleteSounds.
void loadSounds(const Shared::Xml::XmlNode *soundNode, const char *itemName,
                const std::string &currentPath, const std::string &parentLoader,
                LoadedFileList &loadedFileList, SoundContainer &container);
void deleteSounds(SoundContainer &container);

// Lets the window handle what is pending so that it stays responsive while a match loads; does
// nothing without a window. A request to close the window is kept for the main loop.
void processLoaderEvents();

}  // namespace Game
}  // namespace Vrell
