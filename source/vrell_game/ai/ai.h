// The rule engine of one computer player. The interface it is given is its only view of the
// world and its only way to give orders; everything it decides is drawn from what that interface
// answers, so that every peer's engine decides alike.
#pragma once

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class AiInterface;
class Faction;

class Ai {
 public:
  Ai() = default;
  virtual ~Ai() = default;
  Ai(const Ai &) = delete;
  Ai &operator=(const Ai &) = delete;

  // startLocation -1 lets the engine draw one.
  virtual void init(AiInterface *aiInterface, int startLocation);
  // One step: runs on the interface's worker thread when it has one, under the interface's
  // mutex.
  virtual void update();
  // Appends the "Ai" node under the interface's node.
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // Reads from the interface's node as saveGame wrote it.
  virtual void loadGame(const Shared::Xml::XmlNode *rootNode, Faction *faction);

  AiInterface *getAiInterface() const { return aiInterface; }
  int getStartLocation() const { return startLocation; }

 private:
  AiInterface *aiInterface = nullptr;  // not owned
  int startLocation = -1;
};

}  // namespace Game
}  // namespace Vrell
