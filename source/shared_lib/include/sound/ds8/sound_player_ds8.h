// The second sound output, over DirectSound 8: fixed pools of buffer slots made in init, static
// sounds played once from a buffer of their own, and each stream through one looping buffer that
// updateStreams refills behind the play cursor. The linear volume 0..1 becomes an attenuation in
// hundredths of a decibel. No setting selects this player; on this platform the DirectSound layer
// keeps its sound inside the process.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sdl/chrono.h"
#include "platform/win32/direct_sound.h"
#include "sound/sound_factory.h"
#include "sound/sound_player.h"

namespace Shared {
namespace Sound {

class Sound;

namespace Ds8 {

// log10(volume × 9 + 1) × 10000 − 10000, truncated and clamped to [−10000, 0]: 0 is silence,
// 1 full volume.
int32_t toAttenuation(float volume);

// A slot of a pool. Slots are values that the pools copy; copying or destroying one releases
// nothing, end does.
class SoundBuffer {
 public:
  virtual ~SoundBuffer() = default;
  // Stops and releases the DirectSound buffer and empties the slot.
  virtual void end();

  Platform::IDirectSoundBuffer8 *getDsBuffer() const { return dsBuffer; }
  Sound *getSound() const { return sound; }
  uint32_t getSize() const { return size; }
  // The buffer's status flags; 0 for an empty slot.
  uint32_t getStatus() const;
  bool isPlaying() const;
  bool isLost() const;

 protected:
  // A buffer of size bytes in the format of the sound; throws korvane_runtime_error and leaves
  // the slot without one.
  void createDsBuffer(Platform::IDirectSound8 *directSound, const Sound *formatOf);

  Platform::IDirectSoundBuffer8 *dsBuffer = nullptr;
  Sound *sound = nullptr;
  uint32_t size = 0;
};

class StaticSoundBuffer : public SoundBuffer {
 public:
  // Takes the sound and a buffer of its size, positioned at 0, and copies the samples in.
  void fill(Platform::IDirectSound8 *directSound, StaticSound *staticSound);
  // Once, at the sound's volume.
  void play();
};

class StrSoundBuffer : public SoundBuffer {
 public:
  enum State { sIdle = 0, sFadingOn = 1, sPlaying = 2, sFadingOff = 3, sStopped = 4 };

  void end() override;
  // Takes the stream (and a buffer) and fills the whole buffer from its start; a slot that holds
  // this stream already keeps its data and position.
  void init(Platform::IDirectSound8 *directSound, StrSound *strSound, uint32_t strBufferSize);
  // Loops; a fade other than 0 ms starts silent.
  void play(int64_t fadeOn);
  // Advances the fade and refills what the cursor has played since the last refill.
  void update();
  void stop(int64_t fadeOff);

  State getState() const { return state; }
  uint32_t getLastPlayCursor() const { return lastPlayCursor; }

 private:
  void refresh();
  // Reads the stream into the bytes, switching once to its next (or to itself, restarted) when
  // it runs out.
  void readChunk(uint8_t *address, uint32_t length);
  void setVolume(float volume);
  StrSound *stream() const;

  uint32_t lastPlayCursor = 0;
  State state = sIdle;
  Platform::Chrono chrono;
  int64_t fade = 0;  // ms
};

class SoundPlayerDs8 : public SoundPlayer {
 public:
  SoundPlayerDs8() = default;
  // Releases the DirectSound object, and with it every buffer still in a slot.
  ~SoundPlayerDs8() override;
  SoundPlayerDs8(const SoundPlayerDs8 &) = delete;
  SoundPlayerDs8 &operator=(const SoundPlayerDs8 &) = delete;

  bool init(const SoundPlayerParams *params) override;
  // stopAllSounds without fade.
  void end() override;
  void play(StrSound *strSound, int64_t fadeOn = 0) override;
  // Not played when every slot is busy.
  void play(StaticSound *staticSound) override;
  void stop(StrSound *strSound, int64_t fadeOff = 0) override;
  // Everything ends at once: the fade has no effect.
  void stopAllSounds(int64_t fadeOff = 0) override;
  void updateStreams() override;

  Platform::IDirectSound8 *getDirectSound() const { return directSound; }
  const std::vector<StaticSoundBuffer> &getStaticSoundBuffers() const { return staticSoundBuffers; }
  const std::vector<StrSoundBuffer> &getStrSoundBuffers() const { return strSoundBuffers; }

 private:
  StaticSoundBuffer *findStaticSoundBuffer(StaticSound *staticSound);
  StrSoundBuffer *findStrSoundBuffer();
  void releaseDirectSound();

  Platform::IDirectSound8 *directSound = nullptr;
  std::vector<StaticSoundBuffer> staticSoundBuffers;
  std::vector<StrSoundBuffer> strSoundBuffers;
  SoundPlayerParams params;
};

class SoundFactoryDs8 : public SoundFactory {
 public:
  SoundPlayer *newSoundPlayer() override { return new SoundPlayerDs8(); }
};

}  // namespace Ds8
}  // namespace Sound
}  // namespace Shared
