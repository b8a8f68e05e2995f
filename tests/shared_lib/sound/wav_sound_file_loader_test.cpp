/*
 * Checks the WAV reader through StaticSound, StrSound and the loader itself, on files built chunk
 * by chunk in memory and written to the scratch directory. Good layouts must give the right format
 * and exactly the bytes of the data chunk. Broken or cut files must give one of the fixed texts
 * below followed by the path, and the text shows how far the reader got. Sizes claimed inside a
 * file are never taken beyond what the file holds.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sdl/runtime_flags.h"
#include "sound/sound.h"
#include "sound/sound_file_loader.h"
#include "support/sound_fixtures.h"
#include "support/test_support.h"

using Shared::Sound::SoundInfo;
using Shared::Sound::StaticSound;
using Shared::Sound::StrSound;
using Shared::Sound::WavSoundFileLoader;
using namespace KorvaneTest;

namespace {

// The expected texts are compared in full with the path appended, so the spacing counts: this one
// has no space after the colon, the others do.
const char notRiff[] = "Not a valid wav file (first four bytes are not RIFF):";
const char notWave[] = "Not a valid wav file (wave data don't start by WAVE): ";
const char notFmt[] = "Not a valid wav file (first sub-chunk Id is not fmt): ";
const char badBits[] = "Bits per sample must be 8 or 16: ";
const char badSamples[] = "Error reading samples: ";

// Turns the samples into a string for comparison; a sound without samples gives an empty one
// instead of reading through null.
std::string samplesOf(const StaticSound &sound) {
  const auto *bytes = reinterpret_cast<const char *>(sound.getSamples());
  return bytes == nullptr ? std::string() : std::string(bytes, sound.getInfo()->getSize());
}

// One good file with the format and sample bytes expected from it; what labels the case in a
// failure.
struct Loadable {
  const char *what;
  std::string file;
  uint32_t channels, rate, bits;
  std::string pcm;  // what the sound must hold
};

TEST(WavSoundFileLoader, LoadsTheDataChunkOfEveryCommonLayout) {
  const std::string pcm8 = patternBytes(101);  // odd: the data chunk gets a pad byte
  const std::string pcm16 = patternBytes(400, 7);
  // The body has 8 + 4 + 5 = 17 bytes and is followed by a pad byte. A reader that skipped only 17
  // would look for the data chunk one byte too early.
  const std::string list = riffChunk("LIST", "INFOISFT" + le32(5) + "vrell");  // odd body
  const std::string fact = riffChunk("fact", le32(100));
  // The last argument of wavFormatBody adds bytes to the basic 16 of the format chunk, 2 for 18
  // and 24 for 40. The reader has to skip them to reach the next chunk.
  const Loadable cases[] = {
      {"8-bit mono", wavFile(1, 11025, 8, pcm8), 1, 11025, 8, pcm8},
      {"16-bit stereo", wavFile(2, 44100, 16, pcm16), 2, 44100, 16, pcm16},
      {"8-bit stereo", wavFile(2, 8000, 8, pcm16), 2, 8000, 8, pcm16},
      {"16-bit mono", wavFile(1, 22050, 16, pcm16), 1, 22050, 16, pcm16},
      {"18-byte format",
       riffWave(riffChunk("fmt ", wavFormatBody(2, 44100, 16, 2)) + riffChunk("data", pcm16)), 2,
       44100, 16, pcm16},
      {"40-byte format, fact before data",
       riffWave(riffChunk("fmt ", wavFormatBody(1, 48000, 16, 24)) + fact +
                riffChunk("data", pcm16)),
       1, 48000, 16, pcm16},
      {"odd-sized LIST before the data",
       riffWave(riffChunk("fmt ", wavFormatBody(1, 11025, 8)) + list + riffChunk("data", pcm8)), 1,
       11025, 8, pcm8},
      {"LIST after the data is not sound",
       riffWave(riffChunk("fmt ", wavFormatBody(1, 11025, 8)) + riffChunk("data", pcm8) + list), 1,
       11025, 8, pcm8},
  };
  for (const Loadable &c : cases) {
    const std::string path = writeFile(scratchDir() + "layout.wav", c.file);
    StaticSound sound;
    sound.load(path);
    const SoundInfo *info = sound.getInfo();
    EXPECT_EQ(info->getChannels(), c.channels) << c.what;
    EXPECT_EQ(info->getSamplesPerSecond(), c.rate) << c.what;
    EXPECT_EQ(info->getBitsPerSample(), c.bits) << c.what;
    // Despite its name the value is in bytes per second: 2 channels * 16 bits * 44100 / 8 =
    // 176400.
    EXPECT_EQ(info->getBitRate(), c.channels * c.bits * c.rate / 8) << c.what;
    EXPECT_EQ(samplesOf(sound), c.pcm) << c.what;
    EXPECT_EQ(sound.getFileName(), path) << c.what;
  }
}

// One broken file and the text it must fail with; the path is appended when the two are compared.
struct Refused {
  const char *what;
  std::string file;
  const char *error;
};

TEST(WavSoundFileLoader, RefusesBrokenFilesWithTheirTextAndThePath) {
  const std::string pcm = patternBytes(64);
  // The cases differ in how far the reader gets. Wrong marks at offsets 0, 8 and 12 each have
  // their own text, while a missing data chunk, or a chunk size that leads past the end of the
  // file, ends in the samples error. The data chunk behind the oversized LIST must not be found.
  const Refused cases[] = {
      {"not RIFF", "RIFX" + wavFile(1, 8000, 8, pcm).substr(4), notRiff},
      {"not WAVE", wavFile(1, 8000, 8, pcm).replace(8, 4, "AVI "), notWave},
      {"no format first", riffWave(riffChunk("data", pcm)), notFmt},
      {"24 bits", wavFile(2, 44100, 24, pcm), badBits},
      {"32 bits", wavFile(1, 44100, 32, pcm), badBits},
      {"no data chunk", riffWave(riffChunk("fmt ", wavFormatBody(1, 8000, 8))), badSamples},
      {"only a LIST after the format",
       riffWave(riffChunk("fmt ", wavFormatBody(1, 8000, 8)) + riffChunk("LIST", pcm)), badSamples},
      {"format size 0xFFFFFFFF",
       riffWave(riffChunkWithSize("fmt ", 0xFFFFFFFFu, wavFormatBody(1, 8000, 8)) +
                riffChunk("data", pcm)),
       badSamples},
      {"chunk before the data claims more than the file",
       riffWave(riffChunk("fmt ", wavFormatBody(1, 8000, 8)) +
                riffChunkWithSize("LIST", 0x7FFFFFFFu, pcm) + riffChunk("data", pcm)),
       badSamples},
  };
  for (const Refused &c : cases) {
    const std::string path = writeFile(scratchDir() + "broken.wav", c.file);
    StaticSound sound;
    // The whole text is compared, so nothing may follow the path.
    EXPECT_EQ(errorOf([&] { sound.load(path); }), c.error + path) << c.what;
    EXPECT_EQ(sound.getSamples(), nullptr) << c.what;
    EXPECT_EQ(sound.getFileName(), path) << c.what;
  }
  // A file that cannot be opened has a text of its own, apart from those for bad content.
  const std::string missing = scratchDir() + "missing.wav";
  StaticSound sound;
  EXPECT_EQ(errorOf([&] { sound.load(missing); }), "Error opening wav file: " + missing);
}

TEST(WavSoundFileLoader, EveryCutOfTheHeaderFailsWithTheTextOfWhereItStops) {
  const std::string whole = wavFile(1, 8000, 8, patternBytes(16));  // 44-byte header
  for (std::size_t cut = 0; cut <= 44; ++cut) {
    const std::string path = writeFile(scratchDir() + "cut.wav", whole.substr(0, cut));
    // The marks end at bytes 4, 12 and 16, and a cut before one of them gives its text: 10 bytes
    // still hold RIFF but not all of WAVE. From 16 on the marks are complete, and what is missing
    // is the format or the data chunk.
    const char *expected = cut < 4 ? notRiff : cut < 12 ? notWave : cut < 16 ? notFmt : badSamples;
    StaticSound sound;
    if (cut == 44) {
      // The whole header with a data size beyond the end: an empty sound.
      sound.load(path);
      EXPECT_EQ(sound.getInfo()->getSize(), 0u);
      continue;
    }
    EXPECT_EQ(errorOf([&] { sound.load(path); }), expected + path) << "cut at " << cut;
  }
}

TEST(WavSoundFileLoader, ADataSizeBeyondTheFileIsCutToWhatTheFileHolds) {
  const std::string pcm = patternBytes(980);
  const std::string file = riffWave(riffChunk("fmt ", wavFormatBody(1, 8000, 8)) +
                                    riffChunkWithSize("data", 0xFFFFFFF0u, pcm));
  // 12 bytes of RIFF header, 24 of format chunk, 8 of data header and 980 samples make 1024.
  ASSERT_EQ(file.size(), 1024u);
  const std::string path = writeFile(scratchDir() + "lying.wav", file);
  StaticSound sound;
  sound.load(path);
  // Nearly 4 GiB are claimed, but the size reported must be the 980 bytes present, as callers use
  // it as the length of the samples.
  EXPECT_EQ(sound.getInfo()->getSize(), pcm.size());
  EXPECT_EQ(samplesOf(sound), pcm);
}

TEST(WavSoundFileLoader, AStreamReadsUpToTheDataEndAndRestartsAtTheFirstSample) {
  const std::string pcm = patternBytes(300, 3);
  // A chunk stands on each side of the data, so the stream has to start after the first and stop
  // before the second.
  const std::string path = writeFile(
      scratchDir() + "stream.wav",
      riffWave(riffChunk("fmt ", wavFormatBody(1, 8000, 8)) + riffChunk("LIST", "INFOtail") +
               riffChunk("data", pcm) + riffChunk("LIST", "INFOafter data")));
  StrSound sound;
  sound.open(path);
  std::string read(400, '\0');
  uint8_t *out = reinterpret_cast<uint8_t *>(read.data());
  EXPECT_EQ(sound.read(out, 200), 200u);
  // A short count, 300 - 200 = 100, marks the end of the data; the bytes of the LIST chunk behind
  // it are not delivered.
  EXPECT_EQ(sound.read(out + 200, 200), 100u);
  EXPECT_EQ(read.substr(0, 300), pcm);
  // At the end read keeps returning zero and does not start over by itself; that takes a call to
  // restart.
  EXPECT_EQ(sound.read(out, 10), 0u);

  // Goes back to the first sample behind the headers, not to the start of the file.
  sound.restart();
  uint8_t first = 0;
  EXPECT_EQ(sound.read(&first, 1), 1u);
  EXPECT_EQ(first, static_cast<uint8_t>(pcm[0]));
}

TEST(WavSoundFileLoader, ALoaderClosedTwiceAndReadAfterCloseIsHarmless) {
  const std::string path = writeFile(scratchDir() + "c.wav", wavFile(1, 8000, 8, "abcd"));
  WavSoundFileLoader loader;
  SoundInfo info;
  loader.open(path, &info);
  EXPECT_EQ(loader.getFileName(), path);
  loader.close();
  loader.close();
  uint8_t byte = 0;
  EXPECT_EQ(loader.read(&byte, 1), 0u);
  // Restarting a closed loader does not open the file again, so the read after it still gives
  // nothing.
  loader.restart();
  EXPECT_EQ(loader.read(&byte, 1), 0u);
}

}  // namespace
