// An amount of one resource type: a cost or a store of a faction, or a resource patch on the map
// with its cell and the balance the world keeps for it. Producible types keep their costs as
// these by value.
#pragma once

#include <string>

#include "graphics/vec.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class ResourceType;
class TechTree;

class Resource {
 public:
  Resource() = default;

  // Sets the type and the amount; position and balance become 0.
  void init(const ResourceType *type, int amount);
  // A map patch at pos with the type's default amount; the balance stays.
  void init(const ResourceType *type, const Shared::Graphics::Vec2i &pos);

  const ResourceType *getType() const { return type; }
  int getAmount() const { return amount; }
  const Shared::Graphics::Vec2i &getPos() const { return pos; }
  int getBalance() const { return balance; }

  void setType(const ResourceType *value) { type = value; }
  void setAmount(int value) { amount = value; }
  void setPos(const Shared::Graphics::Vec2i &value) { pos = value; }
  void setBalance(int value) { balance = value; }

  // Takes i away; true when nothing (or less) is left.
  bool decAmount(int i);
  // The translated type name, "\n", the amount, "/" and the type's default amount.
  std::string getDescription() const;

  // Adds a "Resource" child with "amount", "type" (the untranslated type name, empty for none),
  // "pos" and "balance".
  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // Reads the index-th "Resource" child of rootNode, the type by name from the tech tree
  // ("Resource Type not found: " and the name); nothing changes when there is no such child or
  // an attribute fails.
  void loadGame(const Shared::Xml::XmlNode *rootNode, int index, const TechTree *techTree);

 private:
  const ResourceType *type = nullptr;  // not owned
  int amount = 0;
  // The map cell of a resource patch.
  Shared::Graphics::Vec2i pos;
  int balance = 0;
};

}  // namespace Game
}  // namespace Vrell
