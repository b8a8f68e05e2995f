// The map reader on hostile map files: Map::load with the pack's tileset and tech tree, then
// Map::init's terrain preparation on whatever the reader accepted.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "fuzz_support.h"
#include "platform/common/korvane_runtime_error.h"
#include "types/tech_tree.h"
#include "util/checksum.h"
#include "world/map.h"
#include "world/tileset.h"

namespace {

// Loaded once: the reader only reads them.
Vrell::Game::TechTree *techTree = nullptr;
Vrell::Game::Tileset *tileset = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  KorvaneFuzz::useHeadlessGameSettings();
  const std::string root = KorvaneFuzz::repositoryRoot();
  Shared::Util::Checksum checksum;
  Shared::Util::Checksum tilesetChecksum;
  Vrell::Game::LoadedFileList files;
  techTree = new Vrell::Game::TechTree({root + "techs"});
  techTree->loadTech("tideforge", {"brinefolk", "emberkin"}, &checksum, files);
  tileset = new Vrell::Game::Tileset();
  tileset->load(root + "tilesets/reedmere", &checksum, &tilesetChecksum, files);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
  const std::string path = KorvaneFuzz::writeInput("fuzzed.kvq", data, size);
  Vrell::Game::Map map;
  try {
    map.load(path, techTree, tileset);
  } catch (const Shared::Platform::korvane_runtime_error &) {
    return 0;
  }
  map.init(tileset);
  return 0;
}
