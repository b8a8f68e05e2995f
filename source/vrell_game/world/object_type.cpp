/*
 * Builds the model variations of an object class and takes them down again. init sets the plain
 * properties, while each loadModel call appends one entry and works out the class colour anew from
 * that model's pixels. deletePixels therefore belongs after the last loadModel call.
 */
#include "world/object_type.h"

#include "graphics/model.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/unit_particle_type.h"

namespace Vrell {
namespace Game {

ObjectType::ModelEntry::~ModelEntry() {
  while (!particleTypes.empty()) {
    delete particleTypes.back();
    particleTypes.pop_back();
  }
}

void ObjectType::ModelEntry::addParticleSystem(ObjectParticleSystemType *particleType) {
  particleTypes.push_back(particleType);
}

// A vector does not promise the order in which it destroys its elements; popping from the back
// fixes it.
ObjectType::~ObjectType() {
  while (!models.empty()) models.pop_back();
}

void ObjectType::init(int, int objectClass, bool walkable, int height) {
  this->objectClass = objectClass;
  this->walkable = walkable;
  this->height = height;
}

ObjectType::ModelEntry *ObjectType::loadModel(const std::string &path,
                                              LoadedFileList *loadedFileList,
                                              const std::string *referencingFile) {
  Shared::Graphics::Model *model = Renderer::getInstance().newModel(Shared::Graphics::rsGame);
  if (model != nullptr) model->load(path, false, loadedFileList, referencingFile);

  // Each loaded model starts from black again, so the last variation decides the colour. A 64 x 32
  // image gives the pixel at (32, 16).
  color = Shared::Graphics::Vec3f(0.0f, 0.0f, 0.0f);
  if (model != nullptr && model->getMeshCount() > 0) {
    const Shared::Graphics::Texture2D *texture = model->getMesh(0)->getTexture(0);
    // A texture that another model shares may have given its pixels up already.
    if (texture != nullptr && texture->getPixmap()->getPixels() != nullptr) {
      const Shared::Graphics::Pixmap2D *image = texture->getPixmap();
      color = image->getPixel3f(image->getW() / 2, image->getH() / 2);
    }
  }

  // A null model gets its entry too, so variation numbers are the same without graphics.
  models.push_back(std::make_unique<ModelEntry>(model));
  return models.back().get();
}

void ObjectType::deletePixels() {
  for (const auto &entry : models) {
    if (entry->getModel() != nullptr) entry->getModel()->deletePixels();
  }
}

}  // namespace Game
}  // namespace Vrell
