// What the engine's tests share beyond the interface's: computer players of faction 1 (emberkin)
// around the real engine or a test's subclass of it, their log read back, and the orders they
// gave as the commander requested them.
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
#include "vrell_game/ai/ai_interface_support.h"

namespace AiEngineTest {

using namespace CommanderTest;
using namespace AiInterfaceTestSupport;

class AiEngineFixture : public AiInterfaceTestSupport::AiInterfaceFixture {
 protected:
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
  // The engine's own defaults, for tests of them: the static values by which the pack tunes its
  // computer players set aside on every faction type.
  void untunedPack() {
    for (int f = 0; f < world->getFactionCount(); ++f) {
      auto &type = const_cast<FactionType &>(*world->getFaction(f)->getType());
      for (int c = aibsvcMaxBuildRadius; c <= aibsvcMinBuildSpacing; ++c) {
        KorvaneTest::TechTypeBuilder::setAIBehaviorStaticValue(type, c, aiBehaviorStaticValueUnset);
      }
    }
  }
  void setControl(int factionIndex, ControlType control) {
    KorvaneTest::TechTypeBuilder::setControlType(*world->getFaction(factionIndex), control);
  }

  // The unit orders requested so far, oldest first.
  std::vector<NetworkCommand> orders() const {
    std::vector<NetworkCommand> result;
    for (const NetworkCommand &c : requests()) {
      if (c.getNetworkCommandType() == nctGiveCommand) result.push_back(c);
    }
    return result;
  }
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
