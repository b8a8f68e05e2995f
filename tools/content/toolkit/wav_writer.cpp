/*
 * Packs a SampleBuffer into the bytes of a 16-bit PCM WAV file. wavBytes checks the buffer's shape
 * and size first, because the header states the data size ahead of the samples, then puts
 * wavHeader in front of what toPcm16 returns.
 */
#include "toolkit/wav_writer.h"

#include <limits>

#include "platform/common/korvane_runtime_error.h"
#include "toolkit/byte_writer.h"
#include "toolkit/content_file.h"
#include "util/format.h"
#include "util/source_file.h"

namespace KorvaneContent {

namespace {

constexpr uint16_t pcmFormat = 1;
constexpr uint32_t formatChunkSize = 16;
// "WAVE", the format chunk with its 8-byte head, and the data chunk's head.
constexpr uint32_t riffOverhead = 4 + 8 + formatChunkSize + 8;
// The RIFF size leaves out its own 8-byte head: 8 + 36 = 44.
static_assert(8 + riffOverhead == wavHeaderSize);

}  // namespace

std::string wavFormatChunkBody(uint16_t channels, uint32_t samplesPerSecond,
                               uint16_t bitsPerSample) {
  // Bytes per frame: 16-bit stereo gives 2 * 16 / 8 = 4, and at 44100 Hz a byte rate of 176400.
  const auto blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
  ByteWriter out;
  out.u16(pcmFormat).u16(channels).u32(samplesPerSecond).u32(samplesPerSecond * blockAlign);
  out.u16(blockAlign).u16(bitsPerSample);
  return out.take();
}

std::string wavHeader(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample,
                      uint32_t dataBytes) {
  // Summed in 64 bits so that the limit test sees the true size. For 3 data bytes it is 36 + 3 + 1
  // = 40.
  const uint64_t riffSize = uint64_t{riffOverhead} + dataBytes + (dataBytes & 1u);
  if (riffSize > std::numeric_limits<uint32_t>::max()) {
    KORVANE_THROW(" %u bytes of samples do not fit a WAV file", dataBytes);
  }
  ByteWriter out;
  out.text("RIFF").u32(static_cast<uint32_t>(riffSize)).text("WAVE");
  out.text("fmt ").u32(formatChunkSize);
  out.text(wavFormatChunkBody(channels, samplesPerSecond, bitsPerSample));
  out.text("data").u32(dataBytes);
  return out.take();
}

std::string wavBytes(const SampleBuffer &buffer) {
  // The channel test comes first and so guards the remainder against a zero divisor. Five samples
  // in stereo are refused as a broken frame.
  if (buffer.channels < 1 || buffer.channels > std::numeric_limits<uint16_t>::max() ||
      buffer.samples.size() % static_cast<std::size_t>(buffer.channels) != 0) {
    KORVANE_THROW(" A sound of %zu samples in %d channels", buffer.samples.size(), buffer.channels);
  }
  const uint64_t dataBytes = uint64_t{buffer.samples.size()} * 2;
  // Leaves room for the overhead and makes the 32-bit cast below lossless. Two bytes per sample
  // keep the size even, so no pad byte is due.
  if (dataBytes > std::numeric_limits<uint32_t>::max() - riffOverhead) {
    KORVANE_THROW(" %zu samples do not fit a WAV file", buffer.samples.size());
  }
  ByteWriter out;
  out.text(wavHeader(static_cast<uint16_t>(buffer.channels), buffer.samplesPerSecond, 16,
                     static_cast<uint32_t>(dataBytes)));
  // The cast keeps the two's complement bits: -1 is written as 65535.
  for (const int16_t sample : toPcm16(buffer)) out.u16(static_cast<uint16_t>(sample));
  return out.take();
}

void writeWav(const std::string &path, const SampleBuffer &buffer) {
  writeContentFile(path, wavBytes(buffer));
}

}  // namespace KorvaneContent
