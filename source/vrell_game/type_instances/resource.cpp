#include "type_instances/resource.h"

#include "types/resource_type.h"
#include "util/conversion.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

void Resource::init(const ResourceType *type, int amount) {
  this->type = type;
  this->amount = amount;
  pos = Shared::Graphics::Vec2i(0, 0);
  balance = 0;
}

void Resource::saveGame(Shared::Xml::XmlNode *rootNode) const {
  using Shared::Util::formatInt64;
  Shared::Xml::XmlNode *node = rootNode->addChild("Resource");
  node->addAttribute("amount", formatInt64(amount));
  node->addAttribute("type", type != nullptr ? type->getName(false) : std::string());
  node->addAttribute("pos", pos.toString());
  node->addAttribute("balance", formatInt64(balance));
}

}  // namespace Game
}  // namespace Vrell
