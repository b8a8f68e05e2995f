#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <new>
#include <rapidxml.hpp>
#include <rapidxml_print.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/win32/wide_path.h"
#include "util/conversion.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/path_tags.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_parser.h"
#include "xml_files.h"
#include "xml_node_storage.h"

using Shared::Platform::carriesStackTrace;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;
using Shared::Util::formatText;
using Shared::Util::SystemFlags;

namespace Shared {
namespace Xml {

namespace {

// Cuts every span from "<!--" to the end of the next "-->"; an opening without a later closing
// stays with everything after it. The same cut as replaceAllBetweenTokens with an empty
// replacement, made in place in one pass so that a file of many comments cannot make it
// quadratic. Returns the new length; the text stays zero-terminated.
std::size_t removeComments(char *text, std::size_t size) {
  static constexpr std::string_view open = "<!--";
  static constexpr std::string_view close = "-->";
  const std::string_view all(text, size);
  std::size_t start = all.find(open);
  if (start == std::string_view::npos) return size;
  std::size_t written = start;
  std::size_t copied = start;
  while (start != std::string_view::npos) {
    const std::size_t end = all.find(close, start + open.size());
    if (end == std::string_view::npos) break;
    std::memmove(text + written, text + copied, start - copied);
    written += start - copied;
    copied = end + close.size();
    start = all.find(open, copied);
  }
  std::memmove(text + written, text + copied, size - copied);
  written += size - copied;
  text[written] = '\0';
  return written;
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
      if (depth == 0) return deepest;  // "expected <"
      // Element text: up to the next tag, or to the end.
      const char *tag = std::strchr(p, '<');
      p = tag != nullptr ? tag : p + std::strlen(p);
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
      const char *closing = std::strchr(p, quote);
      if (closing == nullptr) return deepest;
      p = closing;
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

// The whole file and a zero byte after it, which the parser stops at.
std::unique_ptr<char[]> readWholeFile(FILE *file, long size, const std::string &path) {
  if (size <= 0) {
    throw korvane_runtime_error("Invalid file size for file: [" + path +
                                "] size = " + Shared::Util::formatInt64(size));
  }
  std::rewind(file);
  const std::size_t wanted = static_cast<std::size_t>(size);
  std::unique_ptr<char[]> bytes(new char[wanted + 1]);
  const std::size_t read = std::fread(bytes.get(), 1, wanted, file);
  if (read != wanted) {
    throw korvane_runtime_error("Can not read file: [" + path + "] read " +
                                Shared::Util::formatInt64(static_cast<int64_t>(read)) + " of " +
                                Shared::Util::formatInt64(size) + " bytes");
  }
  bytes[wanted] = '\0';
  return bytes;
}

// Memory for one parse's RapidXML nodes, mapped from the system in large regions and unmapped
// as soon as the tree is built: the parser's nodes take several times the file's size, and
// from the ordinary heap they would stay resident beside the tree. The parser takes plain
// functions, so the regions of the parse running on this thread are found through a
// thread-local pointer.
class ParserMemory {
 public:
  ParserMemory() : previous(current) { current = this; }
  ~ParserMemory() {
    current = previous;
    for (const Region &region : regions) ::munmap(region.start, region.size);
  }
  ParserMemory(const ParserMemory &) = delete;
  ParserMemory &operator=(const ParserMemory &) = delete;

  static void *allocate(std::size_t size) {
    if (current == nullptr) throw std::bad_alloc();
    return current->take(size);
  }
  // Blocks are returned all at once, with the regions.
  static void release(void *) {}

 private:
  static constexpr std::size_t regionBytes = 4 * 1024 * 1024;
  static constexpr std::size_t blockAlignment = alignof(std::max_align_t);

  struct Region {
    void *start;
    std::size_t size;
  };

  void *take(std::size_t size) {
    size = (size + blockAlignment - 1) / blockAlignment * blockAlignment;
    if (size > left) {
      const std::size_t mapped = size > regionBytes ? size : regionBytes;
      void *start =
          ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (start == MAP_FAILED) throw std::bad_alloc();
      // Large pages where the system offers them: far fewer faults for memory used once.
      ::madvise(start, mapped, MADV_HUGEPAGE);
      regions.push_back({start, mapped});
      free = static_cast<char *>(start);
      left = mapped;
    }
    void *block = free;
    free += size;
    left -= size;
    return block;
  }

  static thread_local ParserMemory *current;
  ParserMemory *previous;
  std::vector<Region> regions;
  char *free = nullptr;
  std::size_t left = 0;
};

thread_local ParserMemory *ParserMemory::current = nullptr;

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

namespace {

// Builds the tree of one parse. Names, texts and expanded values go into the load's text; a
// value that expansion leaves alone is kept where the parser left it, in the file's bytes.
class RapidConversion {
 public:
  RapidConversion(const TagReplacementMap &tagReplacementMap, XmlLoadedText &text)
      : tags(tagReplacementMap), text(text), verbose(SystemFlags::VERBOSE_MODE_ENABLED) {}

  // The root is made apart from the load's memory, which it comes to own.
  XmlNode::OwnedNode convert(const RapidNode *node, bool isRoot) {
    if (node == nullptr) throw korvane_runtime_error("XML structure seems to be corrupt!");
    const bool isDocument = node->type() == rapidxml::node_document;
    const std::string *name =
        text.name(isDocument ? std::string_view("document")
                             : std::string_view(node->name(), node->name_size()));
    if (verbose) {
      std::printf("Found XML Node\nName [%s]\nValue [%s]\n", name->c_str(),
                  std::string(node->value(), node->value_size()).c_str());
    }
    XmlNode::OwnedNode converted =
        isRoot ? XmlNodeBuilder::loadedRoot(name) : XmlNodeBuilder::loadedNode(text, name);

    // Children are not counted first: that would walk the parsed nodes twice, and their
    // pointers take little room.
    std::vector<XmlNode::OwnedNode> &children = XmlNodeBuilder::children(*converted);
    for (const RapidNode *child = node->first_node(); child != nullptr;
         child = child->next_sibling()) {
      if (child->type() == rapidxml::node_element) children.push_back(convert(child, false));
    }

    std::size_t attributeCount = 0;
    for (const RapidAttribute *attribute = node->first_attribute(); attribute != nullptr;
         attribute = attribute->next_attribute()) {
      ++attributeCount;
    }
    if (attributeCount > 0) {
      XmlNodeBuilder::reserveLoadedAttributes(*converted, text, attributeCount);
      for (const RapidAttribute *attribute = node->first_attribute(); attribute != nullptr;
           attribute = attribute->next_attribute()) {
        addAttribute(*converted, *attribute);
      }
    }

    if (node->type() == rapidxml::node_element && children.empty() && node->value_size() > 0) {
      const std::string_view value(node->value(), node->value_size());
      if (tags.mayHoldTag(value) && tags.expand(value, expanded)) {
        XmlNodeBuilder::setLoadedText(*converted, text.text(expanded));
      } else {
        XmlNodeBuilder::setLoadedText(*converted, text.text(value));
      }
    }
    return converted;
  }

 private:
  using RapidAttribute = rapidxml::xml_attribute<char>;

  void addAttribute(XmlNode &node, const RapidAttribute &attribute) {
    const std::string *name = text.name(std::string_view(attribute.name(), attribute.name_size()));
    const std::string_view value =
        attribute.value_size() == 0 ? std::string_view()
                                    : std::string_view(attribute.value(), attribute.value_size());
    // One scan tells both whether a tag may occur and whether the common-data tag may.
    unsigned char seen = 0;
    for (const char c : value) seen |= byteKinds[static_cast<unsigned char>(c)];
    const bool hasCommonDataTag =
        (seen & mayBeginCommonDataTag) != 0 && containsCommonDataTag(value);
    if ((seen & mayBeginTag) != 0 && tags.expand(value, expanded)) {
      XmlNodeBuilder::addLoadedAttribute(node, name, text.copy(expanded), true, hasCommonDataTag);
    } else {
      XmlNodeBuilder::addLoadedAttribute(node, name, value, false, hasCommonDataTag);
    }
  }

  static constexpr unsigned char mayBeginTag = 1;
  static constexpr unsigned char mayBeginCommonDataTag = 2;

  std::array<unsigned char, 256> kindsOfBytes() const {
    std::array<unsigned char, 256> kinds{};
    for (std::size_t b = 0; b < kinds.size(); ++b) {
      if (tags.beginsTagAt(static_cast<unsigned char>(b))) kinds[b] |= mayBeginTag;
    }
    kinds['$'] |= mayBeginCommonDataTag;
    kinds['%'] |= mayBeginCommonDataTag;
    return kinds;
  }

  const Shared::Util::PathTagExpander tags;
  const std::array<unsigned char, 256> byteKinds = kindsOfBytes();
  XmlLoadedText &text;
  const bool verbose;
  // Reused for every expansion of the load.
  std::string expanded;
};

}  // namespace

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
    const bool verbose = SystemFlags::VERBOSE_MODE_ENABLED;
    Shared::Util::ScopeTimer timer(verbose);
    if (verbose) std::printf("Using RapidXml to load file [%s]\n", path.c_str());

    if (Shared::PlatformCommon::isDirectory(path)) {
      throw korvane_runtime_error("Can not open file: [" + path + "] as it is a folder!");
    }
    // The steps are timed here, so that every timing line names this function.
    std::unique_ptr<char[]> buffer;
    std::size_t size = 0;
    {
      const OpenFile file = openForReading(path);
      KORVANE_TIMER_PRINT(timer, "\n");
      const long fileSize = fileSizeOf(file.get());
      KORVANE_TIMER_PRINT(timer, "\n");
      buffer = readWholeFile(file.get(), fileSize, path);
      size = static_cast<std::size_t>(fileSize);
    }
    KORVANE_TIMER_PRINT(timer, "\n");

    size = removeComments(buffer.get(), size);
    KORVANE_TIMER_PRINT(timer, "\n");

    if (deepestElementNesting(buffer.get(), maxXmlElementDepth) > maxXmlElementDepth) {
      throw korvane_runtime_error(
          formatText("XML elements nested deeper than %d levels", maxXmlElementDepth));
    }
    refuseInvalidCharacterReferences(buffer.get());
    // A document of its own per load: nothing is shared between loads or threads, and its node
    // storage is returned as soon as the tree is built.
    auto loaded = std::make_unique<XmlLoadedText>();
    XmlNode::OwnedNode root;
    {
      ParserMemory parserMemory;
      auto document = std::make_unique<RapidDocument>();
      document->set_allocator(&ParserMemory::allocate, &ParserMemory::release);
      document->parse<rapidxml::parse_no_data_nodes>(buffer.get());
      KORVANE_TIMER_PRINT(timer, "\n");

      RapidConversion conversion(tagReplacementMap, *loaded);
      root = conversion.convert(document->first_node(), true);
    }
    loaded->keepBytes(std::move(buffer));
    XmlNodeBuilder::keepLoadedText(*root, std::move(loaded));
    KORVANE_TIMER_PRINT(timer, "\n");
    // The root is never in a load's memory, so a plain owner deletes it the same way.
    return std::unique_ptr<XmlNode>(root.release());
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
