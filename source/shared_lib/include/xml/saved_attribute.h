// The numbers of a saved game's attributes, read by every part of a save through these alone.
// Saved games come from peers and downloads: a text that is no number of its kind is refused
// naming the attribute, "Saved attribute is not a number: <name>: <text>", and a number outside
// the bounds its reader knows as "Saved attribute is out of range: <name>: <text>", so that the
// player learns what is damaged. The empty text reads as 0; an integer beyond 32 bits is no number
// of its kind. A missing attribute is the XML layer's error.
#pragma once

#include <cstdint>
#include <string>

namespace Shared {
namespace Xml {

class XmlNode;

int savedIntAttribute(const XmlNode *node, const std::string &name);
// For a number that later indexes or sizes something; both bounds inclusive.
int savedIntAttributeInRange(const XmlNode *node, const std::string &name, int min, int max);
// Written as 0 or 1; any other number is true, as the saves of every version read it.
bool savedFlagAttribute(const XmlNode *node, const std::string &name);
// As the C library converts: "-1" is 4294967295.
uint32_t savedUIntAttribute(const XmlNode *node, const std::string &name);
float savedFloatAttribute(const XmlNode *node, const std::string &name);
// Finite and within min..max, both inclusive.
float savedFloatAttributeInRange(const XmlNode *node, const std::string &name, float min,
                                 float max);

// The refusal of a number whose bound only its reader knows (another attribute, the loaded world).
[[noreturn]] void throwSavedAttributeOutOfRange(const std::string &name, const std::string &text);

}  // namespace Xml
}  // namespace Shared
