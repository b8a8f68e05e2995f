// A saved game's command record with hostile attribute texts: the input's lines are the values
// of the fourteen attributes in order (fewer lines leave the last ones missing). A record that
// loads saves to attributes that load back to the same 32 bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "network/network_command.h"
#include "platform/common/korvane_runtime_error.h"
#include "xml/xml_node.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  Shared::Platform::disableBacktrace = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string input(reinterpret_cast<const char *>(data), size);
  Shared::Xml::XmlNode node("NetworkCommand");
  std::size_t start = 0;
  for (const char *name : Vrell::Game::NetworkCommand::attributeNames) {
    if (start > input.size()) break;
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    node.addAttribute(name, input.substr(start, end - start));
    start = end + 1;
  }
  Vrell::Game::NetworkCommand record;
  try {
    record.loadGame(&node);
  } catch (const Shared::Platform::korvane_runtime_error &) {
    return 0;
  }
  (void)record.toString();
  Shared::Xml::XmlNode root("root");
  record.saveGame(&root);
  Vrell::Game::NetworkCommand again;
  again.loadGame(root.getChild("NetworkCommand"));
  if (std::memcmp(&again, &record, sizeof(record)) != 0) {
    KorvaneFuzz::finding("a loaded command record saves to other values");
  }
  return 0;
}
