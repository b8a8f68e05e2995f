/*
 * Checks the WAV and Ogg Vorbis writers in two ways: against literal header and sample bytes, and
 * by loading written files through the engine's StaticSound. Test input comes from small builders
 * of interleaved float buffers, which go to the writers either in memory or through a file in the
 * scratch directory. WAV samples must come back bit for bit, while for Ogg, a lossy format, only
 * channels, rate, sample width and length are compared. Malformed sample counts and an unusable
 * quality must raise errors with the expected text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "sound/sound.h"
#include "support/test_support.h"
#include "toolkit/ogg_writer.h"
#include "toolkit/wav_writer.h"

using KorvaneTest::errorOf;
using KorvaneTest::scratchDir;
using KorvaneTest::writeFile;
using Shared::Sound::StaticSound;

namespace {

namespace content = KorvaneContent;

// Does not check that the samples fill whole frames, which lets the refusal test build three
// samples in two channels.
content::SampleBuffer buffer(int channels, uint32_t rate, std::vector<float> samples) {
  content::SampleBuffer b;
  b.channels = channels;
  b.samplesPerSecond = rate;
  b.samples = std::move(samples);
  return b;
}

// frames of a slow rise and fall in every channel, each channel at its own level.
content::SampleBuffer swell(int channels, uint32_t rate, std::size_t frames) {
  std::vector<float> samples;
  for (std::size_t i = 0; i < frames; ++i) {
    // The phase climbs from -1 to 0.99 over 200 frames and then starts again at -1. Frame 150 has
    // phase 0.5, giving 0.2 in the first channel and 0.1 in the second, so swapped channels would
    // show.
    const float phase = static_cast<float>(i % 200) / 100.0f - 1.0f;
    for (int c = 0; c < channels; ++c) samples.push_back(phase * 0.4f / static_cast<float>(c + 1));
  }
  return buffer(channels, rate, std::move(samples));
}

// The size is taken as a count of bytes, not samples, and the sound must be loaded first.
std::string samplesOf(const StaticSound &sound) {
  return std::string(reinterpret_cast<const char *>(sound.getSamples()),
                     sound.getInfo()->getSize());
}

TEST(WavWriter, WritesTheFortyFourByteHeaderAndRoundedSamples) {
  // 0, a half (16383.5 rounds away from zero), the two full scales, a clipped value and NaN.
  const content::SampleBuffer sound =
      buffer(1, 22050, {0.0f, 0.5f, -1.0f, 1.0f, -3.0f, std::numeric_limits<float>::quiet_NaN()});
  // The explicit length is needed because the literal holds zero bytes, at which a plain
  // conversion would stop. The RIFF size 0x30 is 36 header bytes plus 12 of data. Full scale is
  // 32767 both ways, so -1 and the clipped -3 both give 0x8001, and NaN becomes silence.
  const std::string expected(
      "RIFF\x30\0\0\0WAVE"
      "fmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xac\0\0\x02\0\x10\0"
      "data\x0c\0\0\0"
      "\0\0\0\x40\x01\x80\xff\x7f\x01\x80\0\0",
      44 + 12);
  EXPECT_EQ(content::wavBytes(sound), expected);
  EXPECT_EQ(content::wavHeaderSize, 44u);
  // Stereo at 44100: byte rate 176400 (0x2b110), block alignment 4; an odd data size counts its
  // pad byte in the RIFF size.
  EXPECT_EQ(content::wavHeader(2, 44100, 16, 8).substr(22, 14),
            std::string("\x02\0\x44\xac\0\0\x10\xb1\x02\0\x04\0\x10\0", 14));
  // 36 + 5 data bytes + 1 pad byte = 42, or 0x2a.
  EXPECT_EQ(content::wavHeader(1, 8000, 8, 5).substr(4, 4), std::string("\x2a\0\0\0", 4));

  EXPECT_NE(errorOf([] {
              content::wavBytes(buffer(2, 22050, {0.1f, 0.2f, 0.3f}));
            }).find("A sound of 3 samples in 2 channels"),
            std::string::npos);
}

TEST(WavWriter, TheEngineLoadsTheSamplesBack) {
  for (const int channels : {1, 2}) {
    const content::SampleBuffer sound = swell(channels, 22050, 1001);
    const std::string path = scratchDir() + "sounds/swell" + std::to_string(channels) + ".wav";
    content::writeWav(path, sound);
    StaticSound loaded;
    loaded.load(path);
    EXPECT_EQ(loaded.getInfo()->getChannels(), static_cast<uint32_t>(channels));
    EXPECT_EQ(loaded.getInfo()->getSamplesPerSecond(), 22050u);
    EXPECT_EQ(loaded.getInfo()->getBitsPerSample(), 16u);
    // The expected bytes use the toolkit's own conversion, so this checks the trip through the
    // file; the rounding is pinned by the literal bytes in the header test.
    const std::vector<int16_t> pcm = content::toPcm16(sound);
    EXPECT_EQ(samplesOf(loaded),
              std::string(reinterpret_cast<const char *>(pcm.data()), pcm.size() * 2));
  }
}

TEST(OggWriter, TheEngineDecodesTheChannelsRateAndLength) {
  const struct {
    int channels;
    uint32_t rate;
    std::size_t frames;
  } cases[] = {{1, 22050, 22050 * 2}, {2, 44100, 30001}, {1, 11025, 700}};
  for (const auto &c : cases) {
    const content::SampleBuffer sound = swell(c.channels, c.rate, c.frames);
    const std::string path = scratchDir() + "music/piece.ogg";
    content::OggSettings settings;
    // Four different bytes, so a wrong byte order in the page header would show.
    settings.serialNumber = 0x01020304;
    content::writeOgg(path, sound, settings);
    const std::string bytes = KorvaneTest::readFile(path);
    // The first page: "OggS", version 0, beginning of stream, the serial number at byte 14.
    ASSERT_GT(bytes.size(), 58u);
    EXPECT_EQ(bytes.substr(0, 6), std::string("OggS\0\x02", 6));
    EXPECT_EQ(bytes.substr(14, 4), std::string("\x04\x03\x02\x01", 4));
    // The identification header: its channel count and rate.
    EXPECT_EQ(bytes.substr(28, 7), std::string("\x01vorbis", 7));
    // The packet starts at byte 28, after a 27-byte page header and one segment length; seven
    // bytes of type and name and four of version put the channel count at 39.
    EXPECT_EQ(static_cast<unsigned char>(bytes[39]), c.channels);

    StaticSound loaded;
    loaded.load(path);
    SCOPED_TRACE(c.rate);
    EXPECT_EQ(loaded.getInfo()->getChannels(), static_cast<uint32_t>(c.channels));
    EXPECT_EQ(loaded.getInfo()->getSamplesPerSecond(), c.rate);
    EXPECT_EQ(loaded.getInfo()->getBitsPerSample(), 16u);
    // Vorbis codes in blocks, so an exact length depends on the end position stored in the last
    // page. 30001 stereo frames must give 120004 bytes.
    EXPECT_EQ(loaded.getInfo()->getSize(), c.frames * static_cast<std::size_t>(c.channels) * 2);
  }
}

TEST(OggWriter, PagesAndRefusals) {
  const content::SampleBuffer sound = swell(1, 22050, 22050);
  // Counts pages by their "OggS" marker without parsing them.
  const auto pages = [](const std::string &bytes) {
    std::size_t count = 0;
    for (std::size_t at = bytes.find("OggS"); at != std::string::npos;
         at = bytes.find("OggS", at + 4)) {
      ++count;
    }
    return count;
  };
  content::OggSettings perPacket;
  perPacket.pagePerPacket = true;
  // Three header pages and the audio: a page a packet gives many more pages than filling them.
  EXPECT_GT(pages(content::oggBytes(sound, perPacket)), pages(content::oggBytes(sound)) + 10);

  EXPECT_NE(errorOf([] {
              content::oggBytes(std::vector<int16_t>{1, 2, 3}, 2, 22050);
            }).find("A sound of 3 samples in 2 channels"),
            std::string::npos);
  // The same sound was encoded above at the default quality, so only the quality can cause this
  // refusal.
  content::OggSettings tooPoor;
  tooPoor.quality = -2;
  EXPECT_NE(errorOf([&] {
              content::oggBytes(sound, tooPoor);
            }).find("The Vorbis encoder refuses 1 channels at 22050 Hz and quality -2"),
            std::string::npos);
}

}  // namespace
