/*
 * Keeps an amount of one resource type, describes it for display and carries it through saved
 * games. One init() sets up a plain amount and the other a patch on a map cell, which decAmount()
 * then uses up.
 */
#include "type_instances/resource.h"

#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "util/conversion.h"
#include "xml/saved_attribute.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

void Resource::init(const ResourceType *type, int amount) {
  this->type = type;
  this->amount = amount;
  pos = Shared::Graphics::Vec2i(0, 0);
  balance = 0;
}

void Resource::init(const ResourceType *type, const Shared::Graphics::Vec2i &pos) {
  this->type = type;
  amount = type->getDefResPerPatch();
  this->pos = pos;
}

// The amount is not held at 0: taking 5 from 3 leaves -2 and returns true, so a caller that goes
// on using the resource sees the negative number.
bool Resource::decAmount(int i) {
  amount -= i;
  return amount <= 0;
}

std::string Resource::getDescription() const {
  using Shared::Util::formatInt64;
  return type->getName(true) + "\n" + formatInt64(amount) + "/" +
         formatInt64(type->getDefResPerPatch());
}

void Resource::saveGame(Shared::Xml::XmlNode *rootNode) const {
  using Shared::Util::formatInt64;
  Shared::Xml::XmlNode *node = rootNode->addChild("Resource");
  node->addAttribute("amount", formatInt64(amount));
  node->addAttribute("type", type != nullptr ? type->getName(false) : std::string());
  node->addAttribute("pos", pos.toString());
  node->addAttribute("balance", formatInt64(balance));
}

void Resource::loadGame(const Shared::Xml::XmlNode *rootNode, int index, const TechTree *techTree) {
  const std::vector<Shared::Xml::XmlNode *> resourceNodes = rootNode->getChildList("Resource");
  // The index counts "Resource" children only, in their order under rootNode.
  if (index < 0 || static_cast<std::size_t>(index) >= resourceNodes.size()) return;
  const Shared::Xml::XmlNode *node = resourceNodes[static_cast<std::size_t>(index)];

  // Read into locals first, so that a bad node leaves the resource as it was.
  const int loadedAmount = Shared::Xml::savedIntAttribute(node, "amount");
  // The lookup goes by the untranslated name that saveGame() writes, so a game saved in one
  // language loads in another.
  const ResourceType *loadedType =
      techTree->getResourceType(node->getAttribute("type")->getValue());
  const Shared::Graphics::Vec2i loadedPos =
      Shared::Graphics::Vec2i::fromString(node->getAttribute("pos")->getValue());
  const int loadedBalance = Shared::Xml::savedIntAttribute(node, "balance");
  amount = loadedAmount;
  type = loadedType;
  pos = loadedPos;
  balance = loadedBalance;
}

}  // namespace Game
}  // namespace Vrell
