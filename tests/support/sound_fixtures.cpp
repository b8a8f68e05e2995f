/*
 * Assembles WAV bytes in memory and writes Ogg Vorbis files from 16-bit samples. The WAV functions
 * nest: a body goes through riffChunk or riffChunkWithSize, and the joined chunks go into
 * riffWave, while wavFile makes a plain file in one call. For Ogg, sineWave can supply the samples
 * that writeOgg encodes, and a walk over the finished pages can then raise the frame count of the
 * last one. No state is kept between calls.
 */
#include "support/sound_fixtures.h"

#include <ogg/ogg.h>

#include "toolkit/byte_writer.h"
#include "toolkit/content_file.h"
#include "toolkit/ogg_writer.h"
#include "toolkit/random.h"
#include "toolkit/synth.h"
#include "toolkit/wav_writer.h"

namespace KorvaneTest {

std::string le16(uint16_t value) {
  return KorvaneContent::ByteWriter().u16(value).take();
}

std::string le32(uint32_t value) {
  return KorvaneContent::ByteWriter().u32(value).take();
}

std::string riffChunk(const std::string &id, const std::string &body) {
  // The size field leaves out the pad byte: a 3-byte body under a 4-letter id has size 3 but takes
  // 12 bytes.
  std::string chunk = riffChunkWithSize(id, static_cast<uint32_t>(body.size()), body);
  if (body.size() % 2 != 0) chunk += '\0';
  return chunk;
}

std::string riffChunkWithSize(const std::string &id, uint32_t size, const std::string &body) {
  return id + le32(size) + body;
}

std::string riffWave(const std::string &chunks) {
  // The size counts the WAVE tag but not the 8 bytes before it: 36 bytes of chunks give a size of
  // 40 in a string of 48.
  return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + "WAVE" + chunks;
}

std::string wavFormatBody(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample,
                          uint16_t extraBytes) {
  std::string body = KorvaneContent::wavFormatChunkBody(channels, samplesPerSecond, bitsPerSample);
  if (extraBytes > 0) {
    // extraBytes includes this two-byte field, so it is either 0 or at least 2: 24 gives a field
    // of 22, then 22 filler bytes.
    body += le16(static_cast<uint16_t>(extraBytes - 2));
    body += std::string(extraBytes - 2, '\x5a');
  }
  return body;
}

std::string wavFile(uint16_t channels, uint32_t samplesPerSecond, uint16_t bitsPerSample,
                    const std::string &pcm) {
  std::string file = KorvaneContent::wavHeader(channels, samplesPerSecond, bitsPerSample,
                                               static_cast<uint32_t>(pcm.size())) +
                     pcm;
  if (pcm.size() % 2 != 0) file += '\0';
  return file;
}

std::string patternBytes(std::size_t n, unsigned start) {
  std::string bytes(n, '\0');
  // 251 is prime, so the pattern drifts against blocks of 256 or 4096 bytes and data read from a
  // wrong block differs.
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((start + i) % 251);
  return bytes;
}

namespace {

// The serial number of the fixtures' streams.
constexpr int32_t fixtureSerial = 1234;

// Adds extra frames to the granule position of the end-of-stream page and mends its checksum.
void claimMoreFrames(std::string &bytes, int64_t extra) {
  std::size_t at = 0;
  while (at + 27 <= bytes.size()) {
    auto *header = reinterpret_cast<unsigned char *>(bytes.data() + at);
    // Byte 26 counts the segment table entries, whose sum is the body length: entries 255, 255 and
    // 10 mean a 30-byte header and a 520-byte body.
    const std::size_t headerLength = 27 + header[26];
    if (at + headerLength > bytes.size()) break;
    std::size_t bodyLength = 0;
    for (std::size_t i = 27; i < headerLength; ++i) bodyLength += header[i];
    // Header type bit 4 marks the stream's last page; the granule position (little-endian, at
    // byte 6) counts the frames up to the page's end.
    if ((header[5] & 0x04) != 0) {
      ogg_page page{header, static_cast<long>(headerLength), header + headerLength,
                    static_cast<long>(bodyLength)};
      const int64_t granule = ogg_page_granulepos(&page) + extra;
      for (int i = 0; i < 8; ++i) header[6 + i] = static_cast<unsigned char>(granule >> (8 * i));
      // The checksum covers the granule position, so it is set last; a decoder drops a page whose
      // checksum is wrong.
      ogg_page_checksum_set(&page);
    }
    at += headerLength + bodyLength;
  }
}

}  // namespace

void writeOgg(const std::string &path, int channels, long samplesPerSecond,
              const std::vector<int16_t> &interleaved, float quality, int64_t claimedExtraFrames) {
  KorvaneContent::OggSettings settings;
  settings.quality = quality;
  settings.serialNumber = fixtureSerial;
  settings.pagePerPacket = true;
  std::string bytes = KorvaneContent::oggBytes(interleaved, channels, samplesPerSecond, settings);
  if (claimedExtraFrames > 0) claimMoreFrames(bytes, claimedExtraFrames);
  KorvaneContent::writeContentFile(path, bytes);
}

std::vector<int16_t> sineWave(int channels, long samplesPerSecond, std::size_t frames,
                              double frequency) {
  KorvaneContent::Oscillator sine(KorvaneContent::Waveform::sine, static_cast<float>(frequency),
                                  static_cast<uint32_t>(samplesPerSecond));
  KorvaneContent::Random unused(0);
  KorvaneContent::SampleBuffer buffer;
  buffer.channels = channels;
  buffer.samplesPerSecond = static_cast<uint32_t>(samplesPerSecond);
  for (std::size_t i = 0; i < frames; ++i) {
    const float value = 0.5f * sine.next(unused);
    // The oscillator advances once per frame and the channels share its value, so the pitch
    // doesn't depend on the channel count.
    for (int c = 0; c < channels; ++c) buffer.samples.push_back(value);
  }
  return KorvaneContent::toPcm16(buffer);
}

}  // namespace KorvaneTest
