// The DirectSound 8 calls of the Windows-shaped layer, as an in-process buffer model: buffers hold
// their PCM bytes, lock in two pieces at the wrap, and have a play cursor that the platform's tick
// counter (getTicks, replaceable by tests) advances at the buffer's byte rate. Volume, looping,
// playing and lost status behave as a sound card's buffer would, but no sound leaves the process.
// Main thread only, like the player built on it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace Shared {
namespace Platform {

using HRESULT = int32_t;
using HWND = void *;

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
constexpr HRESULT DSERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

inline bool FAILED(HRESULT result) {
  return result < 0;
}

constexpr uint16_t WAVE_FORMAT_PCM = 1;

constexpr uint32_t DSSCL_PRIORITY = 2;
constexpr uint32_t DSBCAPS_CTRLVOLUME = 0x80;
constexpr uint32_t DSBPLAY_LOOPING = 0x1;
constexpr uint32_t DSBLOCK_FROMWRITECURSOR = 0x1;
constexpr uint32_t DSBLOCK_ENTIREBUFFER = 0x2;
constexpr uint32_t DSBSTATUS_PLAYING = 0x1;
constexpr uint32_t DSBSTATUS_BUFFERLOST = 0x2;
constexpr uint32_t DSBSTATUS_LOOPING = 0x4;

// Attenuation in hundredths of a decibel: silence to full volume.
constexpr int32_t DSBVOLUME_MIN = -10000;
constexpr int32_t DSBVOLUME_MAX = 0;
// Buffer sizes in bytes, and playback rates in frames per second, that a buffer accepts.
constexpr uint32_t DSBSIZE_MIN = 4;
constexpr uint32_t DSBSIZE_MAX = 0x0FFFFFFF;
constexpr uint32_t DSBFREQUENCY_MIN = 100;
constexpr uint32_t DSBFREQUENCY_MAX = 200000;

struct WAVEFORMATEX {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
};

// dwSize must be sizeof(DSBUFFERDESC). Only secondary buffers (with a format) exist here.
struct DSBUFFERDESC {
  uint32_t dwSize = 0;
  uint32_t dwFlags = 0;
  uint32_t dwBufferBytes = 0;
  uint32_t dwReserved = 0;
  const WAVEFORMATEX *lpwfxFormat = nullptr;
};

// The interfaces a buffer answers to in QueryInterface.
enum DirectSoundInterfaceId { IID_IDirectSoundBuffer, IID_IDirectSoundBuffer8 };

class IDirectSound8;

// Reference counted: the last Release destroys it. Its creator destroys whatever buffers are left
// when it is released itself, as the sound card's object does.
class IDirectSoundBuffer {
 public:
  IDirectSoundBuffer(const IDirectSoundBuffer &) = delete;
  IDirectSoundBuffer &operator=(const IDirectSoundBuffer &) = delete;

  HRESULT QueryInterface(DirectSoundInterfaceId id, void **object);
  uint32_t AddRef();
  uint32_t Release();

  HRESULT GetStatus(uint32_t *status);
  // The PCM format the buffer was made with.
  HRESULT GetFormat(WAVEFORMATEX *result);
  // The write cursor is the play cursor: nothing here is ahead of what is heard.
  HRESULT GetCurrentPosition(uint32_t *playCursor, uint32_t *writeCursor);
  HRESULT SetCurrentPosition(uint32_t position);
  // Up to bytes from offset; the part past the buffer's end comes as the second piece, from 0.
  // One lock at a time; a lost buffer cannot be locked.
  HRESULT Lock(uint32_t offset, uint32_t bytes, void **audio1, uint32_t *audioBytes1, void **audio2,
               uint32_t *audioBytes2, uint32_t flags);
  HRESULT Unlock(void *audio1, uint32_t audioBytes1, void *audio2, uint32_t audioBytes2);
  HRESULT SetVolume(int32_t volume);
  HRESULT GetVolume(int32_t *volume);
  // Plays from the current position, once or looping; a lost buffer cannot play.
  HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags);
  HRESULT Stop();

  // What the system does to a buffer when another program takes the sound card: it stops and
  // reports itself lost.
  void markLost();

 protected:
  IDirectSoundBuffer(IDirectSound8 *owner, const DSBUFFERDESC &description);
  ~IDirectSoundBuffer() = default;

 private:
  friend class IDirectSound8;

  // Bytes the clock has moved the cursor since playStartTicks, in whole frames.
  uint64_t bytesPlayed() const;
  // A buffer played once that the clock has taken to its end stops there and goes back to 0.
  void settle();
  // The play cursor now.
  uint32_t cursor();

  IDirectSound8 *owner;
  uint32_t flags;
  WAVEFORMATEX format;
  std::vector<uint8_t> data;
  uint32_t refCount = 1;
  int32_t volume = DSBVOLUME_MAX;
  bool playing = false;
  bool looping = false;
  bool lost = false;
  bool locked = false;
  void *lockedAudio1 = nullptr;
  // The cursor at playStartTicks (or where it stopped), in bytes.
  uint32_t position = 0;
  uint32_t playStartTicks = 0;
};

class IDirectSoundBuffer8 : public IDirectSoundBuffer {
 private:
  friend class IDirectSound8;
  IDirectSoundBuffer8(IDirectSound8 *owner, const DSBUFFERDESC &description)
      : IDirectSoundBuffer(owner, description) {}
  ~IDirectSoundBuffer8() = default;
};

class IDirectSound8 {
 public:
  IDirectSound8(const IDirectSound8 &) = delete;
  IDirectSound8 &operator=(const IDirectSound8 &) = delete;

  uint32_t AddRef();
  // The last one destroys the object and every buffer it made.
  uint32_t Release();
  // There is no other program to share the output with: every level succeeds.
  HRESULT SetCooperativeLevel(HWND window, uint32_t level);
  // PCM of 1 or 2 channels, 8 or 16 bits, at DSBFREQUENCY_MIN to DSBFREQUENCY_MAX frames per
  // second, with a consistent block alignment and byte rate, and DSBSIZE_MIN to DSBSIZE_MAX bytes.
  HRESULT CreateSoundBuffer(const DSBUFFERDESC *description, IDirectSoundBuffer **buffer,
                            void *outer);

  // The buffers alive now.
  std::size_t getBufferCount() const { return buffers.size(); }

 private:
  friend HRESULT DirectSoundCreate8(const void *device, IDirectSound8 **directSound, void *outer);
  friend class IDirectSoundBuffer;

  IDirectSound8() = default;
  ~IDirectSound8();
  void destroy(IDirectSoundBuffer *buffer);

  struct BufferDeleter {
    void operator()(IDirectSoundBuffer8 *buffer) const;
  };
  std::vector<std::unique_ptr<IDirectSoundBuffer8, BufferDeleter>> buffers;
  uint32_t refCount = 1;
};

// device: null for the default output, the only one there is.
HRESULT DirectSoundCreate8(const void *device, IDirectSound8 **directSound, void *outer);
// No window system counterpart: there is no active window to name.
HWND GetActiveWindow();

}  // namespace Platform
}  // namespace Shared
