// The attribute forms of saved particle systems: integers and booleans as decimal text, floats
// with 16 decimals, vectors in their labelled text form with 16-decimal components, so that a
// loaded projectile flies the very path it was saved on.
#pragma once

#include <string>

#include "graphics/vec.h"

namespace Shared {
namespace Xml {
class XmlNode;
}

namespace Graphics {
namespace ParticleAttributes {

constexpr int floatDecimals = 16;

void addInt(Shared::Xml::XmlNode *node, const std::string &name, int value);
// "1" or "0".
void addBool(Shared::Xml::XmlNode *node, const std::string &name, bool value);
void addFloat(Shared::Xml::XmlNode *node, const std::string &name, float value);
void addVec3(Shared::Xml::XmlNode *node, const std::string &name, const Vec3f &value);
void addVec4(Shared::Xml::XmlNode *node, const std::string &name, const Vec4f &value);
void addText(Shared::Xml::XmlNode *node, const std::string &name, const std::string &value);

int readInt(const Shared::Xml::XmlNode *node, const std::string &name);
// True when non-zero.
bool readBool(const Shared::Xml::XmlNode *node, const std::string &name);
float readFloat(const Shared::Xml::XmlNode *node, const std::string &name);
Vec3f readVec3(const Shared::Xml::XmlNode *node, const std::string &name);
Vec4f readVec4(const Shared::Xml::XmlNode *node, const std::string &name);
std::string readText(const Shared::Xml::XmlNode *node, const std::string &name);

}  // namespace ParticleAttributes
}  // namespace Graphics
}  // namespace Shared
