// One frame of the 3D world pass under a display (xvfb-run with Mesa's llvmpipe) at 800 x 600: a
// map of 128 x 128 cells with 400 cube units of four factions among trees, seen from above. Each
// benchmark prints its figure beside its goal:
// - the rebuild of the unit lists for 400 units: under 1 ms;
// - the batched terrain against the one-strip-per-cell path on the same view: at least 2x faster;
// - the frame with its 400 units against the same view without units: at most 3x the cost;
// - a frame whose world frame did not change: no rescan at all.
// Frames are measured with shadows off, projected and mapped. Without a display each benchmark
// says so and measures nothing.
#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <array>
#include <ctime>
#include <string>
#include <vector>

#include "bench_support.h"
#include "display_stage.h"
#include "global/config.h"
#include "graphics/renderer.h"
#include "vrell_game/graphics/world_scene_support.h"

namespace {

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using WorldSceneTest::WorldScene;

constexpr int unitCount = 400;
constexpr int factionCount = 4;
constexpr int treeCount = 200;
constexpr double goalRebuildMs = 1.0;
constexpr double goalBatchedSpeedUp = 2.0;
constexpr double goalUnitFrameRatio = 3.0;
const char *const shadowModes[] = {"Disabled", "Projected", "ShadowMapping"};

class BenchRenderer : public KorvaneBench::StageRenderer {
 public:
  bool useSurfaceBatches() const override { return batches; }
  bool batches = true;
};

double msSince(KorvaneBench::Clock::time_point start) {
  return KorvaneBench::secondsSince(start) * 1000.0;
}

// The calling thread's processor time: what the drawing code costs before the rasteriser's own
// threads take over (llvmpipe fills the pixels on threads of its own).
double threadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

class Stage;
using StageBase = KorvaneBench::DisplayStage<Stage, BenchRenderer>;

// The display, the renderer and the scene, made once for the program.
class Stage : public StageBase {
 public:
  // Four terrain textures in bands, the factions' armies in a 20 x 20 grid at the middle of the
  // view, trees in a ring around them; the camera looks down on the middle of the map.
  Stage()
      : StageBase({.name = "render-frame",
                   .title = "Korvane render frame benchmark",
                   .settings = "ShadowTextureSize=512\nShadowFrameSkip=0\nShadowAlpha=0.2\n"}) {
    fill();
    goodFrameRate();
  }

  void useShadows(int mode) {
    if (mode == shadows) return;
    shadows = mode;
    Vrell::Game::Config::getInstance().setString("Shadows", shadowModes[mode], true);
    renderer->loadConfig();
    renderer->initGame(scene->game.get(), scene->game->getGameCamera());
    goodFrameRate();
  }
  // A new world frame, as the match steps between two rendered frames.
  void nextWorldFrame() { scene->world->setFrameCount(++frame); }
  void showUnits(bool shown) {
    for (std::size_t i = 0; i < units.size(); ++i) {
      Vrell::Game::Faction &faction = *scene->factions[i % factionCount];
      if (shown) {
        faction.addUnit(units[i]);
      } else {
        faction.removeUnit(units[i]);
      }
    }
    renderer->invalidateRenderCaches();
  }
  double frameMs(int frames) {
    const auto start = KorvaneBench::Clock::now();
    for (int i = 0; i < frames; ++i) {
      nextWorldFrame();
      scene->renderPass();
    }
    glFinish();
    return msSince(start) / frames;
  }
  // The pass up to the terrain, then the terrain alone, timed: wall time, and the drawing
  // thread's processor time into cpuMs.
  double terrainMs(bool batched, int frames, double *cpuMs = nullptr) {
    renderer->batches = batched;
    prepareView();
    const auto start = KorvaneBench::Clock::now();
    const double cpuStart = threadCpuMs();
    for (int i = 0; i < frames; ++i) renderer->renderSurface();
    glFinish();
    if (cpuMs != nullptr) *cpuMs = (threadCpuMs() - cpuStart) / frames;
    return msSince(start) / frames;
  }
  void prepareView() {
    renderer->reset3d();
    renderer->loadGameCameraMatrix();
    renderer->computeVisibleQuad();
    renderer->clearBuffers();
  }

  std::vector<Vrell::Game::Unit *> units;

 private:
  void fill() {
    std::vector<Shared::Graphics::Texture2D *> grounds = {
        scene->terrainTexture({120, 170, 90, 255}), scene->terrainTexture({150, 140, 100, 255}),
        scene->terrainTexture({100, 150, 80, 255}), scene->terrainTexture({170, 160, 130, 255})};
    scene->paintTerrain([&](int x, int y) { return grounds[((x / 3) + (y / 5)) % 4]; });
    const std::array<std::array<uint8_t, 4>, factionCount> colours = {
        {{220, 40, 40, 255}, {40, 80, 220, 255}, {230, 200, 40, 255}, {40, 180, 60, 255}}};
    for (const auto &colour : colours) scene->addFaction(colour);
    const std::string soldier = scene->cube("soldier", 1.6f, {{200, 200, 200, 0}}, true);
    const std::string tree = scene->cube("tree", 1.2f, {{40, 120, 40, 255}});
    Vrell::Game::UnitType &type = scene->addType(1, WorldScene::skillsWithModel(soldier), true);
    for (int i = 0; i < unitCount; ++i) {
      const Vec2i pos(35 + (i % 20) * 3, 35 + (i / 20) * 3);
      units.push_back(scene->addUnit(*scene->factions[i % factionCount], type, pos));
    }
    for (int i = 0; i < treeCount; ++i) {
      const int side = i % 4;
      const int along = 20 + (i / 4) * 2;
      const Vec2i cell = side == 0   ? Vec2i(along, 24)
                         : side == 1 ? Vec2i(along, 104)
                         : side == 2 ? Vec2i(24, along)
                                     : Vec2i(104, along);
      scene->addObject(tree, cell);
    }
    scene->game->getGameCamera()->setPos(Vec3f(64.0f, 60.0f, 64.0f));
    // The ground in view from 60 above at 60 degrees: about 92 x 69 cells around the middle.
    scene->setQuad(16, 28, 112, 100);
  }

  int shadows = 0;
  int frame = 0;
};

void BM_ViewContentsRebuild(benchmark::State &state) {
  if (!Stage::ready(state)) return;
  Stage &stage = *Stage::get();
  stage.useShadows(0);
  stage.prepareView();
  int64_t inView = 0;
  double totalMs = 0.0;
  for (auto _ : state) {
    stage.nextWorldFrame();
    const auto start = KorvaneBench::Clock::now();
    inView = static_cast<int64_t>(stage.renderer->getViewContents(true, false).viewUnits.size());
    totalMs += msSince(start);
  }
  const double ms = totalMs / static_cast<double>(state.iterations());
  state.counters["units_in_view"] = static_cast<double>(inView);
  state.counters["rebuild_ms"] = ms;
  state.counters["goal_ms"] = goalRebuildMs;
  state.counters["goal_over_this"] = ms > 0 ? goalRebuildMs / ms : 0;
  if (inView != unitCount) state.SkipWithError("not every unit is in view");
}
BENCHMARK(BM_ViewContentsRebuild)->Unit(benchmark::kMicrosecond);

void BM_FrameWithoutANewWorldFrame(benchmark::State &state) {
  if (!Stage::ready(state)) return;
  Stage &stage = *Stage::get();
  stage.useShadows(0);
  stage.prepareView();
  const Vrell::Game::ViewContentsCache &cache = stage.renderer->getViewContents(true, false);
  const int64_t unitScans = cache.unitScans;
  const int64_t cellScans = cache.cellScans;
  for (auto _ : state) {
    stage.scene->renderPass();
    glFinish();
  }
  state.counters["unit_rescans"] = static_cast<double>(cache.unitScans - unitScans);
  state.counters["cell_rescans"] = static_cast<double>(cache.cellScans - cellScans);
  if (cache.unitScans != unitScans || cache.cellScans != cellScans) {
    state.SkipWithError("a frame of the same world frame rescanned");
  }
}
BENCHMARK(BM_FrameWithoutANewWorldFrame)->Unit(benchmark::kMillisecond);

void BM_Terrain(benchmark::State &state) {
  if (!Stage::ready(state)) return;
  Stage &stage = *Stage::get();
  stage.useShadows(0);
  const bool batched = state.range(0) == 1;
  for (auto _ : state) benchmark::DoNotOptimize(stage.terrainMs(batched, 1));
  // Both paths timed in the same run, for the ratio.
  constexpr int rounds = 20;
  double batchedCpuMs = 0.0;
  double perCellCpuMs = 0.0;
  const double batchedMs = stage.terrainMs(true, rounds, &batchedCpuMs);
  const double perCellMs = stage.terrainMs(false, rounds, &perCellCpuMs);
  stage.renderer->batches = true;
  state.counters["batched_ms"] = batchedMs;
  state.counters["per_cell_ms"] = perCellMs;
  state.counters["per_cell_over_batched"] = batchedMs > 0 ? perCellMs / batchedMs : 0;
  state.counters["per_cell_over_batched_cpu"] = batchedCpuMs > 0 ? perCellCpuMs / batchedCpuMs : 0;
  state.counters["goal_speed_up"] = goalBatchedSpeedUp;
  state.counters["cells"] =
      static_cast<double>(stage.renderer->getViewContents(true, false).viewSurfaceCells.size());
}
BENCHMARK(BM_Terrain)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Frame(benchmark::State &state) {
  if (!Stage::ready(state)) return;
  Stage &stage = *Stage::get();
  stage.useShadows(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(stage.frameMs(1));
  constexpr int rounds = 10;
  const double withUnits = stage.frameMs(rounds);
  const int triangles = stage.renderer->getTriangleCount();
  const int vertices = stage.renderer->getPointCount();
  stage.showUnits(false);
  const double withoutUnits = stage.frameMs(rounds);
  stage.showUnits(true);
  state.SetLabel(shadowModes[state.range(0)]);
  state.counters["frame_ms"] = withUnits;
  state.counters["empty_view_ms"] = withoutUnits;
  state.counters["units_over_empty"] = withoutUnits > 0 ? withUnits / withoutUnits : 0;
  state.counters["goal_ratio"] = goalUnitFrameRatio;
  state.counters["triangles"] = triangles;
  state.counters["vertices"] = vertices;
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
