// The shell's main loop against its goals: 40 +/- 1 world updates per second of wall time, at
// most 10 updates per frame while a stall of 1 s is caught up, and a frame-rate gate that costs
// less than a microsecond per call. Each benchmark prints its figure beside the goal and their
// ratio.
#include <SDL/SDL.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench_support.h"
#include "global/config.h"
#include "global/game_constants.h"
#include "main/program.h"
#include "main/program_state.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/ticks.h"
#include "util/properties.h"

namespace {

using Vrell::Game::Program;
using Vrell::Game::ProgramState;

constexpr double goalUpdatesPerSecond = Vrell::Game::GameConstants::defaultUpdateFps;
constexpr double goalMaxUpdatesPerFrame = Program::maxTimerStepsPerFrame;
constexpr double goalCanRenderMicros = 1.0;

// The settings the shell reads, in a folder of the benchmark's own.
void setUpSettings() {
  // Each benchmark calls this, but the folder, the settings and SDL's timer are set up once per
  // process.
  static bool done = false;
  if (done) return;
  done = true;
  // The process id keeps two runs at the same time out of each other's folder.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("korvane-main-loop-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder / "user");
  // The stream is a temporary, so the file is written and closed when this statement ends, before
  // Config is first asked for below.
  std::ofstream(folder / "vrell.ini") << "UserData_Root=" << (folder / "user").string() << "/\n"
                                      << "ScreenWidth=1024\nScreenHeight=768\n"
                                      // The sound renderer's keys, for no sound at all.
                                      << "FactorySound=None\nSoundStaticBuffers=8\n"
                                      << "SoundStreamingBuffers=4\nSoundVolumeFx=80\n"
                                      << "SoundVolumeMusic=90\nSoundVolumeAmbient=80\n"
                                      << KorvaneBench::headlessRendererSettings;
  // Must come before the first Config::getInstance, so that the path already points into this
  // folder.
  Shared::Util::Properties::setApplicationPath((folder / "korvane").string());
  Vrell::Game::Config::getInstance();
  Shared::Platform::RuntimeFlags::headless = true;
  SDL_Init(SDL_INIT_TIMER);
}

// Counts the world updates that Program::loop hands to its current state, and still runs the base
// class's update for each.
class CountingState : public ProgramState {
 public:
  explicit CountingState(Program *program) : ProgramState(program) {}
  void update() override {
    ProgramState::update();
    ++updates;
  }
  long updates = 0;
};

// A clock that moves only when a benchmark changes it. It lives at namespace scope because the
// tick source is a plain function, which cannot capture a local.
std::atomic<uint32_t> fakeNow{0};
uint32_t readFakeTicks() {
  return fakeNow.load();
}

void BM_WorldUpdatesPerSecond(benchmark::State &state) {
  setUpSettings();
  for (auto _ : state) {
    Program program;
    // The pointer is kept beside the program to read the count, and is used only while that
    // program is alive.
    auto *counting = new CountingState(&program);
    program.setState(counting);
    const auto start = std::chrono::steady_clock::now();
    const auto span = std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() - start < span) program.loop();
    // The elapsed time is measured again because the last loop() can end past the two seconds: 82
    // updates in 2.05 s are still 40 per second.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double rate = static_cast<double>(counting->updates) / seconds;
    state.counters["updates_per_second"] = rate;
    state.counters["goal_updates_per_second"] = goalUpdatesPerSecond;
    state.counters["ratio_to_goal"] = rate / goalUpdatesPerSecond;
  }
}
// A single iteration already spans two seconds of wall time, and it is wall time that counts here.
BENCHMARK(BM_WorldUpdatesPerSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CatchUpAfterAStallOfOneSecond(benchmark::State &state) {
  setUpSettings();
  // The fake clock is in place before the program is made, so that the start time and the later
  // jump come from the same source.
  fakeNow = 1000000;
  Shared::Platform::setTickSource(&readFakeTicks);
  for (auto _ : state) {
    Program program;
    auto *counting = new CountingState(&program);
    program.setState(counting);
    fakeNow += 1000;  // one second without a frame: 40 updates are due
    long maxPerFrame = 0;
    long catchUpFrames = 0;
    long before = 0;
    // The fake time stands still in this loop, so only the backlog runs. At 10 updates a frame, 40
    // due updates take four frames; the first frame without an update ends the count, and 100
    // frames bound it.
    for (int frame = 0; frame < 100; ++frame) {
      program.loop();
      // The counter runs on across frames, so a frame's share is the difference from the previous
      // reading.
      const long ran = counting->updates - before;
      before = counting->updates;
      if (ran == 0) break;
      maxPerFrame = std::max(maxPerFrame, ran);
      ++catchUpFrames;
    }
    state.counters["updates_caught_up"] = static_cast<double>(counting->updates);
    state.counters["frames_to_catch_up"] = static_cast<double>(catchUpFrames);
    state.counters["max_updates_per_frame"] = static_cast<double>(maxPerFrame);
    state.counters["goal_max_updates_per_frame"] = goalMaxUpdatesPerFrame;
    state.counters["ratio_to_goal"] = static_cast<double>(maxPerFrame) / goalMaxUpdatesPerFrame;
  }
  // The tick source is process-wide: left in place, the frozen clock would also serve the
  // benchmark that runs next.
  Shared::Platform::setTickSource(nullptr);
}
BENCHMARK(BM_CatchUpAfterAStallOfOneSecond)->Iterations(1);

void BM_CanRender(benchmark::State &state) {
  setUpSettings();
  Program program;
  // The state is never handed to the program and loop() is never called, so the timing holds
  // canRender alone.
  ProgramState gate(&program);
  for (auto _ : state) benchmark::DoNotOptimize(gate.canRender(false));
  // Given in microseconds, while the ratio below works in seconds: a call of 50 ns gives 0.05.
  state.counters["goal_us_per_call"] = goalCanRenderMicros;
  // Seconds per call divided by the goal's seconds: below 1 meets it.
  state.counters["ratio_to_goal"] =
      benchmark::Counter(goalCanRenderMicros * 1e-6, benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_CanRender);

}  // namespace
