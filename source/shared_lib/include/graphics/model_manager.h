// The models of one resource scope (global, menu, game). Models come from the graphics factory
// that the graphics interface holds, each with the scope's texture manager; the manager owns them
// and ends and deletes them with the scope. Main thread only.
#pragma once

#include <memory>
#include <vector>

namespace Shared {
namespace Graphics {

class Model;
class TextureManager;

class ModelManager {
 public:
  ModelManager() = default;
  virtual ~ModelManager();
  ModelManager(const ModelManager &) = delete;
  ModelManager &operator=(const ModelManager &) = delete;

  // Null (and nothing kept) when no factory is installed or the factory makes no models.
  Model *newModel();
  // Handed to the models created afterwards; earlier ones keep theirs.
  void setTextureManager(TextureManager *manager) { textureManager = manager; }

  void init();
  void end();
  // Ends and deletes the model. One this manager does not hold throws std::runtime_error
  // "found == false in endModel" with mustExistInList, and is ended and deleted anyway without.
  void endModel(Model *model, bool mustExistInList = false);
  // The most recent model; an empty manager throws std::runtime_error
  // "found == false in endLastModel" with mustExistInList and does nothing without.
  void endLastModel(bool mustExistInList = false);

  std::size_t getModelCount() const { return models.size(); }

 private:
  std::vector<std::unique_ptr<Model>> models;
  TextureManager *textureManager = nullptr;
};

}  // namespace Graphics
}  // namespace Shared
