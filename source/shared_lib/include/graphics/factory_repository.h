// The one holder of every back-end factory, handing out the one a setting names: the graphics
// factory for "FactoryGraphics", the sound factory for "FactorySound". Names are compared exactly.
// The sound half is defined in the sound area (sources/sound/factory_repository_sound.cpp), which
// holds the sound factories, so that graphics needs nothing of sound.
#pragma once

#include <string>

#include "graphics/gl/graphics_factory_gl.h"
#include "graphics/gl/graphics_factory_gl2.h"

namespace Shared {
namespace Sound {
class SoundFactory;
}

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
};

}  // namespace Graphics
}  // namespace Shared
