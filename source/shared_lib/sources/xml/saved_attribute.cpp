#include "xml/saved_attribute.h"

#include "platform/common/korvane_runtime_error.h"
#include "util/conversion.h"
#include "xml/xml_node.h"

namespace Shared {
namespace Xml {

namespace {

[[noreturn]] void throwNotANumber(const std::string &name, const std::string &text) {
  throw Platform::korvane_runtime_error("Saved attribute is not a number: " + name + ": " + text);
}

}  // namespace

int savedIntAttribute(const XmlNode *node, const std::string &name) {
  const std::string text = node->getAttribute(name)->getValue();
  int value = 0;
  if (!Util::tryParseInt(text, &value)) throwNotANumber(name, text);
  return value;
}

int savedIntAttributeInRange(const XmlNode *node, const std::string &name, int min, int max) {
  const int value = savedIntAttribute(node, name);
  if (value < min || value > max) {
    throw Platform::korvane_runtime_error("Saved attribute is out of range: " + name + ": " +
                                          node->getAttribute(name)->getValue());
  }
  return value;
}

float savedFloatAttribute(const XmlNode *node, const std::string &name) {
  const std::string text = node->getAttribute(name)->getValue();
  float value = 0.0f;
  if (!Util::tryParseFloat(text, &value)) throwNotANumber(name, text);
  return value;
}

}  // namespace Xml
}  // namespace Shared
