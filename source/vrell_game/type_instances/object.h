// A map object: the one piece of scenery that a surface cell may hold, an instance of a tileset
// object class, a resource patch that units harvest, or both. Its placement (a small offset, a
// rotation, a model variation) comes from a generator seeded with its position, so every peer and
// every load of the map places it alike. Its particle effects, animation and highlight only show
// state: none of them feeds the simulation.
//
// Objects are made, updated and destroyed on the main thread. Their particle systems belong to
// the renderer's game scope, which may end them at any time: each is tested with the renderer
// before it is touched.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/color_pick.h"
#include "graphics/vec.h"

namespace Shared {
namespace Graphics {
class Model;
class UnitParticleSystem;
}  // namespace Graphics
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class ObjectParticleSystemType;
class ObjectType;
class Resource;
class ResourceType;
class TechTree;

// Room for particles of each effect of a map object.
constexpr int objectParticleSystemParticleCount = 200;

class Object : public Shared::Graphics::BaseColorPickEntity {
 public:
  // objectType may be null (an object that only carries a resource) and must have at least one
  // model otherwise: one without fails in the generator's range check ("min > max").
  Object(const ObjectType *objectType, const Shared::Graphics::Vec3f &pos,
         const Shared::Graphics::Vec2i &mapPos);
  // Fades the effects the renderer still holds, drops the object from the renderer's cache of
  // visible objects, deletes the resource and gives the picking colour back.
  ~Object() override;

  // Starts the effects of the model variation (once; nothing without graphics or with the
  // setting TilesetParticles off).
  void initParticles();
  // One effect per type, each placed at the object, turned by its rotation and hidden until the
  // renderer shows the object; nothing when the object has effects already.
  void initParticlesFromTypes(const std::vector<ObjectParticleSystemType *> &particleTypes);
  // A new resource of that type at mapPos with the type's default amount, in place of the old
  // one; starts the type's effects when the object has none yet.
  void setResource(const ResourceType *resourceType, const Shared::Graphics::Vec2i &mapPos);

  // One world frame: the highlight fades (fully in half a second) and the animation advances.
  void update();
  void resetHighlight() { highlight = 1.0f; }
  // Moves the object and its effects to that height.
  void setHeight(float height);
  void setVisible(bool value);
  // Fades the effects out instead of letting them vanish with the map.
  void end();

  // False without an object type.
  bool getWalkable() const;
  // The variation's model; without an object type the resource type's; else none.
  const Shared::Graphics::Model *getModel() const;
  // The resource's description and " : " when there is a resource, then the map position.
  std::string getUniquePickName() const override;

  // Adds an "Object" child: the class index (with an object type), one child per effect the
  // renderer still holds, the resource, and the placement.
  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // Reads the first "Object" child back: the resource (when the object has one) and the
  // placement; the object type and the effects come from the map as loaded. A variation that the
  // object type lacks is refused, and a refused node changes nothing of the placement.
  void loadGame(const Shared::Xml::XmlNode *rootNode, const TechTree *techTree);

  const ObjectType *getType() const { return objectType; }
  Resource *getResource() const { return resource.get(); }
  const Shared::Graphics::Vec3f &getPos() const { return pos; }
  float getRotation() const { return rotation; }
  int getVariation() const { return variation; }
  const Shared::Graphics::Vec2i &getMapPos() const { return mapPos; }
  int getLastRenderFrame() const { return lastRenderFrame; }
  bool getVisible() const { return visible; }
  bool isAnimated() const { return animated; }
  float getAnimProgress() const { return animProgress; }
  float getHighlight() const { return highlight; }
  const std::vector<Shared::Graphics::UnitParticleSystem *> &getParticleSystems() const {
    return unitParticleSystems;
  }

  void setPos(const Shared::Graphics::Vec3f &value) { pos = value; }
  void setRotation(float value) { rotation = value; }
  void setVariation(int value) { variation = value; }
  void setMapPos(const Shared::Graphics::Vec2i &value) { mapPos = value; }
  void setLastRenderFrame(int value) { lastRenderFrame = value; }
  void setAnimated(bool value) { animated = value; }
  void setAnimProgress(float value) { animProgress = value; }
  void setHighlight(float value) { highlight = value; }

 private:
  // The effects that the renderer still holds, in order; ended ones may already be gone.
  std::vector<Shared::Graphics::UnitParticleSystem *> heldParticleSystems() const;
  // Fades every effect the renderer still holds and empties the list, last first.
  void fadeParticleSystems();

  const ObjectType *objectType;  // not owned
  // Owned by the renderer's game particle manager.
  std::vector<Shared::Graphics::UnitParticleSystem *> unitParticleSystems;
  std::unique_ptr<Resource> resource;
  // World position; y is the height.
  Shared::Graphics::Vec3f pos;
  // About the vertical axis, degrees 0 to 360.
  float rotation = 0.0f;
  // The model entry of the object type in use.
  int variation = 0;
  // Kept for the renderer.
  int lastRenderFrame = 0;
  // The surface cell that holds the object.
  Shared::Graphics::Vec2i mapPos;
  bool visible = false;
  // The variation animates (its speed is above 0).
  bool animated = false;
  // 0 to 1.
  float animProgress = 0.0f;
  // 1 after the player clicked the object, fading to 0.
  float highlight = 0.0f;
};

}  // namespace Game
}  // namespace Vrell
