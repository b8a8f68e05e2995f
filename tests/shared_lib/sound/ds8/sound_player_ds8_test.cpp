/*
 * Runs the sound player on a fake clock and reads the resulting buffers back: their bytes, play
 * cursor, volume and slot state. Sounds are written as small WAV files, loaded, and handed to the
 * player by raw pointer. Time moves only when a test changes fakeMillis, and stream refills and
 * fades are then carried out by calling updateStreams. Comparing the live buffer count with the
 * slots in use shows whether replaced buffers were released.
 */
#include "sound/ds8/sound_player_ds8.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/sdl/ticks.h"
#include "sound/sound.h"
#include "support/sound_fixtures.h"
#include "support/test_support.h"

using namespace Shared::Platform;
using Shared::Sound::SoundPlayerParams;
using Shared::Sound::StaticSound;
using Shared::Sound::StrSound;
using Shared::Sound::Ds8::SoundPlayerDs8;
using Shared::Sound::Ds8::StrSoundBuffer;
using Shared::Sound::Ds8::toAttenuation;
using namespace KorvaneTest;

namespace {

// The clock is a global because the tick source is a plain function, which cannot capture a
// fixture member.
uint32_t fakeMillis = 0;
uint32_t fakeTicks() {
  return fakeMillis;
}

// 8-bit mono at 1000 frames a second: one byte of PCM is one millisecond of play.
constexpr uint32_t rate = 1000;
// A stream buffer of one second.
constexpr uint32_t streamBytes = 1000;

// Locking the entire buffer from offset 0 returns it as one piece, so the second pointer has
// nothing to copy. A failed lock gives a text that matches no expected PCM, so the comparison
// fails readably instead of reading through a null pointer.
std::string bytesOf(IDirectSoundBuffer8 *buffer) {
  void *audio1 = nullptr;
  void *audio2 = nullptr;
  uint32_t bytes1 = 0;
  uint32_t bytes2 = 0;
  if (buffer->Lock(0, 0, &audio1, &bytes1, &audio2, &bytes2, DSBLOCK_ENTIREBUFFER) != DS_OK) {
    return "(not locked)";
  }
  std::string bytes(static_cast<const char *>(audio1), bytes1);
  buffer->Unlock(audio1, bytes1, audio2, bytes2);
  return bytes;
}

uint32_t cursorOf(IDirectSoundBuffer8 *buffer) {
  uint32_t play = 0;
  buffer->GetCurrentPosition(&play, nullptr);
  return play;
}

int32_t volumeOf(IDirectSoundBuffer8 *buffer) {
  // DirectSound volumes run from -10000 to 0, so a 1 that survives the call shows that no volume
  // was read.
  int32_t volume = 1;
  buffer->GetVolume(&volume);
  return volume;
}

class SoundPlayerDs8Test : public testing::Test {
 protected:
  void SetUp() override {
    // Earlier tests leave the clock advanced, so each one starts again at 1000. The fake source
    // goes in before init, so the player sees no real time at all.
    fakeMillis = 1000;
    setTickSource(&fakeTicks);
    params.strBufferSize = streamBytes;
    player = std::make_unique<SoundPlayerDs8>();
    ASSERT_TRUE(player->init(&params));
  }
  void TearDown() override {
    // The player goes first, so anything its teardown reads of the time still comes from the fake
    // clock.
    player.reset();
    setTickSource(nullptr);
  }

  // The rate is fixed, so only the default format plays one byte a millisecond. A 16-bit stereo
  // frame takes 4 bytes, which makes a second of play 4000 bytes.
  std::string wav(const std::string &name, const std::string &pcm, uint16_t channels = 1,
                  uint16_t bits = 8) {
    return writeFile(scratchDir() + name, wavFile(channels, rate, bits, pcm));
  }
  // The caller owns the sound. A slot records just its address, so the test must keep it alive
  // while it plays or is compared with getSound.
  std::unique_ptr<StaticSound> effect(const std::string &name, const std::string &pcm) {
    auto sound = std::make_unique<StaticSound>();
    sound->load(wav(name, pcm));
    sound->setVolume(1.0f);
    return sound;
  }
  std::unique_ptr<StrSound> stream(const std::string &name, const std::string &pcm,
                                   float volume = 1.0f, uint16_t channels = 1, uint16_t bits = 8) {
    auto sound = std::make_unique<StrSound>();
    sound->open(wav(name, pcm, channels, bits));
    sound->setVolume(volume);
    return sound;
  }

  const StrSoundBuffer &streamSlot(std::size_t i) { return player->getStrSoundBuffers().at(i); }
  std::size_t liveBuffers() { return player->getDirectSound()->getBufferCount(); }

  // Apart from the stream buffer size these stay at their defaults, and the tests count on those:
  // eight static slots and four stream slots.
  SoundPlayerParams params;
  std::unique_ptr<SoundPlayerDs8> player;
};

TEST(SoundPlayerDs8Volume, MapsTheLinearVolumeToHundredthsOfADecibel) {
  // The expected values follow (log10(1 + 9v) - 1) * 10000. For 0.25 that is (0.51188 - 1) *
  // 10000, or -4881. The result needs a lower bound too: -0.05 still has a logarithm, but would
  // come out near -12596.
  const struct {
    float volume;
    int32_t attenuation;
  } cases[] = {
      {0.0f, -10000},
      {0.25f, -4881},  // log10(3.25) = 0.51188
      {0.5f, -2596},   // log10(5.5) = 0.74036
      {1.0f, 0},
      {1.5f, 0},         // louder than full is full
      {-0.05f, -10000},  // below silence is silence
      {-1.0f, -10000},   // the logarithm of a negative number
      {std::numeric_limits<float>::quiet_NaN(), -10000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.volume);
    EXPECT_EQ(toAttenuation(c.volume), c.attenuation);
  }
}

TEST(SoundPlayerDs8Init, WantsItsParamsAndSizesThePoolsFromThem) {
  SoundPlayerDs8 player;
  StaticSound effect;
  player.play(&effect);  // nothing before init
  EXPECT_EQ(player.getDirectSound(), nullptr);
  try {
    player.init(nullptr);
    ADD_FAILURE() << "init without params must throw";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "params == NULL");
  }
  // The failed init must leave the player reusable, since the same object is initialized properly
  // below.
  EXPECT_FALSE(player.isInitOk());

  SoundPlayerParams params;
  params.staticBufferCount = 3;
  params.strBufferCount = 2;
  ASSERT_TRUE(player.init(&params));
  EXPECT_EQ(player.getStaticSoundBuffers().size(), 3u);
  EXPECT_EQ(player.getStrSoundBuffers().size(), 2u);
  ASSERT_NE(player.getDirectSound(), nullptr);
}

// Each effect lasts 500 ms and the clock stands still during the loop, so all eight slots are
// still playing when the ninth arrives. That call has to return quietly: it neither throws nor
// cuts off a running sound.
TEST_F(SoundPlayerDs8Test, ANinthStaticSoundIsNotPlayedWhileEightPlay) {
  std::vector<std::unique_ptr<StaticSound>> effects;
  for (unsigned i = 0; i < 9; ++i) {
    effects.push_back(effect("effect" + std::to_string(i) + ".wav", patternBytes(500, i)));
    player->play(effects.back().get());
  }
  ASSERT_EQ(liveBuffers(), 8u);
  const auto &slots = player->getStaticSoundBuffers();
  for (unsigned i = 0; i < 8; ++i) {
    EXPECT_EQ(slots[i].getSound(), effects[i].get());
    EXPECT_TRUE(slots[i].isPlaying());
    EXPECT_EQ(bytesOf(slots[i].getDsBuffer()), patternBytes(500, i));
    EXPECT_EQ(volumeOf(slots[i].getDsBuffer()), 0);
  }

  // Half a second later every effect has played out once; the ninth takes the first slot.
  fakeMillis += 500;
  for (const auto &slot : slots) EXPECT_FALSE(slot.isPlaying());
  player->play(effects[8].get());
  EXPECT_EQ(slots[0].getSound(), effects[8].get());
  EXPECT_EQ(bytesOf(slots[0].getDsBuffer()), patternBytes(500, 8));
  EXPECT_TRUE(slots[0].isPlaying());
  // Still eight: handing the first slot to another sound must not leave its former buffer alive.
  EXPECT_EQ(liveBuffers(), 8u);
}

TEST_F(SoundPlayerDs8Test, AStaticSoundPlaysAgainFromTheSlotThatHoldsItAndALostSlotIsRemade) {
  auto first = effect("first.wav", patternBytes(500));
  auto second = effect("second.wav", patternBytes(500, 7));
  player->play(first.get());
  player->play(second.get());
  const auto &slots = player->getStaticSoundBuffers();
  IDirectSoundBuffer8 *secondBuffer = slots[1].getDsBuffer();
  // Both sounds have now played out, so slot 0 is free as well. The second sound returning to slot
  // 1 shows that the slot already holding a sound is preferred to the first free one.
  fakeMillis += 500;

  // The slot still holds the second sound and its bytes: it plays from them, at the new volume.
  second->setVolume(0.5f);
  player->play(second.get());
  EXPECT_EQ(slots[1].getDsBuffer(), secondBuffer);
  EXPECT_TRUE(slots[1].isPlaying());
  EXPECT_EQ(volumeOf(secondBuffer), -2596);
  EXPECT_FALSE(slots[0].isPlaying());

  // A lost buffer goes before a free one is reused.
  slots[1].getDsBuffer()->markLost();
  auto third = effect("third.wav", patternBytes(500, 3));
  player->play(third.get());
  EXPECT_EQ(slots[0].getSound(), first.get());
  EXPECT_EQ(slots[1].getSound(), third.get());
  EXPECT_FALSE(slots[1].isLost());
  EXPECT_EQ(bytesOf(slots[1].getDsBuffer()), patternBytes(500, 3));
  // Remaking the lost slot must release the old buffer, otherwise three would be alive here.
  EXPECT_EQ(liveBuffers(), 2u);
}

TEST_F(SoundPlayerDs8Test, AFormatTheBufferCannotTakeThrowsAndLeavesTheSlotFree) {
  StaticSound wide;
  const std::string path = wav("three.wav", patternBytes(600), 3, 16);
  wide.load(path);
  // Just the 36 characters of the expected text are compared, so whatever the message adds after
  // them is left open.
  EXPECT_EQ(errorOf([&] { player->play(&wide); }).substr(0, 36),
            "Failed to create direct sound buffer");
  // The slot must not keep a sound whose buffer was never made. The valid effect below then lands
  // in this same slot.
  EXPECT_EQ(player->getStaticSoundBuffers()[0].getSound(), nullptr);
  EXPECT_EQ(liveBuffers(), 0u);

  auto good = effect("good.wav", patternBytes(100));
  player->play(good.get());
  EXPECT_EQ(player->getStaticSoundBuffers()[0].getSound(), good.get());
}

TEST_F(SoundPlayerDs8Test, RefillsPutTheNextBytesBehindTheCursorAcrossTheWrap) {
  const std::string head = patternBytes(2500);
  const std::string tail = patternBytes(900, 50);
  auto music = stream("music.wav", head, 0.5f);
  auto next = stream("next.wav", tail, 1.0f);
  music->setNext(next.get());
  player->play(music.get());
  IDirectSoundBuffer8 *buffer = streamSlot(0).getDsBuffer();
  ASSERT_NE(buffer, nullptr);
  std::string expected = head.substr(0, 1000);
  EXPECT_EQ(bytesOf(buffer), expected);
  EXPECT_EQ(streamSlot(0).getState(), StrSoundBuffer::sPlaying);
  EXPECT_EQ(volumeOf(buffer), -2596);

  // A refill overwrites the bytes played since the previous one, from the last cursor up to the
  // current one. In the first step the cursor goes from 0 to 600, so bytes 0 to 599 receive the
  // stream's bytes 1000 to 1599. In the second, 600 + 700 = 1300 wraps to 300. The last step does
  // not move the clock and must write nothing.
  const struct {
    uint32_t advanceMillis;
    uint32_t cursor;
    // Where in the buffer the refill goes and what it puts there.
    uint32_t from;
    std::string bytes;
  } steps[] = {
      {600, 600, 0, head.substr(1000, 600)},
      // 700 bytes from 600: 400 to the end, then 300 from the start.
      {700, 300, 600, head.substr(1600, 700)},
      // The first stream runs out after 200 bytes; its successor, restarted, gives the rest.
      {500, 800, 300, head.substr(2300, 200) + tail.substr(0, 300)},
      {0, 800, 800, ""},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.cursor);
    // Every step stays under 1000 ms. A full lap would bring the cursor back to the same place,
    // where it looks like no progress.
    fakeMillis += step.advanceMillis;
    player->updateStreams();
    EXPECT_EQ(cursorOf(buffer), step.cursor);
    EXPECT_EQ(streamSlot(0).getLastPlayCursor(), step.cursor);
    for (std::size_t i = 0; i < step.bytes.size(); ++i) {
      expected[(step.from + i) % streamBytes] = step.bytes[i];
    }
    EXPECT_EQ(bytesOf(buffer), expected);
  }
  // One switch: the successor is the slot's stream now, at the volume the first one had.
  EXPECT_EQ(streamSlot(0).getSound(), next.get());
  // The successor was created at full volume, so the 0.5 must have been carried over at the
  // switch, which keeps the loudness from jumping.
  EXPECT_FLOAT_EQ(next->getVolume(), 0.5f);
  EXPECT_EQ(liveBuffers(), 1u);
}

TEST_F(SoundPlayerDs8Test, PlayingTheStreamASlotHoldsRestartsNeitherItsDataNorItsPosition) {
  const std::string pcm = patternBytes(3000);
  auto music = stream("music.wav", pcm);
  player->play(music.get());
  IDirectSoundBuffer8 *buffer = streamSlot(0).getDsBuffer();
  fakeMillis += 400;
  // This refill replaces the 400 bytes just played. With the 1000 loaded by play, the stream has
  // now given 1400.
  player->updateStreams();
  player->stop(music.get());
  EXPECT_EQ(streamSlot(0).getState(), StrSoundBuffer::sStopped);
  EXPECT_FALSE(streamSlot(0).isPlaying());
  const std::string before = bytesOf(buffer);
  // Time that passes while the stream is stopped must not move the cursor, which is still expected
  // at 400 below.
  fakeMillis += 300;

  player->play(music.get());
  EXPECT_EQ(streamSlot(0).getDsBuffer(), buffer);
  EXPECT_EQ(bytesOf(buffer), before);
  EXPECT_EQ(cursorOf(buffer), 400u);
  EXPECT_TRUE(streamSlot(0).isPlaying());
  EXPECT_EQ(streamSlot(0).getState(), StrSoundBuffer::sPlaying);
  // The stream was not restarted either: it goes on after the 1400 bytes it gave.
  uint8_t following = 0;
  ASSERT_EQ(music->read(&following, 1), 1u);
  EXPECT_EQ(following, static_cast<uint8_t>(pcm[1400]));
}

TEST_F(SoundPlayerDs8Test, AnotherStreamKeepsTheSlotsBufferUnlessItsFormatDiffers) {
  auto first = stream("first.wav", patternBytes(3000));
  auto same = stream("same.wav", patternBytes(3000, 9));
  auto stereo = stream("stereo.wav", patternBytes(3000, 4), 1.0f, 2, 16);
  player->play(first.get());
  IDirectSoundBuffer8 *buffer = streamSlot(0).getDsBuffer();
  player->stop(first.get());

  // A stopped slot is free for another stream. With the same format the buffer object stays, but
  // its contents are replaced and it plays from the start.
  player->play(same.get());
  EXPECT_EQ(streamSlot(0).getDsBuffer(), buffer);
  EXPECT_EQ(bytesOf(buffer), patternBytes(3000, 9).substr(0, streamBytes));
  EXPECT_EQ(cursorOf(buffer), 0u);
  player->stop(same.get());

  player->play(stereo.get());
  WAVEFORMATEX format;
  ASSERT_EQ(streamSlot(0).getDsBuffer()->GetFormat(&format), DS_OK);
  EXPECT_EQ(format.nChannels, 2u);
  EXPECT_EQ(format.wBitsPerSample, 16u);
  // The buffer size is set in bytes, not in time: 1000 bytes are just 250 frames of 16-bit stereo,
  // a quarter of a second.
  EXPECT_EQ(bytesOf(streamSlot(0).getDsBuffer()), patternBytes(3000, 4).substr(0, streamBytes));
  // The mono buffer had to be released when the stereo one was made.
  EXPECT_EQ(liveBuffers(), 1u);
}

TEST_F(SoundPlayerDs8Test, StreamsFadeInAndOutThroughTheVolumeMap) {
  // At 20000 bytes the stream far outlasts the roughly three seconds of fades, so its end cannot
  // disturb the states checked here.
  auto music = stream("music.wav", patternBytes(20000), 0.8f);
  player->play(music.get(), 1000);
  IDirectSoundBuffer8 *buffer = streamSlot(0).getDsBuffer();
  EXPECT_EQ(volumeOf(buffer), -10000);
  EXPECT_TRUE(streamSlot(0).isPlaying());

  struct FadeStep {
    uint32_t atMillis;  // since the fade began
    float volume;
    StrSoundBuffer::State state;
  };
  // The start time is taken when follow is called, so it must come right after the play or stop
  // that begins the fade, before the clock moves.
  const auto follow = [&](const std::vector<FadeStep> &steps) {
    const uint32_t start = fakeMillis;
    for (const FadeStep &step : steps) {
      SCOPED_TRACE(step.atMillis);
      fakeMillis = start + step.atMillis;
      player->updateStreams();
      EXPECT_EQ(volumeOf(buffer), toAttenuation(step.volume));
      EXPECT_EQ(streamSlot(0).getState(), step.state);
    }
  };
  // The fade is linear towards the stream's own volume: 250 of 1000 ms gives 0.8 * 0.25 = 0.2. At
  // exactly 1000 ms the slot still counts as fading, and it changes state only once the time is
  // exceeded.
  follow({{250, 0.2f, StrSoundBuffer::sFadingOn},
          {1000, 0.8f, StrSoundBuffer::sFadingOn},
          {1001, 0.8f, StrSoundBuffer::sPlaying}});
  player->stop(music.get(), 2000);
  // Fading out runs the other way: after 500 of 2000 ms, three quarters of 0.8 remain, which is
  // 0.6.
  follow({{500, 0.6f, StrSoundBuffer::sFadingOff},
          {2000, 0.0f, StrSoundBuffer::sFadingOff},
          {2001, 0.0f, StrSoundBuffer::sStopped}});
  EXPECT_FALSE(streamSlot(0).isPlaying());

  // Without a fade a stream stops at once; stopAllSounds ends every slot whatever the fade.
  player->play(music.get());
  EXPECT_EQ(streamSlot(0).getState(), StrSoundBuffer::sPlaying);
  // The finished fade left the buffer silent, so play has to set the volume again from the stream.
  EXPECT_EQ(volumeOf(buffer), toAttenuation(0.8f));
  auto effectSound = effect("effect.wav", patternBytes(400));
  player->play(effectSound.get());
  player->stopAllSounds(3000);
  EXPECT_EQ(streamSlot(0).getDsBuffer(), nullptr);
  EXPECT_EQ(streamSlot(0).getState(), StrSoundBuffer::sIdle);
  EXPECT_EQ(player->getStaticSoundBuffers()[0].getDsBuffer(), nullptr);
  EXPECT_EQ(liveBuffers(), 0u);
}

TEST_F(SoundPlayerDs8Test, ALostStreamBufferFailsItsRefillAndItsSlotIsRemadeForTheNextStream) {
  auto music = stream("music.wav", patternBytes(3000));
  player->play(music.get());
  // Lost after it played 300 bytes that still wait for their refill.
  fakeMillis += 300;
  streamSlot(0).getDsBuffer()->markLost();
  // The refill's error reaches the caller; the slot keeps its stream until it is reused.
  EXPECT_EQ(errorOf([&] { player->updateStreams(); }).substr(0, 34),
            "Failed to Lock direct sound buffer");
  EXPECT_EQ(streamSlot(0).getSound(), music.get());

  auto other = stream("other.wav", patternBytes(3000, 6));
  // Three untouched slots are free, yet the lost one must be chosen and rebuilt. The buffer count
  // of 1 at the end confirms that the lost buffer was released.
  player->play(other.get());
  EXPECT_EQ(streamSlot(0).getSound(), other.get());
  EXPECT_FALSE(streamSlot(0).isLost());
  EXPECT_TRUE(streamSlot(0).isPlaying());
  EXPECT_EQ(bytesOf(streamSlot(0).getDsBuffer()), patternBytes(3000, 6).substr(0, streamBytes));
  EXPECT_EQ(liveBuffers(), 1u);
}

TEST_F(SoundPlayerDs8Test, EveryStreamSlotBusyLeavesTheNextStreamUnplayed) {
  std::vector<std::unique_ptr<StrSound>> streams;
  // The clock does not move, so the first four streams are still playing when the fifth asks for a
  // slot. It is dropped without an error and replaces none of them.
  for (int i = 0; i < 5; ++i) {
    streams.push_back(stream(std::to_string(i) + ".wav", patternBytes(2000, i)));
    player->play(streams.back().get());
  }
  ASSERT_EQ(player->getStrSoundBuffers().size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(streamSlot(i).getSound(), streams[i].get());
  EXPECT_EQ(liveBuffers(), 4u);
}

}  // namespace
