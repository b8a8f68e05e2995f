/*
 * Converts single values to attributes of an XML node and back, so that saving and loading code
 * agree on one text form for each type. The add functions format a value and store it under a
 * name; the read functions fetch the attribute of that name and parse it. The pairs must stay in
 * step, because the text one writes is what the other has to parse.
 */
#include "graphics/particle_attributes.h"

#include "util/conversion.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Shared {
namespace Graphics {
namespace ParticleAttributes {

using Shared::Util::formatFloat;
using Shared::Xml::XmlNode;

namespace {
// An empty map goes with every attribute written here, so no tag replacement is asked for.
const Shared::Xml::TagReplacementMap noTags;
}

void addInt(XmlNode *node, const std::string &name, int value) {
  node->addAttribute(name, std::to_string(value), noTags);
}

void addBool(XmlNode *node, const std::string &name, bool value) {
  node->addAttribute(name, value ? "1" : "0", noTags);
}

// Nine significant digits identify a float, and 16 decimals supply that many for magnitudes from
// about 1e-7 upwards; smaller values lose digits.
void addFloat(XmlNode *node, const std::string &name, float value) {
  node->addAttribute(name, formatFloat(value, floatDecimals), noTags);
}

// The vector (1, 0, -2.5) becomes "x [1.0...] y [0.0...] z [-2.5...]", each number with its 16
// decimals. Vec3f::fromString() has to accept this form.
void addVec3(XmlNode *node, const std::string &name, const Vec3f &value) {
  node->addAttribute(name,
                     "x [" + formatFloat(value.x, floatDecimals) + "] y [" +
                         formatFloat(value.y, floatDecimals) + "] z [" +
                         formatFloat(value.z, floatDecimals) + "]",
                     noTags);
}

void addVec4(XmlNode *node, const std::string &name, const Vec4f &value) {
  node->addAttribute(name,
                     "x [" + formatFloat(value.x, floatDecimals) + "] y [" +
                         formatFloat(value.y, floatDecimals) + "] z [" +
                         formatFloat(value.z, floatDecimals) + "] w [" +
                         formatFloat(value.w, floatDecimals) + "]",
                     noTags);
}

void addText(XmlNode *node, const std::string &name, const std::string &value) {
  node->addAttribute(name, value, noTags);
}

int readInt(const XmlNode *node, const std::string &name) {
  return Shared::Xml::savedIntAttribute(node, name);
}

bool readBool(const XmlNode *node, const std::string &name) {
  return Shared::Xml::savedFlagAttribute(node, name);
}

float readFloat(const XmlNode *node, const std::string &name) {
  return Shared::Xml::savedFloatAttribute(node, name);
}

Vec3f readVec3(const XmlNode *node, const std::string &name) {
  return Vec3f::fromString(node->getAttribute(name)->getValue());
}

Vec4f readVec4(const XmlNode *node, const std::string &name) {
  return Vec4f::fromString(node->getAttribute(name)->getValue());
}

std::string readText(const XmlNode *node, const std::string &name) {
  return node->getAttribute(name)->getValue();
}

// The overloads choose the reader from the type of the target, so generic code can read fields of
// different types with one call. The target is assigned only after the read has succeeded.
void readValue(const XmlNode *node, const std::string &name, int &value) {
  value = readInt(node, name);
}

void readValue(const XmlNode *node, const std::string &name, bool &value) {
  value = readBool(node, name);
}

void readValue(const XmlNode *node, const std::string &name, float &value) {
  value = readFloat(node, name);
}

void readValue(const XmlNode *node, const std::string &name, Vec3f &value) {
  value = readVec3(node, name);
}

void readValue(const XmlNode *node, const std::string &name, Vec4f &value) {
  value = readVec4(node, name);
}

}  // namespace ParticleAttributes
}  // namespace Graphics
}  // namespace Shared
