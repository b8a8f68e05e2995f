/*
 * Gives the particle code facts about textures and models through two installed functions, so that
 * it can ask without knowing those classes itself. A null texture yields a default-constructed
 * info, a null model an empty name.
 */
#include "graphics/gl/particle_resources_gl.h"

#include "graphics/model.h"
#include "graphics/texture.h"

namespace Shared {
namespace Graphics {
namespace Gl {

ParticleTextureInfo particleTextureInfo(const Texture *texture) {
  ParticleTextureInfo info;
  if (texture == nullptr) return info;
  info.path = texture->getPath();
  info.textureId = texture->getTextureId();
  info.format = static_cast<int32_t>(texture->getFormat());
  // Other texture kinds leave hasComponents and components at their defaults.
  if (const auto *texture2D = dynamic_cast<const Texture2D *>(texture)) {
    info.hasComponents = true;
    info.components = texture2D->getPixmap()->getComponents();
  }
  return info;
}

std::string particleModelFileName(const Model *model) {
  return model != nullptr ? model->getFileName() : std::string();
}

void installParticleResourceQueries() {
  ParticleResourceQueries::install(particleTextureInfo, particleModelFileName);
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
