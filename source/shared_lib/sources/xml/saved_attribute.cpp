/*
 * Reads numbers and flags out of the attributes of a saved XML node and raises an error that names
 * the attribute and quotes its text when the value is unusable. The typed readers share one
 * template, which fetches the text and runs the matching parser; the range variants then check the
 * result against their limits.
 */
#include "xml/saved_attribute.h"

#include <cmath>

#include "platform/common/korvane_runtime_error.h"
#include "util/conversion.h"
#include "xml/xml_node.h"

namespace Shared {
namespace Xml {

namespace {

[[noreturn]] void throwNotANumber(const std::string &name, const std::string &text) {
  throw Platform::korvane_runtime_error("Saved attribute is not a number: " + name + ": " + text);
}

// The attribute's text through parse, refused as no number when parse does not take it whole.
template <typename Value, typename Parse>
Value parsed(const XmlNode *node, const std::string &name, Parse parse, std::string *text) {
  *text = node->getAttribute(name)->getValue();
  // The text went to the caller first, so that a later range error can quote what the file holds.
  Value value{};
  if (!parse(*text, &value)) throwNotANumber(name, *text);
  return value;
}

}  // namespace

void throwSavedAttributeOutOfRange(const std::string &name, const std::string &text) {
  throw Platform::korvane_runtime_error("Saved attribute is out of range: " + name + ": " + text);
}

int savedIntAttribute(const XmlNode *node, const std::string &name) {
  std::string text;
  return parsed<int>(node, name, Util::tryParseInt, &text);
}

int savedIntAttributeInRange(const XmlNode *node, const std::string &name, int min, int max) {
  std::string text;
  const int value = parsed<int>(node, name, Util::tryParseInt, &text);
  // Both limits are allowed: with 0 to 10, 10 passes and 11 throws.
  if (value < min || value > max) throwSavedAttributeOutOfRange(name, text);
  return value;
}

bool savedFlagAttribute(const XmlNode *node, const std::string &name) {
  // Every number but 0 reads as true, -1 included; text that is no number throws.
  return savedIntAttribute(node, name) != 0;
}

uint32_t savedUIntAttribute(const XmlNode *node, const std::string &name) {
  std::string text;
  return parsed<uint32_t>(node, name, Util::tryParseUInt, &text);
}

float savedFloatAttribute(const XmlNode *node, const std::string &name) {
  std::string text;
  return parsed<float>(node, name, Util::tryParseFloat, &text);
}

float savedFloatAttributeInRange(const XmlNode *node, const std::string &name, float min,
                                 float max) {
  std::string text;
  const float value = parsed<float>(node, name, Util::tryParseFloat, &text);
  // NaN compares false with both limits and would slip through without the isfinite test.
  if (!std::isfinite(value) || value < min || value > max) {
    throwSavedAttributeOutOfRange(name, text);
  }
  return value;
}

}  // namespace Xml
}  // namespace Shared
