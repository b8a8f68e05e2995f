// The numbers of a saved game's attributes. Saved games come from peers and downloads: a text
// that is no number of its kind is refused naming the attribute, "Saved attribute is not a
// number: <name>: <text>", so that the player learns what is damaged. Otherwise the conversion
// is the attribute's own (the empty text is 0, an int beyond 32 bits is held at its limit).
#pragma once

#include <string>

namespace Shared {
namespace Xml {

class XmlNode;

int savedIntAttribute(const XmlNode *node, const std::string &name);
// For a number that later indexes something: one outside min..max is refused as "Saved
// attribute is out of range: <name>: <text>".
int savedIntAttributeInRange(const XmlNode *node, const std::string &name, int min, int max);
float savedFloatAttribute(const XmlNode *node, const std::string &name);

}  // namespace Xml
}  // namespace Shared
