// HTML character entities that web services leave in fetched text, turned back into UTF-8.
#pragma once

#include <string>

namespace Shared {
namespace PlatformCommon {

// Only 28 named entities are known (case-sensitive); any other entity and every numeric
// character reference stay as they are. One pass: the text an entity stands for is never read
// again, so "&amp;lt;" becomes "&lt;".
std::string replaceHtmlEntities(const std::string &text);

}  // namespace PlatformCommon
}  // namespace Shared
