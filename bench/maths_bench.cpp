// The deterministic maths against the C library's single-precision functions over the same
// arguments: the price of identical bits on every peer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_compare.h"
#include "util/deterministic_math.h"

namespace {

namespace DetMath = Shared::Util::DetMath;

// Arguments in the ranges the simulation uses: angles of a few turns, distances, heights.
const std::vector<float> &arguments() {
  // Built on the first call and kept, so later passes read the same 4,096 values and both sides of
  // a comparison get equal inputs.
  static const std::vector<float> values = [] {
    std::vector<float> v;
    uint32_t s = 1;
    for (int i = 0; i < 4096; ++i) {
      // Unsigned arithmetic wraps at 2^32 by definition, so the fixed seed gives the same sequence
      // in every run.
      s = s * 1664525u + 1013904223u;
      // The shift leaves 24 bits, which a float holds exactly; dividing by 2^24 gives [0, 1), and
      // scaling gives [-100, 100). The first s is 1015568748, shifted 3967065, which becomes about
      // -52.7.
      v.push_back(static_cast<float>(s >> 8) / 16777216.0f * 200.0f - 100.0f);
    }
    return v;
  }();
  return values;
}

// Sums f over the arguments: one pass is one timed call.
template <typename F>
float sumUnary(F f) {
  // The sum makes each result count; callers hand it to DoNotOptimize, without which the compiler
  // could drop the loop.
  float sum = 0;
  for (float x : arguments()) sum += f(x);
  return sum;
}

template <typename F>
float sumBinary(F f) {
  const std::vector<float> &args = arguments();
  float sum = 0;
  // Pairs each value with its successor, so 4,096 values give 4,095 calls. Testing i + 1 < size
  // avoids the unsigned wrap that size - 1 would have on an empty vector.
  for (std::size_t i = 0; i + 1 < args.size(); ++i) sum += f(args[i], args[i + 1]);
  return sum;
}

// The deterministic routine against the C library's over the same arguments, in turns.
template <typename Det, typename Lib>
void compareUnary(benchmark::State &state, Det det, Lib lib) {
  KorvaneBench::compareInterleaved(
      state, 1, [&] { benchmark::DoNotOptimize(sumUnary(det)); },
      [&] { benchmark::DoNotOptimize(sumUnary(lib)); });
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(arguments().size()));
}

template <typename Det, typename Lib>
void compareBinary(benchmark::State &state, Det det, Lib lib) {
  KorvaneBench::compareInterleaved(
      state, 1, [&] { benchmark::DoNotOptimize(sumBinary(det)); },
      [&] { benchmark::DoNotOptimize(sumBinary(lib)); });
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(arguments().size() - 1));
}

// Keeps arguments above zero for sqrt, log10 and the base of pow: 0 becomes 0.001 and -100 becomes
// 100.001.
float positive(float x) {
  return std::fabs(x) + 0.001f;
}

void BM_SqrtVsLibrary(benchmark::State &s) {
  compareUnary(
      s, [](float x) { return DetMath::sqrt(positive(x)); },
      [](float x) { return std::sqrt(positive(x)); });
}
void BM_FloorVsLibrary(benchmark::State &s) {
  compareUnary(
      s, [](float x) { return DetMath::floor(x); }, [](float x) { return std::floor(x); });
}
void BM_SinVsLibrary(benchmark::State &s) {
  compareUnary(
      s, [](float x) { return DetMath::sin(x); }, [](float x) { return std::sin(x); });
}
void BM_CosVsLibrary(benchmark::State &s) {
  compareUnary(
      s, [](float x) { return DetMath::cos(x); }, [](float x) { return std::cos(x); });
}
void BM_Log10VsLibrary(benchmark::State &s) {
  compareUnary(
      s, [](float x) { return DetMath::log10(positive(x)); },
      [](float x) { return std::log10(positive(x)); });
}
void BM_Atan2VsLibrary(benchmark::State &s) {
  compareBinary(
      s, [](float y, float x) { return DetMath::atan2(y, x); },
      [](float y, float x) { return std::atan2(y, x); });
}
// The factor 0.1 holds exponents within -10 to 10, so results stay between about 1e-30 and 1e30,
// inside the range of a float; 100 to the power 100 would overflow.
void BM_PowVsLibrary(benchmark::State &s) {
  compareBinary(
      s, [](float x, float y) { return DetMath::pow(positive(x), y * 0.1f); },
      [](float x, float y) { return std::pow(positive(x), y * 0.1f); });
}
// Negative bases pass unchanged, since a whole exponent is defined for them: -2 gives 64.
void BM_PowIntegerVsLibrary(benchmark::State &s) {
  compareUnary(
      s, [](float x) { return DetMath::pow(x, 6.0f); }, [](float x) { return std::pow(x, 6.0f); });
}
void BM_TruncateToDecimals(benchmark::State &state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        sumUnary([](float x) { return Shared::Util::truncateToDecimals(x, 6); }));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(arguments().size()));
}

BENCHMARK(BM_SqrtVsLibrary)->UseManualTime();
BENCHMARK(BM_FloorVsLibrary)->UseManualTime();
BENCHMARK(BM_SinVsLibrary)->UseManualTime();
BENCHMARK(BM_CosVsLibrary)->UseManualTime();
BENCHMARK(BM_Log10VsLibrary)->UseManualTime();
BENCHMARK(BM_Atan2VsLibrary)->UseManualTime();
BENCHMARK(BM_PowVsLibrary)->UseManualTime();
BENCHMARK(BM_PowIntegerVsLibrary)->UseManualTime();
// Has no library counterpart and sets no iteration time in its loop, so it is registered without
// manual time.
BENCHMARK(BM_TruncateToDecimals);

}  // namespace
