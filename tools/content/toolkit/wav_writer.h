// PCM WAV files of the plain 44-byte header: "RIFF", its size, "WAVE", a 16-byte "fmt " chunk
// (format 1) and the "data" chunk, all little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "toolkit/sample_buffer.h"

namespace KorvaneContent {

constexpr std::size_t wavHeaderSize = 44;

// The 16 bytes of the format chunk: format 1, channels, rate, byte rate, block alignment, bits.
std::string wavFormatChunkBody(uint16_t channels, uint32_t samplesPerSecond,
                               uint16_t bitsPerSample);
// The 44 header bytes before dataBytes of samples; an odd data size counts the pad byte that
// follows the samples in the RIFF size.
std::string wavHeader(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample,
                      uint32_t dataBytes);

// The buffer as a 16-bit file.
std::string wavBytes(const SampleBuffer &buffer);
void writeWav(const std::string &path, const SampleBuffer &buffer);

}  // namespace KorvaneContent
