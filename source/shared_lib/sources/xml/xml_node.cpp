/*
 * Holds the XML node tree in memory: names, texts, attributes and children, with checked accessors
 * that throw korvane_runtime_error on bad input. Nodes and attributes refer to their strings by
 * pointer, so a string lives either in text shared by a load or in storage that the node or
 * attribute owns. XmlLoadedText hands out load memory from growing blocks and frees it all at
 * once, while storage for nodes changed by hand is created on first need. Child lookup by name may
 * move along the superNode chain, and attribute lookup covers loaded attributes before added ones.
 */
#include "xml/xml_node.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "util/conversion.h"
#include "util/path_tags.h"
#include "xml_node_storage.h"

using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatInt64;

namespace Shared {
namespace Xml {

namespace {

// Portable file names: lower case only, since data made on a case-insensitive file system must
// still load where case matters.
const char *const restrictedCharacters = "abcdefghijklmnopqrstuvwxyz1234567890._-/";

}  // namespace

// ---------------------------------------------------------------------------------------------
// Text of a load

const std::string *XmlLoadedText::addName(std::string_view text) {
  // The slot remembers the name used last for it; it is updated both when a known name is found
  // and when a new one is added.
  const std::size_t slot = recentSlot(text);
  // A linear scan keeps one string per distinct name. Callers and recentNames hold addresses of
  // these strings, so the elements of names must not move when it grows.
  for (const std::string &known : names) {
    if (std::string_view(known) == text) {
      recentNames[slot] = &known;
      return &known;
    }
  }
  const std::string *added = &names.emplace_back(text);
  recentNames[slot] = added;
  return added;
}

XmlLoadedText::~XmlLoadedText() {
  for (const Block &block : blocks) {
    // The release must match how addBlock got the memory: mapped blocks need munmap with their
    // full size, the others delete[].
    if (block.mapped) {
      ::munmap(block.start, block.size);
    } else {
      delete[] block.start;
    }
  }
}

void XmlLoadedText::addBlock(std::size_t atLeast) {
  // A request larger than the planned size gets a block of its own size. The planned size then
  // doubles for the next call until it reaches largestBlockBytes.
  const std::size_t size = atLeast > nextBlockBytes ? atLeast : nextBlockBytes;
  if (nextBlockBytes < largestBlockBytes) nextBlockBytes *= 2;
  Block block{nullptr, size, false};
  // Only large blocks are mapped directly, with huge pages requested as a hint. If the mapping
  // fails, start stays null and the block comes from new[] below.
  if (size >= largestBlockBytes) {
    void *start = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start != MAP_FAILED) {
      ::madvise(start, size, MADV_HUGEPAGE);
      block.start = static_cast<char *>(start);
      block.mapped = true;
    }
  }
  // Not zero-filled: every byte handed out is written before it is read.
  if (block.start == nullptr) block.start = new char[size];
  // Recording the block is what gets it freed later. Whatever was left of the previous block is
  // given up, as blockFree now points into the new one.
  blocks.push_back(block);
  blockFree = block.start;
  blockLeft = size;
}

// Bump allocation: nothing is given back singly, and memory lasts until the XmlLoadedText is
// destroyed. The padding rounds blockFree up to the alignment, which must not be zero: at address
// 13 with alignment 8 it is (8 - 5) % 8 = 3, and at 16 the outer modulo turns 8 into 0.
void *XmlLoadedText::allocate(std::size_t size, std::size_t alignment) {
  std::size_t padding =
      (alignment - reinterpret_cast<uintptr_t>(blockFree) % alignment) % alignment;
  if (blockFree == nullptr || size + padding > blockLeft) {
    // Padding is at most alignment - 1, so asking for size + alignment makes the request fit
    // wherever the new block starts. The padding has to be computed again for that new address.
    addBlock(size + alignment);
    padding = (alignment - reinterpret_cast<uintptr_t>(blockFree) % alignment) % alignment;
  }
  char *memory = blockFree + padding;
  blockFree += padding + size;
  blockLeft -= padding + size;
  return memory;
}

// The copy has no terminating zero, so readers must use the view's size. An empty value takes no
// memory and gives a view with a null pointer.
std::string_view XmlLoadedText::copy(std::string_view value) {
  if (value.empty()) return {};
  char *copied = static_cast<char *>(allocate(value.size(), 1));
  std::memcpy(copied, value.data(), value.size());
  return {copied, value.size()};
}

const std::string &XmlNodeBuilder::emptyText() {
  // Never destroyed: nodes of static trees may outlive any other static.
  static const std::string *empty = new std::string();
  return *empty;
}

void XmlNodeBuilder::setText(XmlNode &node, std::string text) {
  // Empty text needs no storage of its own; the node just points to the shared empty string.
  if (text.empty()) {
    node.text = &emptyText();
    return;
  }
  XmlNodeStorage &storage = node.ownStorage();
  storage.text = std::move(text);
  node.text = &storage.text;
}

// ---------------------------------------------------------------------------------------------
// XmlAttribute

XmlAttribute::XmlAttribute(const std::string &name, const std::string &value,
                           const TagReplacementMap &tagReplacementMap)
    : XmlAttribute(name, value, Shared::Util::PathTagExpander(tagReplacementMap)) {}

XmlAttribute::XmlAttribute(const std::string &name, const std::string &value,
                           const Shared::Util::PathTagExpander &tags)
    : owned(std::make_unique<XmlAttributeText>()) {
  owned->name = name;
  this->name = &owned->name;
  // Tested on the raw value, since expansion may replace the tag that is looked for.
  hasCommonDataTag = containsCommonDataTag(value);
  std::string expanded;
  // mayHoldTag is asked first, so that expand runs only on values that might need it; expanded is
  // used only when expand reports a change.
  expandedByTags = tags.mayHoldTag(value) && tags.expand(value, expanded);
  owned->value = expandedByTags ? std::move(expanded) : value;
  // Taken only after the assignment, because valueData points into the buffer of owned->value.
  valueData = owned->value.data();
  valueSize = static_cast<uint32_t>(owned->value.size());
}

// Replaces the value and gives the attribute its own text if it had none. The assignment can move
// the buffer, so pointer and size are both set again; the name pointer stays as it was.
void XmlAttribute::ownValue(std::string text) {
  if (owned == nullptr) owned = std::make_unique<XmlAttributeText>();
  owned->value = std::move(text);
  valueData = owned->value.data();
  valueSize = static_cast<uint32_t>(owned->value.size());
}

void XmlAttribute::setValue(const std::string &newValue) {
  // valueSize has 32 bits, so a longer text would be cut off silently.
  if (newValue.size() > UINT32_MAX) {
    throw korvane_runtime_error("Xml attribute value too long: " + getName());
  }
  ownValue(newValue);
}

// The prefix goes only before plain relative values: "a.png" with prefix "data/" gives
// "data/a.png", while a value that held a tag is returned unchanged.
std::string XmlAttribute::getValue(const std::string &prefix, bool stripSlash) const {
  std::string result(value());
  if (!expandedByTags && !hasCommonDataTag) {
    // Stripping comes before the insert, or it would act on the prefix instead of the value.
    if (stripSlash) Shared::PlatformCommon::stripLeadingSlash(result);
    result.insert(0, prefix);
  }
  return result;
}

std::string XmlAttribute::getRestrictedValue(const std::string &prefix, bool stripSlash) const {
  // Values that held a tag are exempt, since the directory put in for it may use other characters.
  // The prefix is not checked either; "Maps/a.png" is refused for its "M".
  if (!expandedByTags && !hasCommonDataTag) {
    const std::string_view text = value();
    const std::size_t bad = text.find_first_not_of(restrictedCharacters);
    if (bad != std::string_view::npos) {
      throw korvane_runtime_error(
          "The string \"" + std::string(text) + "\" contains a character that is not allowed: \"" +
          text[bad] +
          "\"\nFor portability reasons the only allowed characters in this field are: " +
          restrictedCharacters);
    }
  }
  return getValue(prefix, stripSlash);
}

// Only the exact lower-case words count; "True", "1" and an empty value throw.
bool XmlAttribute::getBoolValue() const {
  if (value() == "true") return true;
  if (value() == "false") return false;
  throw korvane_runtime_error("Not a valid bool value (true or false): " + getName() + ": " +
                              std::string(value()));
}

int XmlAttribute::getIntValue() const {
  return Shared::Util::parseInt(std::string(value()));
}

uint32_t XmlAttribute::getUIntValue() const {
  return Shared::Util::parseUInt(std::string(value()));
}

float XmlAttribute::getFloatValue() const {
  return Shared::Util::parseFloat(std::string(value()));
}

int XmlAttribute::getIntValueInRange(int min, int max) const {
  const int result = getIntValue();
  // Both bounds are allowed values.
  if (result < min || result > max) {
    throw korvane_runtime_error("Xml Attribute int out of range: " + getName() + ": " +
                                std::string(value()));
  }
  return result;
}

float XmlAttribute::getFloatValue(float min, float max) const {
  const float result = getFloatValue();
  if (result < min || result > max) {
    throw korvane_runtime_error("Xml attribute float out of range: " + getName() + ": " +
                                std::string(value()));
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// XmlNode

XmlNode::XmlNode(const std::string &name) : name(nullptr), text(&XmlNodeBuilder::emptyText()) {
  XmlNodeStorage &own = ownStorage();
  own.name = name;
  this->name = &own.name;
}

// Keeps the pointers without copying, so both strings must outlive the node.
XmlNode::XmlNode(const std::string *name, const std::string *text) : name(name), text(text) {}

XmlNode::~XmlNode() {
  // Children go before attributes; the text of a load they point into goes last.
  children.clear();
  // The destructors are called by hand because the array is not released here, only the objects in
  // it.
  for (uint32_t i = 0; i < loadedAttributeCount; ++i) loadedAttributes[i].~XmlAttribute();
  if (storage != nullptr) storage->addedAttributes.clear();
}

void XmlNodeDeleter::operator()(XmlNode *node) const {
  if (node == nullptr) return;
  // A node placed in load memory was not allocated singly, so only its destructor may run; delete
  // is for nodes made with new.
  if (node->inLoadMemory) {
    node->~XmlNode();
  } else {
    delete node;
  }
}

XmlNodeStorage &XmlNode::ownStorage() {
  if (storage == nullptr) storage = std::make_unique<XmlNodeStorage>();
  return *storage;
}

std::size_t XmlNode::getAttributeCount() const {
  return loadedAttributeCount + (storage != nullptr ? storage->addedAttributes.size() : 0);
}

XmlNode *XmlNode::addChild(const std::string &childName, const std::string &childText) {
  OwnedNode child(new XmlNode(childName));
  XmlNodeBuilder::setText(*child, childText);
  // The vector holds owning pointers, so the returned child stays valid when more children are
  // added, until it is removed or this node is destroyed.
  children.push_back(std::move(child));
  return children.back().get();
}

XmlAttribute *XmlNode::addAttribute(const std::string &attributeName, const std::string &value,
                                    const TagReplacementMap &tagReplacementMap) {
  std::vector<std::unique_ptr<XmlAttribute>> &added = ownStorage().addedAttributes;
  // Duplicate names are not refused; getAttribute then finds the earlier one.
  added.push_back(std::make_unique<XmlAttribute>(attributeName, value, tagReplacementMap));
  return added.back().get();
}

int XmlNode::removeChildrenByName(const std::string &childName) {
  int removed = 0;
  // Going backwards, an erase shifts only children that were already looked at, so none is
  // skipped. Pointers to removed children become invalid.
  for (std::size_t i = children.size(); i-- > 0;) {
    if (children[i]->getName() == childName) {
      children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
      ++removed;
    }
  }
  return removed;
}

XmlAttribute *XmlNode::getAttribute(const std::string &attributeName, bool mustExist) const {
  for (uint32_t i = 0; i < loadedAttributeCount; ++i) {
    if (loadedAttributes[i].getName() == attributeName) return &loadedAttributes[i];
  }
  if (storage != nullptr) {
    for (const auto &attribute : storage->addedAttributes) {
      if (attribute->getName() == attributeName) return attribute.get();
    }
  }
  if (mustExist) {
    throw korvane_runtime_error("\"" + getName() + "\" node doesn't have a attribute named \"" +
                                attributeName + "\"");
  }
  return nullptr;
}

bool XmlNode::hasAttribute(const std::string &attributeName) const {
  return getAttribute(attributeName, false) != nullptr;
}

XmlAttribute *XmlNode::getAttributeAt(unsigned int index) const {
  if (index >= getAttributeCount()) {
    throw korvane_runtime_error(getName() + " node doesn't have " + formatInt64(index) +
                                " attributes");
  }
  if (index < loadedAttributeCount) return &loadedAttributes[index];
  // Added attributes are numbered after the loaded ones: with 3 loaded and 2 added, index 4 is
  // addedAttributes[1]. The count check above proves that storage exists here.
  return storage->addedAttributes[index - loadedAttributeCount].get();
}

XmlNode *XmlNode::getChildAt(unsigned int index) const {
  if (index >= children.size()) {
    throw korvane_runtime_error("\"" + getName() + "\" node doesn't have " +
                                formatInt64(int64_t{index} + 1) + " children");
  }
  return children[index].get();
}

// Picks the one node that answers for childName: the first along the superNode chain with such a
// child, or else the last node reached. With A linked to B and B back to A, and no match, it stops
// at B after testing both.
const XmlNode *XmlNode::chainNodeFor(const std::string &childName) const {
  const XmlNode *current = this;
  if (current->superNode == nullptr) return current;
  // Nothing stops callers from linking super nodes into a loop; a node met twice ends the chain
  // instead of spinning forever.
  std::vector<const XmlNode *> visited;
  while (current->superNode != nullptr && !current->hasOwnChild(childName)) {
    visited.push_back(current);
    if (std::find(visited.begin(), visited.end(), current->superNode) != visited.end()) break;
    current = current->superNode;
  }
  return current;
}

// The index counts only children with the wanted name, within the single node the chain rule
// picks; matches are not gathered across super nodes. For children a, b, a, index 1 of "a" is the
// third child.
XmlNode *XmlNode::getChild(const std::string &childName, unsigned int index) const {
  const XmlNode *node = chainNodeFor(childName);
  // Messages count from one, and widening to 64 bits keeps the largest index from wrapping to 0.
  const std::string wanted = formatInt64(int64_t{index} + 1);
  if (index >= node->children.size()) {
    throw korvane_runtime_error("\"" + node->getName() + "\" node doesn't have " + wanted +
                                " children named \"" + childName +
                                "\"\n\nTree: " + node->getTreeString());
  }
  unsigned int matches = 0;
  for (const auto &child : node->children) {
    if (child->getName() != childName) continue;
    if (matches == index) return child.get();
    ++matches;
  }
  throw korvane_runtime_error("Node \"" + node->getName() + "\" doesn't have " + wanted +
                              " children named  \"" + childName +
                              "\"\n\nTree: " + node->getTreeString());
}

bool XmlNode::hasOwnChild(const std::string &childName) const {
  return std::any_of(children.begin(), children.end(),
                     [&](const auto &child) { return child->getName() == childName; });
}

bool XmlNode::hasChild(const std::string &childName) const {
  // The last node of the chain rule is the first that has the child, if any node has it.
  return chainNodeFor(childName)->hasOwnChild(childName);
}

bool XmlNode::hasChildAtIndex(const std::string &childName, unsigned int index) const {
  const XmlNode *node = chainNodeFor(childName);
  unsigned int matches = 0;
  for (const auto &child : node->children) {
    // The counter advances only on a matching name, because && skips the right side otherwise.
    if (child->getName() == childName && matches++ == index) return true;
  }
  return false;
}

// Looks at this node's own children only, unlike getChild, and gives an empty list when none
// match. The pointers remain owned by the node.
std::vector<XmlNode *> XmlNode::getChildList(const std::string &childName) const {
  std::vector<XmlNode *> result;
  for (const auto &child : children) {
    if (child->getName() == childName) result.push_back(child.get());
  }
  return result;
}

std::string XmlNode::getTreeString() const {
  std::string out;
  appendTreeString(out);
  return out;
}

// Writes names only, depth first, into one shared string; a root with children a and b gives "root
// (a b ) ".
void XmlNode::appendTreeString(std::string &out) const {
  out += getName();
  if (children.empty()) return;
  out += " (";
  for (const auto &child : children) {
    child->appendTreeString(out);
    out += ' ';
  }
  out += ") ";
}

}  // namespace Xml
}  // namespace Shared
