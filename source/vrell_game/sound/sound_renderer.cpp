/*
 * Passes the game's play, stop and refresh calls on to one sound player, setting each sound's
 * volume before it is played. init builds the player from the configured factory and cleanup drops
 * it, so soundPlayer may be null at other times; the calls test it under the lock and do nothing
 * without it. A task thread or the main loop comes in through update and shares that lock with the
 * play and stop calls. SoundContainer stands apart from this and picks one of several alternative
 * sounds.
 */
#include "sound/sound_renderer.h"

#include <exception>

#include "global/config.h"
#include "graphics/factory_repository.h"
#include "sound/sound.h"
#include "sound/sound_factory.h"
#include "sound/sound_interface.h"
#include "sound/sound_player.h"
#include "util/deterministic_math.h"
#include "util/source_file.h"
#include "util/system_flags.h"

using Shared::Platform::ScopedMutexLock;
using Shared::Sound::SoundPlayerParams;
using Shared::Sound::StaticSound;
using Shared::Sound::StrSound;
using Shared::Util::SystemFlags;
namespace DetMath = Shared::Util::DetMath;

namespace Vrell {
namespace Game {

namespace {
// Null while the game's own renderer is in use. getInstance tests it at each call, so a swap shows
// at the next call, while a reference taken earlier stays with the renderer it came from.
SoundRenderer *replacementSoundRenderer = nullptr;
}

SoundRenderer &SoundRenderer::getInstance() {
  if (replacementSoundRenderer != nullptr) return *replacementSoundRenderer;
  // Never destroyed: a sound task may still be running when the process ends.
  static SoundRenderer *soundRenderer = new SoundRenderer();
  return *soundRenderer;
}

void SoundRenderer::replaceInstance(SoundRenderer *replacement) {
  replacementSoundRenderer = replacement;
}

// runThreadSafe is read here and not in loadConfig, so reading the volumes again cannot change
// whether calls lock while a task is running.
SoundRenderer::SoundRenderer() {
  loadConfig();
  runThreadSafe = Config::getInstance().getBool("ThreadedSoundStream", "true");
  KORVANE_TRACE(SystemFlags::debugSystem, " runThreadSafe = %d\n", runThreadSafe ? 1 : 0);
}

SoundRenderer::~SoundRenderer() {
  // An exception that left a destructor would end the program, so a failing cleanup is only
  // traced.
  try {
    cleanup();
  } catch (const std::exception &e) {
    KORVANE_TRACE(SystemFlags::debugError, " Error [%s]\n", e.what());
  }
}

Shared::Sound::SoundFactory *SoundRenderer::chooseSoundFactory(const std::string &name) {
  return Shared::Graphics::FactoryRepository::getInstance().getSoundFactory(name);
}

bool SoundRenderer::init(Shared::Platform::Window * /*window*/) {
  const Config &config = Config::getInstance();
  Shared::Sound::SoundInterface &soundInterface = Shared::Sound::SoundInterface::getInstance();
  soundInterface.setFactory(chooseSoundFactory(config.getString("FactorySound")));

  // Stops every sound of the old player first.
  cleanup();

  ScopedMutexLock lock(lockTarget(), KORVANE_MUTEX_OWNER_ID);
  // The factory may give no player. The pointer then stays null and wasInitOk answers from the
  // setting's name instead.
  soundPlayer.reset(soundInterface.newSoundPlayer());
  if (soundPlayer != nullptr) {
    SoundPlayerParams params;
    params.staticBufferCount = static_cast<uint32_t>(config.getInt("SoundStaticBuffers"));
    params.strBufferCount = static_cast<uint32_t>(config.getInt("SoundStreamingBuffers"));
    // Its result is wasInitOk's.
    soundPlayer->init(&params);
  }
  return wasInitOk();
}

bool SoundRenderer::wasInitOk() const {
  if (soundPlayer != nullptr) return soundPlayer->isInitOk();
  // Without a player the setting decides: an empty name or "None" means silence was asked for and
  // counts as success. Another name gives false, which is also the answer before the first init.
  const std::string factoryName = Config::getInstance().getString("FactorySound");
  return factoryName.empty() || factoryName == "None";
}

void SoundRenderer::update() {
  // The player is looked at under the lock: init and cleanup replace it on the main thread while
  // the task may be here.
  ScopedMutexLock lock(lockTarget(), KORVANE_MUTEX_OWNER_ID);
  if (soundPlayer != nullptr && soundPlayer->isInitOk()) soundPlayer->updateStreams();
}

void SoundRenderer::simpleTask(Shared::PlatformCommon::BaseThread * /*callingThread*/) {
  update();
}

void SoundRenderer::playMusic(StrSound *strSound) {
  if (strSound == nullptr) return;
  strSound->setVolume(musicVolume);
  // The restart moves the reader that the task may be filling from: under the lock.
  ScopedMutexLock lock(lockTarget(), KORVANE_MUTEX_OWNER_ID);
  // The same music played again while it streams would have two sources reading one file.
  if (soundPlayer != nullptr) soundPlayer->stop(strSound);
  strSound->restart();
  if (soundPlayer != nullptr) soundPlayer->play(strSound, 0);
}

void SoundRenderer::stopMusic(StrSound *strSound) {
  if (strSound == nullptr) return;
  ScopedMutexLock lock(lockTarget(), KORVANE_MUTEX_OWNER_ID);
  if (soundPlayer == nullptr) return;
  soundPlayer->stop(strSound);
  // A stream that ran through its first sound plays its successor.
  if (strSound->getNext() != nullptr) soundPlayer->stop(strSound->getNext());
}

void SoundRenderer::playAmbient(StrSound *strSound) {
  if (strSound == nullptr) return;
  // There is no restart here, unlike in playMusic, so an ambient stream goes on from its present
  // position.
  strSound->setVolume(ambientVolume);
  ScopedMutexLock lock(lockTarget(), KORVANE_MUTEX_OWNER_ID);
  if (soundPlayer != nullptr) soundPlayer->play(strSound, ambientFadeMs);
}

void SoundRenderer::stopAmbient(StrSound *strSound) {
  if (strSound == nullptr) return;
  ScopedMutexLock lock(lockTarget(), KORVANE_MUTEX_OWNER_ID);
  if (soundPlayer != nullptr) soundPlayer->stop(strSound, ambientFadeMs);
}

void SoundRenderer::playFx(StaticSound *staticSound) {
  if (staticSound == nullptr) return;
  staticSound->setVolume(fxVolume);
  ScopedMutexLock lock(lockTarget(), KORVANE_MUTEX_OWNER_ID);
  if (soundPlayer != nullptr) soundPlayer->play(staticSound);
}

void SoundRenderer::playFx(StaticSound *staticSound, Shared::Graphics::Vec3f soundPos,
                           Shared::Graphics::Vec3f camPos) {
  if (staticSound == nullptr) return;
  const double dx = static_cast<double>(camPos.x - soundPos.x);
  const double dy = static_cast<double>(camPos.y - soundPos.y);
  const double dz = static_cast<double>(camPos.z - soundPos.z);
  // The engine's own square root and logarithm: the same volume on every computer.
  const float distance = DetMath::sqrt(static_cast<float>(dx * dx + dy * dy + dz * dz));
  // Written as a negated "less than" so that a distance that is not a number also returns here
  // instead of reaching the logarithms.
  if (!(distance < maxSoundDistance)) return;

  // Twice through log10(1 + 9x), which maps 0..1 onto 0..1 and keeps near sounds loud longer.
  const float linear = (1.0f - distance / maxSoundDistance) * fxVolume;
  // With fxVolume 1 and a distance of 25, linear is 0.5, once is log10(5.5) = 0.74 and the final
  // volume is log10(7.66) = 0.88. At fxVolume 0 both logarithms give 0, and the sound is still
  // played, silently.
  const float once = DetMath::log10(1.0f + 9.0f * linear);
  staticSound->setVolume(DetMath::log10(1.0f + 9.0f * once));
  ScopedMutexLock lock(lockTarget(), KORVANE_MUTEX_OWNER_ID);
  if (soundPlayer != nullptr) soundPlayer->play(staticSound);
}

void SoundRenderer::stopAllSounds(int64_t fadeOff) {
  ScopedMutexLock lock(lockTarget(), KORVANE_MUTEX_OWNER_ID);
  if (soundPlayer != nullptr) soundPlayer->stopAllSounds(fadeOff);
}

void SoundRenderer::loadConfig() {
  const Config &config = Config::getInstance();
  // The settings are percentages: 75 becomes 0.75. Nothing is clamped, and sounds that already
  // have a volume keep it; setMusicVolume hands the new one to a music stream.
  fxVolume = static_cast<float>(config.getInt("SoundVolumeFx") / 100.0);
  musicVolume = static_cast<float>(config.getInt("SoundVolumeMusic") / 100.0);
  ambientVolume = static_cast<float>(config.getInt("SoundVolumeAmbient") / 100.0);
}

void SoundRenderer::setMusicVolume(StrSound *strSound) {
  if (strSound != nullptr) strSound->setVolume(musicVolume);
}

bool SoundRenderer::isVolumeTurnedOff() const {
  return fxVolume <= 0.0f && musicVolume <= 0.0f && ambientVolume <= 0.0f;
}

void SoundRenderer::cleanup() {
  // stopAllSounds takes and releases the lock by itself, before the lock below is taken for
  // deleting the player.
  stopAllSounds();
  ScopedMutexLock lock(lockTarget(), KORVANE_MUTEX_OWNER_ID);
  soundPlayer.reset();
}

// Draws evenly and, when the draw repeats the last pick, moves on to the next sound, wrapping at
// the end: with 3 sounds and lastSound 2, a draw of 2 becomes (2 + 1) % 3 = 0. One sound alone is
// returned each time, without using the generator or changing lastSound.
Shared::Sound::StaticSound *SoundContainer::getRandSound() {
  const int count = static_cast<int>(sounds.size());
  if (count == 0) return nullptr;
  if (count == 1) return sounds[0];
  int i = random.randRange(0, count - 1);
  if (i == lastSound) i = (lastSound + 1) % count;
  lastSound = i;
  return sounds[static_cast<std::size_t>(i)];
}

}  // namespace Game
}  // namespace Vrell
