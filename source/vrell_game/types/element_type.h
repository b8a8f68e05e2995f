// The bases of the tech-tree records that the interface shows by name and picture: a
// displayable type has a name and an image, a requirable type adds the units and upgrades that
// must exist before it can be used, a producible type adds what producing it costs and how long
// it takes. Filled once while a tech tree loads, only read afterwards.
#pragma once

#include <string>
#include <vector>

#include "type_instances/resource.h"

namespace Shared {
namespace Graphics {
class Texture2D;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class ProducibleType;
class ResourceType;
class UnitType;
class UpgradeType;

// The translation of a type name: prefix + name looked up in the tech tree's texts, with the
// name itself where neither the current nor the default texts have the key.
std::string translatedTypeName(const char *keyPrefix, const std::string &name);

class DisplayableType {
 public:
  DisplayableType() = default;
  virtual ~DisplayableType() = default;

  // The name as the data files spell it, or its translation under "CommandName_".
  virtual std::string getName(bool translatedValue = false) const;
  virtual const Shared::Graphics::Texture2D *getImage() const { return image; }

 protected:
  std::string name;
  // Created and loaded by the derived loader through the renderer; never released here.
  Shared::Graphics::Texture2D *image = nullptr;
};

class RequirableType : public DisplayableType {
 public:
  // "<name> <Reqs>:\n" and each required unit's and upgrade's translated name on a line of its
  // own, or the translated name alone when nothing is required. Throws korvane_runtime_error
  // "getUnitReq(i) == NULL" or "getUpgradeReq(i) == NULL" for a missing entry.
  virtual std::string getReqDesc() const;

  int getUnitReqCount() const { return static_cast<int>(unitReqs.size()); }
  int getUpgradeReqCount() const { return static_cast<int>(upgradeReqs.size()); }
  // Templates only so that this header needs neither class defined: they are instantiated where
  // the caller knows it.
  template <typename U = UnitType>
  const U *getUnitReq(int i) const {
    return static_cast<const U *>(unitReqs[static_cast<std::size_t>(i)]);
  }
  template <typename U = UpgradeType>
  const U *getUpgradeReq(int i) const {
    return static_cast<const U *>(upgradeReqs[static_cast<std::size_t>(i)]);
  }

 protected:
  // Unit and upgrade types are both producible; the loaders add them in file order. Not owned.
  std::vector<const ProducibleType *> unitReqs;
  std::vector<const ProducibleType *> upgradeReqs;
};

class ProducibleType : public RequirableType {
 public:
  ProducibleType() = default;
  ~ProducibleType() override;

  // getReqDesc(false).
  std::string getReqDesc() const override;
  // "<name> <Reqs>:\n" (always), then the costs unless ignoreResourceRequirements, then the
  // required units and upgrades, one per line.
  std::string getReqDesc(bool ignoreResourceRequirements) const;
  // Each cost with an amount other than 0 as "<name>: <amount>", followed by a line break with
  // lineBreaks and by a blank without.
  std::string getResourceReqDesc(bool lineBreaks) const;
  // Each required unit's, then upgrade's translated name, each followed as above; a missing
  // entry throws as in RequirableType::getReqDesc.
  std::string getUnitAndUpgradeReqDesc(bool lineBreaks) const;

  int getCostCount() const { return static_cast<int>(costs.size()); }
  const Resource *getCost(int i) const { return &costs[static_cast<std::size_t>(i)]; }
  // The first cost of that resource type (compared by identity), or null.
  const Resource *getCost(const ResourceType *resourceType) const;
  int getProductionTime() const { return productionTime; }
  const Shared::Graphics::Texture2D *getCancelImage() const { return cancelImage; }

 protected:
  // In file order.
  std::vector<Resource> costs;
  // Never released here.
  Shared::Graphics::Texture2D *cancelImage = nullptr;
  // In the unit of the derived type's file ("time").
  int productionTime = 0;
};

}  // namespace Game
}  // namespace Vrell
