// The one abstract sound output of the engine, and the record that sizes its pools.
#pragma once

#include <cstdint>

namespace Shared {
namespace Sound {

class StaticSound;
class StrSound;

class SoundPlayerParams {
 public:
  // Bytes of one streaming buffer; only the DirectSound player uses it.
  uint32_t strBufferSize = 352400;
  // Streamed sounds that may play at once (setting "SoundStreamingBuffers").
  uint32_t strBufferCount = 4;
  // Static sounds that may play at once (setting "SoundStaticBuffers").
  uint32_t staticBufferCount = 8;
};

// play, stop, stopAllSounds and updateStreams do nothing until init succeeds.
class SoundPlayer {
 public:
  virtual ~SoundPlayer() { initOk = false; }

  virtual bool init(const SoundPlayerParams *params) = 0;
  virtual void end() = 0;
  // A fade-in of 0 ms starts at full volume.
  virtual void play(StrSound *strSound, int64_t fadeOn = 0) = 0;
  virtual void play(StaticSound *staticSound) = 0;
  // Stops every stream that plays this sound.
  virtual void stop(StrSound *strSound, int64_t fadeOff = 0) = 0;
  // Static sounds stop at once, streams with the fade.
  virtual void stopAllSounds(int64_t fadeOff = 0) = 0;
  // Refills stream buffers and advances fades; called regularly.
  virtual void updateStreams() = 0;
  virtual bool isInitOk() const { return initOk; }

 protected:
  bool initOk = false;
};

}  // namespace Sound
}  // namespace Shared
