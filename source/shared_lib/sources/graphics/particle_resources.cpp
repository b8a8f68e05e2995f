/*
 * Lets particle code ask for the details of a texture or model through two installed function
 * pointers, without depending on the code that answers. Both start as null, and a query made
 * before install() throws instead of calling a null pointer.
 */
#include "graphics/particle_resources.h"

#include "platform/common/korvane_runtime_error.h"

namespace Shared {
namespace Graphics {

using Shared::Platform::korvane_runtime_error;

ParticleResourceQueries::TextureInfoQuery ParticleResourceQueries::textureInfoQuery = nullptr;
ParticleResourceQueries::ModelFileNameQuery ParticleResourceQueries::modelFileNameQuery = nullptr;

// Replaces both queries together; passing null for one makes its lookup throw again.
void ParticleResourceQueries::install(TextureInfoQuery textureInfo,
                                      ModelFileNameQuery modelFileName) {
  textureInfoQuery = textureInfo;
  modelFileNameQuery = modelFileName;
}

ParticleTextureInfo ParticleResourceQueries::textureInfo(const Texture *texture) {
  if (textureInfoQuery == nullptr) {
    throw korvane_runtime_error(
        "A particle system's texture cannot be saved: no texture query is installed");
  }
  return textureInfoQuery(texture);
}

std::string ParticleResourceQueries::modelFileName(const Model *model) {
  if (modelFileNameQuery == nullptr) {
    throw korvane_runtime_error(
        "A particle system's model cannot be saved: no model query is installed");
  }
  return modelFileNameQuery(model);
}

}  // namespace Graphics
}  // namespace Shared
