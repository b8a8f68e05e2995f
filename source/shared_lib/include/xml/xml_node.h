// The in-memory form of every XML data file and saved game: elements with ordered children and
// attributes. Readers ask a node for a named child or attribute and get one korvane_runtime_error
// per miss or bad value, whose text names the node, what was asked for and, for child lookups,
// the shape of the subtree, so that a faulty data file can be found from the message alone.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Shared {
namespace Util {
class PathTagExpander;
}
namespace Xml {

// Path tag (such as "$COMMONDATAPATH") to the text that replaces it.
using TagReplacementMap = std::map<std::string, std::string>;

// Text that the loaders' nodes share: internal to the engines.
struct XmlNodeStorage;
class XmlNodeBuilder;

// Text that an attribute holds itself.
struct XmlAttributeText {
  std::string name;
  std::string value;
};

class XmlAttribute {
 public:
  // Expands the map's tags in the value once, here; setValue later stores text as given.
  XmlAttribute(const std::string &name, const std::string &value,
               const TagReplacementMap &tagReplacementMap);
  XmlAttribute(const XmlAttribute &) = delete;
  XmlAttribute &operator=(const XmlAttribute &) = delete;
  // A node keeps its loaded attributes by value; moving is how they get there.
  XmlAttribute(XmlAttribute &&other) noexcept = default;
  XmlAttribute &operator=(XmlAttribute &&) = delete;

  // Only the engines make one of these: it opens the constructor of loaded attributes.
  class LoadKey {
    friend class XmlNodeBuilder;
    LoadKey() = default;
  };
  // A loaded attribute: name and value are text that the load keeps for the whole tree.
  XmlAttribute(LoadKey, const std::string *name, std::string_view value, bool expandedByTags,
               bool hasCommonDataTag)
      : name(name),
        valueData(value.data()),
        valueSize(static_cast<uint32_t>(value.size())),
        expandedByTags(expandedByTags),
        hasCommonDataTag(hasCommonDataTag) {
    // No load keeps a value this long in its text; the attribute holds it instead.
    if (value.size() > UINT32_MAX) ownValue(std::string(value));
  }

  const std::string &getName() const { return *name; }
  // A value that holds a resolved path (expanded by a tag, or naming the common-data folder) is
  // returned as it is; only a plain value loses a leading slash and gets the prefix.
  std::string getValue(const std::string &prefix = "", bool stripSlash = false) const;
  // getValue, after checking that a plain value uses only characters that every file system
  // accepts in the same way.
  std::string getRestrictedValue(const std::string &prefix = "", bool stripSlash = false) const;
  void setValue(const std::string &newValue);

  // Only "true" and "false".
  bool getBoolValue() const;
  int getIntValue() const;
  uint32_t getUIntValue() const;
  float getFloatValue() const;
  // Both bounds inclusive.
  int getIntValueInRange(int min, int max) const;
  float getFloatValue(float min, float max) const;

 private:
  friend class XmlNodeBuilder;
  XmlAttribute(const std::string &name, const std::string &value,
               const Shared::Util::PathTagExpander &tags);

  std::string_view value() const { return {valueData, valueSize}; }
  void ownValue(std::string text);

  // Points at the load's copy of the name, or at owned->name.
  const std::string *name;
  // The value: text of the load, or owned->value.
  const char *valueData;
  uint32_t valueSize;
  bool expandedByTags = false;
  bool hasCommonDataTag = false;
  // Text the attribute holds itself: built in memory, or given by setValue.
  std::unique_ptr<XmlAttributeText> owned;
};

class XmlNode;
// Deletes a node, or for a node that lives in its load's memory only ends its life.
struct XmlNodeDeleter {
  void operator()(XmlNode *node) const;
};

class XmlNode {
 public:
  explicit XmlNode(const std::string &name);
  ~XmlNode();
  XmlNode(const XmlNode &) = delete;
  XmlNode &operator=(const XmlNode &) = delete;

  const std::string &getName() const { return *name; }
  const std::string &getText() const { return *text; }
  std::size_t getChildCount() const { return children.size(); }
  std::size_t getAttributeCount() const;
  using OwnedNode = std::unique_ptr<XmlNode, XmlNodeDeleter>;
  // The fallback that child lookups consult when this node lacks a child; not owned, and it must
  // outlive every lookup on this node.
  void setSuper(XmlNode *node) { superNode = node; }
  XmlNode *getSuper() const { return superNode; }

  XmlNode *addChild(const std::string &childName, const std::string &childText = "");
  // Names need not be unique: lookups return the first match, saving writes every one. The
  // attribute lives as long as the node.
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
  friend class XmlNodeBuilder;
  friend struct XmlNodeDeleter;
  // A loaded node; name and text point into the load's storage.
  XmlNode(const std::string *name, const std::string *text);

  const XmlNode *chainNodeFor(const std::string &childName) const;
  void appendTreeString(std::string &out) const;
  XmlNodeStorage &ownStorage();

  // Point at text of the load that built the node, or at the node's own storage.
  const std::string *name;
  const std::string *text;
  std::vector<OwnedNode> children;
  // The attributes of the file, in the load's memory, sized once from the parser's count and
  // never grown, so that pointers to them stay valid; those added later live in the storage,
  // after them.
  XmlAttribute *loadedAttributes = nullptr;
  uint32_t loadedAttributeCount = 0;
  // Made in the load's memory, which the root frees.
  bool inLoadMemory = false;
  // Created only when needed: a node built in memory, attributes added later, and for the root
  // of a load everything the loaded nodes point into.
  std::unique_ptr<XmlNodeStorage> storage;
  XmlNode *superNode = nullptr;
};

}  // namespace Xml
}  // namespace Shared
