// Sound being made: interleaved samples at full scale -1..1, before they are written as 16-bit
// PCM.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace KorvaneContent {

struct SampleBuffer {
  uint32_t samplesPerSecond = 22050;
  int channels = 1;
  // frames × channels values, a frame's channels side by side.
  std::vector<float> samples;

  std::size_t getFrames() const {
    return channels > 0 ? samples.size() / static_cast<std::size_t>(channels) : 0;
  }
  float getSeconds() const {
    return static_cast<float>(getFrames()) / static_cast<float>(samplesPerSecond);
  }
};

// Each value clamped to -1..1, times 32767, rounded to nearest (halves away from zero).
std::vector<int16_t> toPcm16(const SampleBuffer &buffer);

// The largest magnitude of any sample; 0 for silence.
float peakOf(const SampleBuffer &buffer);

}  // namespace KorvaneContent
