// Model loading and key-frame interpolation against their goals: a 50,000-vertex, 20-frame model
// (about 24 MB) loads within 2x of one fread of its file and in under 50 ms; interpolating
// positions and normals costs under 5 ns per vertex, so that 100 animated models of 2,000
// vertices take under 1 ms a frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "graphics/gl/model_gl.h"
#include "graphics/interpolation.h"
#include "graphics/model.h"

using KorvaneBench::Clock;
using KorvaneBench::freadSeconds;
using KorvaneBench::secondsSince;
using Shared::Graphics::Model;
using Shared::Graphics::Gl::ModelGl;

namespace {

constexpr uint32_t bigVertices = 50000;
constexpr uint32_t bigFrames = 20;
constexpr uint32_t smallVertices = 2000;
constexpr uint32_t smallFrames = 10;
constexpr int animatedModels = 100;

// One untextured version-4 mesh of the given frames and vertices, one triangle per three.
void writeModel(const std::string &path, uint32_t frames, uint32_t vertices) {
  std::FILE *file = std::fopen(path.c_str(), "wb");
  const unsigned char header[7] = {'V', '3', 'D', 4, 1, 0, 0};
  std::fwrite(header, 1, sizeof(header), file);
  unsigned char mesh[116] = {};
  const uint32_t indexCount = vertices / 3 * 3;
  const uint32_t counts[3] = {frames, vertices, indexCount};
  std::memcpy(mesh + 64, counts, sizeof(counts));
  const float opacity = 1;
  std::memcpy(mesh + 104, &opacity, sizeof(opacity));
  std::fwrite(mesh, 1, sizeof(mesh), file);
  std::vector<float> values(static_cast<std::size_t>(frames) * vertices * 3);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 1000) / 7;
  std::fwrite(values.data(), sizeof(float), values.size(), file);  // vertices
  std::fwrite(values.data(), sizeof(float), values.size(), file);  // normals
  std::vector<uint32_t> indices(indexCount);
  for (uint32_t i = 0; i < indexCount; ++i) indices[i] = i;
  std::fwrite(indices.data(), sizeof(uint32_t), indices.size(), file);
  std::fclose(file);
}

struct Files {
  KorvaneBench::ScratchDir dir{"model"};
  std::string big = dir.file("big.v3d");
  std::string small = dir.file("small.v3d");

  Files() {
    writeModel(big, bigFrames, bigVertices);
    writeModel(small, smallFrames, smallVertices);
  }
};

Files &files() {
  static Files instance;
  return instance;
}

void BM_ModelLoadAgainstFread(benchmark::State &state) {
  const std::string &path = files().big;
  const auto size = static_cast<std::size_t>(std::filesystem::file_size(path));
  double loadSeconds = 0, totalFreadSeconds = 0;
  for (auto _ : state) {
    const Clock::time_point loadStart = Clock::now();
    {
      ModelGl model;
      model.load(path);
      benchmark::DoNotOptimize(model.getMesh(0)->getVertices());
    }
    const double load = secondsSince(loadStart);

    const double yardstick = freadSeconds(path, size);

    loadSeconds += load;
    totalFreadSeconds += yardstick;
    state.SetIterationTime(load);
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["file_MB"] = static_cast<double>(size) / 1e6;
  state.counters["load_ms"] = 1000 * loadSeconds / iterations;  // goal: under 50
  state.counters["fread_ms"] = 1000 * totalFreadSeconds / iterations;
  state.counters["ratio"] = loadSeconds / totalFreadSeconds;  // goal: within 2
}
BENCHMARK(BM_ModelLoadAgainstFread)->UseManualTime()->Unit(benchmark::kMillisecond);

// One frame of the renderer's work: every model interpolated at a new point of its animation.
void BM_InterpolateAnimatedModels(benchmark::State &state) {
  std::vector<std::unique_ptr<Model>> models;
  for (int i = 0; i < animatedModels; ++i) {
    models.push_back(std::make_unique<ModelGl>());
    models.back()->load(files().small);
  }
  uint64_t frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int i = 0; i < animatedModels; ++i) {
      const float t =
          static_cast<float>((frame * 37 + static_cast<uint64_t>(i) * 11) % 1000) / 1000.0f;
      models[i]->updateInterpolationData(t, true);
    }
    benchmark::DoNotOptimize(models[0]->getMesh(0)->getInterpolationData()->getVertices());
  }
  const double vertices = static_cast<double>(state.iterations()) * animatedModels * smallVertices;
  // Seconds per vertex; shown in ns, goal: under 5. The frame time (goal: under 1 ms) is the
  // benchmark's own time.
  state.counters["per_vertex"] =
      benchmark::Counter(vertices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_InterpolateAnimatedModels)->Unit(benchmark::kMicrosecond);

}  // namespace
