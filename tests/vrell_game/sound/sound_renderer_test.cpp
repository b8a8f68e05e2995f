/*
 * Checks the sound renderer against two kinds of player. With the OpenAL player, a replacement
 * alBufferData notes the start of each block on its way to the library, and the stream sources are
 * read back for their sound and gain; with a recording player, the calls themselves are compared.
 * Tests write the settings, call make, then init, and only then start the sound task if they want
 * one. Time comes from a counter the tests move by hand, except in the one that runs the task
 * against the real clock. The last test covers how a sound container picks its sounds.
 */
#include "sound/sound_renderer.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/common/simple_threads.h"
#include "platform/sdl/ticks.h"
#include "sound/openal/sound_player_openal.h"
#include "sound/sound.h"
#include "sound/sound_factory.h"
#include "sound/sound_player.h"
#include "support/game_settings_fixture.h"
#include "support/sound_fixtures.h"
#include "support/test_support.h"
#include "util/deterministic_math.h"

using Shared::Graphics::Vec3f;
using Shared::Platform::ScopedMutexLock;
using Shared::PlatformCommon::SimpleTaskThread;
using Shared::Sound::SoundFactory;
using Shared::Sound::SoundPlayer;
using Shared::Sound::SoundPlayerParams;
using Shared::Sound::StaticSound;
using Shared::Sound::StrSound;
using Shared::Sound::OpenAL::SoundPlayerOpenAL;
using Shared::Sound::OpenAL::StreamSoundSource;
using Vrell::Game::SoundContainer;
using Vrell::Game::SoundRenderer;
using namespace KorvaneTest;

namespace {

// The first bytes of every block of PCM handed to OpenAL, in order; the sound task adds to it too.
std::mutex uploadsMutex;
// Shared by the whole test program, so blocks from one test stay here until somebody takes them;
// SetUp empties it for that reason.
std::vector<std::string> uploads;

// Hands over the blocks recorded since the last call and leaves the list empty, so a test can look
// at one step at a time. The returned vector is built before the lock is released, so a block the
// task uploads meanwhile lands in the next batch.
std::vector<std::string> takeUploads() {
  std::lock_guard<std::mutex> lock(uploadsMutex);
  return std::move(uploads);
}

}  // namespace

// Stands in front of the library's own entry point and records what reaches the output.
extern "C" void alBufferData(ALuint buffer, ALenum format, const ALvoid *data, ALsizei size,
                             ALsizei frequency) {
  using Real = void (*)(ALuint, ALenum, const ALvoid *, ALsizei, ALsizei);
  // RTLD_NEXT finds the definition that comes after this one in the search order, which is the
  // library's. A plain call to alBufferData here would recurse into this function. The lookup
  // happens once, on the first upload.
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "alBufferData"));
  {
    // The block ends before the real call, so the lock covers only the list and is not held while
    // the library copies the data.
    std::lock_guard<std::mutex> lock(uploadsMutex);
    // At most 16 bytes are kept, enough to tell where in a file a block starts. A shorter block is
    // recorded at its own length instead of being read past its end.
    uploads.emplace_back(static_cast<const char *>(data), std::min<ALsizei>(size, 16));
  }
  real(buffer, format, data, size, frequency);
}

namespace {

// Atomic because the sound task may read the clock while the test thread moves it forward.
std::atomic<uint32_t> fakeMillis{0};
uint32_t fakeTicks() {
  return fakeMillis.load();
}

// What a player was asked to do, with the volume each sound had when it was handed over.
struct Call {
  std::string what;
  // Untyped so that static and streamed sounds fit the same record. It is only compared by
  // address, and is null for calls that concern no single sound.
  const void *sound;
  // Copied at the moment of the call, so a later change to the sound does not alter the record.
  // Calls that stop or update carry 0.
  float volume;
  int64_t fade;
};

// Plays nothing and appends one Call per request, in the order the renderer makes them. The list
// has no lock, so the tests using this player do not start the sound task.
class RecordingPlayer : public SoundPlayer {
 public:
  explicit RecordingPlayer(std::vector<Call> &calls) : calls(calls) {}
  bool init(const SoundPlayerParams *newParams) override {
    // Copied so that a test can still read the buffer counts and size after init has returned.
    params = *newParams;
    initOk = true;
    return initOk;
  }
  void end() override {}
  void play(StrSound *sound, int64_t fadeOn) override {
    calls.push_back({"play stream", sound, sound->getVolume(), fadeOn});
  }
  void play(StaticSound *sound) override {
    calls.push_back({"play static", sound, sound->getVolume(), 0});
  }
  void stop(StrSound *sound, int64_t fadeOff) override {
    calls.push_back({"stop", sound, 0.0f, fadeOff});
  }
  void stopAllSounds(int64_t fadeOff) override {
    calls.push_back({"stop all", nullptr, 0.0f, fadeOff});
  }
  void updateStreams() override { calls.push_back({"update", nullptr, 0.0f, 0}); }

  SoundPlayerParams params;

 private:
  // Belongs to the factory, so the record survives when the renderer drops or replaces its player.
  std::vector<Call> &calls;
};

class RecordingFactory : public SoundFactory {
 public:
  SoundPlayer *newSoundPlayer() override {
    last = new RecordingPlayer(calls);
    return last;
  }
  std::vector<Call> calls;
  // The player made last, for reading its params. The factory does not delete it, so the pointer
  // is only good while the renderer still holds that player.
  RecordingPlayer *last = nullptr;
};

// A renderer of its own for each test, with a way to put a recording factory in place.
class TestRenderer : public SoundRenderer {
 public:
  using SoundRenderer::getSoundPlayer;
  // A factory set here wins over any configured name, so it has to be in place before init, which
  // is where the choice is made. Left null, the real lookup runs, including its error for unknown
  // names.
  SoundFactory *chooseSoundFactory(const std::string &name) override {
    return factory != nullptr ? factory : SoundRenderer::chooseSoundFactory(name);
  }
  // The renderer exposes its mutex as const, but locking needs a mutable one.
  Shared::Platform::Mutex &lockOfRenderer() {
    return const_cast<Shared::Platform::Mutex &>(getMutex());
  }
  SoundFactory *factory = nullptr;
};

constexpr uint32_t rate = 8000;  // 8-bit mono: one 204800-byte buffer lasts 25.6 s

class SoundRendererTest : public testing::Test {
 protected:
  void SetUp() override {
    // OpenAL Soft reads this variable when it picks a backend; its null backend needs no sound
    // hardware, so the tests also run on machines without any.
    setenv("ALSOFT_DRIVERS", "null", 1);
    unsetenv("KORVANE_SOUND_DEVICE");
    fakeMillis = 1000;
    Shared::Platform::setTickSource(&fakeTicks);
    settings("FactorySound", "OpenAL");
    settings("SoundStaticBuffers", "8");
    settings("SoundStreamingBuffers", "4");
    settings("SoundVolumeFx", "80");
    settings("SoundVolumeMusic", "60");
    settings("SoundVolumeAmbient", "40");
    settings("ThreadedSoundStream", "true");
    // Throws away blocks an earlier test left in the global list.
    takeUploads();
  }
  // The order matters: the task works on the renderer through a plain pointer, so it must have
  // ended before the renderer goes. The fake clock stays in place until both are gone.
  void TearDown() override {
    stopTask();
    renderer.reset();
    Shared::Platform::setTickSource(nullptr);
  }

  // Writes to the program-wide settings. Every use here comes before make or is followed by
  // loadConfig, so the renderer under test sees the new value.
  void settings(const char *key, const std::string &value) {
    registeredGameSettings().setString(key, value, true);
  }
  // The setting is written before the renderer is constructed. A second call destroys the previous
  // renderer, so references to it become invalid and a task running on it must be stopped first.
  TestRenderer &make(bool threaded) {
    settings("ThreadedSoundStream", threaded ? "true" : "false");
    renderer = std::make_unique<TestRenderer>();
    return *renderer;
  }
  // The shell's sound task, for a threaded renderer.
  void startTask() {
    task = new SimpleTaskThread(renderer.get(), 0, 25, false);
    task->start();
  }
  void stopTask() {
    if (task != nullptr) Shared::PlatformCommon::stopAndDeleteTaskThread(task);
    // Lets a test stop the task itself and TearDown call this again without deleting it twice.
    task = nullptr;
  }

  // Writes the samples as an 8-bit mono file in the scratch directory and opens it; a repeated
  // name reuses the same path.
  std::unique_ptr<StrSound> stream(const std::string &name, const std::string &pcm) {
    auto sound = std::make_unique<StrSound>();
    sound->open(writeFile(scratchDir() + name, wavFile(1, rate, 8, pcm)));
    return sound;
  }
  // For use between init and cleanup with the OpenAL factory; at other times the renderer has no
  // such player.
  SoundPlayerOpenAL &openAL() {
    auto *player = dynamic_cast<SoundPlayerOpenAL *>(renderer->getSoundPlayer());
    EXPECT_NE(player, nullptr);
    return *player;
  }
  // The sound each stream source plays (null when idle) and its gain, read under the renderer's
  // lock: the task may be updating them.
  std::vector<std::pair<const StrSound *, float>> streams() {
    ScopedMutexLock lock(&renderer->lockOfRenderer());
    std::vector<std::pair<const StrSound *, float>> result;
    for (const auto &source : openAL().getStreamSources()) {
      // No source can have a negative gain, so -1 in a result means the query wrote nothing.
      ALfloat gain = -1;
      alGetSourcef(source->getSource(), AL_GAIN, &gain);
      result.emplace_back(source->getSound(), gain);
    }
    return result;
  }
  void update() { renderer->update(); }
  // The first line of the error an action raises (the rest is its stack trace).
  static std::string errorLine(const std::function<void()> &action) {
    const std::string text = errorOf(action);
    // A message without a line break is returned whole, as find then gives npos.
    return text.substr(0, text.find('\n'));
  }

  // Before the renderer: its player records here until the renderer is gone.
  RecordingFactory factory;
  std::unique_ptr<TestRenderer> renderer;
  SimpleTaskThread *task = nullptr;
};

TEST_F(SoundRendererTest, WithoutAFactoryNameThereIsNoPlayerAndEveryCallDoesNothing) {
  for (const char *name : {"None", ""}) {
    SCOPED_TRACE(name);
    settings("FactorySound", name);
    TestRenderer &sound = make(true);
    // Having no player counts as a successful start, so callers need no special case for silence.
    ASSERT_TRUE(sound.init(nullptr));
    EXPECT_TRUE(sound.wasInitOk());
    EXPECT_EQ(sound.getSoundPlayer(), nullptr);

    StaticSound effect;
    auto music = stream("music.wav", patternBytes(800));
    sound.playFx(&effect);
    EXPECT_FLOAT_EQ(effect.getVolume(), 0.8f) << "the volume is still written";
    sound.playFx(&effect, Vec3f(1, 2, 3), Vec3f(0, 0, 0));
    sound.playMusic(music.get());
    sound.playAmbient(music.get());
    sound.stopAmbient(music.get());
    sound.stopMusic(music.get());
    sound.stopAllSounds(100);
    sound.update();
    sound.playFx(nullptr);
    sound.playMusic(nullptr);
    EXPECT_TRUE(takeUploads().empty());
  }

  // Factory names are matched by case: SetUp's OpenAL is accepted, the same word in lower case is
  // an error that quotes the name.
  settings("FactorySound", "openal");
  TestRenderer &sound = make(true);
  EXPECT_EQ(errorLine([&] { sound.init(nullptr); }), "Unknown sound factory: [openal]");
}

TEST_F(SoundRendererTest, VolumesComeFromTheSettingsInPercent) {
  settings("SoundVolumeFx", "0");
  settings("SoundVolumeMusic", "0");
  settings("SoundVolumeAmbient", "0");
  TestRenderer &sound = make(false);
  EXPECT_TRUE(sound.isVolumeTurnedOff());
  EXPECT_FALSE(sound.runningThreaded());

  // One volume above zero is enough for the sound not to count as turned off.
  settings("SoundVolumeAmbient", "25");
  sound.loadConfig();
  EXPECT_FALSE(sound.isVolumeTurnedOff());
  EXPECT_FLOAT_EQ(sound.getAmbientVolume(), 0.25f);
  settings("SoundVolumeMusic", "70");
  sound.loadConfig();
  StrSound music;
  // Writes the volume into the sound itself and works although init was never called.
  sound.setMusicVolume(&music);
  EXPECT_FLOAT_EQ(music.getVolume(), 0.7f);
}

struct Mode {
  const char *name;
  bool threaded;
};

class SoundRendererOpenALTest : public SoundRendererTest, public testing::WithParamInterface<Mode> {
 protected:
  // init comes before the task starts, so the task does not begin on a renderer without its
  // player. Without a task nothing feeds the streams but the tests' own update calls, which they
  // make in both modes to get the same steps.
  TestRenderer &start() {
    TestRenderer &sound = make(GetParam().threaded);
    EXPECT_TRUE(sound.init(nullptr));
    EXPECT_TRUE(sound.wasInitOk());
    if (GetParam().threaded) startTask();
    return sound;
  }
};

TEST_P(SoundRendererOpenALTest, MusicRestartsAndPlaysAtTheMusicVolume) {
  TestRenderer &sound = start();
  // 300 distinct bytes: a buffer of the output holds the file many times over.
  auto music = stream("music.wav", patternBytes(300));
  uint8_t skipped[100];
  // Moves the read position to byte 100. Without a restart in playMusic the first block would
  // begin there and not match the start of the pattern.
  music->read(skipped, sizeof skipped);

  sound.playMusic(music.get());
  update();
  auto playing = streams();
  ASSERT_EQ(playing.size(), 1u);
  EXPECT_EQ(playing[0].first, music.get());
  EXPECT_FLOAT_EQ(playing[0].second, 0.6f);
  auto blocks = takeUploads();
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks[0], patternBytes(16)) << "music starts from its beginning";

  // Played again while it streams: from the beginning again, on one source only.
  sound.playMusic(music.get());
  update();
  playing = streams();
  // The second play may use another source and leave the first idle, so the sources holding the
  // music are counted instead of looking at index 0.
  int holding = 0;
  for (const auto &[playedSound, gain] : playing) {
    if (playedSound == music.get()) {
      ++holding;
      EXPECT_FLOAT_EQ(gain, 0.6f);
    }
  }
  EXPECT_EQ(holding, 1);
  blocks = takeUploads();
  ASSERT_FALSE(blocks.empty());
  EXPECT_EQ(blocks[0], patternBytes(16));

  sound.stopMusic(music.get());
  // Checked without an update in between: stopping music has no fade and takes effect at once.
  for (const auto &[playedSound, gain] : streams()) EXPECT_EQ(playedSound, nullptr);
}

TEST_P(SoundRendererOpenALTest, StopMusicAlsoStopsTheSuccessorItWentOnWith) {
  TestRenderer &sound = start();
  // The first is shorter than one buffer of the output: the fill goes on with the second.
  auto first = stream("first.wav", patternBytes(100));
  auto second = stream("second.wav", patternBytes(300, 7));
  first->setNext(second.get());
  sound.playMusic(first.get());
  auto playing = streams();
  ASSERT_EQ(playing.size(), 1u);
  // Makes sure the source has already moved on to the second sound, since otherwise stopping the
  // first would prove nothing about successors.
  ASSERT_EQ(playing[0].first, second.get());

  sound.stopMusic(first.get());
  EXPECT_EQ(streams()[0].first, nullptr);
}

TEST_P(SoundRendererOpenALTest, AmbientSoundsFadeInAndOutOverSixSeconds) {
  TestRenderer &sound = start();
  auto ambient = stream("wind.wav", patternBytes(300));
  sound.playAmbient(ambient.get());
  auto playing = streams();
  ASSERT_EQ(playing.size(), 1u);
  EXPECT_EQ(playing[0].second, 0.0f);

  // Half of the 6000 ms fade: 0.4 * 3000 / 6000 = 0.2. The next step ends at 6001 ms, just past
  // the fade, where the gain stays at the full 0.4.
  fakeMillis += 3000;
  update();
  EXPECT_NEAR(streams()[0].second, 0.2f, 1e-6);
  fakeMillis += 3001;
  update();
  EXPECT_FLOAT_EQ(streams()[0].second, 0.4f);

  sound.stopAmbient(ambient.get());
  // A quarter of the fade out: 0.4 * (1 - 1500 / 6000) = 0.3. The following 4501 ms bring the
  // total to 6001, after which the source must be idle.
  fakeMillis += 1500;
  update();
  playing = streams();
  EXPECT_EQ(playing[0].first, ambient.get()) << "still fading out";
  EXPECT_NEAR(playing[0].second, 0.3f, 1e-6);
  fakeMillis += 4501;
  update();
  EXPECT_EQ(streams()[0].first, nullptr);
}

TEST_P(SoundRendererOpenALTest, CleanupLeavesEveryCallInertAndInitWorksAgain) {
  TestRenderer &sound = start();
  auto music = stream("music.wav", patternBytes(300));
  sound.playMusic(music.get());
  sound.cleanup();
  EXPECT_EQ(sound.getSoundPlayer(), nullptr);
  // Drops the blocks the music uploaded before cleanup, so that the check for silence below sees
  // only what came after it.
  takeUploads();

  StaticSound effect;
  effect.load(writeFile(scratchDir() + "click.wav", wavFile(1, rate, 8, patternBytes(80))));
  sound.playFx(&effect);
  sound.playFx(&effect, Vec3f(0, 0, 0), Vec3f(1, 0, 0));
  sound.playMusic(music.get());
  sound.playAmbient(music.get());
  sound.stopMusic(music.get());
  sound.stopAllSounds(10);
  sound.update();
  EXPECT_TRUE(takeUploads().empty());

  ASSERT_TRUE(sound.init(nullptr));
  sound.playFx(&effect);
  EXPECT_EQ(openAL().getStaticSources().size(), 1u);
  // Exactly one block: the effect is uploaded whole, and the music from before cleanup does not
  // resume.
  EXPECT_EQ(takeUploads(), std::vector<std::string>{patternBytes(16)});
}

// Without the task the renderer takes no lock at all: a lock site would leave its owner text.
TEST_P(SoundRendererOpenALTest, TheLockIsTakenOnlyWhenThreaded) {
  TestRenderer &sound = start();
  // Ends the task first so that the owner text is not read while the task is changing it. The
  // renderer itself stays in its threaded mode.
  stopTask();
  StaticSound effect;
  effect.load(writeFile(scratchDir() + "click.wav", wavFile(1, rate, 8, patternBytes(80))));
  sound.playFx(&effect);
  EXPECT_EQ(sound.lockOfRenderer().getOwnerId().empty(), !GetParam().threaded);
}

INSTANTIATE_TEST_SUITE_P(Modes, SoundRendererOpenALTest,
                         testing::Values(Mode{"threaded", true}, Mode{"unthreaded", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// The volume is compared only when played is true.
struct PositionCase {
  Vec3f soundPos;
  Vec3f camPos;
  int fxPercent;
  bool played;
  float volume;
};

// Repeats the renderer's curve with the same deterministic functions, since the results are
// compared exactly. At distance 5 and volume 0.8, linear is 0.9 * 0.8 = 0.72, the inner logarithm
// is log10(7.48), about 0.874, and the result about 0.948.
float expectedPositionalVolume(float distance, float fxVolume) {
  namespace DetMath = Shared::Util::DetMath;
  const float linear = (1.0f - distance / 50.0f) * fxVolume;
  return DetMath::log10(1.0f + 9.0f * DetMath::log10(1.0f + 9.0f * linear));
}

TEST_F(SoundRendererTest, PositionalEffectsFadeWithTheirDistanceToTheCamera) {
  // Distance alone decides whether an effect is played: from 50 on it is dropped, while a volume
  // of 0 at distance 0 still reaches the player.
  const PositionCase cases[] = {
      {Vec3f(0, 0, 0), Vec3f(0, 0, 0), 100, true, 1.0f},
      {Vec3f(5, 5, 5), Vec3f(5, 5, 5), 0, true, 0.0f},
      {Vec3f(0, 0, 0), Vec3f(50, 0, 0), 100, false, 0},
      {Vec3f(10, 10, 10), Vec3f(10, 70, 10), 100, false, 0},
      {Vec3f(0, 0, 0), Vec3f(30, 40, 0), 100, false, 0},  // 50 exactly
      {Vec3f(1, 2, 3), Vec3f(4, 6, 3), 80, true, expectedPositionalVolume(5.0f, 0.8f)},
      {Vec3f(0, 0, 0), Vec3f(0, 0, 49), 100, true, expectedPositionalVolume(49.0f, 1.0f)},
      {Vec3f(0, 0, 0), Vec3f(1, 1, 1), 100, true,
       expectedPositionalVolume(Shared::Util::DetMath::sqrt(3.0f), 1.0f)},
  };
  for (const PositionCase &c : cases) {
    settings("SoundVolumeFx", std::to_string(c.fxPercent));
    TestRenderer &sound = make(false);
    sound.factory = &factory;
    ASSERT_TRUE(sound.init(nullptr));
    // Leaves only what playFx causes, whatever starting this renderer or destroying the previous
    // one recorded.
    factory.calls.clear();
    StaticSound effect;
    sound.playFx(&effect, c.soundPos, c.camPos);
    if (!c.played) {
      EXPECT_TRUE(factory.calls.empty());
      continue;
    }
    ASSERT_EQ(factory.calls.size(), 1u);
    EXPECT_EQ(factory.calls[0].what, "play static");
    EXPECT_EQ(factory.calls[0].volume, c.volume) << c.camPos.x << " " << c.camPos.z;
  }
  EXPECT_EQ(expectedPositionalVolume(0.0f, 1.0f), 1.0f);
}

TEST_F(SoundRendererTest, EachSoundGetsItsVolumeAndFadeAsItIsHandedOver) {
  settings("SoundStaticBuffers", "3");
  settings("SoundStreamingBuffers", "2");
  // Threaded by setting, but no task is started, so the single update in the record is the test's
  // own.
  TestRenderer &sound = make(true);
  sound.factory = &factory;
  ASSERT_TRUE(sound.init(nullptr));
  EXPECT_EQ(factory.last->params.staticBufferCount, 3u);
  EXPECT_EQ(factory.last->params.strBufferCount, 2u);
  EXPECT_EQ(factory.last->params.strBufferSize, 352400u);
  factory.calls.clear();

  StaticSound effect;
  StrSound music;
  StrSound ambient;
  sound.playFx(&effect);
  sound.playMusic(&music);
  sound.playAmbient(&ambient);
  sound.stopAmbient(&ambient);
  sound.stopAllSounds(250);
  sound.update();
  ASSERT_EQ(factory.calls.size(), 7u);
  // Six calls give seven records because playMusic first stops the sound without a fade and then
  // plays it. Only the ambient calls carry the 6000 ms fade.
  const Call expected[] = {{"play static", &effect, 0.8f, 0}, {"stop", &music, 0, 0},
                           {"play stream", &music, 0.6f, 0},  {"play stream", &ambient, 0.4f, 6000},
                           {"stop", &ambient, 0, 6000},       {"stop all", nullptr, 0, 250},
                           {"update", nullptr, 0, 0}};
  for (std::size_t i = 0; i < factory.calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(factory.calls[i].what, expected[i].what);
    EXPECT_EQ(factory.calls[i].sound, expected[i].sound);
    EXPECT_FLOAT_EQ(factory.calls[i].volume, expected[i].volume);
    EXPECT_EQ(factory.calls[i].fade, expected[i].fade);
  }
}

// The thread sanitizer's case: the task feeds the streams while this thread plays and stops.
TEST_F(SoundRendererTest, TheTaskFeedsTheStreamsWhileTheMainThreadPlaysAndStops) {
  Shared::Platform::setTickSource(nullptr);
  TestRenderer &sound = make(true);
  ASSERT_TRUE(sound.init(nullptr));
  startTask();
  auto music = stream("music.wav", patternBytes(300));
  auto ambient = stream("wind.wav", patternBytes(200, 3));
  StaticSound effect;
  effect.load(writeFile(scratchDir() + "click.wav", wavFile(1, rate, 8, patternBytes(80))));
  sound.playAmbient(ambient.get());
  for (int i = 0; i < 40; ++i) {
    sound.playMusic(music.get());
    // The camera moves away with i, at most to sqrt(1 + 4 + 39 * 39), about 39.1, so every effect
    // stays within the range of 50 and is really played.
    sound.playFx(&effect, Vec3f(0, 0, 0), Vec3f(1, 2, static_cast<float>(i)));
    sound.setMusicVolume(music.get());
    Shared::Platform::sleep(2);
    // Every fourth round, from i = 3 to 39, everything fades out over i milliseconds, so the
    // stopMusic that follows meets a sound that is already stopping.
    if (i % 4 == 3) sound.stopAllSounds(i);
    sound.stopMusic(music.get());
  }
  sound.stopAmbient(ambient.get());
  // init and cleanup replace the player under the task as well.
  ASSERT_TRUE(sound.init(nullptr));
  sound.playMusic(music.get());
  Shared::Platform::sleep(60);
  sound.cleanup();
  // Gives the task time to run on a renderer that has no player any more.
  Shared::Platform::sleep(30);
  stopTask();
  EXPECT_EQ(sound.getSoundPlayer(), nullptr);
}

TEST(SoundContainer, PicksNeverRepeatTheLastOneAndAreTheSameInEveryRun) {
  SoundContainer empty;
  EXPECT_EQ(empty.getRandSound(), nullptr);

  StaticSound sounds[5];
  SoundContainer one;
  one.add(&sounds[0]);
  // With a single sound there is no other choice, so repeating it is allowed here.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(one.getRandSound(), &sounds[0]);

  SoundContainer two;
  two.add(&sounds[0]);
  two.add(&sounds[1]);
  const StaticSound *last = two.getRandSound();
  for (int i = 0; i < 20; ++i) {
    const StaticSound *next = two.getRandSound();
    EXPECT_NE(next, last);
    last = next;
  }

  SoundContainer five;
  // Filled in the same order as the other container, it must give the same picks: the sequence
  // depends on nothing outside the container.
  SoundContainer again;
  for (auto &s : sounds) {
    five.add(&s);
    again.add(&s);
  }
  std::vector<int> picks;
  for (int i = 0; i < 200; ++i) {
    // The container returns pointers into the array, so the difference is the index of the sound.
    const int pick = static_cast<int>(five.getRandSound() - sounds);
    EXPECT_EQ(again.getRandSound(), &sounds[pick]);
    if (!picks.empty()) {
      EXPECT_NE(pick, picks.back());
    }
    picks.push_back(pick);
  }
  // Picks of the default-seeded generator: a change here changes what every player hears.
  EXPECT_EQ(std::vector<int>(picks.begin(), picks.begin() + 8), (std::vector<int>{1, 4, 0, 2, 3, 0, 1, 2}));
}

}  // namespace
