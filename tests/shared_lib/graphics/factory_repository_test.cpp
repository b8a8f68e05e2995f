/*
 * Checks which concrete classes the graphics and sound factories make and which names the
 * repository accepts. Tables pair a factory member's name with a check that calls the member,
 * tests the dynamic type of the result and deletes it; one table runs against both OpenGL
 * factories, the shader table against OpenGL2 alone. The lookup test compares pointers to show
 * that asking again gives the same factory, then goes through names that must raise an error. Both
 * tests work on the one shared repository instance.
 */
#include "graphics/factory_repository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "graphics/font.h"
#include "graphics/font_manager.h"
#include "graphics/gl/context_gl.h"
#include "graphics/gl/font_gl.h"
#include "graphics/gl/model_gl.h"
#include "graphics/gl/model_renderer_gl.h"
#include "graphics/gl/particle_renderer_gl.h"
#include "graphics/gl/shader_gl.h"
#include "graphics/gl/text_renderer_gl.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/model_manager.h"
#include "graphics/particle_manager.h"
#include "graphics/shader_manager.h"
#include "graphics/texture_manager.h"
#include "sound/ds8/sound_player_ds8.h"
#include "sound/openal/sound_player_openal.h"
#include "sound/sound_player.h"
#include "support/test_support.h"

using namespace Shared::Graphics;
using namespace Shared::Graphics::Gl;
namespace {

// The first line of the error an action raises (the rest is its stack trace).
std::string errorOf(const std::function<void()> &action) {
  const std::string text = KorvaneTest::errorOf(action);
  // Without a line break find returns npos, and substr then keeps the whole text, so one-line
  // errors pass through unchanged.
  return text.substr(0, text.find('\n'));
}

// Creates the slot's object, checks that it is the named class and deletes it.
template <typename Named, typename Base>
std::function<bool(GraphicsFactory &)> creates(Base *(GraphicsFactory::*slot)()) {
  // Base is deduced from the member's return type, so a caller names only the expected class. The
  // member pointer is captured by value because the lambda outlives this call. A slot that returns
  // null fails the check, since dynamic_cast of null is null.
  return [slot](GraphicsFactory &factory) {
    std::unique_ptr<Base> made((factory.*slot)());
    return dynamic_cast<Named *>(made.get()) != nullptr;
  };
}

// The checks are built for different classes but share one signature, which lets them stand in one
// array; the name serves only the failure message.
struct Slot {
  const char *name;
  std::function<bool(GraphicsFactory &)> check;
};

TEST(GraphicsFactoryGl, EverySlotCreatesItsOpenGlClassAndShadersOnlyWithOpenGL2) {
  const Slot slots[] = {
      {"newContext", creates<ContextGl>(&GraphicsFactory::newContext)},
      {"newTextureManager", creates<TextureManager>(&GraphicsFactory::newTextureManager)},
      {"newTexture1D", creates<Texture1DGl>(&GraphicsFactory::newTexture1D)},
      {"newTexture2D", creates<Texture2DGl>(&GraphicsFactory::newTexture2D)},
      {"newTexture3D", creates<Texture3DGl>(&GraphicsFactory::newTexture3D)},
      {"newTextureCube", creates<TextureCubeGl>(&GraphicsFactory::newTextureCube)},
      {"newModelManager", creates<ModelManager>(&GraphicsFactory::newModelManager)},
      {"newModelRenderer", creates<ModelRendererGl>(&GraphicsFactory::newModelRenderer)},
      {"newModel", creates<ModelGl>(&GraphicsFactory::newModel)},
      {"newFontManager", creates<FontManager>(&GraphicsFactory::newFontManager)},
      {"newTextRenderer2D", creates<TextRenderer2DGl>(&GraphicsFactory::newTextRenderer2D)},
      {"newTextRenderer3D", creates<TextRenderer3DGl>(&GraphicsFactory::newTextRenderer3D)},
      {"newFont2D", creates<Font2DGl>(&GraphicsFactory::newFont2D)},
      {"newFont3D", creates<Font3DGl>(&GraphicsFactory::newFont3D)},
      {"newParticleManager", creates<ParticleManager>(&GraphicsFactory::newParticleManager)},
      {"newParticleRenderer", creates<ParticleRendererGl>(&GraphicsFactory::newParticleRenderer)},
  };
  FactoryRepository &repository = FactoryRepository::getInstance();
  for (const char *name : {"OpenGL", "OpenGL2"}) {
    // The slot names are the same for both factories, so the trace tells which one failed.
    SCOPED_TRACE(name);
    GraphicsFactory &factory = *repository.getGraphicsFactory(name);
    for (const Slot &slot : slots) EXPECT_TRUE(slot.check(factory)) << slot.name;
  }

  // The fixed-function factory has no shaders, so shader managers exist only with OpenGL2.
  GraphicsFactory &fixed = *repository.getGraphicsFactory("OpenGL");
  // These calls are compared with null directly; were one to return an object, nothing here would
  // delete it.
  EXPECT_EQ(fixed.newShaderManager(), nullptr);
  EXPECT_EQ(fixed.newShaderProgram(), nullptr);
  EXPECT_EQ(fixed.newVertexShader(), nullptr);
  EXPECT_EQ(fixed.newFragmentShader(), nullptr);

  // Kept apart from the first table because each of these slots is null in the OpenGL factory and
  // its check would fail there.
  const Slot shaderSlots[] = {
      {"newShaderManager", creates<ShaderManager>(&GraphicsFactory::newShaderManager)},
      {"newShaderProgram", creates<ShaderProgramGl>(&GraphicsFactory::newShaderProgram)},
      {"newVertexShader", creates<VertexShaderGl>(&GraphicsFactory::newVertexShader)},
      {"newFragmentShader", creates<FragmentShaderGl>(&GraphicsFactory::newFragmentShader)},
  };
  GraphicsFactory &shading = *repository.getGraphicsFactory("OpenGL2");
  for (const Slot &slot : shaderSlots) EXPECT_TRUE(slot.check(shading)) << slot.name;
}

TEST(FactoryRepository, HandsOutOneFactoryPerExactName) {
  FactoryRepository &repository = FactoryRepository::getInstance();
  EXPECT_EQ(&repository, &FactoryRepository::getInstance());

  GraphicsFactory *gl = repository.getGraphicsFactory("OpenGL");
  GraphicsFactory *gl2 = repository.getGraphicsFactory("OpenGL2");
  EXPECT_NE(dynamic_cast<GraphicsFactoryGl *>(gl), nullptr);
  // The cast above would also accept a class derived from GraphicsFactoryGl, so this one makes
  // sure that "OpenGL" does not give the OpenGL2 factory.
  EXPECT_EQ(dynamic_cast<GraphicsFactoryGl2 *>(gl), nullptr);
  EXPECT_NE(dynamic_cast<GraphicsFactoryGl2 *>(gl2), nullptr);
  // A repeated lookup returns the same object, so the test never deletes a factory, whereas the
  // players it makes belong to the caller and go into a unique_ptr.
  EXPECT_EQ(repository.getGraphicsFactory("OpenGL"), gl);
  EXPECT_EQ(repository.getGraphicsFactory("OpenGL2"), gl2);

  Shared::Sound::SoundFactory *openAL = repository.getSoundFactory("OpenAL");
  EXPECT_NE(dynamic_cast<Shared::Sound::OpenAL::SoundFactoryOpenAL *>(openAL), nullptr);
  EXPECT_EQ(repository.getSoundFactory("OpenAL"), openAL);
  std::unique_ptr<Shared::Sound::SoundPlayer> player(openAL->newSoundPlayer());
  EXPECT_NE(dynamic_cast<Shared::Sound::OpenAL::SoundPlayerOpenAL *>(player.get()), nullptr);

  // The DirectSound factory makes its player, although no name hands the factory out.
  std::unique_ptr<Shared::Sound::SoundPlayer> ds8(
      Shared::Sound::Ds8::SoundFactoryDs8().newSoundPlayer());
  // The temporary factory is gone by now, so the player must be usable without the factory that
  // made it.
  EXPECT_NE(dynamic_cast<Shared::Sound::Ds8::SoundPlayerDs8 *>(ds8.get()), nullptr);

  Shared::Sound::SoundFactory *none = repository.getSoundFactory("None");
  EXPECT_NE(dynamic_cast<Shared::Sound::SoundFactoryNone *>(none), nullptr);
  // An empty name selects the silent factory for sound, while for graphics it is an error.
  EXPECT_EQ(repository.getSoundFactory(""), none);
  // Code that asks this factory for a player must be ready for null.
  EXPECT_EQ(none->newSoundPlayer(), nullptr);

  // Names must match exactly: a change of case or a trailing space is enough to be refused. A null
  // soundError marks a name that the sound lookup accepts, so only its graphics lookup is checked.
  const struct {
    const char *name;
    const char *graphicsError;
    const char *soundError;
  } unknown[] = {
      {"opengl", "Unknown graphics factory: [opengl]", "Unknown sound factory: [opengl]"},
      {"openal", "Unknown graphics factory: [openal]", "Unknown sound factory: [openal]"},
      {"OpenGL ", "Unknown graphics factory: [OpenGL ]", "Unknown sound factory: [OpenGL ]"},
      {"", "Unknown graphics factory: []", nullptr},
      {"DirectSound", "Unknown graphics factory: [DirectSound]",
       "Unknown sound factory: [DirectSound]"},
      {"Ds8", "Unknown graphics factory: [Ds8]", "Unknown sound factory: [Ds8]"},
  };
  for (const auto &c : unknown) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errorOf([&] { repository.getGraphicsFactory(c.name); }), c.graphicsError);
    if (c.soundError != nullptr) {
      EXPECT_EQ(errorOf([&] { repository.getSoundFactory(c.name); }), c.soundError);
    }
  }
  // This name cannot stand in the table, where every row expects a graphics error, because
  // "OpenGL" is a valid graphics name.
  EXPECT_EQ(errorOf([&] { repository.getSoundFactory("OpenGL"); }),
            "Unknown sound factory: [OpenGL]");
}

}  // namespace
