// Reading and writing XML files. Every file of the system goes through an XmlTree, which loads
// into and saves from the node model of xml_node.h with the engine chosen at construction.
#pragma once

#include <memory>
#include <string>

#include "platform/sdl/mutex.h"
#include "xml/xerces_forward.h"
#include "xml/xml_node.h"

namespace Shared {
namespace Xml {

enum XmlEngineParserType {
  xmlEngineXerces = 0,
  xmlEngineRapidXml = 1,
};

// Every element deeper than this is refused at load. The parse, the conversion into nodes and
// their deletion all recurse once per level, so this bounds the stack a file can take; data files
// and saved games nest a few dozen levels at most.
constexpr int maxXmlElementDepth = 512;

// The RapidXML engine. It keeps nothing of a load: every load parses into a document of its own,
// so loads on different threads never share parser state.
class XmlIoRapid {
 public:
  static XmlIoRapid &getInstance();

  void init();
  bool isInitialized() const;
  void shutdown();

  // The two flags have no effect on this engine. The root is the file's root element.
  std::unique_ptr<XmlNode> load(const std::string &path, const TagReplacementMap &tagReplacementMap,
                                bool noValidation, bool skipStackCheck);
  // Writes a new file beside the old one and renames it over it, so a failed save leaves the
  // previous file as it was.
  void save(const std::string &path, const XmlNode *rootNode);

  XmlIoRapid(const XmlIoRapid &) = delete;
  XmlIoRapid &operator=(const XmlIoRapid &) = delete;

 private:
  XmlIoRapid();
  ~XmlIoRapid();

  mutable Shared::Platform::Mutex stateMutex{""};
  bool initialized = false;
};

// The Xerces-C engine. It starts the Xerces platform once for the process and stops it at
// shutdown (or at exit); asking for the instance again after shutdown starts it again. Loads and
// saves are serialised: a load holds its parser in the instance until it has built the tree.
// Files are read from the local path only: nothing a file says (an external entity, a document
// type, a schema location) makes the parser open another file or reach the network.
class XmlIo {
 public:
  static XmlIo &getInstance();

  void init();
  bool isInitialized() const;
  // Releases the parser of the last load, if one is held.
  virtual void cleanup();
  void shutdown();

  // The root element of the parsed file. It belongs to the held parser and lives until the next
  // load or cleanup.
  const XercesDom::DOMNode *loadDOMNode(const std::string &path, bool noValidation);
  // The same tree as XmlIoRapid::load gives, except that element texts keep CDATA content and are
  // not tag-expanded, and that each element's attributes come in the DOM's order (by name).
  std::unique_ptr<XmlNode> load(const std::string &path, const TagReplacementMap &tagReplacementMap,
                                bool noValidation);
  // Writes a new file beside the old one and renames it over it, so a failed save leaves the
  // previous file as it was.
  void save(const std::string &path, const XmlNode *rootNode);

  XmlIo(const XmlIo &) = delete;
  XmlIo &operator=(const XmlIo &) = delete;

 protected:
  XmlIo();
  virtual ~XmlIo();

 private:
  struct ParseLimits;

  XercesDom::DOMImplementation *implementation = nullptr;  // not owned
  XercesDom::DOMLSParser *parser = nullptr;
  // What the held parser was built with; it must outlive the parser.
  std::unique_ptr<ParseLimits> parseLimits;
  // Guards every member and the platform flag, and serialises loads and saves.
  mutable Shared::Platform::Mutex engineMutex{""};
  // True while this engine holds the Xerces platform initialised.
  static bool initialized;
};

class XmlTree {
 public:
  explicit XmlTree(XmlEngineParserType engineType);
  // The engine type as a number, for callers that read it from settings.
  explicit XmlTree(int engineType);
  ~XmlTree();
  XmlTree(const XmlTree &) = delete;
  XmlTree &operator=(const XmlTree &) = delete;

  // Starts an empty tree for saving.
  void init(const std::string &rootName);
  // A path that names the file another live tree loaded by the same thread holds is refused
  // ("<path> recursively included"), whatever its spelling ("./", "../" and links resolved), which
  // stops files that refer to each other from loading in a circle; trees of other threads never
  // refuse a load. skipStackCheck lifts the check and leaves this tree off the load stack. A failed
  // load keeps the path held until the tree is cleared or destroyed.
  void load(const std::string &path, const TagReplacementMap &tagReplacementMap,
            bool noValidation = false, bool skipStackCheck = false);
  void save(const std::string &path);

  XmlNode *getRootNode() const { return rootNode.get(); }
  const std::string &getLoadPath() const { return loadPath; }
  XmlEngineParserType getEngineType() const { return engineType; }
  void clearRootNode();

 private:
  std::unique_ptr<XmlNode> rootNode;
  std::string loadPath;
  // loadPath spelled one way ("./", "../" and links resolved), as the load stack compares it: a
  // file that includes itself under a new spelling at each level is a circle all the same.
  std::string loadKey;
  XmlEngineParserType engineType;
  bool skipStackCheck = false;
  // Whether this tree is on the load stack; kept apart from skipStackCheck so that a tree is
  // always taken off again, whatever flags later loads pass.
  bool onLoadStack = false;
};

}  // namespace Xml
}  // namespace Shared
