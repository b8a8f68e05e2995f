// What the benchmarks share: a folder of their own for the files they make, the clock and one
// fread of a file to measure against, and the settings that a headless renderer reads.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

namespace KorvaneBench {

using Clock = std::chrono::steady_clock;

// "korvane-<name>-bench-<pid>" in the temporary folder, made at once and removed with all in it
// when the object goes.
struct ScratchDir {
  std::filesystem::path dir;

  explicit ScratchDir(const std::string &name)
      : dir(std::filesystem::temp_directory_path() /
            ("korvane-" + name + "-bench-" + std::to_string(getpid()))) {
    std::filesystem::create_directories(dir);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  ~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  std::string file(const std::string &name) const { return (dir / name).string(); }
};

// The settings lines that the construction of a headless renderer and of a match's console read,
// for the benchmarks whose loaders ask the renderer for textures and models or that make a match.
constexpr const char *headlessRendererSettings =
    "FactoryGraphics=OpenGL\nConsoleMaxLines=10\nConsoleMaxLinesStored=200\nConsoleTimeout=20\n";
// The settings lines that a match's camera, its world's construction and its tileset's day clock
// read, which have no built-in default.
constexpr const char *worldSettings =
    "PhotoMode=false\nFogOfWarSmoothing=true\nFogOfWarSmoothingFrameSkip=3\nDayTime=1000\n";

inline double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The processor time of the calling thread: what a busy machine, which stretches the wall time,
// stretches less.
inline double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The yardstick: the time to open the file and read its size bytes in one fread.
inline double freadSeconds(const std::string &path, std::size_t size) {
  const Clock::time_point start = Clock::now();
  std::FILE *file = std::fopen(path.c_str(), "rb");
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[size]);
  benchmark::DoNotOptimize(std::fread(bytes.get(), 1, size, file));
  std::fclose(file);
  benchmark::DoNotOptimize(bytes.get());
  return secondsSince(start);
}

}  // namespace KorvaneBench
