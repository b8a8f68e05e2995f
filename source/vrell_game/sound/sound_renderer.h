// The game's single entry to sound, one per process: it owns the sound player, gives every sound
// its volume from the settings just before handing it over, fades positional effects with their
// distance to the camera, and serialises every player call under one mutex so that a task thread
// can keep the streams fed (setting "ThreadedSoundStream"; without it no lock is taken and the
// main loop feeds the streams).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/vec.h"
#include "platform/common/simple_threads.h"
#include "platform/sdl/mutex.h"
#include "util/random_gen.h"

namespace Shared {
namespace Platform {
class Window;
}
namespace Sound {
class SoundFactory;
class SoundPlayer;
class StaticSound;
class StrSound;
}  // namespace Sound
}  // namespace Shared

namespace Vrell {
namespace Game {

// Positional effects this far from the camera or farther are not played at all (world units).
constexpr float maxSoundDistance = 50.0f;
// Ambient sounds fade in and out over this time (ms).
constexpr int64_t ambientFadeMs = 6000;

class SoundRenderer : public Shared::PlatformCommon::SimpleTaskCallbackInterface {
 public:
  static SoundRenderer &getInstance();
  // Puts another sound renderer in the place of the game's (a test's recording one); nullptr
  // restores the game's. The caller keeps ownership.
  static void replaceInstance(SoundRenderer *replacement);

  SoundRenderer(const SoundRenderer &) = delete;
  SoundRenderer &operator=(const SoundRenderer &) = delete;
  ~SoundRenderer() override;

  // Chooses the factory named by "FactorySound" (an unknown name throws), replaces any earlier
  // player and opens the new one. False when the sound system could not start; the program then
  // runs without sound.
  virtual bool init(Shared::Platform::Window *window);
  // With a player, whether it opened its output; without one, whether none was asked for.
  bool wasInitOk() const;
  // Refreshes the streams; called by the sound task, or by the shell when no task runs or the
  // task lags.
  virtual void update();
  // The sound task's body.
  void simpleTask(Shared::PlatformCommon::BaseThread *callingThread) override;

  // Music always starts from its beginning, at the music volume.
  void playMusic(Shared::Sound::StrSound *strSound);
  // Also stops the successor that a stream goes on with.
  void stopMusic(Shared::Sound::StrSound *strSound);
  // Fades in over ambientFadeMs from where the stream was.
  void playAmbient(Shared::Sound::StrSound *strSound);
  void stopAmbient(Shared::Sound::StrSound *strSound);

  void playFx(Shared::Sound::StaticSound *staticSound);
  // Quieter with distance; not played at maxSoundDistance or farther.
  void playFx(Shared::Sound::StaticSound *staticSound, Shared::Graphics::Vec3f soundPos,
              Shared::Graphics::Vec3f camPos);

  // Static sounds stop at once, streams fade out over fadeOff ms.
  void stopAllSounds(int64_t fadeOff = 0);
  // Reads the three volumes again.
  void loadConfig();
  void setMusicVolume(Shared::Sound::StrSound *strSound);
  bool isVolumeTurnedOff() const;
  bool runningThreaded() const { return runThreadSafe; }
  // Stops all sounds and deletes the player; every call finds no player until the next init.
  void cleanup();

  float getFxVolume() const { return fxVolume; }
  float getMusicVolume() const { return musicVolume; }
  float getAmbientVolume() const { return ambientVolume; }

 protected:
  // Reads the volumes and "ThreadedSoundStream" (default true).
  SoundRenderer();

  // The factory for a "FactorySound" name: the factory repository's.
  virtual Shared::Sound::SoundFactory *chooseSoundFactory(const std::string &name);
  Shared::Sound::SoundPlayer *getSoundPlayer() const { return soundPlayer.get(); }
  const Shared::Platform::Mutex &getMutex() const { return mutex; }

 private:
  // The renderer's mutex while the streams are fed from a task, else null (no lock at all).
  Shared::Platform::Mutex *lockTarget() { return runThreadSafe ? &mutex : nullptr; }

  std::unique_ptr<Shared::Sound::SoundPlayer> soundPlayer;
  float fxVolume = 0.0f;
  float musicVolume = 0.0f;
  float ambientVolume = 0.0f;
  Shared::Platform::Mutex mutex;
  bool runThreadSafe = true;
};

// The alternative sounds of one event; picks one at random, never the last pick again. The same
// sequence of picks in every run: the generator starts from its default seed.
class SoundContainer {
 public:
  using Sounds = std::vector<Shared::Sound::StaticSound *>;

  // Null when empty.
  Shared::Sound::StaticSound *getRandSound();

  // The sounds are not owned.
  void resize(std::size_t size) { sounds.resize(size); }
  Shared::Sound::StaticSound *&operator[](std::size_t i) { return sounds[i]; }
  const Sounds &getSounds() const { return sounds; }
  void add(Shared::Sound::StaticSound *sound) { sounds.push_back(sound); }
  std::size_t getSoundCount() const { return sounds.size(); }

 private:
  Sounds sounds;
  Shared::Util::RandomGen random;
  int lastSound = -1;
};

}  // namespace Game
}  // namespace Vrell
