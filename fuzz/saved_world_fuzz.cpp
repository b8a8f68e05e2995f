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
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform/common/korvane_runtime_error.h"
#include "saved_text.h"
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

// The match of the orders, run up to the save frame as the world-run tool runs it, and saved.
KorvaneFuzz::SaveIndex makeSave(const std::string &orders) {
  WorldRunOptions options = KorvaneFuzz::packMatchOptions(orders);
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
  return KorvaneFuzz::indexSave(KorvaneFuzz::readFile(path));
}

std::vector<KorvaneFuzz::SaveIndex> *saves = nullptr;
const char *const saveOrders[] = {"economy", "skirmish"};

uint16_t u16At(const uint8_t *data) {
  return static_cast<uint16_t>(data[0] | data[1] << 8);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  KorvaneFuzz::useHeadlessGameSettings();
  saves = new std::vector<KorvaneFuzz::SaveIndex>();
  for (const char *orders : saveOrders) saves->push_back(makeSave(orders));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  if (size < headerBytes) return 0;
  const std::size_t choice = data[0] % saves->size();
  const std::string text =
      KorvaneFuzz::changedSave((*saves)[choice], data[1] % 3, u16At(data + 2), u16At(data + 4),
                               data + headerBytes, size - headerBytes);
  const std::string path = KorvaneFuzz::scratchFolder() + "fuzzed.xml";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) KorvaneFuzz::finding("cannot write " + path);
  }

  WorldRunOptions options = KorvaneFuzz::packMatchOptions(saveOrders[choice]);
  options.resumeFile = path;
  try {
    WorldRunMatch match(options);
    for (int i = 0; i < steppedFrames; ++i) match.step();
  } catch (const Shared::Platform::korvane_runtime_error &) {
  }
  return 0;
}
