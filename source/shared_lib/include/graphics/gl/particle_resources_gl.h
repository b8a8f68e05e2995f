// The save queries of the particle systems over the engine's own textures and models: what the
// program installs at start-up so that a saved system keeps its texture and model names.
#pragma once

#include <string>

#include "graphics/particle_resources.h"

namespace Shared {
namespace Graphics {
namespace Gl {

// A texture's path, id and format; a 2-D texture also names its image's component count.
ParticleTextureInfo particleTextureInfo(const Texture *texture);
// The file the model was loaded from.
std::string particleModelFileName(const Model *model);

// Installs the two queries above.
void installParticleResourceQueries();

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
