// The in-memory form of every XML data file and saved game: elements with ordered children and
// attributes. Readers ask a node for a named child or attribute and get one korvane_runtime_error
// per miss or bad value, whose text names the node, what was asked for and, for child lookups,
// the shape of the subtree, so that a faulty data file can be found from the message alone.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "xml/xerces_forward.h"

namespace rapidxml {
template <class Ch>
class xml_node;
}

namespace Shared {
namespace Xml {

// Path tag (such as "$COMMONDATAPATH") to the text that replaces it.
using TagReplacementMap = std::map<std::string, std::string>;

class XmlAttribute {
 public:
  // Expands the map's tags in the value once, here; setValue later stores text as given.
  XmlAttribute(const std::string &name, const std::string &value,
               const TagReplacementMap &tagReplacementMap);
  // The same with a map that many attributes of one load share: it is never changed, so a
  // shared copy behaves as each attribute's own while a large file keeps one map, not one per
  // attribute.
  XmlAttribute(const std::string &name, const std::string &value,
               std::shared_ptr<const TagReplacementMap> tagReplacementMap);
  XmlAttribute(const XmlAttribute &) = delete;
  XmlAttribute &operator=(const XmlAttribute &) = delete;

  const std::string &getName() const { return name; }
  // A value that holds a resolved path (expanded by a tag, or naming the common-data folder) is
  // returned as it is; only a plain value loses a leading slash and gets the prefix.
  std::string getValue(const std::string &prefix = "", bool stripSlash = false) const;
  // getValue, after checking that a plain value uses only characters that every file system
  // accepts in the same way.
  std::string getRestrictedValue(const std::string &prefix = "", bool stripSlash = false) const;
  void setValue(const std::string &newValue) { value = newValue; }

  // Only "true" and "false".
  bool getBoolValue() const;
  int getIntValue() const;
  uint32_t getUIntValue() const;
  float getFloatValue() const;
  // Both bounds inclusive.
  int getIntValueInRange(int min, int max) const;
  float getFloatValue(float min, float max) const;

 private:
  void expand(const std::string &rawValue);

  std::string value;
  std::string name;
  bool expandedByTags = false;
  bool hasCommonDataTag = false;
  std::shared_ptr<const TagReplacementMap> tagReplacementMap;
};

class XmlNode {
 public:
  explicit XmlNode(const std::string &name);
  // Converts a parsed RapidXML element and everything below it; element texts and attribute
  // values are expanded with the map.
  XmlNode(const rapidxml::xml_node<char> *node,
          const std::shared_ptr<const TagReplacementMap> &tagReplacementMap);
  // Converts a parsed Xerces element and everything below it. Attribute values are expanded with
  // the map; element texts are kept as parsed, CDATA content included.
  XmlNode(const XercesDom::DOMNode *node,
          const std::shared_ptr<const TagReplacementMap> &tagReplacementMap);
  ~XmlNode();
  XmlNode(const XmlNode &) = delete;
  XmlNode &operator=(const XmlNode &) = delete;

  const std::string &getName() const { return name; }
  const std::string &getText() const { return text; }
  std::size_t getChildCount() const { return children.size(); }
  std::size_t getAttributeCount() const { return attributes.size(); }
  // The fallback that child lookups consult when this node lacks a child; not owned, and it must
  // outlive every lookup on this node.
  void setSuper(XmlNode *node) { superNode = node; }
  XmlNode *getSuper() const { return superNode; }

  XmlNode *addChild(const std::string &childName, const std::string &childText = "");
  // Names need not be unique: lookups return the first match, saving writes every one.
  XmlAttribute *addAttribute(const std::string &attributeName, const std::string &value,
                             const TagReplacementMap &tagReplacementMap = TagReplacementMap());
  // Returns how many were removed; the super node is not touched.
  int removeChildrenByName(const std::string &childName);

  XmlAttribute *getAttribute(const std::string &attributeName, bool mustExist = true) const;
  bool hasAttribute(const std::string &attributeName) const;
  XmlAttribute *getAttributeAt(unsigned int index) const;
  XmlNode *getChildAt(unsigned int index) const;

  // The lookups below that take a name follow the super node chain: the first node of the chain
  // that has a child of that name answers, else the last node of the chain.
  XmlNode *getChild(const std::string &childName, unsigned int index = 0) const;
  bool hasOwnChild(const std::string &childName) const;
  // True when any node of the chain has such a child.
  bool hasChild(const std::string &childName) const;
  bool hasChildAtIndex(const std::string &childName, unsigned int index) const;
  // Own children only.
  std::vector<XmlNode *> getChildList(const std::string &childName) const;

  // 'a (b c (d )  ) ' for a with children b and c, where c has the child d.
  std::string getTreeString() const;

 private:
  const XmlNode *chainNodeFor(const std::string &childName) const;
  void appendTreeString(std::string &out) const;

  std::string name;
  std::string text;
  std::vector<std::unique_ptr<XmlNode>> children;
  std::vector<std::unique_ptr<XmlAttribute>> attributes;
  XmlNode *superNode = nullptr;
};

}  // namespace Xml
}  // namespace Shared
