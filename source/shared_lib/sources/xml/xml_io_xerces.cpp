#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/MemBufFormatTarget.hpp>
#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/framework/Wrapper4InputSource.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/SecurityManager.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLException.hpp>
#include <xercesc/util/XMLUni.hpp>
#include <xercesc/util/XercesVersion.hpp>

#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/win32/wide_path.h"
#include "util/conversion.h"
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

namespace xc = XERCES_CPP_NAMESPACE;

static_assert(std::is_same_v<Shared::Xml::XercesDom::DOMNode, xc::DOMNode>,
              "xml/xerces_forward.h declares another Xerces version than the one built with");

namespace Shared {
namespace Xml {

namespace {

[[noreturn]] void raiseLoadError(const std::string &message) {
  SystemFlags::handleDebug(SystemFlags::debugError, "%s\n", message.c_str());
  throw korvane_runtime_error(message);
}

// Logs and raises what Xerces reported while loading path; a macro, so that the text names the
// catching site.
#define KORVANE_RAISE_LOAD_ERROR(path, cause)                                                   \
  raiseLoadError(formatText(KORVANE_LOCATION_FORMAT " Exception while loading: [%s], msg:\n%s", \
                            KORVANE_LOCATION_ARGS, (path).c_str(), (cause).c_str()))

// The node types of the DOM that the conversion looks at.
constexpr int elementNodeType = 1;
constexpr int attributeNodeType = 2;
constexpr int documentNodeType = 9;

// A parse may hold this much memory, plus parseMemoryPerFileByte for every byte of the file: the
// DOM takes a few dozen bytes per byte of dense markup, and a file whose entities expand far
// beyond that (one large entity referenced many times) is refused rather than let to exhaust
// the process.
constexpr std::size_t parseMemoryBaseBytes = std::size_t{64} << 20;
constexpr std::size_t parseMemoryPerFileByte = 64;
// Entity references the parser may expand in one file; data files use none, and a file built to
// expand exponentially reaches it at once.
constexpr XMLSize_t entityExpansionLimit = 10000;

// Xerces texts are UTF-16; the node model holds UTF-8, whatever the process's locale.
std::string toUtf8(const XMLCh *text) {
  if (text == nullptr || *text == 0) return std::string();
  xc::TranscodeToStr utf8(text, "UTF-8");
  return std::string(reinterpret_cast<const char *>(utf8.str()), utf8.length());
}

class XercesText {
 public:
  explicit XercesText(const std::string &text)
      : utf16(reinterpret_cast<const XMLByte *>(text.data()), text.size(), "UTF-8") {}
  const XMLCh *get() const { return utf16.str(); }

 private:
  xc::TranscodeFromStr utf16;
};

std::string versionText() {
  return XERCES_FULLVERSIONDOT;
}

void printVerbose(const std::string &path, bool noValidation) {
  if (!SystemFlags::VERBOSE_MODE_ENABLED) return;
  std::printf("XERCES_FULLVERSIONDOT [%s]\nnoValidation = %d\npath [%s]\n", versionText().c_str(),
              noValidation ? 1 : 0, path.c_str());
}

// False when the path is not a readable regular file; the caller reports it in one text.
bool readLocalFile(const std::string &path, std::string &bytes) {
  const std::string localPath = Shared::Platform::utf8PathToWide(path);
  struct stat status {};
  if (::stat(localPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  FILE *file = std::fopen(localPath.c_str(), "rb");
  if (file == nullptr) return false;
  std::unique_ptr<FILE, int (*)(FILE *)> closer(file, &std::fclose);
  bytes.clear();
  char chunk[65536];
  std::size_t count = 0;
  while ((count = std::fread(chunk, 1, sizeof(chunk), file)) > 0) bytes.append(chunk, count);
  return std::ferror(file) == 0;
}

// Follows the element nesting while the parser builds the document and stops the parse at the
// first element too deep, before the rest of a hostile file costs any time or memory.
class DepthFilter : public xc::DOMLSParserFilter {
 public:
  FilterAction startElement(xc::DOMElement *) override {
    if (++depth > maxXmlElementDepth) {
      tooDeep = true;
      return FILTER_INTERRUPT;
    }
    return FILTER_ACCEPT;
  }
  // Called as each element ends.
  FilterAction acceptNode(xc::DOMNode *) override {
    --depth;
    return FILTER_ACCEPT;
  }
  xc::DOMNodeFilter::ShowType getWhatToShow() const override {
    return xc::DOMNodeFilter::SHOW_ELEMENT;
  }

  bool tooDeep = false;

 private:
  int depth = 0;
};

// Counts what the parser holds and refuses to go past the limit; Xerces unwinds a parse cleanly
// from an out-of-memory exception.
class LimitedMemoryManager : public xc::MemoryManager {
 public:
  void setLimit(std::size_t bytes) { limit = bytes; }

  xc::MemoryManager *getExceptionMemoryManager() override {
    return xc::XMLPlatformUtils::fgMemoryManager;
  }

  void *allocate(XMLSize_t size) override {
    if (size > limit || held > limit - size) {
      throw xc::OutOfMemoryException();
    }
    void *block = ::operator new(size + headerBytes, std::nothrow);
    if (block == nullptr) throw xc::OutOfMemoryException();
    *static_cast<XMLSize_t *>(block) = size;
    held += size;
    return static_cast<char *>(block) + headerBytes;
  }

  void deallocate(void *pointer) override {
    if (pointer == nullptr) return;
    void *block = static_cast<char *>(pointer) - headerBytes;
    held -= *static_cast<XMLSize_t *>(block);
    ::operator delete(block);
  }

 private:
  // Keeps the blocks handed out aligned for any type.
  static constexpr std::size_t headerBytes = alignof(std::max_align_t);

  std::size_t limit = 0;
  std::size_t held = 0;
};

// Nothing outside the file is ever read: every external entity, document type or schema the file
// names is refused, and the refusal ends the load.
class RefusingResolver : public xc::DOMLSResourceResolver {
 public:
  xc::DOMLSInput *resolveResource(const XMLCh *, const XMLCh *, const XMLCh *,
                                  const XMLCh *systemId, const XMLCh *) override {
    if (refused.empty()) refused = toUtf8(systemId);
    if (refused.empty()) refused = "(unnamed)";
    return nullptr;
  }

  std::string refused;
};

}  // namespace

// Keeps the first fatal error for the load to raise once the parser has returned, so that no
// exception of ours crosses the library; other errors let the parse go on.
class ErrorHandler : public xc::DOMErrorHandler {
 public:
  ~ErrorHandler() override = default;

  bool handleError(const xc::DOMError &domError) override {
    if (domError.getSeverity() != xc::DOMError::DOM_SEVERITY_FATAL_ERROR) return true;
    if (fatalText.empty()) {
      const xc::DOMLocator *location = domError.getLocation();
      const int64_t line =
          location != nullptr ? static_cast<int64_t>(location->getLineNumber()) : 0;
      fatalText = "Error parsing XML, file: " +
                  (location != nullptr ? toUtf8(location->getURI()) : std::string()) +
                  ", line: " + Shared::Util::formatInt64(line) + ": " +
                  toUtf8(domError.getMessage());
    }
    return false;
  }

  std::string fatalText;
};

struct XmlIo::ParseLimits {
  LimitedMemoryManager memory;
  xc::SecurityManager security;
  ErrorHandler errors;
  RefusingResolver resolver;
  DepthFilter depth;
};

bool XmlIo::initialized = false;

// ---------------------------------------------------------------------------------------------
// Conversion of parsed elements

namespace {

// Converts a parsed element and everything below it. Attribute values are expanded with the
// tags; element texts are kept as parsed, CDATA content included.
XmlNode::OwnedNode convertDomNode(const xc::DOMNode *node,
                                  const Shared::Util::PathTagExpander &tags) {
  if (node == nullptr || node->getNodeName() == nullptr || *node->getNodeName() == 0) {
    throw korvane_runtime_error("XML structure seems to be corrupt!");
  }
  XmlNode::OwnedNode converted(new XmlNode(
      node->getNodeType() == documentNodeType ? "document" : toUtf8(node->getNodeName())));
  bool hasElementChildren = false;
  std::vector<XmlNode::OwnedNode> &children = XmlNodeBuilder::children(*converted);
  for (const xc::DOMNode *child = node->getFirstChild(); child != nullptr;
       child = child->getNextSibling()) {
    if (child->getNodeType() != elementNodeType) continue;
    hasElementChildren = true;
    children.push_back(convertDomNode(child, tags));
  }
  if (const xc::DOMNamedNodeMap *map = node->getAttributes(); map != nullptr) {
    for (XMLSize_t i = 0; i < map->getLength(); ++i) {
      const xc::DOMNode *attribute = map->item(i);
      if (attribute == nullptr || attribute->getNodeType() != attributeNodeType) continue;
      if (attribute->getNodeName() == nullptr || *attribute->getNodeName() == 0) {
        throw korvane_runtime_error("XML attribute seems to be corrupt!");
      }
      XmlNodeBuilder::addAttribute(*converted, toUtf8(attribute->getNodeName()),
                                   toUtf8(attribute->getNodeValue()), tags);
    }
  }
  if (node->getNodeType() == elementNodeType && !hasElementChildren) {
    XmlNodeBuilder::setText(*converted, toUtf8(node->getTextContent()));
  }
  return converted;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// XmlIo

XmlIo::XmlIo() {
  init();
}

XmlIo::~XmlIo() {
  shutdown();
}

XmlIo &XmlIo::getInstance() {
  static XmlIo instance;
  if (!instance.isInitialized()) instance.init();
  return instance;
}

void XmlIo::init() {
  ScopedMutexLock guard(&engineMutex, KORVANE_MUTEX_OWNER_ID);
  if (!initialized) {
    try {
      xc::XMLPlatformUtils::Initialize("en_US");
    } catch (const xc::XMLException &e) {
      KORVANE_TRACE(SystemFlags::debugError, " Error initializing XML system, msg %s\n",
                    toUtf8(e.getMessage()).c_str());
      throw korvane_runtime_error("Error initializing XML system");
    }
    initialized = true;
  }
  try {
    static const XMLCh loadAndSave[] = {'L', 'S', 0};
    implementation = xc::DOMImplementationRegistry::getDOMImplementation(loadAndSave);
  } catch (const xc::DOMException &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Exception while creating XML parser, msg: %s\n",
                  toUtf8(e.getMessage()).c_str());
    throw korvane_runtime_error("Exception while creating XML parser");
  }
  if (implementation == nullptr) {
    KORVANE_TRACE(SystemFlags::debugError, " Exception while creating XML parser, msg: %s\n",
                  "no load-and-save implementation");
    throw korvane_runtime_error("Exception while creating XML parser");
  }
}

bool XmlIo::isInitialized() const {
  ScopedMutexLock guard(&engineMutex, KORVANE_MUTEX_OWNER_ID);
  return initialized;
}

void XmlIo::cleanup() {
  ScopedMutexLock guard(&engineMutex, KORVANE_MUTEX_OWNER_ID);
  if (parser != nullptr) {
    parser->release();
    parser = nullptr;
  }
  parseLimits.reset();
}

void XmlIo::shutdown() {
  ScopedMutexLock guard(&engineMutex, KORVANE_MUTEX_OWNER_ID);
  cleanup();
  if (initialized) {
    initialized = false;
    implementation = nullptr;
    xc::XMLPlatformUtils::Terminate();
  }
}

const xc::DOMNode *XmlIo::loadDOMNode(const std::string &path, bool noValidation) {
  ScopedMutexLock guard(&engineMutex, KORVANE_MUTEX_OWNER_ID);
  if (!initialized) init();
  printVerbose(path, noValidation);
  // The parser a failed load left behind goes first.
  cleanup();
  try {
    std::string bytes;
    if (!readLocalFile(path, bytes)) throw korvane_runtime_error("Can not parse URL: " + path);

    parseLimits = std::make_unique<ParseLimits>();
    parseLimits->memory.setLimit(parseMemoryBaseBytes + parseMemoryPerFileByte * bytes.size());
    parseLimits->security.setEntityExpansionLimit(entityExpansionLimit);
    parser = implementation->createLSParser(xc::DOMImplementationLS::MODE_SYNCHRONOUS, nullptr,
                                            &parseLimits->memory);

    xc::DOMConfiguration *config = parser->getDomConfig();
    if (noValidation) {
      config->setParameter(xc::XMLUni::fgXercesSchema, false);
      config->setParameter(xc::XMLUni::fgXercesSchemaFullChecking, false);
      config->setParameter(xc::XMLUni::fgXercesLoadExternalDTD, false);
      // No grammar caching: with it Xerces refuses every document that has an internal subset,
      // and each load has a parser (and a grammar cache) of its own, so nothing would be reused.
      config->setParameter(xc::XMLUni::fgXercesCacheGrammarFromParse, false);
      config->setParameter(xc::XMLUni::fgXercesUseCachedGrammarInParse, false);
    } else {
      config->setParameter(xc::XMLUni::fgXercesSchema, true);
      config->setParameter(xc::XMLUni::fgXercesSchemaFullChecking, true);
      config->setParameter(xc::XMLUni::fgDOMValidate, true);
    }
    // A file is read on its own: nothing it names is fetched, whatever the validation asks for.
    config->setParameter(xc::XMLUni::fgXercesLoadSchema, false);
    config->setParameter(xc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    config->setParameter(xc::XMLUni::fgDOMResourceResolver,
                         static_cast<xc::DOMLSResourceResolver *>(&parseLimits->resolver));
    config->setParameter(xc::XMLUni::fgXercesSecurityManager,
                         static_cast<xc::SecurityManager *>(&parseLimits->security));
    config->setParameter(xc::XMLUni::fgDOMErrorHandler,
                         static_cast<xc::DOMErrorHandler *>(&parseLimits->errors));
    parser->setFilter(&parseLimits->depth);
    // Elements that an internal entity expands to become children of the element, as if written
    // there, rather than hiding under an entity reference node.
    config->setParameter(xc::XMLUni::fgDOMEntities, false);

    const XercesText systemId(path);
    xc::MemBufInputSource source(reinterpret_cast<const XMLByte *>(bytes.data()), bytes.size(),
                                 systemId.get(), false);
    xc::Wrapper4InputSource input(&source, false);
    xc::DOMDocument *document = nullptr;
    try {
      document = parser->parse(&input);
    } catch (const xc::DOMException &) {
      if (!parseLimits->depth.tooDeep) throw;
    } catch (const xc::OutOfMemoryException &) {
      throw korvane_runtime_error(
          "Error parsing XML, file: " + path + ": out of memory while parsing (limit " +
          Shared::Util::formatInt64(
              static_cast<int64_t>(parseMemoryBaseBytes + parseMemoryPerFileByte * bytes.size())) +
          " bytes)");
    }
    if (parseLimits->depth.tooDeep) {
      // The conversion into nodes and their deletion recurse once per level.
      throw korvane_runtime_error(
          formatText("XML elements nested deeper than %d levels", maxXmlElementDepth));
    }
    if (!parseLimits->resolver.refused.empty()) {
      throw korvane_runtime_error("Error parsing XML, file: " + path +
                                  ": external resource refused: " + parseLimits->resolver.refused);
    }
    if (!parseLimits->errors.fatalText.empty()) {
      throw korvane_runtime_error(parseLimits->errors.fatalText);
    }
    if (document == nullptr || document->getDocumentElement() == nullptr) {
      throw korvane_runtime_error("Can not parse URL: " + path);
    }
    return document->getDocumentElement();
  } catch (const xc::DOMException &e) {
    cleanup();
    KORVANE_RAISE_LOAD_ERROR(path, toUtf8(e.getMessage()));
  } catch (const xc::XMLException &e) {
    cleanup();
    KORVANE_RAISE_LOAD_ERROR(path, toUtf8(e.getMessage()));
  } catch (...) {
    cleanup();
    throw;
  }
}

std::unique_ptr<XmlNode> XmlIo::load(const std::string &path,
                                     const TagReplacementMap &tagReplacementMap,
                                     bool noValidation) {
  ScopedMutexLock guard(&engineMutex, KORVANE_MUTEX_OWNER_ID);
  printVerbose(path, noValidation);
  const xc::DOMNode *rootElement = loadDOMNode(path, noValidation);
  try {
    auto root = std::unique_ptr<XmlNode>(
        convertDomNode(rootElement, Shared::Util::PathTagExpander(tagReplacementMap)).release());
    cleanup();
    return root;
  } catch (const xc::XMLException &e) {
    cleanup();
    KORVANE_RAISE_LOAD_ERROR(path, toUtf8(e.getMessage()));
  } catch (...) {
    cleanup();
    throw;
  }
}

namespace {

using DocumentPointer = std::unique_ptr<xc::DOMDocument, void (*)(xc::DOMDocument *)>;

void setAttributes(xc::DOMElement *element, const XmlNode &node) {
  for (std::size_t i = 0; i < node.getAttributeCount(); ++i) {
    const XmlAttribute *attribute = node.getAttributeAt(static_cast<unsigned int>(i));
    element->setAttribute(XercesText(attribute->getName()).get(),
                          XercesText(attribute->getValue()).get());
  }
}

void appendChildren(xc::DOMDocument &document, xc::DOMElement *element, const XmlNode &node) {
  for (std::size_t i = 0; i < node.getChildCount(); ++i) {
    const XmlNode &child = *node.getChildAt(static_cast<unsigned int>(i));
    xc::DOMElement *childElement = document.createElement(XercesText(child.getName()).get());
    element->appendChild(childElement);
    setAttributes(childElement, child);
    appendChildren(document, childElement, child);
  }
}

}  // namespace

void XmlIo::save(const std::string &path, const XmlNode *rootNode) {
  ScopedMutexLock guard(&engineMutex, KORVANE_MUTEX_OWNER_ID);
  if (rootNode == nullptr) throw korvane_runtime_error("node == NULL during save!");
  if (!initialized) init();
  std::string cause;
  bool causeCarriesStackTrace = false;
  try {
    DocumentPointer document(
        implementation->createDocument(nullptr, XercesText(rootNode->getName()).get(), nullptr),
        [](xc::DOMDocument *d) { d->release(); });
    xc::DOMElement *root = document->getDocumentElement();
    setAttributes(root, *rootNode);
    appendChildren(*document, root, *rootNode);

    std::unique_ptr<xc::DOMLSSerializer, void (*)(xc::DOMLSSerializer *)> serializer(
        implementation->createLSSerializer(), [](xc::DOMLSSerializer *s) { s->release(); });
    serializer->getDomConfig()->setParameter(xc::XMLUni::fgDOMWRTFormatPrettyPrint, true);
    std::unique_ptr<xc::DOMLSOutput, void (*)(xc::DOMLSOutput *)> output(
        implementation->createLSOutput(), [](xc::DOMLSOutput *o) { o->release(); });
    xc::MemBufFormatTarget target;
    output->setByteStream(&target);
    if (!serializer->write(document.get(), output.get())) {
      cause = "the document could not be serialized";
    } else {
      replaceFile(path, std::string(reinterpret_cast<const char *>(target.getRawBuffer()),
                                    target.getLen()));
      return;
    }
  } catch (const xc::DOMException &e) {
    cause = toUtf8(e.getMessage());
  } catch (const xc::XMLException &e) {
    cause = toUtf8(e.getMessage());
  } catch (const xc::OutOfMemoryException &) {
    cause = "out of memory";
  } catch (const std::exception &e) {
    cause = e.what();
    causeCarriesStackTrace = carriesStackTrace(e);
  }
  KORVANE_TRACE(SystemFlags::debugError, " Exception while saving: [%s], %s\n", path.c_str(),
                cause.c_str());
  throw korvane_runtime_error("Exception while saving: " + path + ": " + cause,
                              causeCarriesStackTrace);
}

}  // namespace Xml
}  // namespace Shared
