#include "ai/ai.h"

#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

void Ai::init(AiInterface *newInterface, int newStartLocation) {
  aiInterface = newInterface;
  startLocation = newStartLocation;
}

void Ai::update() {}

void Ai::saveGame(Shared::Xml::XmlNode *rootNode) const {
  rootNode->addChild("Ai");
}

void Ai::loadGame(const Shared::Xml::XmlNode *, Faction *) {}

}  // namespace Game
}  // namespace Vrell
