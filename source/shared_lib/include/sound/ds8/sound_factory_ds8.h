// The DirectSound back end's factory. It has no player on this platform yet, so it makes none;
// no setting selects it.
#pragma once

#include "sound/sound_factory.h"

namespace Shared {
namespace Sound {
namespace Ds8 {

class SoundFactoryDs8 : public SoundFactory {};

}  // namespace Ds8
}  // namespace Sound
}  // namespace Shared
