// How nodes and attributes keep their text, shared by the node model and the two engines. A load
// keeps the parsed file and every name, text and expanded value of its nodes in one place owned
// by the root, and the nodes point into it; what is built or changed in memory is owned by the
// node or attribute itself.
#pragma once

#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_node.h"

namespace Shared {
namespace Xml {

// Text of one load that outlives its parser: nodes of the tree point into it.
class XmlLoadedText {
 public:
  XmlLoadedText() = default;
  ~XmlLoadedText();
  XmlLoadedText(const XmlLoadedText &) = delete;
  XmlLoadedText &operator=(const XmlLoadedText &) = delete;

  // The parsed file; attribute values that expansion leaves alone point into it.
  void keepBytes(std::unique_ptr<char[]> parsed) { bytes = std::move(parsed); }
  // One copy per distinct element or attribute name of the file.
  const std::string *name(std::string_view text) {
    const std::string *recent = recentNames[recentSlot(text)];
    if (recent != nullptr && recent->size() == text.size()) {
      // Names are short: a plain loop beats a call.
      std::size_t i = 0;
      while (i < text.size() && (*recent)[i] == text[i]) ++i;
      if (i == text.size()) return recent;
    }
    return addName(text);
  }
  const std::string *text(std::string_view value) { return &texts.emplace_back(value); }
  // A copy of value that lives as long as the tree.
  std::string_view copy(std::string_view value);
  // Memory that lives as long as the tree; what is made in it is ended by its owner.
  void *allocate(std::size_t size, std::size_t alignment);

 private:
  // Memory is taken from blocks that double from the first size up to the last, so that a small
  // file takes little and a large one few blocks; blocks of the last size come straight from
  // the system in large pages. A larger piece gets a block of its own.
  static constexpr std::size_t firstBlockBytes = 16 * 1024;
  static constexpr std::size_t largestBlockBytes = 2 * 1024 * 1024;
  // Names are looked up through a small table of recent ones first: a file repeats a handful.
  static constexpr std::size_t recentNameSlots = 256;

  static std::size_t recentSlot(std::string_view text) {
    const std::size_t last = text.empty() ? 0 : static_cast<unsigned char>(text.back());
    const std::size_t first = text.empty() ? 0 : static_cast<unsigned char>(text.front());
    return (text.size() * 31 + first * 7 + last) % recentNameSlots;
  }
  const std::string *addName(std::string_view text);

  std::unique_ptr<char[]> bytes;
  std::deque<std::string> names;
  std::vector<const std::string *> recentNames = std::vector<const std::string *>(recentNameSlots);
  std::deque<std::string> texts;
  struct Block {
    char *start;
    std::size_t size;
    bool mapped;
  };
  void addBlock(std::size_t atLeast);

  std::vector<Block> blocks;
  std::size_t nextBlockBytes = firstBlockBytes;
  char *blockFree = nullptr;
  std::size_t blockLeft = 0;
};

struct XmlNodeStorage {
  // A node built in memory names itself.
  std::string name;
  std::string text;
  // Attributes added after the node was built, after the loaded ones in order.
  std::vector<std::unique_ptr<XmlAttribute>> addedAttributes;
  // Held by the root of a load.
  std::unique_ptr<XmlLoadedText> loaded;
};

// The engines' access to what the node model keeps private.
class XmlNodeBuilder {
 public:
  static const std::string &emptyText();
  // A node of a load, in the load's memory (its root is made apart, as the owner of that memory).
  static XmlNode::OwnedNode loadedNode(XmlLoadedText &load, const std::string *name) {
    void *memory = load.allocate(sizeof(XmlNode), alignof(XmlNode));
    XmlNode *node = new (memory) XmlNode(name, &emptyText());
    node->inLoadMemory = true;
    return XmlNode::OwnedNode(node);
  }
  static XmlNode::OwnedNode loadedRoot(const std::string *name) {
    return XmlNode::OwnedNode(new XmlNode(name, &emptyText()));
  }
  static std::vector<XmlNode::OwnedNode> &children(XmlNode &node) { return node.children; }
  // Room for count loaded attributes; each is made with addLoadedAttribute.
  static void reserveLoadedAttributes(XmlNode &node, XmlLoadedText &load, std::size_t count) {
    node.loadedAttributes = static_cast<XmlAttribute *>(
        load.allocate(sizeof(XmlAttribute) * count, alignof(XmlAttribute)));
  }
  static void addLoadedAttribute(XmlNode &node, const std::string *name, std::string_view value,
                                 bool expandedByTags, bool hasCommonDataTag) {
    new (&node.loadedAttributes[node.loadedAttributeCount])
        XmlAttribute(XmlAttribute::LoadKey(), name, value, expandedByTags, hasCommonDataTag);
    ++node.loadedAttributeCount;
  }
  static void addAttribute(XmlNode &node, const std::string &name, const std::string &value,
                           const Shared::Util::PathTagExpander &tags) {
    node.ownStorage().addedAttributes.push_back(
        std::unique_ptr<XmlAttribute>(new XmlAttribute(name, value, tags)));
  }
  static void setText(XmlNode &node, std::string text);
  // Text that the load keeps for the whole tree.
  static void setLoadedText(XmlNode &node, const std::string *text) { node.text = text; }
  static void keepLoadedText(XmlNode &root, std::unique_ptr<XmlLoadedText> loaded) {
    root.ownStorage().loaded = std::move(loaded);
  }
};

// Whether the value, before expansion, names the common-data folder.
inline bool containsCommonDataTag(std::string_view value) {
  if (value.empty()) return false;
  if (std::memchr(value.data(), '$', value.size()) == nullptr &&
      std::memchr(value.data(), '%', value.size()) == nullptr) {
    return false;
  }
  return value.find("$COMMONDATAPATH") != std::string_view::npos ||
         value.find("%%COMMONDATAPATH%%") != std::string_view::npos;
}

}  // namespace Xml
}  // namespace Shared
