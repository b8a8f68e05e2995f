// One click of the input handlers over 400 units in view, under a display (xvfb-run with Mesa's
// llvmpipe) at 800 x 600, after a drawn frame: each of the three ways of picking, and the cell
// under the pointer. Goals: the frustum test under 0.1 ms, every way under 25 ms (one world frame
// at 40 updates a second). Also the lobbies' picture of a 1024 x 1024 map, on the screen and
// into a texture. Without a display each benchmark says so and measures nothing.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench_support.h"
#include "display_stage.h"
#include "global/config.h"
#include "global/metrics.h"
#include "graphics/renderer.h"
#include "map/map_preview.h"
#include "vrell_game/graphics/world_scene_support.h"

namespace {

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using WorldSceneTest::WorldScene;

constexpr int unitCount = 400;
constexpr double goalFrustumMs = 0.1;
constexpr double goalAnyMs = 25.0;
const char *const modes[] = {"selectbuf", "color", "frustum"};

class Stage;
using StageBase = KorvaneBench::DisplayStage<Stage, KorvaneBench::StageRenderer>;

// The display, the renderer and the scene, made once for the program.
class Stage : public StageBase {
 public:
  Stage() : StageBase({.name = "picking", .title = "Korvane picking benchmark", .settings = ""}) {
    Vrell::Game::Faction &side = scene->addFaction({220, 40, 40, 255});
    const std::string soldier = scene->cube("soldier", 1.6f, {{200, 200, 200, 255}});
    Vrell::Game::UnitType &type = scene->addType(1, WorldScene::skillsWithModel(soldier), true);
    // A 20 x 20 army at the middle of the view, seen from 60 above.
    for (int i = 0; i < unitCount; ++i) {
      units.push_back(scene->addUnit(side, type, Vec2i(35 + (i % 20) * 3, 35 + (i / 20) * 3)));
    }
    scene->game->getGameCamera()->setPos(Vec3f(64.0f, 60.0f, 64.0f));
    scene->setQuad(16, 28, 112, 100);
  }

  // The frame whose depth buffer and view lists the picks read.
  void drawFrame() {
    goodFrameRate();
    scene->renderPass();
    glFinish();
  }
  // The virtual-screen point over the middle unit of the army.
  Vec2i clickPoint() {
    const Vec3f w = renderer->projectToScreen(units[unitCount / 2 + 10]->getCurrVectorFlat() +
                                              Vec3f(0.0f, 0.8f, 0.0f));
    const Vrell::Game::Metrics &metrics = Vrell::Game::Metrics::getInstance();
    return Vec2i(static_cast<int>(w.x) * metrics.getVirtualWidth() / KorvaneBench::stageWidth,
                 static_cast<int>(w.y) * metrics.getVirtualHeight() / KorvaneBench::stageHeight);
  }

  std::vector<Vrell::Game::Unit *> units;
};

// One click in the way of the argument; the frame is redrawn between clicks outside the timing,
// since colour picking draws over the back buffer.
void BM_Click(benchmark::State &state) {
  if (!Stage::ready(state)) return;
  Stage &stage = *Stage::get();
  const char *mode = modes[state.range(0)];
  Vrell::Game::Config::getInstance().setString("SelectionType", mode, true);
  stage.drawFrame();
  if (stage.renderer->getViewContents(true, false).viewUnits.size() != unitCount) {
    state.SkipWithError("not every unit is in view");
    return;
  }
  const Vec2i click = stage.clickPoint();
  double totalMs = 0.0;
  std::size_t picked = 0;
  for (auto _ : state) {
    std::vector<Vrell::Game::Unit *> units;
    const Vrell::Game::Object *object = nullptr;
    const auto start = KorvaneBench::Clock::now();
    // Each way has its answer on return: the hits, the read-back pixels or the planes.
    stage.renderer->computeSelected(units, object, true, click, click);
    totalMs += KorvaneBench::secondsSince(start) * 1000.0;
    picked = units.size();
    state.PauseTiming();
    stage.drawFrame();
    state.ResumeTiming();
  }
  const double ms = totalMs / static_cast<double>(state.iterations());
  const double goal = state.range(0) == 2 ? goalFrustumMs : goalAnyMs;
  state.SetLabel(mode);
  state.counters["click_ms"] = ms;
  state.counters["goal_ms"] = goal;
  state.counters["goal_over_this"] = ms > 0 ? goal / ms : 0;
  state.counters["units_picked"] = static_cast<double>(picked);
  if (picked != 1) state.SkipWithError("the click did not pick the one unit under it");
}
BENCHMARK(BM_Click)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PositionUnderThePointer(benchmark::State &state) {
  if (!Stage::ready(state)) return;
  Stage &stage = *Stage::get();
  stage.drawFrame();
  const Vec2i click = stage.clickPoint();
  Vec2i cell;
  bool inside = false;
  for (auto _ : state) {
    inside = stage.renderer->computePosition(click, cell);
    benchmark::DoNotOptimize(cell);
  }
  if (!inside) state.SkipWithError("the point is not over the map");
}
BENCHMARK(BM_PositionUnderThePointer)->Unit(benchmark::kMicrosecond);

// The largest map the model takes, with its objects and resources; on the screen (argument 0)
// or into a new texture (1), which the caller ends, as the lobbies do, outside the timing.
void BM_MapPreview(benchmark::State &state) {
  if (!Stage::ready(state)) return;
  Stage &stage = *Stage::get();
  Shared::Map::MapPreview map;
  map.reset(Shared::Map::MapPreview::maxMapSize, Shared::Map::MapPreview::maxMapSize, 10.0f, 1);
  map.randomizeMap();
  for (int i = 0; i < Shared::Map::MapPreview::maxMapSize; i += 7) {
    map.setObject(i, (i * 3) % Shared::Map::MapPreview::maxMapSize, 1 + i % 9);
    map.setResource((i * 5) % Shared::Map::MapPreview::maxMapSize, i, 1 + i % 5);
  }
  const bool intoTexture = state.range(0) == 1;
  stage.renderer->reset2d();
  for (auto _ : state) {
    Shared::Graphics::Texture2D *texture = nullptr;
    stage.renderer->renderMapPreview(&map, true, 100, 700, intoTexture ? &texture : nullptr);
    glFinish();
    state.PauseTiming();
    if (intoTexture && texture == nullptr) {
      state.SkipWithError("no frame buffer for the texture");
      break;
    }
    if (texture != nullptr) {
      texture->end();
      delete texture;
    }
    state.ResumeTiming();
  }
  state.SetLabel(intoTexture ? "into a texture" : "on the screen");
}
BENCHMARK(BM_MapPreview)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
