// One class of map objects of a tileset (trees, rocks, the cliff blocker): whether units may
// stand on it, its height, its colour on the minimap and its model variations, each with the
// particle effects, rotation and animation that the objects of that variation take. Loaded once
// per match with the tileset, then only read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/vec.h"
#include "types/type_loading.h"

namespace Shared {
namespace Graphics {
class Model;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class ObjectParticleSystemType;

class ObjectType {
 public:
  // One model variation.
  class ModelEntry {
   public:
    explicit ModelEntry(Shared::Graphics::Model *model) : model(model) {}
    // Deletes the particle types, last first.
    ~ModelEntry();
    ModelEntry(const ModelEntry &) = delete;
    ModelEntry &operator=(const ModelEntry &) = delete;

    // Null without graphics.
    Shared::Graphics::Model *getModel() const { return model; }
    const std::vector<ObjectParticleSystemType *> &getParticleTypes() const {
      return particleTypes;
    }
    bool getRotationAllowed() const { return rotationAllowed; }
    bool getSmoothTwoFrameAnim() const { return smoothTwoFrameAnim; }
    int getAnimSpeed() const { return animSpeed; }

    // The entry owns the type from then on.
    void addParticleSystem(ObjectParticleSystemType *particleType);
    void setRotationAllowed(bool value) { rotationAllowed = value; }
    void setSmoothTwoFrameAnim(bool value) { smoothTwoFrameAnim = value; }
    void setAnimSpeed(int value) { animSpeed = value; }

   private:
    // Owned by the renderer's model manager of the game scope.
    Shared::Graphics::Model *model = nullptr;
    // Started by every object of this variation; owned.
    std::vector<ObjectParticleSystemType *> particleTypes;
    // Objects of this variation get a random rotation.
    bool rotationAllowed = false;
    // The renderer interpolates the two-frame animation smoothly.
    bool smoothTwoFrameAnim = false;
    // 0: the model does not animate.
    int animSpeed = 0;
  };

  ObjectType() = default;
  // Deletes the entries, last first.
  ~ObjectType();
  ObjectType(const ObjectType &) = delete;
  ObjectType &operator=(const ObjectType &) = delete;

  // The model count is the file's and not needed: entries come with loadModel.
  void init(int modelCount, int objectClass, bool walkable, int height);
  // Appends a variation whose model the renderer makes in the game scope (none without
  // graphics) and reads from path; the class colour becomes the centre pixel of the model's
  // first mesh's first texture, black when there is none. The model's errors propagate.
  ModelEntry *loadModel(const std::string &path, LoadedFileList *loadedFileList,
                        const std::string *referencingFile);
  // Frees the image data of the models' textures once they are uploaded.
  void deletePixels();

  int getModelCount() const { return static_cast<int>(models.size()); }
  // variation lies in 0 to getModelCount() - 1.
  const ModelEntry *getModelEntry(int variation) const { return models[variation].get(); }
  const Shared::Graphics::Vec3f &getColor() const { return color; }
  int getClass() const { return objectClass; }
  bool getWalkable() const { return walkable; }
  int getHeight() const { return height; }

 private:
  // In file order.
  std::vector<std::unique_ptr<ModelEntry>> models;
  // The colour on the minimap.
  Shared::Graphics::Vec3f color;
  // 0 to 9; map files number the classes 1 to 10.
  int objectClass = 0;
  bool walkable = false;
  // Of a non-walkable object; 0 for walkable ones.
  int height = 0;
};

}  // namespace Game
}  // namespace Vrell
