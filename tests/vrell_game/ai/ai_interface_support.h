// What the computer players' tests share: the commander's flat match over the pack, interfaces
// for its factions, resources and sight laid on its cells.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ai/ai_interface.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "vrell_game/game/commander_support.h"
#include "world/map.h"

namespace AiInterfaceTestSupport {

using namespace CommanderTest;

class AiInterfaceFixture : public CommanderFixture {
 protected:
  void SetUp() override {
    CommanderFixture::SetUp();
    KorvaneTest::overrideGameSettings(
        {{"EnableAIWorkerThreads", "false"}, {"AiLog", "0"}, {"AiRedir", "false"}});
  }
  void TearDown() override {
    interfaces.clear();
    KorvaneTest::overrideGameSettings(
        {{"EnableAIWorkerThreads", "true"}, {"AiLog", "0"}, {"AiRedir", "false"}});
    KorvaneTest::setPathCache("logs", "");
    CommanderFixture::TearDown();
  }

  // The computer player of the faction, on the faction's own team.
  AiInterface &aiOf(int factionIndex) {
    interfaces.push_back(std::make_unique<AiInterface>(*game(), factionIndex, factionIndex, -1));
    return *interfaces.back();
  }

  const ResourceType *resource(const std::string &name) {
    return world->getTechTree()->getResourceType(name);
  }
  // A patch of the resource on the surface cell, owned by the map.
  void putResource(const Vec2i &surfacePos, const std::string &name) {
    auto object = std::make_unique<Object>(nullptr, Shared::Graphics::Vec3f(0, 0, 0), surfacePos);
    object->setResource(resource(name), surfacePos);
    SurfaceCell *surfaceCell = world->getMap()->getSurfaceCell(surfacePos);
    delete surfaceCell->getObject();
    surfaceCell->setObject(object.release());
  }
  // Every surface cell hidden from the team, then those given seen (and explored).
  void sight(int team, const std::vector<Vec2i> &seenSurfaceCells, bool explored = false) {
    Map *map = world->getMap();
    for (int x = 0; x < map->getSurfaceW(); ++x) {
      for (int y = 0; y < map->getSurfaceH(); ++y) {
        map->getSurfaceCell(x, y)->setVisible(team, false);
        map->getSurfaceCell(x, y)->setExplored(team, explored);
      }
    }
    for (const Vec2i &cell : seenSurfaceCells) {
      map->getSurfaceCell(cell)->setVisible(team, true);
      map->getSurfaceCell(cell)->setExplored(team, true);
    }
  }
  void seeEverything(int team) {
    Map *map = world->getMap();
    for (int x = 0; x < map->getSurfaceW(); ++x) {
      for (int y = 0; y < map->getSurfaceH(); ++y) {
        map->getSurfaceCell(x, y)->setVisible(team, true);
        map->getSurfaceCell(x, y)->setExplored(team, true);
      }
    }
  }

  std::vector<std::unique_ptr<AiInterface>> interfaces;
};

}  // namespace AiInterfaceTestSupport
