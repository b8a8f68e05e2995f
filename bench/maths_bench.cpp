// The deterministic maths against the C library's single-precision functions over the same
// arguments: the price of identical bits on every peer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "util/deterministic_math.h"

namespace {

namespace DetMath = Shared::Util::DetMath;

// Arguments in the ranges the simulation uses: angles of a few turns, distances, heights.
const std::vector<float> &arguments() {
  static const std::vector<float> values = [] {
    std::vector<float> v;
    uint32_t s = 1;
    for (int i = 0; i < 4096; ++i) {
      s = s * 1664525u + 1013904223u;
      v.push_back(static_cast<float>(s >> 8) / 16777216.0f * 200.0f - 100.0f);
    }
    return v;
  }();
  return values;
}

template <typename F>
void runUnary(benchmark::State &state, F f) {
  const std::vector<float> &args = arguments();
  for (auto _ : state) {
    float sum = 0;
    for (float x : args) sum += f(x);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(args.size()));
}

template <typename F>
void runBinary(benchmark::State &state, F f) {
  const std::vector<float> &args = arguments();
  for (auto _ : state) {
    float sum = 0;
    for (std::size_t i = 0; i + 1 < args.size(); ++i) sum += f(args[i], args[i + 1]);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(args.size() - 1));
}

float positive(float x) {
  return std::fabs(x) + 0.001f;
}

void BM_DetSqrt(benchmark::State &s) {
  runUnary(s, [](float x) { return DetMath::sqrt(positive(x)); });
}
void BM_LibSqrt(benchmark::State &s) {
  runUnary(s, [](float x) { return std::sqrt(positive(x)); });
}
void BM_DetFloor(benchmark::State &s) {
  runUnary(s, [](float x) { return DetMath::floor(x); });
}
void BM_LibFloor(benchmark::State &s) {
  runUnary(s, [](float x) { return std::floor(x); });
}
void BM_DetSin(benchmark::State &s) {
  runUnary(s, [](float x) { return DetMath::sin(x); });
}
void BM_LibSin(benchmark::State &s) {
  runUnary(s, [](float x) { return std::sin(x); });
}
void BM_DetCos(benchmark::State &s) {
  runUnary(s, [](float x) { return DetMath::cos(x); });
}
void BM_LibCos(benchmark::State &s) {
  runUnary(s, [](float x) { return std::cos(x); });
}
void BM_DetLog10(benchmark::State &s) {
  runUnary(s, [](float x) { return DetMath::log10(positive(x)); });
}
void BM_LibLog10(benchmark::State &s) {
  runUnary(s, [](float x) { return std::log10(positive(x)); });
}
void BM_DetAtan2(benchmark::State &s) {
  runBinary(s, [](float y, float x) { return DetMath::atan2(y, x); });
}
void BM_LibAtan2(benchmark::State &s) {
  runBinary(s, [](float y, float x) { return std::atan2(y, x); });
}
void BM_DetPow(benchmark::State &s) {
  runBinary(s, [](float x, float y) { return DetMath::pow(positive(x), y * 0.1f); });
}
void BM_LibPow(benchmark::State &s) {
  runBinary(s, [](float x, float y) { return std::pow(positive(x), y * 0.1f); });
}
void BM_DetPowInteger(benchmark::State &s) {
  runUnary(s, [](float x) { return DetMath::pow(x, 6.0f); });
}
void BM_LibPowInteger(benchmark::State &s) {
  runUnary(s, [](float x) { return std::pow(x, 6.0f); });
}
void BM_TruncateToDecimals(benchmark::State &s) {
  runUnary(s, [](float x) { return Shared::Util::truncateToDecimals(x, 6); });
}

BENCHMARK(BM_DetSqrt);
BENCHMARK(BM_LibSqrt);
BENCHMARK(BM_DetFloor);
BENCHMARK(BM_LibFloor);
BENCHMARK(BM_DetSin);
BENCHMARK(BM_LibSin);
BENCHMARK(BM_DetCos);
BENCHMARK(BM_LibCos);
BENCHMARK(BM_DetLog10);
BENCHMARK(BM_LibLog10);
BENCHMARK(BM_DetAtan2);
BENCHMARK(BM_LibAtan2);
BENCHMARK(BM_DetPow);
BENCHMARK(BM_LibPow);
BENCHMARK(BM_DetPowInteger);
BENCHMARK(BM_LibPowInteger);
BENCHMARK(BM_TruncateToDecimals);

}  // namespace
