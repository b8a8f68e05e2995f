// The attribute forms of saved particle systems and of the game's particle types: integers and
// booleans as decimal text, floats with 16 decimals, vectors in their labelled text form with
// 16-decimal components, so that a loaded projectile flies the very path it was saved on.
#pragma once

#include <functional>
#include <string>
#include <vector>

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

// The form of each member type, so that a system names each of its saved members once, in a
// visitSavedValues(visit) that calls visit(name, member) for every one.
void readValue(const Shared::Xml::XmlNode *node, const std::string &name, int &value);
void readValue(const Shared::Xml::XmlNode *node, const std::string &name, bool &value);
void readValue(const Shared::Xml::XmlNode *node, const std::string &name, float &value);
void readValue(const Shared::Xml::XmlNode *node, const std::string &name, Vec3f &value);
void readValue(const Shared::Xml::XmlNode *node, const std::string &name, Vec4f &value);

// Adds each visited member to the node.
class SavedValues {
 public:
  explicit SavedValues(Shared::Xml::XmlNode *node) : node(node) {}
  void operator()(const std::string &name, int value) { addInt(node, name, value); }
  void operator()(const std::string &name, bool value) { addBool(node, name, value); }
  void operator()(const std::string &name, float value) { addFloat(node, name, value); }
  void operator()(const std::string &name, const Vec3f &value) { addVec3(node, name, value); }
  void operator()(const std::string &name, const Vec4f &value) { addVec4(node, name, value); }

 private:
  Shared::Xml::XmlNode *node;
};

// Reads each visited member from the node but changes none until commit, so that a load that
// fails before it leaves the system as it was.
class StagedValues {
 public:
  explicit StagedValues(const Shared::Xml::XmlNode *node) : node(node) {}
  template <typename T>
  void operator()(const std::string &name, T &member) {
    T value;
    readValue(node, name, value);
    assignments.push_back([&member, value] { member = value; });
  }
  void commit() {
    for (const std::function<void()> &assign : assignments) assign();
  }

 private:
  const Shared::Xml::XmlNode *node;
  std::vector<std::function<void()>> assignments;
};

}  // namespace ParticleAttributes
}  // namespace Graphics
}  // namespace Shared
