/*
 * Runs the OpenAL player against openal-soft's silent output and checks which bytes it uploads,
 * which sources it keeps and how loud they are. The fixture writes small WAV files, opens them as
 * static or streamed sounds and hands raw pointers to the player, while the test owns the sounds.
 * An alBufferData defined here records each upload in a shared list before calling the library's
 * function. Fades read a clock that the tests set by hand, but playback runs in real time, so
 * sound lengths matter. The tests call updateStreams themselves to make new gains, fade states and
 * refills take effect.
 */
#include "sound/openal/sound_player_openal.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/sdl/ticks.h"
#include "sound/sound.h"
#include "support/sound_fixtures.h"
#include "support/test_support.h"

using Shared::Sound::SoundPlayerParams;
using Shared::Sound::StaticSound;
using Shared::Sound::StrSound;
using Shared::Sound::OpenAL::SoundPlayerOpenAL;
using Shared::Sound::OpenAL::streamBufferBytes;
using Shared::Sound::OpenAL::streamBufferCount;
using Shared::Sound::OpenAL::StreamSoundSource;
using namespace KorvaneTest;

namespace {

// Every block of PCM the player hands to OpenAL, in order.
struct Upload {
  ALenum format;
  // A copy of the data, so it can be compared after the call has returned; empty when the data
  // pointer was null.
  std::string bytes;
  ALsizei frequency;
};
// Shared by the tests of this file, so SetUp empties it; some tests clear it again midway to look
// at one later step alone.
std::vector<Upload> uploads;

}  // namespace

// Stands in front of the library's own entry point, records the bytes and passes them on, so
// that the tests see exactly what reaches the output.
extern "C" void alBufferData(ALuint buffer, ALenum format, const ALvoid *data, ALsizei size,
                             ALsizei frequency) {
  using Real = void (*)(ALuint, ALenum, const ALvoid *, ALsizei, ALsizei);
  // RTLD_NEXT skips this definition and finds the next one in library search order; a plain lookup
  // by name could return this very function and recurse without end. The static keeps the result,
  // so the lookup runs on the first call only.
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "alBufferData"));
  uploads.push_back({format,
                     data == nullptr ? std::string()
                                     : std::string(static_cast<const char *>(data),
                                                   static_cast<std::size_t>(size)),
                     frequency});
  real(buffer, format, data, size, frequency);
}

namespace {

// Milliseconds, read by the player through fakeTicks. Time stands still until a test assigns a new
// value, which makes the fade gains exact.
std::atomic<uint32_t> fakeMillis{0};
uint32_t fakeTicks() {
  return fakeMillis.load();
}

constexpr uint32_t rate = 8000;  // 8-bit mono: 204800 bytes are 25.6 s, so nothing drains

class SoundPlayerOpenALTest : public testing::Test {
 protected:
  void SetUp() override {
    // openal-soft's silent output, which still plays in real time.
    setenv("ALSOFT_DRIVERS", "null", 1);
    // One test sets this variable, and the environment outlives the test, so it has to be cleared
    // before the next player opens the default device.
    unsetenv("KORVANE_SOUND_DEVICE");
    uploads.clear();
    // With a start other than zero, code that took the clock value itself for elapsed time would
    // give wrong gains.
    fakeMillis = 1000;
    Shared::Platform::setTickSource(&fakeTicks);
  }
  void TearDown() override {
    // The player is destroyed while the fake clock is still installed; only afterwards is the tick
    // source taken away.
    player.reset();
    Shared::Platform::setTickSource(nullptr);
  }

  void start(const SoundPlayerParams &params = SoundPlayerParams()) {
    player = std::make_unique<SoundPlayerOpenAL>();
    ASSERT_TRUE(player->init(&params));
  }

  // Writes the file into the scratch directory and returns its path. With the defaults one byte is
  // one sample, so 8000 bytes last one second.
  std::string wav(const std::string &name, const std::string &pcm, uint16_t channels = 1,
                  uint16_t bits = 8, uint32_t samplesPerSecond = rate) {
    return writeFile(scratchDir() + name, wavFile(channels, samplesPerSecond, bits, pcm));
  }

  // Returns an opened stream that the caller must keep alive while the player uses it, as play()
  // is given only the raw pointer.
  std::unique_ptr<StrSound> stream(const std::string &path, float volume = 1.0f) {
    auto sound = std::make_unique<StrSound>();
    sound->open(path);
    sound->setVolume(volume);
    return sound;
  }

  StreamSoundSource &streamSource(std::size_t i) { return *player->getStreamSources().at(i); }

  float gainOf(const StreamSoundSource &source) {
    // A gain is never negative, so -1 would show that the query wrote nothing.
    ALfloat gain = -1;
    alGetSourcef(source.getSource(), AL_GAIN, &gain);
    return gain;
  }

  // Joins the uploads from the given index on, so that a gap or a repeated piece at a buffer edge
  // shows up as a plain string difference.
  std::string uploadedBytes(std::size_t from = 0) {
    std::string all;
    for (std::size_t i = from; i < uploads.size(); ++i) all += uploads[i].bytes;
    return all;
  }

  std::unique_ptr<SoundPlayerOpenAL> player;
};

// Builds the expected output of a sound followed by a looping one: head once, then loop until size
// is reached, cut to size. With "abc", "xy" and 6 the text grows to "abcxyxy" and is cut to
// "abcxyx". The loop part must not be empty when head is shorter than size, or the text would
// never grow.
std::string repeated(const std::string &head, const std::string &loop, std::size_t size) {
  std::string bytes = head;
  while (bytes.size() < size) bytes += loop;
  return bytes.substr(0, size);
}

// A failed init must leave an object whose other methods can still be called: they create no
// source and upload nothing.
TEST_F(SoundPlayerOpenALTest, AnUnknownDeviceLeavesThePlayerInert) {
  setenv("KORVANE_SOUND_DEVICE", "No Such Output Device", 1);
  SoundPlayerOpenAL inert;
  const SoundPlayerParams params;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(inert.init(&params));
  // The vendor line is printed even though init fails on the device name.
  EXPECT_NE(testing::internal::GetCapturedStdout().find("OpenAL Vendor: "), std::string::npos);
  EXPECT_FALSE(inert.isInitOk());

  StaticSound effect;
  effect.load(wav("effect.wav", patternBytes(800)));
  auto music = stream(wav("music.wav", patternBytes(800)));
  inert.play(&effect);
  inert.play(music.get(), 100);
  inert.stop(music.get(), 100);
  inert.stopAllSounds(100);
  inert.updateStreams();
  EXPECT_TRUE(inert.getStaticSources().empty());
  EXPECT_TRUE(inert.getStreamSources().empty());
  EXPECT_TRUE(uploads.empty());

  // Missing params raise an exception, unlike a missing device, which makes init return false.
  try {
    inert.init(nullptr);
    ADD_FAILURE() << "init without params must throw";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), "params == NULL");
  }
}

TEST_F(SoundPlayerOpenALTest, OpensTheDefaultOutputAgainAfterEnd) {
  start();
  EXPECT_TRUE(player->isInitOk());
  // After end() the same object must be able to open the device again and create new sources.
  player->end();
  EXPECT_FALSE(player->isInitOk());
  const SoundPlayerParams params;
  EXPECT_TRUE(player->init(&params));
  StaticSound effect;
  effect.load(wav("effect.wav", patternBytes(800)));
  player->play(&effect);
  EXPECT_EQ(player->getStaticSources().size(), 1u);
}

TEST_F(SoundPlayerOpenALTest, ANinthStaticSoundIsDroppedWhileEightPlay) {
  start();
  std::vector<std::unique_ptr<StaticSound>> effects;
  // The seed i gives each effect its own bytes, so every upload can be matched to its effect. At
  // 16000 bytes, or two seconds, the first eight are still playing when the ninth asks for a
  // source.
  for (unsigned i = 0; i < 9; ++i) {
    effects.push_back(std::make_unique<StaticSound>());
    // Two seconds each, a pattern of its own.
    effects.back()->load(wav("effect" + std::to_string(i) + ".wav", patternBytes(2 * rate, i)));
    effects.back()->setVolume(0.5f);
    player->play(effects.back().get());
  }
  ASSERT_EQ(player->getStaticSources().size(), 8u);
  for (const auto &source : player->getStaticSources()) EXPECT_TRUE(source->playing());
  // Eight uploads for nine calls: the ninth sound was turned away before any of its data reached
  // OpenAL.
  ASSERT_EQ(uploads.size(), 8u);
  for (unsigned i = 0; i < 8; ++i) {
    EXPECT_EQ(uploads[i].bytes, patternBytes(2 * rate, i));
    EXPECT_EQ(uploads[i].format, AL_FORMAT_MONO8);
    EXPECT_EQ(uploads[i].frequency, static_cast<ALsizei>(rate));
  }

  // Stopped at once, the sources are free again for the ninth.
  player->stopAllSounds(5000);
  for (const auto &source : player->getStaticSources()) EXPECT_FALSE(source->playing());
  player->play(effects[8].get());
  // The new upload comes last, at index 8, while the number of sources stays at 8, so a stopped
  // source was used again.
  ASSERT_EQ(uploads.size(), 9u);
  EXPECT_EQ(uploads[8].bytes, patternBytes(2 * rate, 8));
  EXPECT_EQ(player->getStaticSources().size(), 8u);
}

TEST_F(SoundPlayerOpenALTest, AFifthStreamIsRefusedWhileFourPlay) {
  start();
  std::vector<std::unique_ptr<StrSound>> streams;
  testing::internal::CaptureStderr();
  // The sounds last only half a second, but a stream without a successor loops, so the first four
  // keep their sources busy.
  for (int i = 0; i < 5; ++i) {
    const std::string name = std::to_string(i) + ".wav";
    streams.push_back(stream(wav(name, patternBytes(4000, i))));
    player->play(streams.back().get());
  }
  // The refusal is a message on stderr and not an exception, and it appears once, for the fifth
  // stream alone.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Couldn't play streaming sound: Too many stream sounds played at once\n");
  ASSERT_EQ(player->getStreamSources().size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(streamSource(i).getSound(), streams[i].get());
}

TEST_F(SoundPlayerOpenALTest, ThreeChannelsAreRefusedAndTheSourceStaysFree) {
  start();
  // The WAV reader accepts three channels; it is the player that finds no OpenAL format for them,
  // so loading succeeds and the error comes from play().
  const std::string path = wav("three.wav", patternBytes(600), 3, 16);
  StaticSound effect;
  effect.load(path);
  auto music = stream(path);
  testing::internal::CaptureStderr();
  player->play(&effect);
  player->play(music.get());
  // Adds nothing to the captured text: a source whose start failed holds no sound and is passed
  // over.
  player->updateStreams();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Couldn't play static sound: [[3] Sample format not supported in file: " + path +
                "]\nCouldn't play streaming sound: [3] Sample format not supported in file: " +
                path + "\n");
  EXPECT_TRUE(uploads.empty());
  // The source made for the refused stream stays in the list without a sound, and the good stream
  // below takes it instead of adding a second one.
  ASSERT_EQ(player->getStreamSources().size(), 1u);
  EXPECT_EQ(streamSource(0).getSound(), nullptr);

  auto good = stream(wav("good.wav", patternBytes(600)));
  player->play(good.get());
  EXPECT_EQ(player->getStreamSources().size(), 1u);
  EXPECT_EQ(streamSource(0).getSound(), good.get());
}

TEST_F(SoundPlayerOpenALTest, AShortStreamLoopsWithinEveryBufferWithoutAGap) {
  start();
  const std::string pcm = patternBytes(1000);
  auto music = stream(wav("short.wav", pcm));
  player->play(music.get());
  ASSERT_EQ(uploads.size(), streamBufferCount);
  for (const Upload &upload : uploads) {
    // Each buffer is filled to its full size, although the sound has only 1000 bytes, by starting
    // the sound again inside the buffer.
    EXPECT_EQ(upload.bytes.size(), streamBufferBytes);
    EXPECT_EQ(upload.format, AL_FORMAT_MONO8);
  }
  const std::size_t total = streamBufferCount * streamBufferBytes;
  // Byte 1000 of the joined uploads must be the first byte of the sound again, wherever the buffer
  // edges fall.
  EXPECT_EQ(uploadedBytes(), repeated(pcm, pcm, total));
}

TEST_F(SoundPlayerOpenALTest, AShortStreamHandsOverToItsSuccessorWithoutAGap) {
  start();
  const std::string first = patternBytes(1000);
  const std::string second = patternBytes(700, 100);
  auto intro = stream(wav("intro.wav", first), 0.6f);
  auto loop = stream(wav("loop.wav", second), 1.0f);
  intro->setNext(loop.get());
  player->play(intro.get());
  // The first sound takes bytes 0 to 999, the second starts at 1000 and, having no successor,
  // starts over at 1700.
  EXPECT_EQ(uploadedBytes(), repeated(first, second, streamBufferCount * streamBufferBytes));
  // The successor plays on at the volume the first one had.
  EXPECT_EQ(streamSource(0).getSound(), loop.get());
  EXPECT_FLOAT_EQ(loop->getVolume(), 0.6f);
}

TEST_F(SoundPlayerOpenALTest, AStreamWithNothingToPlayEndsInsteadOfLoopingForEver) {
  start();
  auto empty = stream(wav("empty.wav", ""));
  testing::internal::CaptureStderr();
  player->play(empty.get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Couldn't play streaming sound: Sound stream has no data to play: " +
                empty->getFileName() + "\n");
  EXPECT_EQ(streamSource(0).getSound(), nullptr);
  EXPECT_FALSE(streamSource(0).playing());

  // Two empty sounds that lead to each other end the same way...
  auto other = stream(wav("other.wav", ""));
  // A fill that moved on to the successor whenever a sound ran out would circle between these two
  // for ever, so it must notice that nothing was read.
  empty->setNext(other.get());
  other->setNext(empty.get());
  testing::internal::CaptureStderr();
  player->play(empty.get());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("has no data to play"), std::string::npos);

  // ...while an empty sound followed by one with data plays that one.
  const std::string pcm = patternBytes(900);
  auto tail = stream(wav("tail.wav", pcm));
  empty->setNext(tail.get());
  // Leaves only the uploads of the next play() in the list, so they can be compared from the first
  // byte.
  uploads.clear();
  player->play(empty.get());
  EXPECT_EQ(streamSource(0).getSound(), tail.get());
  EXPECT_EQ(uploadedBytes(), repeated(pcm, pcm, streamBufferCount * streamBufferBytes));
}

TEST_F(SoundPlayerOpenALTest, FadesFollowTheClock) {
  start();
  auto music = stream(wav("fade.wav", patternBytes(4000)), 0.8f);
  player->play(music.get(), 6000);
  StreamSoundSource &source = streamSource(0);
  EXPECT_FLOAT_EQ(gainOf(source), 0.0f);
  EXPECT_EQ(source.getFadeState(), StreamSoundSource::FadingOn);

  // Half of the 6000 ms fade has passed, so the gain is half the volume: 0.8 * 3000 / 6000 = 0.4.
  fakeMillis = 1000 + 3000;
  player->updateStreams();
  EXPECT_FLOAT_EQ(gainOf(source), 0.4f);
  // At exactly the fade length the gain is full but the state is still FadingOn; the state ends
  // one millisecond later, at 7001.
  fakeMillis = 1000 + 6000;
  player->updateStreams();
  EXPECT_FLOAT_EQ(gainOf(source), 0.8f);
  EXPECT_EQ(source.getFadeState(), StreamSoundSource::FadingOn);
  fakeMillis = 1000 + 6001;
  player->updateStreams();
  EXPECT_FLOAT_EQ(gainOf(source), 0.8f);
  EXPECT_EQ(source.getFadeState(), StreamSoundSource::NoFading);

  // Without a fade, volume changes reach the source on the next update.
  music->setVolume(0.5f);
  player->updateStreams();
  EXPECT_FLOAT_EQ(gainOf(source), 0.5f);

  fakeMillis = 10000;
  player->stop(music.get(), 2000);
  fakeMillis = 11500;
  player->updateStreams();
  // The fade-out starts from the current volume at the time of stop(): after 1500 of 2000 ms a
  // quarter is left, 0.5 * 0.25 = 0.125.
  EXPECT_FLOAT_EQ(gainOf(source), 0.125f);
  fakeMillis = 12000;
  player->updateStreams();
  EXPECT_FLOAT_EQ(gainOf(source), 0.0f);
  // At exactly 2000 ms the source is silent but still holds its sound; it is freed only once more
  // than the fade time has passed, at 12001.
  EXPECT_EQ(source.getSound(), music.get());
  EXPECT_TRUE(source.playing());
  fakeMillis = 12001;
  player->updateStreams();
  EXPECT_EQ(source.getSound(), nullptr);
  EXPECT_FALSE(source.playing());

  // The freed source takes the next stream.
  auto next = stream(wav("next.wav", patternBytes(4000)));
  player->play(next.get());
  EXPECT_EQ(player->getStreamSources().size(), 1u);
  EXPECT_EQ(source.getSound(), next.get());
  // The new stream gets its own volume and not the zero gain that the fade-out left on the source.
  EXPECT_FLOAT_EQ(gainOf(source), 1.0f);
}

// Jumps to 10 ms before the end of what is queued (48 kHz 8-bit mono) and lets it play out.
void playOut(StreamSoundSource &source) {
  // The offset counts over the whole queue, and 480 bytes are 10 ms at 48000 bytes a second. No
  // updateStreams runs meanwhile, so nothing is refilled and the source stops by itself.
  alSourcei(source.getSource(), AL_BYTE_OFFSET,
            static_cast<ALint>(streamBufferCount * streamBufferBytes - 480));
  // Bounds the wait, so that a source that never stops fails the assertion below instead of
  // hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (source.playing() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_FALSE(source.playing());
}

TEST_F(SoundPlayerOpenALTest, AStreamWhoseChainRunsOutWhilePlayingGoesIdle) {
  start();
  // Exactly what the first fill takes, then a successor that holds nothing.
  auto whole =
      stream(wav("whole.wav", patternBytes(streamBufferCount * streamBufferBytes), 1, 8, 48000));
  auto empty = stream(wav("nothing.wav", "", 1, 8, 48000));
  whole->setNext(empty.get());
  // The start succeeds because the first fill ends with the last byte of the first sound; the
  // empty successor is not needed until the update.
  player->play(whole.get());
  StreamSoundSource &source = streamSource(0);
  playOut(source);

  testing::internal::CaptureStderr();
  player->updateStreams();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error while updating sound stream: Sound stream has no data to play: " +
                empty->getFileName() + "\n");
  EXPECT_EQ(source.getSound(), nullptr);
  EXPECT_FALSE(source.playing());
  // The source lost its sound with the first error, so a second update must not report it again.
  testing::internal::CaptureStderr();
  player->updateStreams();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(SoundPlayerOpenALTest, AStreamThatRanDryRestartsWithItsMessage) {
  start();
  const std::string pcm = patternBytes(5000);
  auto music = stream(wav("dry.wav", pcm, 1, 8, 48000));
  player->play(music.get());
  StreamSoundSource &source = streamSource(0);
  playOut(source);

  // Drops the first fill, so that the list holds only what the restart uploads.
  uploads.clear();
  testing::internal::CaptureStderr();
  player->updateStreams();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Restarting audio source because of buffer underrun.\n");
  EXPECT_TRUE(source.playing());
  // Every played buffer was refilled, going on where the stream had stopped.
  ASSERT_EQ(uploads.size(), streamBufferCount);
  const std::size_t played = streamBufferCount * streamBufferBytes;
  // The expected bytes are the second half of a looped run twice as long as the queue, so the
  // refill must go on from the middle of the sound if that is where the first fill ended.
  EXPECT_EQ(uploadedBytes(), repeated(pcm, pcm, 2 * played).substr(played));
}

}  // namespace
