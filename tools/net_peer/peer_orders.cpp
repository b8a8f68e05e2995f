/*
 * Draws a unit, an action and a cell for one faction and hands the order to the commander. The
 * generator lives on between requests, so each order depends on the draws made before it.
 */
#include "net_peer/peer_orders.h"

#include "game/commander.h"
#include "network/network_command.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/unit_type.h"
#include "world/world.h"

namespace KorvaneNetPeer {

using namespace Vrell::Game;

PeerOrders::PeerOrders(int factionIndex) : factionIndex(factionIndex) {
  // Seed 0 would give faction 0 the same draws as an unseeded generator; any fixed offset does.
  random.init(factionIndex + 1);
}

void PeerOrders::request(const World &world, const Commander &commander, int frame) {
  if (frame % periodFrames != 0 || factionIndex >= world.getFactionCount()) return;
  const Faction *faction = world.getFaction(factionIndex);
  if (faction->getUnitCount() == 0) return;
  const Unit *unit = faction->getUnit(random.randRange(0, faction->getUnitCount() - 1));
  const bool attack = random.randRange(0, 1) == 1;
  const Map *map = world.getMap();
  const Shared::Graphics::Vec2i cell(random.randRange(0, map->getW() - 1),
                                     random.randRange(0, map->getH() - 1));
  // Tested after the draws, so a unit that can't act uses up as many as one that can.
  if (!unit->isOperative()) return;
  const CommandType *type = unit->getType()->getFirstCommandTypeOfClass(attack ? ccAttack : ccMove);
  // A unit type without an attack command moves to the cell instead; one that has neither gets no
  // order.
  if (type == nullptr) type = unit->getType()->getFirstCommandTypeOfClass(ccMove);
  if (type == nullptr) return;
  const NetworkCommand record(&world, nctGiveCommand, unit->getId(), type->getId(), cell);
  commander.pushNetworkCommand(&record);
}

}  // namespace KorvaneNetPeer
