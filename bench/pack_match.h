// A headless match over the game's own pack for the world benchmarks: the settings a server
// reads, the pack's tileset, tree and map loaded in the match's order, and the world initialised
// without starting units. The renderer stands in for the game's while the match runs.
#pragma once

#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "facilities/logger.h"
#include "game/game.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "match_kit/match_renderer.h"
#include "platform/sdl/runtime_flags.h"
#include "util/properties.h"
#include "vrell_game/world/pack_settings.h"
#include "world/world.h"

namespace KorvaneBench {

inline std::unique_ptr<Vrell::Game::Game> loadPackMatch(const ScratchDir &scratch,
                                                        KorvaneTest::MatchRenderer &renderer,
                                                        const std::string &mapName,
                                                        int factionCount) {
  using namespace Vrell::Game;
  std::ofstream(scratch.file("vrell.ini")) << "UserData_Root=" << scratch.file("user/") << "\n"
                                           << headlessRendererSettings << worldSettings;
  Shared::Util::Properties::setApplicationPath(scratch.file("korvane"));
  Config::getInstance();
  Lang::getInstance().get("LogScreenGameUnLoadingMapCells");
  Logger::getInstance().setFile(scratch.file("loading.log"));
  Shared::Platform::RuntimeFlags::headless = true;
  Renderer::replaceInstance(&renderer);

  auto game = std::make_unique<Game>(nullptr, PackWorldTest::packSettings(mapName, factionCount));
  renderer.game = game.get();
  World *world = game->getWorld();
  const std::string root = std::string(KORVANE_SOURCE_DIR) + "/";
  Shared::Util::Checksum checksum;
  LoadedFileList files;
  world->loadTileset({root + "tilesets"}, "reedmere", &checksum, files);
  world->loadTech({root + "techs"}, "tideforge", {"brinefolk", "emberkin"}, &checksum, files);
  world->loadMap(root + "maps/" + mapName + ".kvq", &checksum);
  world->init(game.get(), false, true);
  return game;
}

}  // namespace KorvaneBench
