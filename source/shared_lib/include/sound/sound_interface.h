// The process-wide holder of the chosen sound factory, through which the player is created. It
// does not own the factory.
#pragma once

namespace Shared {
namespace Sound {

class SoundFactory;
class SoundPlayer;

class SoundInterface {
 public:
  static SoundInterface &getInstance();

  void setFactory(SoundFactory *factory) { soundFactory = factory; }
  // A new player that the caller owns, or null for the silent factory (and while no factory is
  // set).
  SoundPlayer *newSoundPlayer();

 private:
  SoundInterface() = default;

  SoundFactory *soundFactory = nullptr;
};

}  // namespace Sound
}  // namespace Shared
