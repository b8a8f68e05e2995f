// The computer player's tasks: their log text, their saved nodes and loading them back.
#include "ai/ai_task.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "support/saved_xml.h"
#include "types/upgrade_type.h"
#include "vrell_game/ai/ai_engine_support.h"
#include "xml/saved_attribute.h"

namespace {

using namespace AiEngineTest;
using KorvaneTest::parsedXml;
using KorvaneTest::savedXml;

// Checks a task's saved form in both directions: a task is built from faction 1's types, written
// to XML text, loaded back from that text and written again. The fixture supplies the faction and
// the loading half, while the free functions below cut the text down to one comparable node.
// Loading uses the same faction the tasks were built from, so types can be compared by pointer.
class AiTaskTest : public AiEngineFixture {
 protected:
  void SetUp() override {
    AiEngineFixture::SetUp();
    match();
  }
  const Faction *emberkin() const { return world->getFaction(1); }
  const UnitType *unitType(const std::string &name) const {
    return emberkin()->getType()->getUnitType(name);
  }
  const UpgradeType *upgradeType(const std::string &name) const {
    return emberkin()->getType()->getUpgradeType(name);
  }
  // The task's node loaded back through its class's loader.
  std::unique_ptr<Task> reloaded(const std::string &text) {
    // The tree holds the node that the loaders read, so it has to stay in scope until the chosen
    // loader has returned.
    auto tree = parsedXml(text);
    const Shared::Xml::XmlNode *taskNode = tree->getRootNode();
    // The class number sits on the outer node, and the loader gets that same outer node to find
    // its own child in. A number of 1 around a ProduceTask child therefore still goes to the build
    // loader, which one of the damaged nodes below relies on. Any number other than produce or
    // build ends up at the upgrade loader.
    switch (Shared::Xml::savedIntAttribute(taskNode, "taskClass")) {
      case tcProduce:
        return ProduceTask::loadGame(taskNode, emberkin());
      case tcBuild:
        return BuildTask::loadGame(taskNode, emberkin());
      default:
        return UpgradeTask::loadGame(taskNode, emberkin());
    }
  }
};

// The saved form of one task, without the enclosing root and the XML declaration.
std::string taskNodeText(const Task &task) {
  const std::string text = savedXml([&](Shared::Xml::XmlNode *root) { task.saveGame(root); }, "Ai");
  const std::size_t start = text.find("<Task");
  const std::size_t end = text.rfind("</Task>");
  // Without a complete node the whole text is returned, so a failed comparison shows what was
  // written.
  if (start == std::string::npos || end == std::string::npos) return text;
  // The 7 is the length of the closing tag, which rfind leaves out: with start 10 and end 50, 47
  // characters are taken, positions 10 to 56.
  return text.substr(start, end + 7 - start);
}

// Spaces stay, because they separate attributes and belong to position values such as "x [5] y
// [7]".
std::string squeezed(std::string text) {
  std::erase_if(text, [](char c) { return c == '\n' || c == '\t'; });
  return text;
}

TEST_F(AiTaskTest, EveryTaskSavesItsNodeAndLoadsBackTheSameTask) {
  const ResourceType *ore = resource("ore");
  const ResourceType *quarters = resource("quarters");
  const UnitType *axeguard = unitType("axeguard");
  const UnitType *burrow = unitType("burrow");
  const UpgradeType *mail = upgradeType("riveted_mail");
  struct Case {
    const char *name;
    std::function<std::unique_ptr<Task>()> make;
    std::string node;
  };
  // An unset type leaves its attribute out, but unitClass is written even when a unit type or a
  // resource decides, and a build without a forced cell still writes forcePos 0 and the cell (0,
  // 0).
  const Case cases[] = {
      {"produce of a unit type", [&] { return std::make_unique<ProduceTask>(axeguard); },
       R"(<Task taskClass="0"><ProduceTask unitClass="0" unitType="axeguard"/></Task>)"},
      {"produce of a class", [] { return std::make_unique<ProduceTask>(ucWorker); },
       R"(<Task taskClass="0"><ProduceTask unitClass="1"/></Task>)"},
      {"produce of a resource", [&] { return std::make_unique<ProduceTask>(ore); },
       R"(<Task taskClass="0"><ProduceTask unitClass="0" resourceType="ore"/></Task>)"},
      {"build of a unit type", [&] { return std::make_unique<BuildTask>(burrow); },
       R"(<Task taskClass="1"><BuildTask unitType="burrow" forcePos="0" pos="x [0] y [0]"/></Task>)"},
      {"build of a resource", [&] { return std::make_unique<BuildTask>(quarters); },
       R"(<Task taskClass="1"><BuildTask resourceType="quarters" forcePos="0" pos="x [0] y [0]"/></Task>)"},
      {"build at a forced cell", [&] { return std::make_unique<BuildTask>(burrow, Vec2i(5, 7)); },
       R"(<Task taskClass="1"><BuildTask unitType="burrow" forcePos="1" pos="x [5] y [7]"/></Task>)"},
      {"upgrade of a type", [&] { return std::make_unique<UpgradeTask>(mail); },
       R"(<Task taskClass="2"><UpgradeTask upgradeType="riveted_mail"/></Task>)"},
      {"upgrade left to choose", [] { return std::make_unique<UpgradeTask>(); },
       R"(<Task taskClass="2"><UpgradeTask/></Task>)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<Task> task = c.make();
    const std::string node = squeezed(taskNodeText(*task));
    EXPECT_EQ(node, c.node);

    const std::unique_ptr<Task> back = reloaded(node);
    // Fatal on a mismatch, because the static casts below depend on both tasks being of the same
    // class.
    ASSERT_EQ(back->getClass(), task->getClass());
    EXPECT_EQ(squeezed(taskNodeText(*back)), c.node);
    // The getters are compared as well as the text: equal type pointers show that the names were
    // resolved to the faction's own type objects.
    if (task->getClass() == tcProduce) {
      const auto &a = static_cast<const ProduceTask &>(*task);
      const auto &b = static_cast<const ProduceTask &>(*back);
      EXPECT_EQ(b.getUnitClass(), a.getUnitClass());
      EXPECT_EQ(b.getUnitType(), a.getUnitType());
      EXPECT_EQ(b.getResourceType(), a.getResourceType());
    } else if (task->getClass() == tcBuild) {
      const auto &a = static_cast<const BuildTask &>(*task);
      const auto &b = static_cast<const BuildTask &>(*back);
      EXPECT_EQ(b.getUnitType(), a.getUnitType());
      EXPECT_EQ(b.getResourceType(), a.getResourceType());
      EXPECT_EQ(b.getForcePos(), a.getForcePos());
      EXPECT_EQ(b.getPos(), a.getPos());
    } else {
      EXPECT_EQ(static_cast<const UpgradeTask &>(*back).getUpgradeType(),
                static_cast<const UpgradeTask &>(*task).getUpgradeType());
    }
  }
}

TEST_F(AiTaskTest, ALogTextNamesOnlyTheTypeToMakeOrResearch) {
  const UnitType *axeguard = unitType("axeguard");
  EXPECT_EQ(ProduceTask(ucWarrior).toString(), "Produce ");
  EXPECT_EQ(ProduceTask(resource("ore")).toString(), "Produce ");
  EXPECT_EQ(ProduceTask(axeguard).toString(), "Produce " + axeguard->getName(true));
  EXPECT_EQ(BuildTask(resource("quarters")).toString(), "Build ");
  // The forced cell (1, 1) leaves no trace in the text.
  EXPECT_EQ(BuildTask(unitType("burrow"), Vec2i(1, 1)).toString(),
            "Build " + unitType("burrow")->getName(true));
  // An upgrade is named as the tech tree names it, untranslated.
  EXPECT_EQ(UpgradeTask(upgradeType("riveted_mail")).toString(), "Upgrade riveted_mail");
  EXPECT_EQ(UpgradeTask().toString(), "Upgrade ");
}

// The first three nodes name types that don't exist, the next three lack a required attribute, and
// the last holds a child of another class than its number says.
TEST_F(AiTaskTest, ADamagedTaskNodeIsRefusedWithTheLookupsOrTheTreesMessage) {
  const struct {
    const char *node;
    const char *message;
  } cases[] = {
      {R"(<Task taskClass="0"><ProduceTask unitClass="0" unitType="glass_golem"/></Task>)",
       "Unit type not found: [glass_golem]"},
      {R"(<Task taskClass="0"><ProduceTask unitClass="0" resourceType="moonlight"/></Task>)",
       "Resource Type not found: moonlight"},
      {R"(<Task taskClass="2"><UpgradeTask upgradeType="gilded_spoons"/></Task>)",
       "Upgrade type not found: [gilded_spoons]"},
      {R"(<Task taskClass="1"><BuildTask pos="x [0] y [0]"/></Task>)", "forcePos"},
      {R"(<Task taskClass="1"><BuildTask forcePos="0"/></Task>)", "pos"},
      {R"(<Task taskClass="0"><ProduceTask/></Task>)", "unitClass"},
      {R"(<Task taskClass="1"><ProduceTask unitClass="0"/></Task>)", "BuildTask"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.node);
    try {
      reloaded(c.node);
      // This failure isn't fatal and the loop goes on, so one node that loads doesn't hide the
      // results of the others.
      ADD_FAILURE() << "loaded";
    } catch (const std::exception &e) {
      // Only a part of the message has to match, so for a missing attribute or child its name is
      // enough.
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
