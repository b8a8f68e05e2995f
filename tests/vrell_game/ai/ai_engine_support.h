// What the engine's tests share: the commander's flat match over the pack, whose network records
// every order the computer player gives; computer players of faction 1 (emberkin) around the
// real engine or a test's subclass of it; its log read back; resources laid on cells.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai.h"
#include "ai/ai_interface.h"
#include "match_kit/tech_type_builder.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "vrell_game/game/commander_support.h"
#include "world/map.h"

namespace AiEngineTest {

using namespace CommanderTest;

class AiEngineFixture : public CommanderFixture {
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

  // The faction's computer player on its own team, with the engine given (the real one when
  // none is).
  AiInterface &aiOf(int factionIndex = 1, std::unique_ptr<Ai> engine = nullptr,
                    int startLocation = -1) {
    if (engine == nullptr) engine = std::make_unique<Ai>();
    interfaces.push_back(std::make_unique<AiInterface>(*game(), factionIndex, factionIndex,
                                                       startLocation, std::move(engine)));
    return *interfaces.back();
  }
  // Computer players made from now on write their log up to the level.
  void logUpTo(int level) {
    const std::string folder = KorvaneTest::scratchDir() + "ai-logs/";
    std::filesystem::create_directories(folder);
    KorvaneTest::setPathCache("logs", folder);
    const std::string text = std::to_string(level);
    KorvaneTest::overrideGameSettings({{"AiLog", text.c_str()}});
  }
  static std::string logOf(const AiInterface &ai) {
    return KorvaneTest::readFile(ai.getAiLogFile());
  }

  void setControl(int factionIndex, ControlType control) {
    KorvaneTest::TechTypeBuilder::setControlType(*world->getFaction(factionIndex), control);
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
  void exploreEverything(int team) {
    Map *map = world->getMap();
    for (int x = 0; x < map->getSurfaceW(); ++x) {
      for (int y = 0; y < map->getSurfaceH(); ++y) {
        map->getSurfaceCell(x, y)->setVisible(team, true);
        map->getSurfaceCell(x, y)->setExplored(team, true);
      }
    }
  }

  // The unit orders requested so far, oldest first.
  std::vector<NetworkCommand> orders() const {
    std::vector<NetworkCommand> result;
    for (const NetworkCommand &c : requests()) {
      if (c.getNetworkCommandType() == nctGiveCommand) result.push_back(c);
    }
    return result;
  }

  std::vector<std::unique_ptr<AiInterface>> interfaces;
};

// One order as a test states it: the unit, the command type, the cell and the group id.
struct Order {
  int unitId;
  int commandTypeId;
  Vec2i pos;
  int groupId;
  bool operator==(const Order &) const = default;
};

inline std::vector<Order> ordersOf(const std::vector<NetworkCommand> &records) {
  std::vector<Order> result;
  for (const NetworkCommand &c : records) {
    result.push_back(
        {c.getUnitId(), c.getCommandTypeId(), c.getPosition(), c.getUnitCommandGroupId()});
  }
  return result;
}

inline std::ostream &operator<<(std::ostream &out, const Order &o) {
  return out << "{unit " << o.unitId << " command " << o.commandTypeId << " at " << o.pos.x << ","
             << o.pos.y << " group " << o.groupId << "}";
}

}  // namespace AiEngineTest
