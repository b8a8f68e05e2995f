// Creates the sound player of one back end. The factories hold no state.
#pragma once

namespace Shared {
namespace Sound {

class SoundPlayer;

class SoundFactory {
 public:
  virtual ~SoundFactory() = default;
  // A new player that the caller owns; null means no sound output.
  virtual SoundPlayer *newSoundPlayer() { return nullptr; }
};

// No sound output at all: it makes no player.
class SoundFactoryNone : public SoundFactory {};

}  // namespace Sound
}  // namespace Shared
