// What every loader of a tech tree shares: the record of the files it read, the path tags of its
// data files, the plain values of elements and saved records, the loading-screen announcement
// and the event pumping between items.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "graphics/particle_attributes.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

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

// A translated loading text with the name in its place. The text comes from a language file
// (mods bring their own), so it is not given to printf: the first "%s" becomes the name, each
// "%%" becomes "%", and every other "%" stays as it is.
std::string formatLoadingText(const std::string &format, const std::string &name);

// The current language's text of key, formatted with the name in display form, on the loading
// screen.
void announceLoading(const std::string &key, const std::string &name);

// The "value" attribute of node's child of that name, through the XML layer's checks; the
// forms with absent give that value when the node has no such child.
float floatValue(const Shared::Xml::XmlNode *node, const char *childName);
float floatValue(const Shared::Xml::XmlNode *node, const char *childName, float min, float max);
int intValue(const Shared::Xml::XmlNode *node, const char *childName);
int intValue(const Shared::Xml::XmlNode *node, const char *childName, int absent);
bool boolValue(const Shared::Xml::XmlNode *node, const char *childName);
bool boolValue(const Shared::Xml::XmlNode *node, const char *childName, bool absent);
std::string restrictedValue(const Shared::Xml::XmlNode *node, const char *childName);

// Saved games record the types' values in the attribute forms of the saved particle systems:
// ints in decimal, flags as 1 or 0, floats with 16 decimals.
using Shared::Graphics::ParticleAttributes::addBool;
using Shared::Graphics::ParticleAttributes::addFloat;
using Shared::Graphics::ParticleAttributes::addInt;

// Lets the window handle what is pending so that it stays responsive while a match loads; does
// nothing without a window. A request to close the window is kept for the main loop.
void processLoaderEvents();

}  // namespace Game
}  // namespace Vrell
