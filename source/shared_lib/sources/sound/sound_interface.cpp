/*
 * Gives the process one shared object through which sound players are requested from the sound
 * factory, null without one.
 */
#include "sound/sound_interface.h"

#include "sound/sound_factory.h"

namespace Shared {
namespace Sound {

SoundInterface &SoundInterface::getInstance() {
  static SoundInterface instance;
  return instance;
}

SoundPlayer *SoundInterface::newSoundPlayer() {
  return soundFactory != nullptr ? soundFactory->newSoundPlayer() : nullptr;
}

}  // namespace Sound
}  // namespace Shared
