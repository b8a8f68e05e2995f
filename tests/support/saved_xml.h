// Saved-game nodes as the bytes of their file, for the tests that compare saves or lay a hostile
// edit over one: a node tree written by a save operation, and a file text read back as a tree.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "support/test_support.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace KorvaneTest {

// The file text of a tree whose root rootName the save operation fills.
inline std::string savedXml(const std::function<void(Shared::Xml::XmlNode *)> &save,
                            const std::string &rootName = "World") {
  Shared::Xml::XmlTree tree(Shared::Xml::xmlEngineRapidXml);
  tree.init(rootName);
  save(tree.getRootNode());
  const std::string path = scratchDir() + "saved-node.xml";
  tree.save(path);
  return readFile(path);
}

// The tree of a file text; several may live at once.
inline std::unique_ptr<Shared::Xml::XmlTree> parsedXml(const std::string &text) {
  const std::string path = writeFile(scratchDir() + "parsed-node.xml", text);
  auto tree = std::make_unique<Shared::Xml::XmlTree>(Shared::Xml::xmlEngineRapidXml);
  tree->load(path, Shared::Xml::TagReplacementMap(), false, true);
  return tree;
}

}  // namespace KorvaneTest
