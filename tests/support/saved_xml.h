// Saved-game nodes as the bytes of their file, for the tests that compare saves or lay a hostile
// edit over one: a node tree written by a save operation, and a file text read back as a tree.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// The saved node of a record with saveGame (parent node), as file text.
template <typename Record>
std::string savedNodeOf(const Record &record) {
  return savedXml([&](Shared::Xml::XmlNode *root) { record.saveGame(root); });
}

// The record's loadGame (parent node) given the root of the file text.
template <typename Record>
void loadNodeInto(Record &record, const std::string &text) {
  const auto tree = parsedXml(text);
  record.loadGame(tree->getRootNode());
}

// The text with its first occurrence of from replaced by to; the test fails when there is none.
inline std::string edited(std::string text, const std::string &from, const std::string &to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A hostile edit of a saved node and the end of the error that refuses it.
struct RefusedEdit {
  std::string from;
  std::string to;
  std::string error;
};

// Each edit of the saved text is refused with errorPrefix and its error, and leaves the record
// as it was.
template <typename Record>
void expectEditsRefused(Record &record, const std::string &saved,
                        const std::vector<RefusedEdit> &edits, const std::string &errorPrefix) {
  const std::string before = savedNodeOf(record);
  for (const RefusedEdit &e : edits) {
    EXPECT_EQ(errorMessageOf([&] { loadNodeInto(record, edited(saved, e.from, e.to)); }),
              errorPrefix + e.error);
    EXPECT_EQ(savedNodeOf(record), before) << e.to;
  }
}

// A saved game damaged so that its document reads but its world cannot be restored: what an old
// or foreign save holds. The name of the change, the file text and the error it must give.
struct DamagedSave {
  const char *name;
  std::string text;
  std::string error;
};

// The first occurrence of from after the first occurrence of after in save, replaced by to.
inline std::string replacedAfter(const std::string &save, const std::string &after,
                                 const std::string &from, const std::string &to) {
  std::string text = save;
  const std::size_t at = text.find(from, text.find(after));
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A faction count out of range, a unit's hit points that are no number, and a unit type its
// faction lacks, laid over a save of the pack's brinefolk-and-emberkin duel.
inline std::vector<DamagedSave> damagedDuelSaves(const std::string &save) {
  return {{"count", replacedAfter(save, "<Stats ", "factionCount=\"2\"", "factionCount=\"-1\""),
           "Saved attribute is out of range: factionCount: -1"},
          {"hp", replacedAfter(save, "<Unit ", "hp=\"", "hp=\"zz"),
           "Saved attribute is not a number: hp: zz"},
          {"type", replacedAfter(save, "<Unit ", "type=\"tinker\"", "type=\"golem\""),
           "Unit type not found: [golem] in faction type [brinefolk]"}};
}

}  // namespace KorvaneTest
