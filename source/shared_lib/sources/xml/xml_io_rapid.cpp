#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <rapidxml.hpp>
#include <rapidxml_print.hpp>
#include <string>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/sdl/chrono.h"
#include "platform/win32/wide_path.h"
#include "util/conversion.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_parser.h"
#include "xml_files.h"
#include "xml_tags.h"

using Shared::Platform::carriesStackTrace;
using Shared::Platform::Chrono;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace Shared {
namespace Xml {

namespace {

// A macro, so that each step's line names its own location.
#define KORVANE_PRINT_ELAPSED(verbose, chrono)                                                 \
  do {                                                                                         \
    if (verbose) {                                                                             \
      std::printf(KORVANE_LOCATION_FORMAT " took msecs: %" PRId64 "\n", KORVANE_LOCATION_ARGS, \
                  (chrono).getMillis());                                                       \
    }                                                                                          \
  } while (false)

// Cuts every span from "<!--" to the end of the next "-->"; an opening without a later closing
// stays with everything after it. The same cut as replaceAllBetweenTokens with an empty
// replacement, made in one pass so that a file of many comments cannot make it quadratic.
void removeComments(std::string &text) {
  static const std::string open = "<!--";
  static const std::string close = "-->";
  std::size_t start = text.find(open);
  if (start == std::string::npos) return;
  std::string result;
  result.reserve(text.size());
  std::size_t copied = 0;
  while (start != std::string::npos) {
    const std::size_t end = text.find(close, start + open.size());
    if (end == std::string::npos) break;
    result.append(text, copied, start - copied);
    copied = end + close.size();
    start = text.find(open, copied);
  }
  result.append(text, copied, std::string::npos);
  text.swap(result);
}

// The deepest element nesting of the text (the root alone is 1), up to the first zero byte; the
// scan stops once it is past stopAbove. It reads the markup step by step as RapidXML does with
// the flags of load (where a section ends, which characters a name or an attribute takes), since
// any markup that the two read apart could hide levels from the limit. Where RapidXML raises a
// parse error the scan stops: the parser stops there too, before any deeper level.
int deepestElementNesting(const char *text, int stopAbove) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
  const auto isNameChar = [&](char c) {
    return c != '\0' && !isBlank(c) && c != '/' && c != '>' && c != '?';
  };
  const auto isAttributeNameChar = [&](char c) {
    return isNameChar(c) && c != '<' && c != '=' && c != '!';
  };
  const auto skipBlanks = [&](const char *&p) {
    while (isBlank(*p)) ++p;
  };
  // Moves past the terminator; false when the text ends first.
  const auto skipPast = [](const char *&p, const char *terminator) {
    const char *found = std::strstr(p, terminator);
    if (found == nullptr) return false;
    p = found + std::strlen(terminator);
    return true;
  };

  const char *p = text;
  if (static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
      static_cast<unsigned char>(p[2]) == 0xBF) {
    p += 3;
  }
  int depth = 0;
  int deepest = 0;
  while (true) {
    skipBlanks(p);
    if (*p == '\0') return deepest;
    if (*p != '<') {
      if (depth == 0) return deepest;       // "expected <"
      while (*p != '\0' && *p != '<') ++p;  // element text
      continue;
    }
    if (depth > 0 && p[1] == '/') {
      p += 2;
      while (isNameChar(*p)) ++p;
      skipBlanks(p);
      if (*p != '>') return deepest;
      ++p;
      --depth;
      continue;
    }
    ++p;
    if (*p == '?') {
      // Declaration and processing instruction alike: "<?>" does not end it.
      ++p;
      if (!skipPast(p, "?>")) return deepest;
      continue;
    }
    if (*p == '!') {
      if (p[1] == '-' && p[2] == '-') {
        p += 3;
        if (!skipPast(p, "-->")) return deepest;
      } else if (std::strncmp(p + 1, "[CDATA[", 7) == 0) {
        p += 8;
        if (!skipPast(p, "]]>")) return deepest;
      } else if (std::strncmp(p + 1, "DOCTYPE", 7) == 0 && isBlank(p[8])) {
        // Only a document type declaration may hold '>' inside its bracketed subset.
        p += 9;
        while (*p != '>') {
          if (*p == '\0') return deepest;
          if (*p != '[') {
            ++p;
            continue;
          }
          ++p;
          for (int brackets = 1; brackets > 0; ++p) {
            if (*p == '\0') return deepest;
            if (*p == '[') ++brackets;
            if (*p == ']') --brackets;
          }
        }
        ++p;
      } else {
        // Any other "<!" section ends at the first '>'.
        ++p;
        while (*p != '>') {
          if (*p == '\0') return deepest;
          ++p;
        }
        ++p;
      }
      continue;
    }
    const char *name = p;
    while (isNameChar(*p)) ++p;
    if (p == name) return deepest;
    skipBlanks(p);
    while (isAttributeNameChar(*p)) {
      while (isAttributeNameChar(*p)) ++p;
      skipBlanks(p);
      if (*p != '=') return deepest;
      ++p;
      skipBlanks(p);
      const char quote = *p;
      if (quote != '\'' && quote != '"') return deepest;
      ++p;
      while (*p != '\0' && *p != quote) ++p;
      if (*p != quote) return deepest;
      ++p;
      skipBlanks(p);
    }
    deepest = std::max(deepest, depth + 1);
    if (deepest > stopAbove) return deepest;
    if (*p == '>') {
      ++p;
      ++depth;
    } else if (*p == '/' && p[1] == '>') {
      p += 2;
    } else {
      return deepest;
    }
  }
}

// The value of a digit as the parser reads one in a numeric character reference: hexadecimal
// letters count in decimal references too. -1 for any other character.
int referenceDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Refuses, before the parse, every numeric character reference that the parser would turn into
// something no XML text may hold: its value arithmetic wraps ("&#x10000000000000041;" gives
// "A"), it writes a zero byte into a value ("x&#0;.png" opens as "x") and it encodes surrogates
// as invalid UTF-8. Raised as the parser's own error for references beyond Unicode, so that every
// refused reference reads alike. The scan reads up to the first zero byte, where the parse ends.
void refuseInvalidCharacterReferences(char *text) {
  constexpr unsigned long maxCodePoint = 0x10FFFF;
  for (char *p = std::strstr(text, "&#"); p != nullptr; p = std::strstr(p, "&#")) {
    char *start = p;
    p += 2;
    const unsigned long base = *p == 'x' ? 16 : 10;
    if (base == 16) ++p;
    unsigned long code = 0;
    for (int digit = referenceDigit(*p); digit >= 0; digit = referenceDigit(*++p)) {
      code = code * base + static_cast<unsigned long>(digit);
      if (code > maxCodePoint) break;
    }
    if (code == 0 || code > maxCodePoint || (code >= 0xD800 && code <= 0xDFFF)) {
      throw rapidxml::parse_error("invalid numeric character entity", start);
    }
  }
}

using OpenFile = std::unique_ptr<FILE, int (*)(FILE *)>;

OpenFile openForReading(const std::string &path) {
  FILE *file = std::fopen(Shared::Platform::utf8PathToWide(path).c_str(), "rb");
  if (file == nullptr) throw korvane_runtime_error("Can not open file: [" + path + "]");
  return OpenFile(file, &std::fclose);
}

// -1 when the file cannot be measured.
long fileSizeOf(FILE *file) {
  return std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
}

std::string readWholeFile(FILE *file, long size, const std::string &path) {
  if (size <= 0) {
    throw korvane_runtime_error("Invalid file size for file: [" + path +
                                "] size = " + Shared::Util::formatInt64(size));
  }
  std::rewind(file);
  // std::string keeps the zero byte after its last character, which the parser stops at.
  std::string bytes(static_cast<std::size_t>(size), '\0');
  const std::size_t read = std::fread(bytes.data(), 1, bytes.size(), file);
  if (read != bytes.size()) {
    throw korvane_runtime_error("Can not read file: [" + path + "] read " +
                                Shared::Util::formatInt64(static_cast<int64_t>(read)) + " of " +
                                Shared::Util::formatInt64(size) + " bytes");
  }
  return bytes;
}

using RapidDocument = rapidxml::xml_document<char>;
using RapidNode = rapidxml::xml_node<char>;

RapidNode *newElement(RapidDocument &document, const XmlNode &node) {
  const std::string &name = node.getName();
  RapidNode *element = document.allocate_node(rapidxml::node_element,
                                              document.allocate_string(name.data(), name.size()),
                                              nullptr, name.size(), 0);
  for (std::size_t i = 0; i < node.getAttributeCount(); ++i) {
    const XmlAttribute *attribute = node.getAttributeAt(static_cast<unsigned int>(i));
    const std::string &attributeName = attribute->getName();
    const std::string value = attribute->getValue();
    element->append_attribute(document.allocate_attribute(
        document.allocate_string(attributeName.data(), attributeName.size()),
        document.allocate_string(value.data(), value.size()), attributeName.size(), value.size()));
  }
  for (std::size_t i = 0; i < node.getChildCount(); ++i) {
    element->append_node(newElement(document, *node.getChildAt(static_cast<unsigned int>(i))));
  }
  return element;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Conversion of parsed elements

XmlNode::XmlNode(const rapidxml::xml_node<char> *node,
                 const std::shared_ptr<const TagReplacementMap> &tagReplacementMap) {
  if (node == nullptr) throw korvane_runtime_error("XML structure seems to be corrupt!");
  name.assign(node->name(), node->name_size());
  if (node->type() == rapidxml::node_document) name = "document";
  if (SystemFlags::VERBOSE_MODE_ENABLED) {
    std::printf("Found XML Node\nName [%s]\nValue [%s]\n", name.c_str(),
                std::string(node->value(), node->value_size()).c_str());
  }
  bool hasElementChildren = false;
  for (const RapidNode *child = node->first_node(); child != nullptr;
       child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element) continue;
    hasElementChildren = true;
    children.push_back(std::make_unique<XmlNode>(child, tagReplacementMap));
  }
  for (const rapidxml::xml_attribute<char> *attribute = node->first_attribute();
       attribute != nullptr; attribute = attribute->next_attribute()) {
    attributes.push_back(std::make_unique<XmlAttribute>(
        std::string(attribute->name(), attribute->name_size()),
        std::string(attribute->value(), attribute->value_size()), tagReplacementMap));
  }
  if (node->type() == rapidxml::node_element && !hasElementChildren) {
    text.assign(node->value(), node->value_size());
    if (tagReplacementMap != nullptr) expandTags(text, *tagReplacementMap);
  }
}

// ---------------------------------------------------------------------------------------------
// XmlIoRapid

XmlIoRapid::XmlIoRapid() = default;

XmlIoRapid::~XmlIoRapid() {
  shutdown();
}

XmlIoRapid &XmlIoRapid::getInstance() {
  static XmlIoRapid instance;
  if (!instance.isInitialized()) instance.init();
  return instance;
}

void XmlIoRapid::init() {
  ScopedMutexLock guard(&stateMutex, KORVANE_MUTEX_OWNER_ID);
  initialized = true;
}

bool XmlIoRapid::isInitialized() const {
  ScopedMutexLock guard(&stateMutex, KORVANE_MUTEX_OWNER_ID);
  return initialized;
}

void XmlIoRapid::shutdown() {
  ScopedMutexLock guard(&stateMutex, KORVANE_MUTEX_OWNER_ID);
  initialized = false;
}

std::unique_ptr<XmlNode> XmlIoRapid::load(const std::string &path,
                                          const TagReplacementMap &tagReplacementMap,
                                          bool noValidation, bool skipStackCheck) {
  (void)noValidation;
  (void)skipStackCheck;
  try {
    Chrono chrono(true);
    const bool verbose = SystemFlags::VERBOSE_MODE_ENABLED;
    if (verbose) std::printf("Using RapidXml to load file [%s]\n", path.c_str());

    if (Shared::PlatformCommon::isDirectory(path)) {
      throw korvane_runtime_error("Can not open file: [" + path + "] as it is a folder!");
    }
    // The steps are timed here, so that every timing line names this function.
    std::string buffer;
    {
      const OpenFile file = openForReading(path);
      KORVANE_PRINT_ELAPSED(verbose, chrono);
      const long size = fileSizeOf(file.get());
      KORVANE_PRINT_ELAPSED(verbose, chrono);
      buffer = readWholeFile(file.get(), size, path);
    }
    KORVANE_PRINT_ELAPSED(verbose, chrono);

    removeComments(buffer);
    KORVANE_PRINT_ELAPSED(verbose, chrono);

    if (deepestElementNesting(buffer.c_str(), maxXmlElementDepth) > maxXmlElementDepth) {
      throw korvane_runtime_error(
          formatText("XML elements nested deeper than %d levels", maxXmlElementDepth));
    }
    refuseInvalidCharacterReferences(buffer.data());
    // A document of its own per load: nothing is shared between loads or threads, and its node
    // storage is returned as soon as the tree is built.
    auto document = std::make_unique<RapidDocument>();
    document->parse<rapidxml::parse_no_data_nodes>(buffer.data());
    KORVANE_PRINT_ELAPSED(verbose, chrono);

    // One copy of the map for the whole file, shared by every attribute built from it.
    auto sharedTags = std::make_shared<const TagReplacementMap>(tagReplacementMap);
    auto root = std::make_unique<XmlNode>(document->first_node(), sharedTags);
    KORVANE_PRINT_ELAPSED(verbose, chrono);
    return root;
  } catch (const std::exception &e) {
    const std::string message =
        formatText(KORVANE_LOCATION_FORMAT " Exception while loading: [%s], msg:\n%s",
                   KORVANE_LOCATION_ARGS, path.c_str(), e.what());
    SystemFlags::handleDebug(SystemFlags::debugError, "%s\n", message.c_str());
    throw korvane_runtime_error(message, carriesStackTrace(e));
  }
}

void XmlIoRapid::save(const std::string &path, const XmlNode *rootNode) {
  try {
    if (rootNode == nullptr) throw korvane_runtime_error("node == NULL during save!");

    // On the heap: the document carries its first 64 KB of node storage inside itself.
    auto document = std::make_unique<RapidDocument>();
    RapidNode *declaration = document->allocate_node(rapidxml::node_declaration);
    declaration->append_attribute(document->allocate_attribute("version", "1.0"));
    declaration->append_attribute(document->allocate_attribute("encoding", "utf-8"));
    declaration->append_attribute(document->allocate_attribute("standalone", "no"));
    document->append_node(declaration);
    document->append_node(newElement(*document, *rootNode));

    std::string bytes;
    rapidxml::print(std::back_inserter(bytes), *document);
    replaceFile(path, bytes);
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Exception while saving: [%s], %s\n", path.c_str(),
                  e.what());
    throw korvane_runtime_error("Exception while saving [" + path + "] msg: " + e.what(),
                                carriesStackTrace(e));
  }
}

}  // namespace Xml
}  // namespace Shared
