#include "toolkit/sample_buffer.h"

#include <algorithm>

#include "util/deterministic_math.h"

namespace KorvaneContent {

namespace {

// Full scale of 16-bit PCM, the same both ways so that silence stays centred.
constexpr float pcm16Scale = 32767.0f;

}  // namespace

std::vector<int16_t> toPcm16(const SampleBuffer &buffer) {
  std::vector<int16_t> pcm;
  pcm.reserve(buffer.samples.size());
  for (const float sample : buffer.samples) {
    // NaN compares false both ways and becomes silence.
    const float v = sample >= -1.0f ? std::min(sample, 1.0f) : (sample < -1.0f ? -1.0f : 0.0f);
    const float scaled = v * pcm16Scale;
    const float rounded = scaled >= 0 ? Shared::Util::DetMath::floor(scaled + 0.5f)
                                      : -Shared::Util::DetMath::floor(-scaled + 0.5f);
    pcm.push_back(static_cast<int16_t>(rounded));
  }
  return pcm;
}

float peakOf(const SampleBuffer &buffer) {
  float peak = 0;
  for (const float sample : buffer.samples) peak = std::max(peak, sample < 0 ? -sample : sample);
  return peak;
}

}  // namespace KorvaneContent
