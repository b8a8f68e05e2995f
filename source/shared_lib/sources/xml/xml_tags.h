// The one place where XML values meet the path tags of the properties layer.
#pragma once

#include <string>

#include "util/properties.h"
#include "xml/xml_node.h"

namespace Shared {
namespace Xml {

// Replaces the map's tags in the value, in ascending tag order; true when the value changed.
inline bool expandTags(std::string &value, const TagReplacementMap &tagReplacementMap) {
  // Most values hold no tag at all; they skip the expansion's copies of the value.
  bool anyTag = false;
  for (const auto &entry : tagReplacementMap) {
    if (!entry.first.empty() && value.find(entry.first) != std::string::npos) {
      anyTag = true;
      break;
    }
  }
  if (!anyTag) return false;
  return Shared::Util::Properties::expandTagsInValue(value, &tagReplacementMap);
}

}  // namespace Xml
}  // namespace Shared
