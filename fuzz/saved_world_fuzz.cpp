// The saved world on hostile saves, as peers and downloads hand them over: a valid save of the
// pack's own match with one change that the input chooses (an attribute set to the input's text,
// or an element removed or doubled), resumed and stepped for 30 frames.
//
// The valid saves are made when the fuzzer starts, by the world-run tool's match, so that they
// always have the format of the code being fuzzed. The input:
//   byte 0: which save (an economy or a skirmish match); byte 1: the change (attribute, remove,
//   double); bytes 2-3: the kind of attribute or element (its path of element names); bytes 4-5:
//   which one of that kind; the rest: the attribute's new text.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/common/korvane_runtime_error.h"
#include "world_run/economy_orders.h"
#include "world_run/world_run_match.h"
#include "world_run/world_run_skirmish.h"

namespace {

using KorvaneWorldRun::WorldRunMatch;
using KorvaneWorldRun::WorldRunOptions;

// Frames the saved match had run, and the frames a resumed one runs on for.
constexpr int savedAtFrame = 40;
constexpr int steppedFrames = 30;
constexpr std::size_t headerBytes = 6;

// A range of bytes in the save's text.
struct Span {
  std::size_t begin;
  std::size_t end;
};

// Every element and every attribute value of a save, grouped by kind: the path of element names
// from the root (and "@" and the attribute's name), in text order within a kind.
struct SaveIndex {
  std::string text;
  std::vector<std::vector<Span>> elements;
  std::vector<std::vector<Span>> attributes;
};

// Reads the save as the engine's writer writes it: elements with double-quoted attributes,
// self-closed or with a closing tag, and a declaration before the root.
SaveIndex indexSave(std::string text) {
  std::map<std::string, std::vector<Span>> elements;
  std::map<std::string, std::vector<Span>> attributes;
  struct Open {
    std::string path;
    std::size_t begin;
  };
  std::vector<Open> open;
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string::npos) {
    if (text.compare(at, 2, "<?") == 0) {
      at = text.find("?>", at);
      continue;
    }
    if (text.compare(at, 2, "</") == 0) {
      const std::size_t end = text.find('>', at) + 1;
      elements[open.back().path].push_back({open.back().begin, end});
      open.pop_back();
      at = end;
      continue;
    }
    const std::size_t nameEnd = text.find_first_of(" />", at);
    const std::string path =
        (open.empty() ? "" : open.back().path + "/") + text.substr(at + 1, nameEnd - at - 1);
    std::size_t cursor = nameEnd;
    for (;;) {
      cursor = text.find_first_not_of(" \t\r\n", cursor);
      if (text[cursor] == '/' || text[cursor] == '>') break;
      const std::size_t equals = text.find('=', cursor);
      const std::size_t valueBegin = equals + 2;
      const std::size_t valueEnd = text.find('"', valueBegin);
      attributes[path + "@" + text.substr(cursor, equals - cursor)].push_back(
          {valueBegin, valueEnd});
      cursor = valueEnd + 1;
    }
    if (text[cursor] == '/') {
      const std::size_t end = cursor + 2;
      elements[path].push_back({at, end});
      at = end;
    } else {
      open.push_back({path, at});
      at = cursor + 1;
    }
  }
  SaveIndex index;
  index.text = std::move(text);
  for (auto &kind : elements) index.elements.push_back(std::move(kind.second));
  for (auto &kind : attributes) index.attributes.push_back(std::move(kind.second));
  return index;
}

WorldRunOptions matchOptions(const std::string &orders) {
  WorldRunOptions options;
  options.dataFolder = KorvaneFuzz::repositoryRoot();
  options.techTree = "tideforge";
  options.tileset = "reedmere";
  options.map = "drill_square";
  options.factions = {"brinefolk", "emberkin"};
  options.handOff = Vrell::Game::FactionHandOff::inlineWalk;
  options.unitsPerFaction = orders == "skirmish" ? 0 : 4;
  options.orders = orders;
  return options;
}

// The match of the orders, run up to the save frame as the world-run tool runs it, and saved.
SaveIndex makeSave(const std::string &orders) {
  WorldRunOptions options = matchOptions(orders);
  WorldRunMatch match(options);
  const bool economy = orders == "economy";
  if (economy) KorvaneWorldRun::placeEconomyBuildings(match.world());
  if (!economy) KorvaneWorldRun::placeSkirmishFighters(match.world());
  for (int frame = 1; frame <= savedAtFrame; ++frame) {
    match.step();
    if (frame == 1 && economy) KorvaneWorldRun::giveEconomyOrders(match.world());
    if (frame == 1 && !economy) KorvaneWorldRun::giveSkirmishOrders(match.world());
  }
  const std::string path = KorvaneFuzz::scratchFolder() + orders + ".xml";
  match.save(path);
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return indexSave(text.str());
}

std::vector<SaveIndex> *saves = nullptr;
const char *const saveOrders[] = {"economy", "skirmish"};

uint16_t u16At(const uint8_t *data) {
  return static_cast<uint16_t>(data[0] | data[1] << 8);
}

// The fuzzed text as an attribute value: the XML reader must see one attribute, whatever the
// bytes (the attribute's value itself is what is under test).
std::string attributeText(const uint8_t *data, std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    switch (data[i]) {
      case '\0':
        break;
      case '&':
        text += "&amp;";
        break;
      case '<':
        text += "&lt;";
        break;
      case '>':
        text += "&gt;";
        break;
      case '"':
        text += "&quot;";
        break;
      default:
        text += static_cast<char>(data[i]);
    }
  }
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  KorvaneFuzz::useHeadlessGameSettings();
  saves = new std::vector<SaveIndex>();
  for (const char *orders : saveOrders) saves->push_back(makeSave(orders));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < headerBytes) return 0;
  const std::size_t choice = data[0] % saves->size();
  const SaveIndex &save = (*saves)[choice];
  const int change = data[1] % 3;
  const auto &kinds = change == 0 ? save.attributes : save.elements;
  const std::vector<Span> &kind = kinds[u16At(data + 2) % kinds.size()];
  const Span span = kind[u16At(data + 4) % kind.size()];

  std::string text = save.text;
  if (change == 0) {
    text.replace(span.begin, span.end - span.begin,
                 attributeText(data + headerBytes, size - headerBytes));
  } else if (change == 1) {
    text.erase(span.begin, span.end - span.begin);
  } else {
    text.insert(span.end, text.substr(span.begin, span.end - span.begin));
  }
  const std::string path = KorvaneFuzz::scratchFolder() + "fuzzed.xml";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) KorvaneFuzz::finding("cannot write " + path);
  }

  WorldRunOptions options = matchOptions(saveOrders[choice]);
  options.resumeFile = path;
  try {
    WorldRunMatch match(options);
    for (int i = 0; i < steppedFrames; ++i) match.step();
  } catch (const Shared::Platform::korvane_runtime_error &) {
  }
  return 0;
}
