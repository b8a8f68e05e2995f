// The one holder of every back-end factory, handing out the one a setting names: the graphics
// factory for "FactoryGraphics", the sound factory for "FactorySound". Names are compared exactly.
#pragma once

#include <string>

#include "graphics/gl/graphics_factory_gl.h"
#include "graphics/gl/graphics_factory_gl2.h"
#include "sound/ds8/sound_player_ds8.h"
#include "sound/openal/sound_player_openal.h"
#include "sound/sound_factory.h"

namespace Shared {
namespace Graphics {

class FactoryRepository {
 public:
  static FactoryRepository &getInstance();

  FactoryRepository(const FactoryRepository &) = delete;
  FactoryRepository &operator=(const FactoryRepository &) = delete;

  // "OpenGL" or "OpenGL2"; any other name throws "Unknown graphics factory: [name]".
  GraphicsFactory *getGraphicsFactory(const std::string &name);
  // "OpenAL", or "None" or "" for no sound; any other name throws "Unknown sound factory: [name]".
  // The DirectSound factory is held but no name gives it out.
  Sound::SoundFactory *getSoundFactory(const std::string &name);

 private:
  FactoryRepository() = default;

  Gl::GraphicsFactoryGl graphicsFactoryGl;
  Gl::GraphicsFactoryGl2 graphicsFactoryGl2;
  Sound::Ds8::SoundFactoryDs8 soundFactoryDs8;
  Sound::OpenAL::SoundFactoryOpenAL soundFactoryOpenAL;
  Sound::SoundFactoryNone soundFactoryNone;
};

}  // namespace Graphics
}  // namespace Shared
