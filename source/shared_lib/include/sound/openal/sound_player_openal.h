// The sound output the program uses: static sounds from a pool of OpenAL sources, streamed sounds
// from a second pool, each stream decoded piece by piece into a ring of queued buffers that
// updateStreams keeps full. Streams loop (or go on with their successor) until stopped, fade in
// and out, and restart when the output ran dry. Only the gain of a source is ever set.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sdl/chrono.h"
#include "sound/sound_factory.h"
#include "sound/sound_player.h"

namespace Shared {
namespace Sound {

class Sound;

namespace OpenAL {

// Buffers queued per stream, and the PCM bytes of each (ten of them hold about 11.6 s of
// 44.1 kHz 16-bit stereo).
constexpr std::size_t streamBufferCount = 10;
constexpr uint32_t streamBufferBytes = 204800;
// A whole number of frames of every accepted format (1 or 2 channels of 8 or 16 bits), so that
// no fill ever splits a sample.
static_assert(streamBufferBytes % 4 == 0);

class SoundSource {
 public:
  SoundSource();
  virtual ~SoundSource();
  SoundSource(const SoundSource &) = delete;
  SoundSource &operator=(const SoundSource &) = delete;

  // Playing or paused.
  bool playing();
  void stop();
  ALuint getSource() const { return source; }

 protected:
  void unQueueBuffers();

  ALuint source = 0;
};

class StaticSoundSource : public SoundSource {
 public:
  ~StaticSoundSource() override;
  // Plays once.
  void play(StaticSound *sound);

 private:
  bool bufferAllocated = false;
  ALuint buffer = 0;
};

class StreamSoundSource : public SoundSource {
 public:
  enum FadeState { NoFading = 0, FadingOn = 1, FadingOff = 2 };

  StreamSoundSource();
  ~StreamSoundSource() override;

  void play(StrSound *sound, int64_t fadeOn);
  void update();
  // Without fade (0 or less) the source is idle at once; otherwise when the fade has passed.
  void stop(int64_t fadeOff);
  using SoundSource::stop;

  // Null while idle.
  StrSound *getSound() const { return sound; }
  FadeState getFadeState() const { return fadeState; }

 private:
  void fillBufferAndQueue(ALuint buffer);
  void becomeIdle();
  // For a failed start or refill: an error of its own is only logged, so that the caller raises
  // the first one.
  void becomeIdleAfterError();

  StrSound *sound = nullptr;
  std::array<ALuint, streamBufferCount> buffers{};
  ALenum format = 0;
  FadeState fadeState = NoFading;
  Shared::Platform::Chrono chrono;
  int64_t fade = 0;  // ms
  // The PCM of one refill, kept so that a refill does not allocate.
  std::vector<uint8_t> block;
};

class SoundPlayerOpenAL : public SoundPlayer {
 public:
  SoundPlayerOpenAL();
  ~SoundPlayerOpenAL() override;

  bool init(const SoundPlayerParams *params) override;
  void end() override;
  void play(StrSound *strSound, int64_t fadeOn = 0) override;
  void play(StaticSound *staticSound) override;
  void stop(StrSound *strSound, int64_t fadeOff = 0) override;
  void stopAllSounds(int64_t fadeOff = 0) override;
  void updateStreams() override;

  const std::vector<std::unique_ptr<StaticSoundSource>> &getStaticSources() const {
    return staticSources;
  }
  const std::vector<std::unique_ptr<StreamSoundSource>> &getStreamSources() const {
    return streamSources;
  }

 private:
  StaticSoundSource *findStaticSoundSource();
  StreamSoundSource *findStreamSoundSource();
  void printOpenALInfo();
  void checkAlcError(const std::string &message);

  ALCdevice *device = nullptr;
  ALCcontext *context = nullptr;
  std::vector<std::unique_ptr<StaticSoundSource>> staticSources;
  std::vector<std::unique_ptr<StreamSoundSource>> streamSources;
  SoundPlayerParams params;
};

class SoundFactoryOpenAL : public SoundFactory {
 public:
  SoundPlayer *newSoundPlayer() override { return new SoundPlayerOpenAL(); }
};

}  // namespace OpenAL
}  // namespace Sound
}  // namespace Shared
