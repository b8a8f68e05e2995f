// The one place where XML values meet the path tags of the properties layer.
#pragma once

#include <string>

#include "platform/common/path_util.h"
#include "xml/xml_node.h"

namespace Shared {
namespace Xml {

// Replaces the map's tags in the value, in ascending tag order; true when the value changed.
inline bool expandTags(std::string &value, const TagReplacementMap &tagReplacementMap) {
  if (tagReplacementMap.empty()) return false;
  const std::string before = value;
  for (const auto &[tag, replacement] : tagReplacementMap) {
    Shared::PlatformCommon::replaceAll(value, tag, replacement);
  }
  return value != before;
}

}  // namespace Xml
}  // namespace Shared
