// The script's state of a saved game on hostile saves: the input is the saved document's game
// node (a "ScriptManager" child in it), read as the game reads a save and restored into a fresh
// manager, as a match resumes it. A restore either reports its error in the manager's messages or
// gives a state that saves and restores again to the same node.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "game/script_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/properties.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

namespace {

using Shared::Xml::XmlNode;
using Vrell::Game::ScriptManager;

// A save's script node is a few kilobytes; larger inputs only slow the fuzzer down.
constexpr std::size_t maxInputBytes = 65536;

// The node as text with the Lua variables and table entries sorted: the Lua state hands its
// globals over in the order of its hash, which a restore need not keep.
std::string canonical(const XmlNode *node) {
  std::string out = "<" + node->getName();
  for (unsigned i = 0; i < node->getAttributeCount(); ++i) {
    out += " " + node->getAttributeAt(i)->getName() + "=\"" + node->getAttributeAt(i)->getValue() +
           "\"";
  }
  out += ">";
  std::vector<std::string> unordered;
  for (unsigned i = 0; i < node->getChildCount(); ++i) {
    const XmlNode *child = node->getChildAt(i);
    if (child->getName() == "LuaScript" || child->getName() == "Table") {
      unordered.push_back(canonical(child));
    } else {
      out += canonical(child);
    }
  }
  std::sort(unordered.begin(), unordered.end());
  for (const std::string &child : unordered) out += child;
  return out + "</" + node->getName() + ">";
}

// A fresh manager restored from the game node; false when the restore reported an error.
bool restore(ScriptManager &manager, const XmlNode *gameNode) {
  manager.init(nullptr, nullptr, gameNode);
  for (const auto &message : manager.getMessageQueue()) {
    if (message.header == "error") return false;
  }
  return true;
}

std::string savedNode(const ScriptManager &manager) {
  XmlNode game("Game");
  manager.saveGame(&game);
  return canonical(game.getChild("ScriptManager"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  KorvaneFuzz::useHeadlessGameSettings();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size > maxInputBytes) return 0;
  const std::string path = KorvaneFuzz::writeInput("saved.xml", data, size);
  Shared::Xml::XmlTree tree(Shared::Xml::xmlEngineRapidXml);
  try {
    tree.load(path, Shared::Util::Properties::buildTagReplacementMap(), false, true);
  } catch (const Shared::Platform::korvane_runtime_error &) {
    return 0;
  }
  const XmlNode *gameNode = tree.getRootNode();

  ScriptManager first;
  if (!restore(first, gameNode)) return 0;
  const std::string once = savedNode(first);

  XmlNode again("Game");
  first.saveGame(&again);
  ScriptManager second;
  if (!restore(second, &again)) {
    KorvaneFuzz::finding("a restored state saved a node that does not restore: " + once);
  }
  if (savedNode(second) != once) {
    KorvaneFuzz::finding("a restored state saved again differs:\n" + once + "\n" +
                         savedNode(second));
  }
  return 0;
}
