/*
 * Encodes sine waves to Ogg Vorbis files, decodes them as whole sounds, as streams or straight
 * through the loader, and compares length, format and samples with the source. Damaged variants
 * are made by cutting the encoded bytes or by having the last page claim too many frames. They
 * show which files are refused and which load as far as they decode.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sound/sound.h"
#include "sound/sound_file_loader.h"
#include "support/sound_fixtures.h"
#include "support/test_support.h"

using Shared::Sound::OggSoundFileLoader;
using Shared::Sound::SoundInfo;
using Shared::Sound::StaticSound;
using Shared::Sound::StrSound;
using namespace KorvaneTest;

namespace {

constexpr long rate = 22050;
constexpr std::size_t frames = 30000;

// The size is in bytes, so half of it is the number of 16-bit samples. The sound must have loaded,
// since its sample pointer is null otherwise.
std::vector<int16_t> decoded(const StaticSound &sound) {
  std::vector<int16_t> samples(sound.getInfo()->getSize() / 2);
  std::memcpy(samples.data(), sound.getSamples(), samples.size() * 2);
  return samples;
}

TEST(OggSoundFileLoader, DecodesTo16BitPcmOfTheEncodedLength) {
  for (int channels : {1, 2}) {
    const std::string path = scratchDir() + "tone" + std::to_string(channels) + ".ogg";
    const std::vector<int16_t> source = sineWave(channels, rate, frames, 441.0);
    writeOgg(path, channels, rate, source);

    StaticSound sound;
    sound.load(path);
    const SoundInfo *info = sound.getInfo();
    EXPECT_EQ(info->getChannels(), static_cast<uint32_t>(channels));
    EXPECT_EQ(info->getSamplesPerSecond(), static_cast<uint32_t>(rate));
    EXPECT_EQ(info->getBitsPerSample(), 16u);
    // For stereo this is 30000 * 2 * 2 = 120000 bytes.
    EXPECT_EQ(info->getSize(), frames * channels * 2);
    EXPECT_GT(info->getBitRate(), 0u);

    // Lossy, but the tone survives: the decoded signal stays close to the source.
    const std::vector<int16_t> pcm = decoded(sound);
    double error = 0, energy = 0;
    for (std::size_t i = 0; i < pcm.size(); ++i) {
      error += std::pow(pcm[i] - source[i], 2);
      energy += std::pow(source[i], 2);
    }
    // Dividing by the energy of the source makes the limit relative, so it holds for either
    // channel count.
    EXPECT_LT(error / energy, 0.01) << channels << " channels";
  }
}

TEST(OggSoundFileLoader, AStreamEndsAndRestartsAtTheFirstSample) {
  const std::string path = scratchDir() + "stream.ogg";
  writeOgg(path, 2, rate, sineWave(2, rate, frames, 300.0));
  StrSound sound;
  sound.open(path);
  const uint32_t size = sound.getInfo()->getSize();
  std::vector<uint8_t> whole(size + 100);
  // Requests of an odd size that do not align with the decoder's packets.
  uint32_t total = 0;
  // Each request is 1001 stereo frames, or 4004 bytes. As 29 * 4004 = 116116, the end of the
  // 120000 bytes falls inside a request.
  for (uint32_t got; (got = sound.read(whole.data() + total, 4 * 1001)) > 0;) total += got;
  EXPECT_EQ(total, size);
  // A finished stream keeps returning 0 and does not start over until restart is called.
  EXPECT_EQ(sound.read(whole.data(), 8), 0u);

  sound.restart();
  std::vector<uint8_t> again(4000);
  EXPECT_EQ(sound.read(again.data(), 4000), 4000u);
  EXPECT_TRUE(std::equal(again.begin(), again.end(), whole.begin()));
  EXPECT_EQ(sound.read(again.data(), 0), 0u);
}

TEST(OggSoundFileLoader, RefusesFilesThatAreNotWholeOggVorbis) {
  const std::string good = scratchDir() + "good.ogg";
  writeOgg(good, 1, rate, sineWave(1, rate, frames, 500.0));
  const std::string bytes = readFile(good);

  // All four share one message, so the label tells which case failed. The cut file begins as
  // genuine Ogg, so checking its opening bytes alone would not refuse it.
  const struct {
    const char *what;
    std::string content;
  } refused[] = {
      {"text", "this is not an ogg file at all"},
      {"a WAV file", wavFile(1, 8000, 8, patternBytes(1000))},
      {"empty", ""},
      {"cut inside the headers", bytes.substr(0, 60)},
  };
  for (const auto &c : refused) {
    const std::string path = writeFile(scratchDir() + "bad.ogg", c.content);
    StaticSound sound;
    EXPECT_EQ(errorOf([&] { sound.load(path); }), "Can't read ogg header info for file: " + path)
        << c.what;
    EXPECT_EQ(sound.getSamples(), nullptr);
  }
  const std::string missing = scratchDir() + "missing.ogg";
  StrSound stream;
  EXPECT_EQ(errorOf([&] { stream.open(missing); }), "Can't open ogg file: " + missing);
  uint8_t byte;
  // After a failed open the stream reads as ended.
  EXPECT_EQ(stream.read(&byte, 1), 0u);
}

TEST(OggSoundFileLoader, AFileCutInItsAudioLoadsWhatItHolds) {
  // Long enough for several audio pages after the codebooks, which fill the first 4 KB.
  constexpr std::size_t longFrames = 200000;
  const std::string good = scratchDir() + "whole.ogg";
  writeOgg(good, 1, rate, sineWave(1, rate, longFrames, 500.0));
  const std::string bytes = readFile(good);
  const std::string path =
      writeFile(scratchDir() + "cut.ogg", bytes.substr(0, bytes.size() * 3 / 4));

  StaticSound sound;
  sound.load(path);
  EXPECT_GT(sound.getInfo()->getSize(), 0u);
  // The uncut file would decode to 400000 bytes.
  EXPECT_LT(sound.getInfo()->getSize(), longFrames * 2);

  OggSoundFileLoader loader;
  SoundInfo info;
  loader.open(path, &info);
  std::vector<uint8_t> pcm(longFrames * 2);
  EXPECT_LE(loader.read(pcm.data(), static_cast<uint32_t>(pcm.size())), info.getSize());
  loader.close();
  // Closing twice must do no harm, and a closed loader gives no more bytes.
  loader.close();
  EXPECT_EQ(loader.read(pcm.data(), 2), 0u);
}

TEST(OggSoundFileLoader, AStaticSoundClaimingMoreThanItsAudioIsAsLongAsWhatDecodes) {
  // The last page claims more frames than the 500 encoded: 1500 more, or 2^31 - 1 in all, which
  // a buffer sized by the claim would take 4 GiB for.
  constexpr std::size_t frames = 500;
  // Two bytes a frame make this 4294967294, which still fits the 32-bit size.
  constexpr int64_t mostFrames = (int64_t{1} << 31) - 1;
  const std::vector<int16_t> source = sineWave(1, rate, frames, 500.0);
  for (const int64_t claimed : {int64_t{frames + 1500}, mostFrames}) {
    SCOPED_TRACE(claimed);
    const std::string path = scratchDir() + "claims_" + std::to_string(claimed) + ".ogg";
    writeOgg(path, 1, rate, source, 0.3f, claimed - static_cast<int64_t>(frames));
    OggSoundFileLoader loader;
    SoundInfo claim;
    loader.open(path, &claim);
    EXPECT_EQ(claim.getSize(), static_cast<uint32_t>(claimed * 2));
    loader.close();

    StaticSound sound;
    // The largest single allocation during the load is measured, because the final size alone
    // would not reveal a huge temporary buffer.
    const long long largest = largestAllocationOf([&] { sound.load(path); });
    ASSERT_GE(largest, 0) << "the build has no allocation hooks";
    // The decoder may add the rest of its last block, at most 1024 frames here.
    EXPECT_GE(sound.getInfo()->getSize(), frames * 2);
    // The limit is 1524 * 2 = 3048 bytes, below the 4000 that even the smaller claim announces, so
    // a size taken from the claim fails.
    EXPECT_LE(sound.getInfo()->getSize(), (frames + 1024) * 2);
    // No more than the loader's first piece, however much the file claims.
    EXPECT_LE(largest, 1LL << 20);
    const std::vector<int16_t> pcm = decoded(sound);
    // Vorbis is lossy, so the sample only has to come close to the source.
    EXPECT_NEAR(pcm[100], source[100], 1500);
  }
}

}  // namespace
