/*
 * Gives the type loaders one common way to read a file, take values out of it and leave a record
 * of it. A data file goes through loadDataFile, which feeds both checksums, parses with the tree's
 * path tags and notes the file; the value helpers and gatherNames then read its elements, and
 * images and sounds are noted as they load. The caller's LoadedFileList is the state that ties
 * these steps together. To confine a load to its tree, take countLoadedFiles before it and pass
 * the result to refuseFilesOutsideTree after it, which judges just the references added in
 * between.
 */
#include "types/type_loading.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <memory>

#include "facilities/game_util.h"
#include "facilities/logger.h"
#include "global/lang.h"
#include "global/text_format.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"
#include "sound/sound.h"
#include "sound/sound_renderer.h"
#include "util/checksum.h"
#include "util/properties.h"

namespace Vrell {
namespace Game {

Shared::Xml::TagReplacementMap techTreeTagMap(const std::string &techTreePath) {
  const Shared::Util::Properties::PropertyMap extraTags = {
      {commonDataPathTag, techTreePath + "/commondata/"}};
  return Shared::Util::Properties::buildTagReplacementMap(&extraTags);
}

void recordLoadedFile(LoadedFileList &loadedFileList, const std::string &path,
                      const std::string &parentLoader, const std::string &asWritten) {
  // The first reference to a path creates its entry and later ones are appended, so one file named
  // in two places has one key and two pairs. refuseFilesOutsideTree relies on this order: the new
  // references are the ones at the end.
  loadedFileList[path].emplace_back(parentLoader, asWritten);
}

LoadedFileCounts countLoadedFiles(const LoadedFileList &loadedFileList) {
  LoadedFileCounts counts;
  for (const auto &[path, references] : loadedFileList) counts[path] = references.size();
  return counts;
}

void refuseFilesOutsideTree(const LoadedFileList &loadedFileList, const LoadedFileCounts &before,
                            const std::vector<std::string> &treeFolders) {
  std::vector<std::string> folders;
  for (const std::string &folder : treeFolders) {
    folders.push_back(folder);
    folders.push_back(folder + "/commondata");
  }
  for (const auto &[path, references] : loadedFileList) {
    const auto known = before.find(path);
    // A path missing from before had no references then, so all of its references are new. As
    // references are appended, checked is also the index of the first new one: with 2 before and 3
    // now, references[2] is the one named in the error.
    const std::size_t checked = known == before.end() ? 0 : known->second;
    if (references.size() <= checked) continue;
    bool inside = false;
    for (const std::string &folder : folders) {
      inside = inside || Shared::PlatformCommon::liesInFolder(path, folder);
    }
    if (inside) continue;
    // The references of one path all lead to the same file, so testing the path once is enough and
    // the first new reference stands for the others in the message.
    const auto &[parent, asWritten] = references[checked];
    throw Shared::Platform::korvane_runtime_error(
        "The file [" + parent + "] names the path [" + asWritten +
        "], which lies outside the tech tree's folders: [" +
        Shared::PlatformCommon::resolvedPath(path) + "]");
  }
}

std::string formatLoadingText(const std::string &format, const std::string &name) {
  return formatTranslation(format, {name});
}

std::string formatLoadingText(const std::string &format, const std::string &name, int number) {
  return formatTranslation(format, {name}, {number});
}

float floatValue(const Shared::Xml::XmlNode *node, const char *childName) {
  return node->getChild(childName)->getAttribute("value")->getFloatValue();
}

float floatValue(const Shared::Xml::XmlNode *node, const char *childName, float min, float max) {
  return node->getChild(childName)->getAttribute("value")->getFloatValue(min, max);
}

int intValue(const Shared::Xml::XmlNode *node, const char *childName) {
  return node->getChild(childName)->getAttribute("value")->getIntValue();
}

int intValue(const Shared::Xml::XmlNode *node, const char *childName, int min, int max) {
  const Shared::Xml::XmlAttribute *attribute = node->getChild(childName)->getAttribute("value");
  const int result = attribute->getIntValue();
  // Both ends belong to the range: with 0 to 1000000, the values 0 and 1000000 pass and -1 throws.
  // The message quotes the attribute's own text, not the parsed number.
  if (result < min || result > max) {
    throw Shared::Platform::korvane_runtime_error(std::string("Xml Attribute int out of range: ") +
                                                  childName + ": " + attribute->getValue());
  }
  return result;
}

int intValueOr(const Shared::Xml::XmlNode *node, const char *childName, int absent, int min,
               int max) {
  // The range applies to a value that is present; absent is returned as given, without a check.
  return node->hasChild(childName) ? intValue(node, childName, min, max) : absent;
}

int intValue(const Shared::Xml::XmlNode *node, const char *childName, int absent) {
  return node->hasChild(childName) ? intValue(node, childName) : absent;
}

bool boolValue(const Shared::Xml::XmlNode *node, const char *childName) {
  return node->getChild(childName)->getAttribute("value")->getBoolValue();
}

bool boolValue(const Shared::Xml::XmlNode *node, const char *childName, bool absent) {
  return node->hasChild(childName) ? boolValue(node, childName) : absent;
}

std::string restrictedValue(const Shared::Xml::XmlNode *node, const char *childName) {
  return node->getChild(childName)->getAttribute("value")->getRestrictedValue();
}

void announceLoading(const std::string &key, const std::string &name) {
  Logger::getInstance().add(
      formatLoadingText(Lang::getInstance().get(key), formatNameForDisplay(name)), true);
}

void announceLoading(const std::string &key, const std::string &name, int number) {
  Logger::getInstance().add(
      formatLoadingText(Lang::getInstance().get(key), formatNameForDisplay(name), number), true);
}

// For the items gold 5, wood 3, gold 7 the result is an itemCount of 3, the amounts gold 7 and
// wood 3, and duplicate set. Amounts of a repeated name are replaced, not added up.
NameList gatherNames(const Shared::Xml::XmlNode *listNode, const char *itemName, bool withAmount) {
  NameList list;
  list.itemCount = listNode->getChildCount();
  for (unsigned int i = 0; i < listNode->getChildCount(); ++i) {
    const Shared::Xml::XmlNode *itemNode = listNode->getChild(itemName, i);
    const std::string name = itemNode->getAttribute("name")->getRestrictedValue();
    // The "amount" attribute is read just when the caller asks for it, so lists of plain names
    // need none.
    const int amount = withAmount ? itemNode->getAttribute("amount")->getIntValueInRange(
                                        -maxTypeQuantity, maxTypeQuantity)
                                  : 0;
    // This test must come before the assignment below, which creates the entry and would make each
    // name look like a repeated one.
    if (list.amounts.count(name) != 0) list.duplicate = true;
    list.amounts[name] = amount;
  }
  return list;
}

void warnOfDuplicates(const NameList &list, const char *kind, const char *what,
                      const std::string &typeName) {
  if (list.duplicate) {
    std::printf("WARNING, %s type [%s] has one or more duplicate %s\n", kind, typeName.c_str(),
                what);
  }
}

void loadDataFile(Shared::Xml::XmlTree &xmlTree, const std::string &path,
                  const std::string &currentPath, const std::string &techTreePath,
                  Shared::Util::Checksum *checksum, Shared::Util::Checksum *techtreeChecksum,
                  LoadedFileList &loadedFileList) {
  checksum->addFile(path);
  techtreeChecksum->addFile(path);
  xmlTree.load(path, techTreeTagMap(techTreePath));
  // Recorded last, so a load that throws leaves no entry. No other file refers to a type's own
  // file, so its folder serves both as the parent and as the path as written.
  recordLoadedFile(loadedFileList, path, currentPath, currentPath);
}

Shared::Graphics::Texture2D *loadTypeImage(const Shared::Xml::XmlAttribute *pathAttribute,
                                           const std::string &currentPath, bool stripSlash,
                                           const std::string &parentLoader,
                                           LoadedFileList &loadedFileList) {
  Shared::Graphics::Texture2D *texture =
      Renderer::getInstance().newTexture2D(Shared::Graphics::rsGame);
  const std::string imagePath = pathAttribute->getRestrictedValue(currentPath, stripSlash);
  if (texture != nullptr) texture->load(imagePath);
  // The attribute is read a second time without the folder, which gives the text as it stands in
  // the data file for error messages to quote.
  recordLoadedFile(loadedFileList, imagePath, parentLoader, pathAttribute->getRestrictedValue());
  return texture;
}

void loadSounds(const Shared::Xml::XmlNode *soundNode, const char *itemName,
                const std::string &currentPath, const std::string &parentLoader,
                LoadedFileList &loadedFileList, SoundContainer &container) {
  container.resize(soundNode->getChildCount());
  for (unsigned int i = 0; i < soundNode->getChildCount(); ++i) {
    const Shared::Xml::XmlAttribute *pathAttribute =
        soundNode->getChild(itemName, i)->getAttribute("path");
    const std::string path = pathAttribute->getRestrictedValue(currentPath, true);
    // The smart pointer holds the sound until its slot in the container takes over, so an
    // exception from loading or recording frees it.
    auto sound = std::make_unique<Shared::Sound::StaticSound>();
    sound->load(path);
    recordLoadedFile(loadedFileList, path, parentLoader, pathAttribute->getRestrictedValue());
    container[i] = sound.release();
  }
}

void deleteSounds(SoundContainer &container) {
  for (Shared::Sound::StaticSound *sound : container.getSounds()) delete sound;
  // Emptying the container drops the freed pointers, so a second call finds nothing to delete.
  container.resize(0);
}

void processLoaderEvents() {
  // The headless flag is asked first, so a server makes no SDL call here. Video may be initialised
  // before a window exists, hence the separate test for a surface.
  if (Shared::Platform::RuntimeFlags::headless || SDL_WasInit(SDL_INIT_VIDEO) == 0 ||
      SDL_GetVideoSurface() == nullptr) {
    return;
  }
  if (!Shared::Platform::Window::handleEvent()) {
    // The pump took the quit request; the main loop must still see it once loading is over.
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  }
  // Collects newly arrived input into SDL's queue without taking anything out of it, so a quit
  // event pushed above stays there.
  SDL_PumpEvents();
}

}  // namespace Game
}  // namespace Vrell
