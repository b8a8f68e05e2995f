// One kind of resource of a tech tree, read from "resources/<name>/<name>.xml": its picture, its
// class and the numbers that the map, the factions and the world need for that class. A tech
// resource stands for resource cells of maps (by its number) and has a model with particle
// effects; a tileset resource sits in a kind of map object; static resources (housing, say) are
// held while their producers live; consumable ones are used up at an interval.
#pragma once

#include <string>
#include <vector>

#include "types/element_type.h"
#include "types/type_loading.h"

namespace Shared {
namespace Graphics {
class Model;
}  // namespace Graphics
namespace Util {
class Checksum;
}
}  // namespace Shared

namespace KorvaneTest {
class TechTypeBuilder;
}

namespace Vrell {
namespace Game {

class ObjectParticleSystemType;

// The numbers are stored and must stay.
enum ResourceClass : int {
  rcTech = 0,
  rcTileset = 1,
  rcStatic = 2,
  rcConsumable = 3,
};

class ResourceType : public DisplayableType {
 public:
  ResourceType() = default;
  // Member-wise: a copy shares the model and the particle types and carries the same
  // cleanupMemory flag, so a copy that outlives the original must clear it first.
  ResourceType(const ResourceType &) = default;
  ResourceType &operator=(const ResourceType &) = default;
  // Deletes the particle types unless cleanupMemory was cleared.
  ~ResourceType() override;

  // Reads <dir>/<name>.xml, where name is the last component of dir. The file goes into both
  // checksums and every file read or named is recorded in loadedFileList. The game's renderer
  // makes the image and the model (none without graphics). Every error is thrown as
  // "Error loading resource type: <xml path>\n" and its text.
  void load(const std::string &dir, Shared::Util::Checksum *checksum,
            Shared::Util::Checksum *techtreeChecksum, LoadedFileList &loadedFileList,
            const std::string &techtreePath);

  // "tech", "tileset", "static" or "consumable", exactly; anything else throws
  // korvane_runtime_error "Error converting from string ro resourceClass, found: " and the text.
  static ResourceClass strToRClass(const std::string &text);

  // Drops the image data of the model's textures once every resource type is loaded.
  void deletePixels();

  // The name, or its translation under "ResourceTypeName_".
  std::string getName(bool translatedValue = false) const override;

  ResourceClass getClass() const { return resourceClass; }
  int getTilesetObject() const { return tilesetObject; }
  int getResourceNumber() const { return resourceNumber; }
  int getInterval() const { return interval; }
  int getDefResPerPatch() const { return defResPerPatch; }
  bool getRecoup_cost() const { return recoup_cost; }
  bool getDisplayInHud() const { return displayInHud; }
  const Shared::Graphics::Model *getModel() const { return model; }
  const std::vector<ObjectParticleSystemType *> &getObjectParticleSystemTypes() const {
    return particleTypes;
  }
  void setCleanupMemory(bool value) { cleanupMemory = value; }
  bool getCleanupMemory() const { return cleanupMemory; }

 private:
  friend class KorvaneTest::TechTypeBuilder;

  ResourceClass resourceClass = rcTech;
  // The kind of tileset object that holds a tileset resource.
  int tilesetObject = 0;
  // The number by which maps' resource cells name a tech resource.
  int resourceNumber = 0;
  // Of a consumable resource, as its file gives it.
  int interval = 0;
  // The amount of one resource object on the map ("default-amount").
  int defResPerPatch = 0;
  bool recoup_cost = false;
  bool displayInHud = false;
  // Of a tech resource; owned by the renderer's model manager of the game scope.
  Shared::Graphics::Model *model = nullptr;
  // Owned unless cleanupMemory is cleared.
  std::vector<ObjectParticleSystemType *> particleTypes;
  bool cleanupMemory = true;
};

}  // namespace Game
}  // namespace Vrell
