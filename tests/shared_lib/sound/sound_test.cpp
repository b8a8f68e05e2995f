/*
 * Checks how StaticSound and StrSound choose a reader, what they hold after a reload, a failed
 * load or a load in headless mode, and how a player is obtained through SoundInterface. Most cases
 * write a small file, load it and compare the text that errorOf returns, which is "(no error)"
 * when nothing was thrown. The headless flag and the SoundInterface factory are global state, so
 * the tests that change them put them back.
 */
#include "sound/sound.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/sdl/runtime_flags.h"
#include "sound/sound_factory.h"
#include "sound/sound_interface.h"
#include "sound/sound_player.h"
#include "support/sound_fixtures.h"
#include "support/test_support.h"

using Shared::Platform::RuntimeFlags;
using Shared::Sound::SoundFactoryNone;
using Shared::Sound::SoundInterface;
using Shared::Sound::SoundPlayerParams;
using Shared::Sound::StaticSound;
using Shared::Sound::StrSound;
using namespace KorvaneTest;

namespace {

// Keeps only the message itself when more lines follow it. Text without a line break comes back
// whole, since find then returns npos.
std::string firstLine(const std::string &text) {
  return text.substr(0, text.find('\n'));
}

// The key is what follows the last dot, with its case kept, so "WAV" finds no reader. Without a
// dot the whole path becomes the key. The mp3 file is never written, yet the error is the same, so
// the reader is chosen before the file is opened.
TEST(SoundFileLoaderFactory, TheExtensionChoosesTheReaderExactly) {
  const std::string wav = wavFile(1, 8000, 8, "abcd");
  writeFile(scratchDir() + "x.WAV", wav);
  writeFile(scratchDir() + "noext", wav);
  const struct {
    std::string path;
    std::string key;
  } cases[] = {
      {scratchDir() + "x.WAV", "WAV"},
      {scratchDir() + "noext", scratchDir() + "noext"},
      {scratchDir() + "x.wav.mp3", "mp3"},
  };
  for (const auto &c : cases) {
    StaticSound sound;
    EXPECT_EQ(firstLine(errorOf([&] { sound.load(c.path); })),
              "Unknown class identifier: " + c.key);
    StrSound stream;
    EXPECT_EQ(firstLine(errorOf([&] { stream.open(c.path); })),
              "Unknown class identifier: " + c.key);
  }
}

TEST(Sound, ReloadingReplacesTheOldContentAndAFailedLoadKeepsNoFormat) {
  const std::string first = writeFile(scratchDir() + "a.wav", wavFile(2, 44100, 16, "abcdefgh"));
  const std::string second = writeFile(scratchDir() + "b.wav", wavFile(1, 8000, 8, "xyz"));
  StaticSound sound;
  sound.load(first);
  sound.load(second);
  EXPECT_EQ(sound.getInfo()->getChannels(), 1u);
  // Sample data has no terminating zero, so the length is given.
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(sound.getSamples()), 3), "xyz");

  // The four bytes pass the RIFF check and the load fails after it, when the old samples must
  // already be gone.
  const std::string broken = writeFile(scratchDir() + "c.wav", "RIFF");
  EXPECT_NE(errorOf([&] { sound.load(broken); }), "(no error)");
  EXPECT_EQ(sound.getSamples(), nullptr);
  EXPECT_EQ(sound.getInfo()->getSize(), 0u);
  // The name is that of the failed file, not of the last one that loaded.
  EXPECT_EQ(sound.getFileName(), broken);
}

TEST(Sound, AStaticSoundDecodingToMoreThan256MiBIsRefusedNamingTheFile) {
  // Sparse files: the data chunk claims everything; the files hold one byte more than the
  // bound, and exactly the bound.
  const std::size_t bound = StaticSound::maxStaticSoundBytes;
  for (const std::size_t pcmBytes : {bound + 1, bound}) {
    SCOPED_TRACE(pcmBytes);
    const std::string path = scratchDir() + "long" + std::to_string(pcmBytes) + ".wav";
    // The claimed data size is cut to what the file holds, so the length set by resize_file
    // decides how much the sound decodes to.
    const std::string header = riffWave(riffChunk("fmt ", wavFormatBody(1, 8000, 8)) +
                                        riffChunkWithSize("data", 0xffffffffu, ""));
    writeFile(path, header);
    std::filesystem::resize_file(path, header.size() + pcmBytes);

    StaticSound sound;
    const std::string error = errorOf([&] { sound.load(path); });
    if (pcmBytes > bound) {
      EXPECT_EQ(error, "Sound decodes to more than 268435456 bytes: " + path);
      EXPECT_EQ(sound.getSamples(), nullptr);
      EXPECT_EQ(sound.getInfo()->getSize(), 0u);
    } else {
      EXPECT_EQ(error, "(no error)");
      // The bound itself is still allowed; one byte more is refused.
      EXPECT_EQ(sound.getInfo()->getSize(), bound);
    }
  }
}

TEST(Sound, HeadlessModeOpensNothing) {
  // The flag is static and would change how later tests load sounds, so it is set back at the end.
  RuntimeFlags::headless = true;
  // A path that does not exist: any open would fail.
  const std::string missing = scratchDir() + "missing.wav";
  StaticSound sound;
  EXPECT_EQ(errorOf([&] { sound.load(missing); }), "(no error)");
  EXPECT_EQ(sound.getSamples(), nullptr);
  EXPECT_EQ(sound.getInfo()->getSize(), 0u);
  EXPECT_EQ(sound.getInfo()->getChannels(), 0u);
  EXPECT_EQ(sound.getFileName(), missing);

  StrSound stream;
  EXPECT_EQ(errorOf([&] { stream.open(scratchDir() + "missing.ogg"); }), "(no error)");
  uint8_t buffer[16];
  // With no file opened, read gives zero bytes and restart has nothing to do; neither may fail.
  EXPECT_EQ(stream.read(buffer, sizeof(buffer)), 0u);
  stream.restart();
  RuntimeFlags::headless = false;
}

TEST(SoundInterface, TheSilentFactoryMakesNoPlayer) {
  const SoundPlayerParams params;
  EXPECT_EQ(params.strBufferSize, 352400u);
  EXPECT_EQ(params.strBufferCount, 4u);
  EXPECT_EQ(params.staticBufferCount, 8u);

  SoundFactoryNone none;
  EXPECT_EQ(none.newSoundPlayer(), nullptr);
  SoundInterface &interface = SoundInterface::getInstance();
  EXPECT_EQ(&interface, &SoundInterface::getInstance());
  // Without a factory the result is null, the same as with the silent one.
  EXPECT_EQ(interface.newSoundPlayer(), nullptr);
  interface.setFactory(&none);
  EXPECT_EQ(interface.newSoundPlayer(), nullptr);
  // The interface outlives this test but the factory is a local, so the pointer is taken back
  // before it dangles.
  interface.setFactory(nullptr);
}

}  // namespace
