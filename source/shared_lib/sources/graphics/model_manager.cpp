/*
 * Owns the models made by the current graphics factory in one list and walks that list to start
 * and finish them. newModel hands out a raw pointer that stays valid until end, endModel or
 * endLastModel destroys its model, and each of those calls the model's own end before the
 * deletion. The destructor runs end, so whatever is still listed is finished then.
 */
#include "graphics/model_manager.h"

#include <algorithm>
#include <stdexcept>

#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "graphics/model.h"

namespace Shared {
namespace Graphics {

ModelManager::~ModelManager() {
  end();
}

Model *ModelManager::newModel() {
  GraphicsFactory *factory = GraphicsInterface::getInstance().getFactory();
  Model *model = factory != nullptr ? factory->newModel() : nullptr;
  if (model == nullptr) return nullptr;
  model->setTextureManager(textureManager);
  models.emplace_back(model);
  return model;
}

void ModelManager::init() {
  for (const std::unique_ptr<Model> &model : models) {
    if (model != nullptr) model->init();
  }
}

void ModelManager::end() {
  for (std::unique_ptr<Model> &model : models) {
    if (model == nullptr) continue;
    model->end();
    model.reset();
  }
  models.clear();
}

void ModelManager::endModel(Model *model, bool mustExistInList) {
  if (model == nullptr) return;
  const auto found =
      std::find_if(models.begin(), models.end(),
                   [model](const std::unique_ptr<Model> &m) { return m.get() == model; });
  std::unique_ptr<Model> owned;
  if (found != models.end()) {
    owned = std::move(*found);
    models.erase(found);
  } else if (mustExistInList) {
    throw std::runtime_error("found == false in endModel");
  } else {
    // With mustExistInList false an unlisted model is taken over, then ended and deleted on return
    // like a listed one, so the caller's pointer is dead either way.
    owned.reset(model);
  }
  owned->end();
}

void ModelManager::endLastModel(bool mustExistInList) {
  if (models.empty()) {
    if (mustExistInList) throw std::runtime_error("found == false in endLastModel");
    return;
  }
  std::unique_ptr<Model> owned = std::move(models.back());
  models.pop_back();
  if (owned != nullptr) owned->end();
}

}  // namespace Graphics
}  // namespace Shared
