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

class Resource {
 public:
  Resource() = default;

  // Sets the type and the amount; position and balance become 0.
  void init(const ResourceType *type, int amount);

  const ResourceType *getType() const { return type; }
  int getAmount() const { return amount; }
  const Shared::Graphics::Vec2i &getPos() const { return pos; }
  int getBalance() const { return balance; }

  void setType(const ResourceType *value) { type = value; }
  void setAmount(int value) { amount = value; }
  void setPos(const Shared::Graphics::Vec2i &value) { pos = value; }
  void setBalance(int value) { balance = value; }

  // Adds a "Resource" child with "amount", "type" (the untranslated type name, empty for none),
  // "pos" and "balance".
  void saveGame(Shared::Xml::XmlNode *rootNode) const;

 private:
  const ResourceType *type = nullptr;  // not owned
  int amount = 0;
  // The map cell of a resource patch.
  Shared::Graphics::Vec2i pos;
  int balance = 0;
};

}  // namespace Game
}  // namespace Vrell
