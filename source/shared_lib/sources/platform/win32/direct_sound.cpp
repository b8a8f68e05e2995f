/*
 * Keeps DirectSound buffers in plain memory and works out their play cursors from the millisecond
 * clock; none of this code outputs sound. DirectSoundCreate8 makes the device object,
 * CreateSoundBuffer makes buffers that the device owns, and a buffer's last Release goes back to
 * the device to be deleted. Play stores a start position and a start tick, and later calls derive
 * the cursor from these two, so the end of a one-shot buffer is noticed only when a method asks.
 * No mutex is taken, so calls on one device and its buffers must not overlap.
 */
#include "platform/win32/direct_sound.h"

#include <algorithm>

#include "platform/sdl/ticks.h"

namespace Shared {
namespace Platform {

namespace {

constexpr uint64_t millisPerSecond = 1000;

// Later arithmetic relies on this check: bytesPlayed takes a remainder by nBlockAlign, which must
// not be zero. 16-bit stereo gives 2 * 16 / 8 = 4 bytes a frame, and at 44100 Hz the byte rate
// must then be exactly 176400.
bool isPlayablePcm(const WAVEFORMATEX &format) {
  if (format.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (format.nChannels != 1 && format.nChannels != 2) return false;
  if (format.wBitsPerSample != 8 && format.wBitsPerSample != 16) return false;
  if (format.nSamplesPerSec < DSBFREQUENCY_MIN || format.nSamplesPerSec > DSBFREQUENCY_MAX) {
    return false;
  }
  const uint32_t frameBytes = format.nChannels * format.wBitsPerSample / 8u;
  return format.nBlockAlign == frameBytes &&
         format.nAvgBytesPerSec == format.nSamplesPerSec * frameBytes;
}

}  // namespace

// ===================== IDirectSoundBuffer =====================

IDirectSoundBuffer::IDirectSoundBuffer(IDirectSound8 *owner, const DSBUFFERDESC &description)
    : owner(owner),
      flags(description.dwFlags),
      format(*description.lpwfxFormat),
      data(description.dwBufferBytes, 0) {}

HRESULT IDirectSoundBuffer::QueryInterface(DirectSoundInterfaceId id, void **object) {
  if (object == nullptr) return DSERR_INVALIDPARAM;
  switch (id) {
    case IID_IDirectSoundBuffer:
      *object = this;
      break;
    case IID_IDirectSoundBuffer8:
      // Every buffer made here is a version 8 buffer.
      *object = static_cast<IDirectSoundBuffer8 *>(this);
      break;
    default:
      *object = nullptr;
      return DSERR_NOINTERFACE;
  }
  // Only a successful query adds a reference, which the caller must give back with Release.
  AddRef();
  return DS_OK;
}

uint32_t IDirectSoundBuffer::AddRef() {
  return ++refCount;
}

uint32_t IDirectSoundBuffer::Release() {
  const uint32_t left = --refCount;
  // destroy deletes this object, so the count is returned from a local and no member is touched
  // afterwards.
  if (left == 0) owner->destroy(this);
  return left;
}

// Rounds down to whole frames. At 176400 bytes a second and 4-byte frames, 5 ms give 882 bytes,
// cut to 880. The count starts at playStartTicks, so it means something only while the buffer
// plays.
uint64_t IDirectSoundBuffer::bytesPlayed() const {
  // The cut to 32 bits keeps the difference right when a 32-bit tick counter wraps, and the 64-bit
  // type keeps the product below from overflowing.
  const uint64_t elapsed = static_cast<uint32_t>(getTicks() - playStartTicks);
  const uint64_t bytes = elapsed * format.nAvgBytesPerSec / millisPerSecond;
  return bytes - bytes % format.nBlockAlign;
}

// Turns a one-shot buffer that has run past its end into a stopped one at position 0. Looping
// buffers have no end and are left alone.
void IDirectSoundBuffer::settle() {
  if (!playing || looping) return;
  if (position + bytesPlayed() >= data.size()) {
    playing = false;
    position = 0;
  }
}

uint32_t IDirectSoundBuffer::cursor() {
  settle();
  if (!playing) return position;
  // The remainder wraps a looping buffer: from position 900 in 1000 bytes, 300 bytes played give
  // cursor 200.
  return static_cast<uint32_t>((position + bytesPlayed()) % data.size());
}

HRESULT IDirectSoundBuffer::GetStatus(uint32_t *status) {
  if (status == nullptr) return DSERR_INVALIDPARAM;
  // Without this a one-shot buffer that ran out would still be reported as playing.
  settle();
  *status = (playing ? DSBSTATUS_PLAYING : 0u) | (playing && looping ? DSBSTATUS_LOOPING : 0u) |
            (lost ? DSBSTATUS_BUFFERLOST : 0u);
  return DS_OK;
}

HRESULT IDirectSoundBuffer::GetFormat(WAVEFORMATEX *result) {
  if (result == nullptr) return DSERR_INVALIDPARAM;
  *result = format;
  return DS_OK;
}

// Both cursors get the same value, with no gap between playing and writing; either pointer may be
// null.
HRESULT IDirectSoundBuffer::GetCurrentPosition(uint32_t *playCursor, uint32_t *writeCursor) {
  const uint32_t now = cursor();
  if (playCursor != nullptr) *playCursor = now;
  if (writeCursor != nullptr) *writeCursor = now;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::SetCurrentPosition(uint32_t newPosition) {
  if (newPosition >= data.size()) return DSERR_INVALIDPARAM;
  // Must come before the new position is stored, or a one-shot buffer that had already ended would
  // start playing again from there.
  settle();
  // Rounds down to a frame start: 7 becomes 4 with 4-byte frames.
  position = newPosition - newPosition % format.nBlockAlign;
  playStartTicks = getTicks();
  return DS_OK;
}

// Hands out pointers straight into the buffer's own bytes, and allows one lock at a time. A range
// that runs over the end comes back as two pieces.
HRESULT IDirectSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void **audio1,
                                 uint32_t *audioBytes1, void **audio2, uint32_t *audioBytes2,
                                 uint32_t lockFlags) {
  if (audio1 == nullptr || audioBytes1 == nullptr) return DSERR_INVALIDPARAM;
  if (lost) return DSERR_BUFFERLOST;
  if (locked) return DSERR_INVALIDCALL;
  const uint32_t size = static_cast<uint32_t>(data.size());
  if ((lockFlags & DSBLOCK_ENTIREBUFFER) != 0) {
    offset = 0;
    bytes = size;
  } else if ((lockFlags & DSBLOCK_FROMWRITECURSOR) != 0) {
    offset = cursor();
  }
  if (offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;

  // With 1000 bytes, offset 900 and 300 asked for, the first piece is 100 bytes at 900 and the
  // second 200 bytes at 0.
  const uint32_t first = std::min(bytes, size - offset);
  const uint32_t second = bytes - first;
  // A wrapping range is refused before anything is locked if the caller left no room for the
  // second piece.
  if (second > 0 && (audio2 == nullptr || audioBytes2 == nullptr)) return DSERR_INVALIDPARAM;
  *audio1 = data.data() + offset;
  *audioBytes1 = first;
  if (audio2 != nullptr) *audio2 = second > 0 ? data.data() : nullptr;
  if (audioBytes2 != nullptr) *audioBytes2 = second;
  locked = true;
  lockedAudio1 = *audio1;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::Unlock(void *audio1, uint32_t, void *, uint32_t) {
  // The first pointer must be the one Lock gave out; the sizes and the second piece are not
  // checked.
  if (!locked || audio1 != lockedAudio1) return DSERR_INVALIDPARAM;
  locked = false;
  lockedAudio1 = nullptr;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::SetVolume(int32_t newVolume) {
  if ((flags & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
  if (newVolume < DSBVOLUME_MIN || newVolume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  volume = newVolume;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::GetVolume(int32_t *result) {
  if ((flags & DSBCAPS_CTRLVOLUME) == 0) return DSERR_CONTROLUNAVAIL;
  if (result == nullptr) return DSERR_INVALIDPARAM;
  *result = volume;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::Play(uint32_t, uint32_t, uint32_t playFlags) {
  if (lost) return DSERR_BUFFERLOST;
  // A buffer that plays already goes on from where it is, with the new looping choice.
  position = cursor();
  // The tick is reset after cursor has used the old one; the other way round, the bytes played so
  // far would be lost.
  playStartTicks = getTicks();
  playing = true;
  looping = (playFlags & DSBPLAY_LOOPING) != 0;
  return DS_OK;
}

HRESULT IDirectSoundBuffer::Stop() {
  // Freezes the cursor while playing is still true, so a later Play goes on from the same place.
  position = cursor();
  playing = false;
  return DS_OK;
}

// After this Play and Lock answer DSERR_BUFFERLOST and GetStatus carries the lost bit.
void IDirectSoundBuffer::markLost() {
  Stop();
  lost = true;
}

// ===================== IDirectSound8 =====================

void IDirectSound8::BufferDeleter::operator()(IDirectSoundBuffer8 *buffer) const {
  delete buffer;
}

// Buffers still in the list are deleted with the device, whatever their own counts, so pointers to
// them must be dropped first.
IDirectSound8::~IDirectSound8() = default;

uint32_t IDirectSound8::AddRef() {
  return ++refCount;
}

uint32_t IDirectSound8::Release() {
  const uint32_t left = --refCount;
  if (left == 0) delete this;
  return left;
}

HRESULT IDirectSound8::SetCooperativeLevel(HWND, uint32_t) {
  return DS_OK;
}

HRESULT IDirectSound8::CreateSoundBuffer(const DSBUFFERDESC *description,
                                         IDirectSoundBuffer **buffer, void *outer) {
  if (buffer == nullptr) return DSERR_INVALIDPARAM;
  *buffer = nullptr;
  if (description == nullptr || description->dwSize != sizeof(DSBUFFERDESC) || outer != nullptr ||
      description->lpwfxFormat == nullptr) {
    return DSERR_INVALIDPARAM;
  }
  // The format is checked first, so the buffer constructor copies only one that the cursor
  // arithmetic can handle.
  if (!isPlayablePcm(*description->lpwfxFormat)) return DSERR_BADFORMAT;
  if (description->dwBufferBytes < DSBSIZE_MIN || description->dwBufferBytes > DSBSIZE_MAX) {
    return DSERR_INVALIDPARAM;
  }
  buffers.emplace_back(new IDirectSoundBuffer8(this, *description));
  *buffer = buffers.back().get();
  return DS_OK;
}

// Erasing the list entry is what deletes the buffer; a pointer that is not in the list is ignored.
void IDirectSound8::destroy(IDirectSoundBuffer *buffer) {
  const auto found = std::find_if(buffers.begin(), buffers.end(),
                                  [buffer](const auto &own) { return own.get() == buffer; });
  if (found != buffers.end()) buffers.erase(found);
}

HRESULT DirectSoundCreate8(const void *, IDirectSound8 **directSound, void *outer) {
  if (directSound == nullptr) return DSERR_INVALIDPARAM;
  *directSound = nullptr;
  if (outer != nullptr) return DSERR_INVALIDPARAM;
  *directSound = new IDirectSound8();
  return DS_OK;
}

HWND GetActiveWindow() {
  return nullptr;
}

}  // namespace Platform
}  // namespace Shared
