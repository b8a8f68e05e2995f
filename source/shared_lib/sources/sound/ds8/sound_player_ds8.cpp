/*
 * Plays sounds through a fixed set of buffer slots on one DirectSound device. Static sounds are
 * copied whole into a slot and played once; streams loop over a smaller buffer that updateStreams
 * refills behind the play cursor. init must succeed before play, stop or update do anything, and
 * updateStreams must be called regularly, since it also carries the fades. Slots borrow their
 * sounds, so a sound must outlive its use in a slot. The device owns the buffers, and slots are
 * emptied before it is released.
 */
#include "sound/ds8/sound_player_ds8.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/common/korvane_runtime_error.h"
#include "sound/sound.h"
#include "util/deterministic_math.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Sound {
namespace Ds8 {

using Platform::DS_OK;
using Platform::FAILED;
using Platform::HRESULT;
using Platform::IDirectSound8;
using Platform::IDirectSoundBuffer;
using Platform::IDirectSoundBuffer8;
using Platform::korvane_runtime_error;
using Util::SystemFlags;

namespace {

// The PCM format a sound's buffer is made with.
Platform::WAVEFORMATEX waveFormatOf(const SoundInfo &info) {
  Platform::WAVEFORMATEX format;
  format.wFormatTag = Platform::WAVE_FORMAT_PCM;
  format.nChannels = static_cast<uint16_t>(info.getChannels());
  format.nSamplesPerSec = info.getSamplesPerSecond();
  format.wBitsPerSample = static_cast<uint16_t>(info.getBitsPerSample());
  // Block size and byte rate have to agree with the other fields or CreateSoundBuffer refuses the
  // format: 16 bits and 2 channels give 4 bytes, at 22050 Hz 88200 a second.
  format.nBlockAlign = static_cast<uint16_t>(info.getBitsPerSample() * info.getChannels() / 8);
  format.nAvgBytesPerSec =
      static_cast<uint32_t>(static_cast<uint64_t>(info.getChannels()) * info.getSamplesPerSecond() *
                            info.getBitsPerSample() / 8);
  format.cbSize = 0;
  return format;
}

// The remaining size fields are derived from these three, so comparing them would add nothing.
bool sameFormat(const Platform::WAVEFORMATEX &a, const Platform::WAVEFORMATEX &b) {
  return a.nChannels == b.nChannels && a.nSamplesPerSec == b.nSamplesPerSec &&
         a.wBitsPerSample == b.wBitsPerSample;
}

// A locked range of a buffer, in one or two pieces. unlock reports a failure; a range left
// locked by an error is unlocked on the way out, so that the buffer can be locked again.
class BufferLock {
 public:
  BufferLock(IDirectSoundBuffer8 *buffer, uint32_t offset, uint32_t bytes, uint32_t flags)
      : buffer(buffer) {
    if (FAILED(buffer->Lock(offset, bytes, &audio1, &bytes1, &audio2, &bytes2, flags))) {
      // The destructor does not run for a constructor that throws, so a failed lock is never
      // unlocked.
      throw korvane_runtime_error("Failed to Lock direct sound buffer");
    }
    locked = true;
  }
  ~BufferLock() {
    if (locked) buffer->Unlock(audio1, bytes1, audio2, bytes2);
  }
  // A copy would unlock the same range a second time.
  BufferLock(const BufferLock &) = delete;
  BufferLock &operator=(const BufferLock &) = delete;

  void unlock() {
    // Cleared before the call, so that the destructor does not unlock again when the failure below
    // throws.
    locked = false;
    if (FAILED(buffer->Unlock(audio1, bytes1, audio2, bytes2))) {
      throw korvane_runtime_error("Failed to Unlock direct sound buffer");
    }
  }

  uint8_t *piece1() const { return static_cast<uint8_t *>(audio1); }
  uint8_t *piece2() const { return static_cast<uint8_t *>(audio2); }
  uint32_t bytes1 = 0;
  // Stays 0, with piece2 null, when the range does not wrap round the buffer's end.
  uint32_t bytes2 = 0;

 private:
  // Borrowed; the buffer must not be released while the lock exists.
  IDirectSoundBuffer8 *buffer;
  void *audio1 = nullptr;
  void *audio2 = nullptr;
  bool locked = false;
};

}  // namespace

// Maps linear volume to hundredths of a decibel on a logarithmic curve: 1 gives 0, 0.5 about -2596
// and 0 gives -10000.
int32_t toAttenuation(float volume) {
  const float attenuation = Util::DetMath::log10(volume * 9.0f + 1.0f) * 10000.0f - 10000.0f;
  // Checked before the conversion: a volume below 0 gives -inf or NaN here.
  if (!(attenuation > static_cast<float>(Platform::DSBVOLUME_MIN))) {
    // NaN fails every comparison, so the negated test brings it here too instead of into an
    // undefined integer conversion.
    return Platform::DSBVOLUME_MIN;
  }
  if (attenuation > static_cast<float>(Platform::DSBVOLUME_MAX)) return Platform::DSBVOLUME_MAX;
  return static_cast<int32_t>(attenuation);
}

// ===================== SoundBuffer =====================

void SoundBuffer::end() {
  if (dsBuffer != nullptr) {
    dsBuffer->Stop();
    dsBuffer->Release();
    dsBuffer = nullptr;
  }
  // A null sound is what SoundPlayerDs8::play takes as the sign that a static slot must be filled.
  sound = nullptr;
}

// A slot with no buffer, or one whose query fails, answers 0 and so counts as neither playing nor
// lost.
uint32_t SoundBuffer::getStatus() const {
  uint32_t status = 0;
  if (dsBuffer == nullptr || FAILED(dsBuffer->GetStatus(&status))) return 0;
  return status;
}

bool SoundBuffer::isPlaying() const {
  return (getStatus() & Platform::DSBSTATUS_PLAYING) != 0;
}

bool SoundBuffer::isLost() const {
  return (getStatus() & Platform::DSBSTATUS_BUFFERLOST) != 0;
}

// The caller must have set size first, because it becomes the buffer's length.
void SoundBuffer::createDsBuffer(IDirectSound8 *directSound, const Sound *formatOf) {
  const Platform::WAVEFORMATEX format = waveFormatOf(*formatOf->getInfo());
  Platform::DSBUFFERDESC description;
  description.dwSize = sizeof(Platform::DSBUFFERDESC);
  description.dwFlags = Platform::DSBCAPS_CTRLVOLUME;
  description.dwBufferBytes = size;
  // Points at a local, which is enough because the buffer copies the format while it is being
  // created.
  description.lpwfxFormat = &format;

  IDirectSoundBuffer *first = nullptr;
  if (FAILED(directSound->CreateSoundBuffer(&description, &first, nullptr))) {
    throw korvane_runtime_error("Failed to create direct sound buffer");
  }
  void *version8 = nullptr;
  const HRESULT result = first->QueryInterface(Platform::IID_IDirectSoundBuffer8, &version8);
  // Gives back the reference from creation; the one added by QueryInterface stays with dsBuffer
  // until end releases it. It comes before the check so that a failed query leaks nothing.
  first->Release();
  if (FAILED(result)) throw korvane_runtime_error("Failed to create direct sound 8 static buffer");
  dsBuffer = static_cast<IDirectSoundBuffer8 *>(version8);
}

// ===================== StaticSoundBuffer =====================

void StaticSoundBuffer::fill(IDirectSound8 *directSound, StaticSound *staticSound) {
  size = staticSound->getInfo()->getSize();
  createDsBuffer(directSound, staticSound);
  sound = staticSound;
  try {
    dsBuffer->SetCurrentPosition(0);
    BufferLock whole(dsBuffer, 0, size, Platform::DSBLOCK_ENTIREBUFFER);
    // Without samples the buffer keeps the zero bytes it was created with.
    if (staticSound->getSamples() != nullptr) {
      std::memcpy(whole.piece1(), staticSound->getSamples(), std::min(whole.bytes1, size));
    }
    whole.unlock();
  } catch (...) {
    // A slot whose samples did not arrive would play silence as this sound.
    end();
    throw;
  }
}

void StaticSoundBuffer::play() {
  // Set at each start, so a slot that is reused without filling still follows the sound's current
  // volume.
  dsBuffer->SetVolume(toAttenuation(sound->getVolume()));
  dsBuffer->Play(0, 0, 0);
}

// ===================== StrSoundBuffer =====================

StrSound *StrSoundBuffer::stream() const {
  // The cast holds because init and readChunk store only StrSound objects here.
  return static_cast<StrSound *>(sound);
}

void StrSoundBuffer::end() {
  SoundBuffer::end();
  // With the idle state, update returns before it reaches the buffer pointer that was just
  // cleared.
  state = sIdle;
}

void StrSoundBuffer::init(IDirectSound8 *directSound, StrSound *strSound, uint32_t strBufferSize) {
  state = sStopped;
  // The same stream returning to its slot keeps the samples already buffered and reads nothing
  // new.
  if (sound == strSound && dsBuffer != nullptr) return;

  size = strBufferSize;
  if (dsBuffer != nullptr) {
    // The buffer is kept for the new stream unless it plays another format, which would
    // otherwise come out at the old one's rate and layout.
    Platform::WAVEFORMATEX current;
    if (FAILED(dsBuffer->GetFormat(&current)) ||
        !sameFormat(current, waveFormatOf(*strSound->getInfo()))) {
      end();
      // end has just set the idle state, so the stopped one is put back for the buffer made below.
      state = sStopped;
    }
  }
  if (dsBuffer == nullptr) createDsBuffer(directSound, strSound);
  // Must precede readChunk, which reads from this stream and may already move on to the next one
  // if it is shorter than the buffer.
  sound = strSound;

  dsBuffer->SetCurrentPosition(0);
  BufferLock whole(dsBuffer, 0, size, Platform::DSBLOCK_ENTIREBUFFER);
  // The whole buffer is filled before playback, so the cursor has sound ahead of it until the
  // first refresh.
  readChunk(whole.piece1(), whole.bytes1);
  whole.unlock();
}

void StrSoundBuffer::setVolume(float volume) {
  dsBuffer->SetVolume(toAttenuation(volume));
}

void StrSoundBuffer::play(int64_t fadeOn) {
  lastPlayCursor = 0;
  if (fadeOn != 0) {
    fade = fadeOn;
    state = sFadingOn;
    chrono.start();
    // Silenced before Play, so a fade-in does not begin with a moment at the old volume.
    setVolume(0.0f);
  } else {
    state = sPlaying;
    setVolume(stream()->getVolume());
  }
  // Looping makes the buffer a ring: refresh overwrites what has been heard before the cursor
  // comes round again.
  dsBuffer->Play(0, 0, Platform::DSBPLAY_LOOPING);
}

// Sets the volume for the current state, then refills the buffer. Idle and stopped slots return
// early and are not refilled.
void StrSoundBuffer::update() {
  const float volume = sound != nullptr ? stream()->getVolume() : 0.0f;
  switch (state) {
    case sFadingOn: {
      const int64_t elapsed = chrono.getMillis();
      if (elapsed <= fade) {
        // With volume 0.8 and a 2000 ms fade, 500 ms give 0.2. play enters this state only with a
        // fade other than 0, so the division is sound.
        setVolume(
            static_cast<float>(volume * static_cast<double>(elapsed) / static_cast<double>(fade)));
      } else {
        setVolume(volume);
        state = sPlaying;
      }
      break;
    }
    case sPlaying:
      setVolume(volume);
      break;
    case sFadingOff: {
      const int64_t elapsed = chrono.getMillis();
      if (elapsed > fade) {
        state = sStopped;
        dsBuffer->Stop();
        // A stopped buffer needs no more data, so the refill is skipped and the stream is not read
        // further.
        return;
      }
      // The same fade downwards: volume 0.8 after 500 of 2000 ms gives 0.6.
      setVolume(static_cast<float>(
          volume * (1.0 - static_cast<double>(elapsed) / static_cast<double>(fade))));
      break;
    }
    case sIdle:
    case sStopped:
      return;
  }
  refresh();
}

// Replaces the bytes played since the last call with new ones from the stream. Calls must come
// less than one buffer length apart, because a full lap of the cursor cannot be told from no
// movement.
void StrSoundBuffer::refresh() {
  uint32_t status = 0;
  uint32_t playCursor = 0;
  uint32_t writeCursor = 0;
  if (FAILED(dsBuffer->GetStatus(&status)) ||
      FAILED(dsBuffer->GetCurrentPosition(&playCursor, &writeCursor))) {
    throw korvane_runtime_error("Failed to Lock query play position");
  }
  uint32_t bytes = playCursor - lastPlayCursor;
  // The cursor has wrapped: with size 1000, last cursor 900 and cursor 200, 100 + 200 = 300 bytes
  // are due, which Lock returns as two pieces.
  if (playCursor < lastPlayCursor) bytes = size - lastPlayCursor + playCursor;
  // Lock refuses a length of 0, so an unmoved cursor must not get that far.
  if (bytes == 0) {
    lastPlayCursor = playCursor;
    return;
  }
  BufferLock played(dsBuffer, lastPlayCursor, bytes, 0);
  readChunk(played.piece1(), played.bytes1);
  if (played.piece2() != nullptr) readChunk(played.piece2(), played.bytes2);
  played.unlock();
  lastPlayCursor = playCursor;
}

// Fills the range from the current stream and, when that runs out, goes straight on with its
// successor so that no gap is heard.
void StrSoundBuffer::readChunk(uint8_t *address, uint32_t length) {
  StrSound *current = stream();
  const uint32_t got = current->read(address, length);
  if (got >= length) return;
  // A stream without a successor starts over. A successor should have the same format, since the
  // buffer is not remade here.
  StrSound *following = current->getNext() != nullptr ? current->getNext() : current;
  following->restart();
  // If 600 of 1000 bytes came from the old stream, the new one supplies 400 from address + 600.
  following->read(address + got, length - got);
  following->setVolume(current->getVolume());
  // From here on, update takes its volume and refresh its samples from the new stream.
  sound = following;
}

// A fade only records its length and start time; update lowers the volume and stops the buffer
// once the time is over.
void StrSoundBuffer::stop(int64_t fadeOff) {
  if (fadeOff != 0) {
    fade = fadeOff;
    state = sFadingOff;
    chrono.start();
  } else {
    dsBuffer->Stop();
    state = sStopped;
  }
}

// ===================== SoundPlayerDs8 =====================

SoundPlayerDs8::~SoundPlayerDs8() {
  releaseDirectSound();
  initOk = false;
}

// init runs this too, so a player can be set up again without keeping the earlier device.
void SoundPlayerDs8::releaseDirectSound() {
  // The object takes every buffer it made with it; the slots must forget them.
  staticSoundBuffers.clear();
  strSoundBuffers.clear();
  if (directSound != nullptr) {
    directSound->Release();
    directSound = nullptr;
  }
}

bool SoundPlayerDs8::init(const SoundPlayerParams *newParams) {
  initOk = false;
  // Null parameters throw to the caller, while the failures inside the try block are traced and
  // reported as false.
  if (newParams == nullptr) throw std::runtime_error("params == NULL");
  params = *newParams;
  try {
    releaseDirectSound();
    staticSoundBuffers.assign(params.staticBufferCount, StaticSoundBuffer());
    strSoundBuffers.assign(params.strBufferCount, StrSoundBuffer());
    if (FAILED(Platform::DirectSoundCreate8(nullptr, &directSound, nullptr))) {
      directSound = nullptr;
      throw korvane_runtime_error("Can't create direct sound object");
    }
    if (FAILED(directSound->SetCooperativeLevel(Platform::GetActiveWindow(),
                                                Platform::DSSCL_PRIORITY))) {
      throw korvane_runtime_error("Can't set cooperative level of dsound");
    }
    // Set last, so play and the other calls stay inactive after a setup that failed halfway.
    initOk = true;
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    KORVANE_TRACE_SHORT(SystemFlags::debugSystem, " error [%s]\n", e.what());
  }
  return initOk;
}

// Frees the sound buffers but keeps the device, which the destructor releases.
void SoundPlayerDs8::end() {
  stopAllSounds(0);
}

// Looks for the cheapest slot first: an idle one already holding this sound, then an empty or lost
// one, then any idle one, whose sound is thrown out. Null means every slot is busy. Slots cleared
// here come back without a sound, so play fills them.
StaticSoundBuffer *SoundPlayerDs8::findStaticSoundBuffer(StaticSound *staticSound) {
  for (StaticSoundBuffer &slot : staticSoundBuffers) {
    if (slot.getSound() == staticSound && slot.getDsBuffer() != nullptr && !slot.isPlaying() &&
        !slot.isLost()) {
      return &slot;
    }
  }
  for (StaticSoundBuffer &slot : staticSoundBuffers) {
    if (slot.getDsBuffer() == nullptr) return &slot;
    if (slot.isLost()) {
      slot.end();
      return &slot;
    }
  }
  for (StaticSoundBuffer &slot : staticSoundBuffers) {
    if (!slot.isPlaying() && !slot.isLost()) {
      slot.end();
      return &slot;
    }
  }
  return nullptr;
}

StrSoundBuffer *SoundPlayerDs8::findStrSoundBuffer() {
  for (StrSoundBuffer &slot : strSoundBuffers) {
    if (slot.getDsBuffer() == nullptr) return &slot;
    if (slot.isLost()) {
      slot.end();
      return &slot;
    }
    // An idle slot is returned with its buffer still in place, because init can reuse it for a
    // stream of the same format.
    if (!slot.isPlaying()) return &slot;
  }
  return nullptr;
}

void SoundPlayerDs8::play(StaticSound *staticSound) {
  if (!initOk) return;
  StaticSoundBuffer *slot = findStaticSoundBuffer(staticSound);
  // With all slots busy the sound is dropped, not queued.
  if (slot == nullptr) return;
  // A slot that still has a sound holds this very one, so its samples need no second copy.
  if (slot->getSound() == nullptr) slot->fill(directSound, staticSound);
  slot->play();
}

void SoundPlayerDs8::play(StrSound *strSound, int64_t fadeOn) {
  if (!initOk) return;
  StrSoundBuffer *slot = findStrSoundBuffer();
  if (slot == nullptr) return;
  // Must come before play, which needs a filled buffer and a current stream.
  slot->init(directSound, strSound, params.strBufferSize);
  slot->play(fadeOn);
}

void SoundPlayerDs8::stop(StrSound *strSound, int64_t fadeOff) {
  if (!initOk) return;
  // Bounded by both the parameter and the real slot count, so the index stays inside the vector
  // even if they differ.
  const std::size_t count = std::min<std::size_t>(params.strBufferCount, strSoundBuffers.size());
  for (std::size_t i = 0; i < count; ++i) {
    StrSoundBuffer &slot = strSoundBuffers[i];
    // Matches the stream a slot is reading now, which may be a successor that readChunk switched
    // to.
    if (slot.getDsBuffer() != nullptr && slot.getSound() == strSound) slot.stop(fadeOff);
  }
}

// Ends everything at once whatever fade is passed, and releases the buffers, so the next play has
// to create new ones.
void SoundPlayerDs8::stopAllSounds(int64_t) {
  if (!initOk) return;
  for (StrSoundBuffer &slot : strSoundBuffers) {
    if (slot.getDsBuffer() != nullptr) slot.end();
  }
  for (StaticSoundBuffer &slot : staticSoundBuffers) {
    if (slot.getDsBuffer() != nullptr) slot.end();
  }
}

// Errors thrown while refilling a slot pass to the caller, and the slots after it are then not
// updated in that call.
void SoundPlayerDs8::updateStreams() {
  if (!initOk) return;
  const std::size_t count = std::min<std::size_t>(params.strBufferCount, strSoundBuffers.size());
  for (std::size_t i = 0; i < count; ++i) strSoundBuffers[i].update();
}

}  // namespace Ds8
}  // namespace Sound
}  // namespace Shared
