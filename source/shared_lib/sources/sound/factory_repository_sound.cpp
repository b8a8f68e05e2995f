// The sound half of the factory repository: the sound factories live here, above graphics.
#include "graphics/factory_repository.h"
#include "platform/common/korvane_runtime_error.h"
#include "sound/ds8/sound_player_ds8.h"
#include "sound/openal/sound_player_openal.h"
#include "sound/sound_factory.h"

namespace Shared {
namespace Graphics {

namespace {

// Built with the first request and kept to process exit, as the graphics factories are.
struct SoundFactories {
  Sound::Ds8::SoundFactoryDs8 ds8;
  Sound::OpenAL::SoundFactoryOpenAL openAL;
  Sound::SoundFactoryNone none;
};

SoundFactories &soundFactories() {
  static SoundFactories factories;
  return factories;
}

}  // namespace

Sound::SoundFactory *FactoryRepository::getSoundFactory(const std::string &name) {
  if (name == "OpenAL") return &soundFactories().openAL;
  if (name.empty() || name == "None") return &soundFactories().none;
  throw Platform::korvane_runtime_error("Unknown sound factory: [" + name + "]");
}

}  // namespace Graphics
}  // namespace Shared
