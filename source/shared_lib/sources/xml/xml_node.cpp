#include "xml/xml_node.h"

#include <algorithm>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "util/conversion.h"
#include "xml_tags.h"

using Shared::Platform::korvane_runtime_error;
using Shared::Util::formatInt64;

namespace Shared {
namespace Xml {

namespace {

// Portable file names: lower case only, since data made on a case-insensitive file system must
// still load where case matters.
const char *const restrictedCharacters = "abcdefghijklmnopqrstuvwxyz1234567890._-/";

bool containsCommonDataTag(const std::string &value) {
  return value.find("$COMMONDATAPATH") != std::string::npos ||
         value.find("%%COMMONDATAPATH%%") != std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// XmlAttribute

XmlAttribute::XmlAttribute(const std::string &name, const std::string &value,
                           const TagReplacementMap &tagReplacementMap)
    : name(name) {
  if (!tagReplacementMap.empty()) {
    this->tagReplacementMap = std::make_shared<const TagReplacementMap>(tagReplacementMap);
  }
  expand(value);
}

XmlAttribute::XmlAttribute(const std::string &name, const std::string &value,
                           std::shared_ptr<const TagReplacementMap> tagReplacementMap)
    : name(name) {
  if (tagReplacementMap != nullptr && !tagReplacementMap->empty()) {
    this->tagReplacementMap = std::move(tagReplacementMap);
  }
  expand(value);
}

void XmlAttribute::expand(const std::string &rawValue) {
  value = rawValue;
  hasCommonDataTag = containsCommonDataTag(value);
  if (tagReplacementMap != nullptr) expandedByTags = expandTags(value, *tagReplacementMap);
}

std::string XmlAttribute::getValue(const std::string &prefix, bool stripSlash) const {
  std::string result = value;
  if (!expandedByTags && !hasCommonDataTag) {
    if (stripSlash) Shared::PlatformCommon::stripLeadingSlash(result);
    result.insert(0, prefix);
  }
  return result;
}

std::string XmlAttribute::getRestrictedValue(const std::string &prefix, bool stripSlash) const {
  if (!expandedByTags && !hasCommonDataTag) {
    const std::size_t bad = value.find_first_not_of(restrictedCharacters);
    if (bad != std::string::npos) {
      throw korvane_runtime_error(
          "The string \"" + value + "\" contains a character that is not allowed: \"" + value[bad] +
          "\"\nFor portability reasons the only allowed characters in this field are: " +
          restrictedCharacters);
    }
  }
  return getValue(prefix, stripSlash);
}

bool XmlAttribute::getBoolValue() const {
  if (value == "true") return true;
  if (value == "false") return false;
  throw korvane_runtime_error("Not a valid bool value (true or false): " + name + ": " + value);
}

int XmlAttribute::getIntValue() const {
  return Shared::Util::parseInt(value);
}

uint32_t XmlAttribute::getUIntValue() const {
  return Shared::Util::parseUInt(value);
}

float XmlAttribute::getFloatValue() const {
  return Shared::Util::parseFloat(value);
}

int XmlAttribute::getIntValueInRange(int min, int max) const {
  const int result = Shared::Util::parseInt(value);
  if (result < min || result > max) {
    throw korvane_runtime_error("Xml Attribute int out of range: " + name + ": " + value);
  }
  return result;
}

float XmlAttribute::getFloatValue(float min, float max) const {
  const float result = Shared::Util::parseFloat(value);
  if (result < min || result > max) {
    throw korvane_runtime_error("Xml attribute float out of range: " + name + ": " + value);
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// XmlNode

XmlNode::XmlNode(const std::string &name) : name(name) {}

XmlNode::~XmlNode() {
  // Children go before attributes.
  children.clear();
  attributes.clear();
}

XmlNode *XmlNode::addChild(const std::string &childName, const std::string &childText) {
  auto child = std::make_unique<XmlNode>(childName);
  child->text = childText;
  children.push_back(std::move(child));
  return children.back().get();
}

XmlAttribute *XmlNode::addAttribute(const std::string &attributeName, const std::string &value,
                                    const TagReplacementMap &tagReplacementMap) {
  attributes.push_back(std::make_unique<XmlAttribute>(attributeName, value, tagReplacementMap));
  return attributes.back().get();
}

int XmlNode::removeChildrenByName(const std::string &childName) {
  int removed = 0;
  for (std::size_t i = children.size(); i-- > 0;) {
    if (children[i]->name == childName) {
      children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
      ++removed;
    }
  }
  return removed;
}

XmlAttribute *XmlNode::getAttribute(const std::string &attributeName, bool mustExist) const {
  for (const auto &attribute : attributes) {
    if (attribute->getName() == attributeName) return attribute.get();
  }
  if (mustExist) {
    throw korvane_runtime_error("\"" + name + "\" node doesn't have a attribute named \"" +
                                attributeName + "\"");
  }
  return nullptr;
}

bool XmlNode::hasAttribute(const std::string &attributeName) const {
  return getAttribute(attributeName, false) != nullptr;
}

XmlAttribute *XmlNode::getAttributeAt(unsigned int index) const {
  if (index >= attributes.size()) {
    throw korvane_runtime_error(name + " node doesn't have " + formatInt64(index) + " attributes");
  }
  return attributes[index].get();
}

XmlNode *XmlNode::getChildAt(unsigned int index) const {
  if (index >= children.size()) {
    throw korvane_runtime_error("\"" + name + "\" node doesn't have " +
                                formatInt64(int64_t{index} + 1) + " children");
  }
  return children[index].get();
}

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

XmlNode *XmlNode::getChild(const std::string &childName, unsigned int index) const {
  const XmlNode *node = chainNodeFor(childName);
  const std::string wanted = formatInt64(int64_t{index} + 1);
  if (index >= node->children.size()) {
    throw korvane_runtime_error("\"" + node->name + "\" node doesn't have " + wanted +
                                " children named \"" + childName +
                                "\"\n\nTree: " + node->getTreeString());
  }
  unsigned int matches = 0;
  for (const auto &child : node->children) {
    if (child->name != childName) continue;
    if (matches == index) return child.get();
    ++matches;
  }
  throw korvane_runtime_error("Node \"" + node->name + "\" doesn't have " + wanted +
                              " children named  \"" + childName +
                              "\"\n\nTree: " + node->getTreeString());
}

bool XmlNode::hasOwnChild(const std::string &childName) const {
  return std::any_of(children.begin(), children.end(),
                     [&](const auto &child) { return child->name == childName; });
}

bool XmlNode::hasChild(const std::string &childName) const {
  // The last node of the chain rule is the first that has the child, if any node has it.
  return chainNodeFor(childName)->hasOwnChild(childName);
}

bool XmlNode::hasChildAtIndex(const std::string &childName, unsigned int index) const {
  const XmlNode *node = chainNodeFor(childName);
  unsigned int matches = 0;
  for (const auto &child : node->children) {
    if (child->name == childName && matches++ == index) return true;
  }
  return false;
}

std::vector<XmlNode *> XmlNode::getChildList(const std::string &childName) const {
  std::vector<XmlNode *> result;
  for (const auto &child : children) {
    if (child->name == childName) result.push_back(child.get());
  }
  return result;
}

std::string XmlNode::getTreeString() const {
  std::string out;
  appendTreeString(out);
  return out;
}

void XmlNode::appendTreeString(std::string &out) const {
  out += name;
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
