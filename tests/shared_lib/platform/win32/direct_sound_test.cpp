/*
 * Checks the DirectSound device and its buffers against a clock the tests move by hand, so play
 * positions can be stated to the byte. The fixture installs that clock before it makes the device,
 * and its create method hands out version 8 buffers holding one reference. A test plays a buffer,
 * moves fakeMillis on and reads the cursor and status, which are worked out from the time passed.
 * The device counts its live buffers, which shows whether the last Release really destroyed one.
 */
#include "platform/win32/direct_sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/sdl/ticks.h"

using namespace Shared::Platform;

namespace {

// The time every buffer sees. It stands outside the fixture because the tick source is a plain
// function, and SetUp puts it back to 5000 for each test.
uint32_t fakeMillis = 0;
uint32_t fakeTicks() {
  return fakeMillis;
}

// Fills in a consistent format, deriving the frame size and byte rate from the other numbers. For
// 2 channels, 22050 Hz and 16 bits a frame is 2 * 16 / 8 = 4 bytes and a second 22050 * 4 = 88200.
// Tests of bad formats start from this and spoil one field.
WAVEFORMATEX pcm(uint16_t channels, uint32_t rate, uint16_t bits) {
  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = channels;
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = bits;
  format.nBlockAlign = static_cast<uint16_t>(channels * bits / 8);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  return format;
}

class DirectSoundTest : public testing::Test {
 protected:
  void SetUp() override {
    // A start other than 0 shows that positions count from the moment of Play and not from the
    // clock's zero.
    fakeMillis = 5000;
    setTickSource(&fakeTicks);
    ASSERT_EQ(DirectSoundCreate8(nullptr, &device, nullptr), DS_OK);
    ASSERT_EQ(device->SetCooperativeLevel(GetActiveWindow(), DSSCL_PRIORITY), DS_OK);
  }
  void TearDown() override {
    // TearDown runs even if SetUp failed before there was a device. The device goes first, while
    // the fake clock is still installed.
    if (device != nullptr) device->Release();
    setTickSource(nullptr);
  }

  // A version 8 buffer, made the way the player makes one.
  IDirectSoundBuffer8 *create(const WAVEFORMATEX &format, uint32_t bytes,
                              uint32_t flags = DSBCAPS_CTRLVOLUME) {
    DSBUFFERDESC description;
    description.dwSize = sizeof(DSBUFFERDESC);
    description.dwFlags = flags;
    description.dwBufferBytes = bytes;
    description.lpwfxFormat = &format;
    IDirectSoundBuffer *first = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&description, &first, nullptr), DS_OK);
    // The caller must check for null; the failed expectation above does not end the test by
    // itself.
    if (first == nullptr) return nullptr;
    void *version8 = nullptr;
    EXPECT_EQ(first->QueryInterface(IID_IDirectSoundBuffer8, &version8), DS_OK);
    // The query added a reference of its own, so this gives back the first one and leaves the
    // caller holding exactly one.
    first->Release();
    return static_cast<IDirectSoundBuffer8 *>(version8);
  }

  static uint32_t cursorOf(IDirectSoundBuffer8 *buffer) {
    // Two different start values, so a call that wrote neither would fail the comparison below.
    uint32_t play = 1;
    uint32_t write = 2;
    EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    EXPECT_EQ(play, write);
    return play;
  }
  static uint32_t statusOf(IDirectSoundBuffer8 *buffer) {
    // Starts at a value that is no expected status, so a call that wrote nothing cannot pass for a
    // stopped buffer.
    uint32_t status = 0xFFFF;
    EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
    return status;
  }

  IDirectSound8 *device = nullptr;
};

TEST_F(DirectSoundTest, MakesBuffersOnlyOfPlayablePcm) {
  // Each of the three formats has one field wrong and the rest consistent, so a refusal can be
  // blamed on that field: the tag, a frame of 2 bytes instead of 4, or a byte rate of 22050
  // instead of 88200.
  WAVEFORMATEX wrongTag = pcm(2, 22050, 16);
  wrongTag.wFormatTag = 2;
  WAVEFORMATEX wrongAlign = pcm(2, 22050, 16);
  wrongAlign.nBlockAlign = 2;
  WAVEFORMATEX wrongRate = pcm(2, 22050, 16);
  wrongRate.nAvgBytesPerSec = 22050;
  // Rates and sizes are tried on the limits or one step beyond them. A bad format and a bad size
  // give different error codes.
  const struct {
    const char *name;
    WAVEFORMATEX format;
    uint32_t bytes;
    HRESULT result;
  } cases[] = {
      {"16-bit stereo", pcm(2, 44100, 16), 352400, DS_OK},
      {"8-bit mono at the lowest rate", pcm(1, DSBFREQUENCY_MIN, 8), DSBSIZE_MIN, DS_OK},
      {"three channels", pcm(3, 22050, 16), 4096, DSERR_BADFORMAT},
      {"24 bits", pcm(2, 22050, 24), 4096, DSERR_BADFORMAT},
      {"not PCM", wrongTag, 4096, DSERR_BADFORMAT},
      {"a block alignment that is no frame", wrongAlign, 4096, DSERR_BADFORMAT},
      {"a byte rate that is not the frame rate's", wrongRate, 4096, DSERR_BADFORMAT},
      {"a rate below the lowest", pcm(1, DSBFREQUENCY_MIN - 1, 8), 4096, DSERR_BADFORMAT},
      {"a rate above the highest", pcm(1, DSBFREQUENCY_MAX + 1, 8), 4096, DSERR_BADFORMAT},
      {"too small", pcm(1, 8000, 8), DSBSIZE_MIN - 1, DSERR_INVALIDPARAM},
      {"too large", pcm(1, 8000, 8), DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DSBUFFERDESC description;
    description.dwSize = sizeof(DSBUFFERDESC);
    description.dwBufferBytes = c.bytes;
    description.lpwfxFormat = &c.format;
    // Any pointer that is not null will do. It is never followed, and shows that a refused call
    // sets the result to null itself.
    IDirectSoundBuffer *buffer = reinterpret_cast<IDirectSoundBuffer *>(this);
    EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), c.result);
    EXPECT_EQ(buffer == nullptr, c.result != DS_OK);
    if (buffer != nullptr) {
      // A new buffer has a single reference, so one Release must bring it to 0.
      EXPECT_EQ(buffer->Release(), 0u);
    }
  }
  // Neither the released buffers nor the refused ones may still be counted.
  EXPECT_EQ(device->getBufferCount(), 0u);

  const WAVEFORMATEX format = pcm(1, 8000, 8);
  DSBUFFERDESC description;
  // Everything else here is valid, so the refusal comes from the structure size alone. The next
  // call corrects the size and drops the format instead.
  description.dwSize = sizeof(DSBUFFERDESC) - 4;
  description.dwBufferBytes = 64;
  description.lpwfxFormat = &format;
  IDirectSoundBuffer *buffer = nullptr;
  EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DSERR_INVALIDPARAM);
  description.dwSize = sizeof(DSBUFFERDESC);
  description.lpwfxFormat = nullptr;
  EXPECT_EQ(device->CreateSoundBuffer(&description, &buffer, nullptr), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer, nullptr);
}

TEST_F(DirectSoundTest, TheLastReleaseOfEitherInterfaceDestroysTheBuffer) {
  IDirectSoundBuffer8 *buffer = create(pcm(1, 8000, 8), 64);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(device->getBufferCount(), 1u);
  // The count goes from 1 to 2, which confirms that create leaves one reference.
  EXPECT_EQ(buffer->AddRef(), 2u);
  EXPECT_EQ(buffer->Release(), 1u);
  EXPECT_EQ(device->getBufferCount(), 1u);
  EXPECT_EQ(buffer->Release(), 0u);
  EXPECT_EQ(device->getBufferCount(), 0u);

  // Buffers still held when the object goes are destroyed with it (the leak check sees them).
  ASSERT_NE(create(pcm(2, 8000, 16), 64), nullptr);
  ASSERT_NE(create(pcm(2, 8000, 16), 64), nullptr);
  EXPECT_EQ(device->getBufferCount(), 2u);
}

TEST_F(DirectSoundTest, TheClockMovesThePlayCursorAtTheByteRateInWholeFrames) {
  // 22050 frames of 4 bytes: 88200 bytes a second, 88.2 a millisecond.
  IDirectSoundBuffer8 *buffer = create(pcm(2, 22050, 16), 88200);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(statusOf(buffer), 0u);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(statusOf(buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);

  // The cursor is the elapsed bytes cut down to a whole frame of 4. After 250 ms that is 22050
  // bytes, cut to 22048; after 999 ms it is 88111.8, cut to 88108. At 1000 ms the full 88200 bytes
  // wrap to 0, and 1500 ms gives 132300 - 88200 = 44100.
  const struct {
    uint32_t millis;
    uint32_t cursor;
  } steps[] = {
      {0, 0}, {1, 88}, {10, 880}, {250, 22048}, {999, 88108}, {1000, 0}, {1500, 44100},
  };
  for (const auto &step : steps) {
    SCOPED_TRACE(step.millis);
    // Set from the start time and not added up, so each row stands on its own.
    fakeMillis = 5000 + step.millis;
    EXPECT_EQ(cursorOf(buffer), step.cursor);
  }

  ASSERT_EQ(buffer->Stop(), DS_OK);
  EXPECT_EQ(statusOf(buffer), 0u);
  // Time that passes while the buffer is stopped must not move the cursor.
  fakeMillis += 700;
  EXPECT_EQ(cursorOf(buffer), 44100u);
  // Playing on goes from where it stopped.
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // 100 ms are 8820 bytes, counted from the new Play and added to the 44100 where it stopped.
  fakeMillis += 100;
  EXPECT_EQ(cursorOf(buffer), 44100u + 8820u);

  ASSERT_EQ(buffer->SetCurrentPosition(1003), DS_OK);  // inside a frame: its start
  EXPECT_EQ(cursorOf(buffer), 1000u);
  // The length itself is already one past the last valid position.
  EXPECT_EQ(buffer->SetCurrentPosition(88200), DSERR_INVALIDPARAM);
  buffer->Release();
}

TEST_F(DirectSoundTest, ABufferPlayedOnceStopsAtItsEndAndGoesBackToTheStart) {
  // At 1000 bytes a second one millisecond is one byte, so the times below are also positions.
  IDirectSoundBuffer8 *buffer = create(pcm(1, 1000, 8), 500);  // half a second
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  fakeMillis += 499;
  EXPECT_EQ(statusOf(buffer), DSBSTATUS_PLAYING);
  EXPECT_EQ(cursorOf(buffer), 499u);
  // The 500th millisecond reaches the end: the buffer counts as stopped and the cursor is back at
  // 0, with no call to Stop.
  fakeMillis += 1;
  EXPECT_EQ(statusOf(buffer), 0u);
  EXPECT_EQ(cursorOf(buffer), 0u);
  // It must stay at the start and not begin another round.
  fakeMillis += 5000;
  EXPECT_EQ(cursorOf(buffer), 0u);
  buffer->Release();
}

TEST_F(DirectSoundTest, LockGivesTwoPiecesAtTheWrapOverTheBuffersOwnBytes) {
  IDirectSoundBuffer8 *buffer = create(pcm(1, 8000, 8), 100);
  ASSERT_NE(buffer, nullptr);
  void *audio1 = nullptr;
  void *audio2 = nullptr;
  uint32_t bytes1 = 0;
  uint32_t bytes2 = 0;
  // 80 + 40 passes the end at 100, so the first piece is bytes 80 to 99 and the second bytes 0 to
  // 19.
  ASSERT_EQ(buffer->Lock(80, 40, &audio1, &bytes1, &audio2, &bytes2, 0), DS_OK);
  EXPECT_EQ(bytes1, 20u);
  EXPECT_EQ(bytes2, 20u);
  ASSERT_NE(audio2, nullptr);
  std::memset(audio1, 'a', bytes1);
  std::memset(audio2, 'b', bytes2);
  // A buffer can be locked only once at a time. The refused call must leave the pointers and sizes
  // as they were, because the Unlock below still uses them.
  EXPECT_EQ(buffer->Lock(0, 10, &audio1, &bytes1, &audio2, &bytes2, 0), DSERR_INVALIDCALL);
  // Unlock wants the pieces in the order Lock gave them. Refusing this leaves the lock in place,
  // so the correct call after it succeeds.
  EXPECT_EQ(buffer->Unlock(audio2, bytes2, nullptr, 0), DSERR_INVALIDPARAM);
  ASSERT_EQ(buffer->Unlock(audio1, bytes1, audio2, bytes2), DS_OK);

  // With this flag the offset 50 and the size 1 are ignored and the lock covers the buffer from
  // its first byte.
  ASSERT_EQ(buffer->Lock(50, 1, &audio1, &bytes1, &audio2, &bytes2, DSBLOCK_ENTIREBUFFER), DS_OK);
  EXPECT_EQ(bytes1, 100u);
  EXPECT_EQ(bytes2, 0u);
  EXPECT_EQ(audio2, nullptr);
  const std::string all(static_cast<const char *>(audio1), bytes1);
  // The second piece landed at the front and the first at the back. The 60 bytes between were
  // never written and are zero.
  EXPECT_EQ(all, std::string(20, 'b') + std::string(60, '\0') + std::string(20, 'a'));
  ASSERT_EQ(buffer->Unlock(audio1, bytes1, audio2, bytes2), DS_OK);

  // The range fits in one piece when it does not cross the end.
  ASSERT_EQ(buffer->Lock(10, 90, &audio1, &bytes1, &audio2, &bytes2, 0), DS_OK);
  // 10 + 90 ends exactly at 100, which does not count as a wrap.
  EXPECT_EQ(bytes1, 90u);
  EXPECT_EQ(bytes2, 0u);
  ASSERT_EQ(buffer->Unlock(audio1, bytes1, audio2, bytes2), DS_OK);

  // An offset at the end, more bytes than the buffer has, and no bytes at all.
  for (const auto &bad : {std::pair<uint32_t, uint32_t>{100, 1}, {0, 101}, {0, 0}}) {
    EXPECT_EQ(buffer->Lock(bad.first, bad.second, &audio1, &bytes1, &audio2, &bytes2, 0),
              DSERR_INVALIDPARAM);
  }
  // A range that wraps needs somewhere to put its second piece.
  EXPECT_EQ(buffer->Lock(90, 20, &audio1, &bytes1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  buffer->Release();
}

TEST_F(DirectSoundTest, VolumeIsAnAttenuationInHundredthsOfADecibel) {
  IDirectSoundBuffer8 *buffer = create(pcm(1, 8000, 8), 64);
  ASSERT_NE(buffer, nullptr);
  // Not a valid volume, so the value checked next must have been written by the call.
  int32_t volume = 1;
  ASSERT_EQ(buffer->GetVolume(&volume), DS_OK);
  EXPECT_EQ(volume, DSBVOLUME_MAX);
  // Both ends of the range and a value between them; -2596 means 25.96 decibels quieter.
  for (int32_t value : {DSBVOLUME_MIN, -2596, DSBVOLUME_MAX}) {
    ASSERT_EQ(buffer->SetVolume(value), DS_OK);
    ASSERT_EQ(buffer->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, value);
  }
  EXPECT_EQ(buffer->SetVolume(DSBVOLUME_MIN - 1), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->SetVolume(1), DSERR_INVALIDPARAM);
  // The two refused values must leave the last accepted volume in force.
  ASSERT_EQ(buffer->GetVolume(&volume), DS_OK);
  EXPECT_EQ(volume, DSBVOLUME_MAX);
  buffer->Release();

  // Made without the volume flag, so even a volume within the range is refused, with an error code
  // of its own.
  IDirectSoundBuffer8 *fixed = create(pcm(1, 8000, 8), 64, 0);
  ASSERT_NE(fixed, nullptr);
  EXPECT_EQ(fixed->SetVolume(-100), DSERR_CONTROLUNAVAIL);
  fixed->Release();
}

TEST_F(DirectSoundTest, ALostBufferStopsAndRefusesToPlayOrLock) {
  IDirectSoundBuffer8 *buffer = create(pcm(1, 1000, 8), 1000);
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  // One byte a millisecond again, so the buffer is at 300 when it is lost.
  fakeMillis += 300;
  buffer->markLost();
  // The status is compared whole: playing and looping are gone as well.
  EXPECT_EQ(statusOf(buffer), DSBSTATUS_BUFFERLOST);
  fakeMillis += 300;
  // The cursor stays where the loss caught it, whatever the clock does.
  EXPECT_EQ(cursorOf(buffer), 300u);
  EXPECT_EQ(buffer->Play(0, 0, 0), DSERR_BUFFERLOST);
  void *audio1 = nullptr;
  void *audio2 = nullptr;
  uint32_t bytes1 = 0;
  uint32_t bytes2 = 0;
  EXPECT_EQ(buffer->Lock(0, 10, &audio1, &bytes1, &audio2, &bytes2, 0), DSERR_BUFFERLOST);
  // The refused calls do not bring the buffer back.
  EXPECT_EQ(statusOf(buffer), DSBSTATUS_BUFFERLOST);
  buffer->Release();
}

}  // namespace
