/*
 * Plays short sounds from one buffer each and long sounds as streams, through OpenAL sources that
 * are pooled and reused. A play request takes an idle source or creates one up to the configured
 * count, then uploads samples and starts it. Streams live on from update to update:
 * updateStreams() has to be called regularly, since it refills played buffers, restarts a starved
 * source and advances fades. A failed OpenAL call becomes an exception in the sources, and the
 * player decides whether to report it or pass it on. Nothing plays until init() has succeeded, and
 * end() releases sources, context and device in that order.
 */
#include "sound/openal/sound_player_openal.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/ticks.h"
#include "sound/sound.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {
namespace Sound {
namespace OpenAL {

using Shared::Platform::carriesStackTrace;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

namespace {

// The wait for OpenAL to leave the playing state after a stop: 1 ms polls, at most one second.
constexpr int stopWaitPollMs = 1;
constexpr int stopWaitMaxPolls = 1000;

// The caller passes the error code in because alGetError() clears it when read, so a second query
// here would find nothing.
[[noreturn]] void throwAlError(ALenum error, const std::string &message) {
  const ALchar *name = alGetString(error);
  const std::string text =
      Shared::Util::formatText("%s [%s]", message.c_str(), name != nullptr ? name : "");
  std::printf("openal error [%s]\n", text.c_str());
  throw std::runtime_error(text);
}

// OpenAL keeps an error until it is read, so this reports a failure of any call since the previous
// check, not just the latest one. Checking after each step keeps the message close to the call
// that failed.
void checkAlError(const std::string &message) {
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) throwAlError(error, message);
}

// Where no message is given, a failed OpenAL call names its place; the text is made only when
// the call has failed.
void checkAlError(const Shared::Util::SourceSite &site) {
  const ALenum error = alGetError();
  if (error != AL_NO_ERROR) {
    throwAlError(error,
                 Shared::Util::formatText(KORVANE_SPACED_LOCATION_FORMAT, KORVANE_SITE_ARGS(site)));
  }
}

// What a trace prints for a library text that is not there (no context is current).
const char *alText(ALenum name) {
  const ALchar *text = alGetString(name);
  return text != nullptr ? text : "";
}

// Only 8 and 16 bit mono or stereo can be played. The number in the message tells which test
// failed: 24 bit stereo gives [1], 24 bit mono gives [2], and six channels give [3] whatever the
// sample size.
ALenum getFormat(const Sound *sound) {
  const SoundInfo *info = sound->getInfo();
  if (info->getChannels() == 2) {
    if (info->getBitsPerSample() == 16) return AL_FORMAT_STEREO16;
    if (info->getBitsPerSample() == 8) return AL_FORMAT_STEREO8;
    throw std::runtime_error("[1] Sample format not supported in file: " + sound->getFileName());
  }
  if (info->getChannels() == 1) {
    if (info->getBitsPerSample() == 16) return AL_FORMAT_MONO16;
    if (info->getBitsPerSample() == 8) return AL_FORMAT_MONO8;
    throw std::runtime_error("[2] Sample format not supported in file: " + sound->getFileName());
  }
  throw std::runtime_error("[3] Sample format not supported in file: " + sound->getFileName());
}

}  // namespace

// ===================== SoundSource =====================

SoundSource::SoundSource() {
  alGenSources(1, &source);
  checkAlError("Couldn't create audio source: ");
}

// Destructors must not let exceptions out, or the program would terminate, so a failure is only
// traced.
SoundSource::~SoundSource() {
  try {
    stop();
    alDeleteSources(1, &source);
    checkAlError(KORVANE_HERE);
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
  }
}

// A paused source counts as playing, so the player does not hand it out for another sound. If the
// query fails, state keeps its starting value and the source reads as idle.
bool SoundSource::playing() {
  ALint state = AL_STOPPED;
  alGetSourcei(source, AL_SOURCE_STATE, &state);
  return state == AL_PLAYING || state == AL_PAUSED;
}

// The order matters: stopping marks the queued buffers as processed, which lets unQueueBuffers()
// take them all off. Setting the buffer to 0 then detaches what is left, and only after that can
// the owner delete or refill its buffers.
void SoundSource::stop() {
  alSourceStop(source);
  checkAlError(KORVANE_HERE);
  unQueueBuffers();
  alSourcei(source, AL_BUFFER, 0);
  checkAlError(KORVANE_HERE);
  alSourceRewind(source);
  checkAlError(KORVANE_HERE);
  // OpenAL leaves the playing state at once after a stop; the wait is bounded should it not.
  for (int poll = 0; playing(); ++poll) {
    // Gives up with a trace instead of an exception, so a driver that never reports the stop
    // cannot hang the caller.
    if (poll == stopWaitMaxPolls) {
      KORVANE_TRACE(SystemFlags::debugError, " source %u still playing after stop\n", source);
      break;
    }
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    checkAlError(KORVANE_HERE);
    Shared::Platform::sleep(stopWaitPollMs);
    std::printf("$$$ WAITING FOR OPENAL TO STOP state = %d!\n", state);
  }
}

void SoundSource::unQueueBuffers() {
  // Picks up an error left by earlier calls, so that it is not blamed on the unqueuing below.
  checkAlError("Problem unqueuing buffers START OF METHOD: ");
  ALint queued = 0;
  alGetSourcei(source, AL_BUFFERS_QUEUED, &queued);
  // Buffers of a looping source need not be counted as processed, so looping is switched off
  // before the count is read.
  alSourcei(source, AL_LOOPING, AL_FALSE);
  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  for (ALint i = 0; i < processed; ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source, 1, &buffer);
    checkAlError(KORVANE_HERE);
  }
}

// ===================== StaticSoundSource =====================

StaticSoundSource::~StaticSoundSource() {
  // Runs before the base destructor, while the source still exists: the buffer must be detached by
  // the stop first, since OpenAL refuses to delete a buffer that a source uses.
  if (bufferAllocated) {
    try {
      SoundSource::stop();
    } catch (const std::exception &e) {
      KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    }
    alDeleteBuffers(1, &buffer);
    bufferAllocated = false;
  }
}

// The buffer of the previous sound stays allocated after it has played out and is released here on
// reuse, or in the destructor.
void StaticSoundSource::play(StaticSound *sound) {
  if (bufferAllocated) {
    stop();
    alDeleteBuffers(1, &buffer);
    checkAlError(KORVANE_HERE);
    bufferAllocated = false;
  }
  // Chosen before the buffer is generated, so an unsupported format throws with nothing allocated.
  const ALenum format = getFormat(sound);
  alGenBuffers(1, &buffer);
  checkAlError("Couldn't create audio buffer: ");
  const SoundInfo *info = sound->getInfo();
  KORVANE_TRACE(SystemFlags::debugSound,
                " filename [%s] format = %d, sound->getSamples() = %d, "
                "sound->getInfo()->getSize() = %d, "
                "sound->getInfo()->getSamplesPerSecond() = %d\n",
                sound->getFileName().c_str(), format, sound->getSamples() != nullptr,
                static_cast<int>(info->getSize()), static_cast<int>(info->getSamplesPerSecond()));
  // Set before the upload, so that if a later step throws, the next play() or the destructor still
  // deletes the buffer.
  bufferAllocated = true;
  // OpenAL copies the samples during this call, so the playing source does not depend on the
  // sound's own memory afterwards.
  alBufferData(buffer, format, sound->getSamples(), static_cast<ALsizei>(info->getSize()),
               static_cast<ALsizei>(info->getSamplesPerSecond()));
  checkAlError(KORVANE_HERE);
  alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
  checkAlError(KORVANE_HERE);
  // The volume is read once per play; a later change to the sound does not reach a source already
  // playing it.
  alSourcef(source, AL_GAIN, sound->getVolume());
  checkAlError(KORVANE_HERE);
  alSourcePlay(source);
  checkAlError(KORVANE_HERE);
}

// ===================== StreamSoundSource =====================

StreamSoundSource::StreamSoundSource() : block(streamBufferBytes) {
  alGenBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
  checkAlError(KORVANE_HERE);
}

StreamSoundSource::~StreamSoundSource() {
  try {
    // The source does not own the sound, so the pointer is dropped without deleting anything.
    sound = nullptr;
    SoundSource::stop();
    alDeleteBuffers(static_cast<ALsizei>(buffers.size()), buffers.data());
    checkAlError("Couldn't delete audio buffers: ");
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
  }
}

// The sound is cleared before the stop, so even if stopping throws, update() treats this source as
// idle.
void StreamSoundSource::becomeIdle() {
  sound = nullptr;
  SoundSource::stop();
}

// Called while another exception is being handled. A second failure is swallowed here so that the
// caller's rethrow still delivers the first one.
void StreamSoundSource::becomeIdleAfterError() {
  try {
    becomeIdle();
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
  }
}

// Keeps only a pointer to the sound, so it and the sounds reached through getNext() must stay
// alive until the source is idle. Going idle first takes all buffers off the queue, which frees
// them for the fill below.
void StreamSoundSource::play(StrSound *newSound, int64_t fadeOn) {
  becomeIdle();
  try {
    sound = newSound;
    // Fixed here for the whole chain: later fills use the same format, so sounds linked by
    // getNext() must share channel count and sample size with the first.
    format = getFormat(sound);
    // All buffers are filled before the start, which gives update() time until the first refill is
    // due.
    for (ALuint buffer : buffers) fillBufferAndQueue(buffer);
    if (fadeOn <= 0) {
      fadeState = NoFading;
      alSourcef(source, AL_GAIN, sound->getVolume());
    } else {
      // Starts silent so that nothing is heard at full volume before the first update() raises the
      // gain.
      alSourcef(source, AL_GAIN, 0.0f);
      fadeState = FadingOn;
      fade = fadeOn;
      chrono.start();
    }
    checkAlError(KORVANE_HERE);
    alSourcePlay(source);
    checkAlError(KORVANE_HERE);
  } catch (...) {
    // A stream that could not start leaves the source free, not a stuck underrun.
    becomeIdleAfterError();
    throw;
  }
}

// Always queues a completely full buffer, moving along the chain as sounds run out. If
// streamBufferBytes were 1000 and the sound had 300 bytes left, the next sound would be restarted
// and asked for the other 700, written from offset 300.
void StreamSoundSource::fillBufferAndQueue(ALuint buffer) {
  uint32_t filled = sound->read(block.data(), streamBufferBytes);
  // Sounds that gave nothing since their restart: meeting one again means no sound of the chain
  // has data, and the fill would otherwise never end.
  std::vector<const StrSound *> emptyAfterRestart;
  while (filled < streamBufferBytes) {
    // A sound without a successor follows itself, so a stream loops until it is stopped.
    StrSound *following = sound->getNext() != nullptr ? sound->getNext() : sound;
    // With A and B linked in a ring and both empty, B and then A are restarted and noted; meeting
    // B again throws. A single empty sound is noted once and throws on the next round.
    if (std::find(emptyAfterRestart.begin(), emptyAfterRestart.end(), following) !=
        emptyAfterRestart.end()) {
      // The players write this text as it stands to standard error: no stack trace.
      throw korvane_runtime_error("Sound stream has no data to play: " + following->getFileName(),
                                  true);
    }
    following->restart();
    // Carries the volume over, so loudness does not jump where one sound passes into the next.
    following->setVolume(sound->getVolume());
    // From here on this source plays the following sound, and update() takes volume from it.
    sound = following;
    const uint32_t got = sound->read(block.data() + filled, streamBufferBytes - filled);
    if (got == 0) {
      emptyAfterRestart.push_back(sound);
    } else {
      // Data arrived, so the chain is alive and a short sound may be met again while filling the
      // same buffer.
      emptyAfterRestart.clear();
    }
    filled += got;
  }
  // One buffer has one sample rate, taken from the sound that filled its end.
  alBufferData(buffer, format, block.data(), static_cast<ALsizei>(streamBufferBytes),
               static_cast<ALsizei>(sound->getInfo()->getSamplesPerSecond()));
  checkAlError("Couldn't refill audio buffer: ");
  alSourceQueueBuffers(source, 1, &buffer);
  checkAlError("Couldn't queue audio buffer: ");
}

// Refilling comes before the underrun check, so a restarted source has fresh data to play. The
// fade comes last because its end may clear the sound.
void StreamSoundSource::update() {
  if (sound == nullptr) return;
  // Applied on each update so that volume changes are heard during play; while fading, the gain is
  // set further down instead.
  if (fadeState == NoFading) {
    alSourcef(source, AL_GAIN, sound->getVolume());
    checkAlError(KORVANE_HERE);
  }

  ALint processed = 0;
  alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
  checkAlError(KORVANE_HERE);
  for (ALint i = 0; i < processed; ++i) {
    ALuint buffer = 0;
    alSourceUnqueueBuffers(source, 1, &buffer);
    checkAlError(KORVANE_HERE);
    try {
      fillBufferAndQueue(buffer);
    } catch (...) {
      // A chain with nothing left to play ends here instead of failing every update.
      becomeIdleAfterError();
      throw;
    }
  }

  // Stopping goes through becomeIdle(), which clears the sound. A source that still has a sound
  // but is not playing has therefore run out of queued buffers and must be started again.
  if (!playing()) {
    KORVANE_TRACE_SHORT(SystemFlags::debugSound,
                        " Restarting audio source because of buffer underrun.\n");
    std::fprintf(stderr, "Restarting audio source because of buffer underrun.\n");
    alSourcePlay(source);
    checkAlError(KORVANE_HERE);
  }

  if (fadeState == NoFading) return;
  const int64_t elapsed = chrono.getMillis();
  // Never divides by zero: a fade state is entered only with a positive length. With fade 2000,
  // elapsed 500 and volume 0.8, the ratio is 0.25, so fading on sets 0.2 and fading off sets 0.6.
  const double ratio = static_cast<double>(elapsed) / static_cast<double>(fade);
  switch (fadeState) {
    case FadingOn:
      if (elapsed > fade) {
        alSourcef(source, AL_GAIN, sound->getVolume());
        fadeState = NoFading;
      } else {
        alSourcef(source, AL_GAIN, static_cast<float>(ratio * sound->getVolume()));
      }
      checkAlError(KORVANE_HERE);
      break;
    case FadingOff:
      if (elapsed > fade) {
        becomeIdle();
      } else {
        alSourcef(source, AL_GAIN, static_cast<float>(sound->getVolume() * (1.0 - ratio)));
      }
      checkAlError(KORVANE_HERE);
      break;
    case NoFading:
      break;
  }
}

// With a positive fadeOff this only records the fade. Playback goes on and update() goes idle once
// the time has passed, so the sound must stay alive until then.
void StreamSoundSource::stop(int64_t fadeOff) {
  if (fadeOff <= 0) {
    becomeIdle();
  } else {
    fadeState = FadingOff;
    fade = fadeOff;
    chrono.start();
  }
}

// ===================== SoundPlayerOpenAL =====================

SoundPlayerOpenAL::SoundPlayerOpenAL() = default;

SoundPlayerOpenAL::~SoundPlayerOpenAL() {
  try {
    end();
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
  }
  initOk = false;
}

void SoundPlayerOpenAL::checkAlcError(const std::string &message) {
  const ALCenum error = alcGetError(device);
  if (error == ALC_NO_ERROR) return;
  const ALCchar *name = alcGetString(device, error);
  const std::string text =
      Shared::Util::formatText("%s [%s]", message.c_str(), name != nullptr ? name : "");
  std::printf("openalc error [%s]\n", text.c_str());
  throw std::runtime_error(text);
}

// Also called after a failed init, when no context may be current; alText() then yields empty
// strings.
void SoundPlayerOpenAL::printOpenALInfo() {
  std::printf("OpenAL Vendor: %s\n", alText(AL_VENDOR));
  std::printf("OpenAL Version: %s\n", alText(AL_VERSION));
  std::printf("OpenAL Renderer: %s\n", alText(AL_RENDERER));
  std::printf("OpenAL Extensions: %s\n", alText(AL_EXTENSIONS));
}

// Null parameters throw, but a device or context that cannot be set up only returns false, and the
// game can run on without sound. What was opened before such a failure stays held until the next
// init() or the destructor calls end().
bool SoundPlayerOpenAL::init(const SoundPlayerParams *newParams) {
  initOk = false;
  if (newParams == nullptr) throw std::runtime_error("params == NULL");
  params = *newParams;
  // A second init without end would lose the open device.
  if (device != nullptr || context != nullptr) end();

  try {
    // Errors left by an earlier failed open belong to nobody.
    alcGetError(nullptr);
    // When the variable is not set this is null, which makes OpenAL open the default device.
    const char *deviceName = std::getenv("KORVANE_SOUND_DEVICE");
    device = alcOpenDevice(deviceName);
    if (device == nullptr) throw std::runtime_error("Couldn't open audio device.");
    context = alcCreateContext(device, nullptr);
    checkAlcError("Couldn't create audio context: ");
    if (context == nullptr) throw std::runtime_error("Couldn't create audio context: ");
    // OpenAL calls act on the current context, so no source may be created before this.
    alcMakeContextCurrent(context);
    checkAlcError("Couldn't select audio context: ");
    checkAlError("Audio error after init: ");
    initOk = true;
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    KORVANE_TRACE_SHORT(SystemFlags::debugSound, " error [%s]\n", e.what());
    alcGetError(nullptr);
    printOpenALInfo();
  }
  return initOk;
}

// Sources are destroyed first because deleting them needs a current context. The context is then
// released and destroyed before the device, which cannot close while it still has one. Calling
// this again does nothing.
void SoundPlayerOpenAL::end() {
  for (auto &source : staticSources) source->stop();
  for (auto &source : streamSources) source->stop(0);
  staticSources.clear();
  streamSources.clear();

  if (context != nullptr) {
    alcMakeContextCurrent(nullptr);
    checkAlcError(Shared::Util::formatText(KORVANE_SPACED_LOCATION_FORMAT, KORVANE_LOCATION_ARGS));
    alcDestroyContext(context);
    context = nullptr;
  }
  if (device != nullptr) {
    alcCloseDevice(device);
    device = nullptr;
    initOk = false;
  }
}

// Reuses the first idle source and grows the pool only when all are busy. With staticBufferCount 3
// and three sources playing it returns null, and play() drops the sound without an error.
StaticSoundSource *SoundPlayerOpenAL::findStaticSoundSource() {
  if (!initOk) return nullptr;
  StaticSoundSource *found = nullptr;
  int playingCount = 0;
  for (auto &source : staticSources) {
    if (!source->playing()) {
      found = source.get();
      break;
    }
    ++playingCount;
  }
  if (found == nullptr && staticSources.size() < params.staticBufferCount) {
    staticSources.push_back(std::make_unique<StaticSoundSource>());
    found = staticSources.back().get();
  }
  KORVANE_TRACE_SHORT(SystemFlags::debugSound,
                      " playingCount = %d, staticSources.size() = %zu, "
                      "params.staticBufferCount = %u\n",
                      playingCount, staticSources.size(), params.staticBufferCount);
  return found;
}

// Unlike static sounds, a stream that finds no room is an error. A source that is still fading off
// counts as playing and keeps its place.
StreamSoundSource *SoundPlayerOpenAL::findStreamSoundSource() {
  if (!initOk) return nullptr;
  for (auto &source : streamSources) {
    if (!source->playing()) return source.get();
  }
  if (streamSources.size() < params.strBufferCount) {
    streamSources.push_back(std::make_unique<StreamSoundSource>());
    return streamSources.back().get();
  }
  throw std::runtime_error("Too many stream sounds played at once");
}

// A sound that cannot be played is reported to standard error and otherwise ignored; the caller
// learns nothing of it.
void SoundPlayerOpenAL::play(StaticSound *staticSound) {
  if (!initOk) return;
  try {
    StaticSoundSource *source = findStaticSoundSource();
    if (source != nullptr) source->play(staticSound);
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    std::fprintf(stderr, "Couldn't play static sound: [%s]\n", e.what());
  }
}

void SoundPlayerOpenAL::play(StrSound *strSound, int64_t fadeOn) {
  if (!initOk) return;
  try {
    StreamSoundSource *source = findStreamSoundSource();
    if (source != nullptr) source->play(strSound, fadeOn);
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    std::fprintf(stderr, "Couldn't play streaming sound: %s\n", e.what());
  }
}

// Goes through the whole pool, since the same sound may be playing on more than one source.
void SoundPlayerOpenAL::stop(StrSound *strSound, int64_t fadeOff) {
  if (!initOk) return;
  for (auto &source : streamSources) {
    if (source->getSound() == strSound) source->stop(fadeOff);
  }
}

void SoundPlayerOpenAL::stopAllSounds(int64_t fadeOff) {
  if (!initOk) return;
  // Static sounds end at once; fadeOff applies to the streams alone.
  for (auto &source : staticSources) source->stop();
  for (auto &source : streamSources) source->stop(fadeOff);
}

void SoundPlayerOpenAL::updateStreams() {
  if (!initOk) return;
  try {
    for (auto &source : streamSources) {
      // Caught per source, so one broken stream does not keep the others from being refilled.
      // Errors of the context itself go to the outer handler and on to the caller.
      try {
        source->update();
      } catch (const std::exception &e) {
        KORVANE_TRACE_SHORT(SystemFlags::debugSound, " error [%s]\n", e.what());
        KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
        std::fprintf(stderr, "Error while updating sound stream: %s\n", e.what());
      }
    }
    alcProcessContext(context);
    checkAlcError("Error while processing audio context: ");
  } catch (const std::exception &e) {
    KORVANE_TRACE_SHORT(SystemFlags::debugSound, " error [%s]\n", e.what());
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
    printOpenALInfo();
    throw korvane_runtime_error(e.what(), carriesStackTrace(e));
  } catch (...) {
    KORVANE_TRACE(SystemFlags::debugError, " UNKNOWN Error\n");
    printOpenALInfo();
    throw;
  }
}

}  // namespace OpenAL
}  // namespace Sound
}  // namespace Shared
