// Ogg Vorbis files through libvorbis's encoder in its variable bit-rate mode. The encoder is
// deterministic for one library build, so a program run twice writes the same bytes; another
// build of the library may choose other bits for the same sound.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "toolkit/sample_buffer.h"

namespace KorvaneContent {

struct OggSettings {
  // libvorbis's quality, -0.1 to 1: about 0.3 gives 50 to 80 kbit/s for music at 22050 Hz.
  float quality = 0.3f;
  // The stream's serial number in every page header.
  int32_t serialNumber = 1;
  // Ends a page after every audio packet, so that even a short sound spans several pages.
  bool pagePerPacket = false;
};

// interleaved holds frames × channels 16-bit samples. Raises korvane_runtime_error when the
// encoder refuses the channel count, rate or quality.
std::string oggBytes(const std::vector<int16_t> &interleaved, int channels, long samplesPerSecond,
                     const OggSettings &settings = {});
// The buffer through toPcm16, so that a WAV and an Ogg of one buffer hold the same samples.
std::string oggBytes(const SampleBuffer &buffer, const OggSettings &settings = {});
void writeOgg(const std::string &path, const SampleBuffer &buffer,
              const OggSettings &settings = {});

}  // namespace KorvaneContent
