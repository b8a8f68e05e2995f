// Which morphing units get a ring on the ground: those turning into a larger type or into one of
// another field, while their morph skill and morph order run.
#include <gtest/gtest.h>

#include "graphics/renderer.h"
#include "type_instances/command.h"
#include "vrell_game/type_instances/running_unit_support.h"

namespace {

using namespace RunningUnitTest;

class MorphRingTest : public RunningUnitFixture {};

TEST_F(MorphRingTest, OnlyForALargerOrFieldChangingTarget) {
  const UnitType &knight = mobile();
  // The morph target, "tower", is named by the faction type without a file of its own.
  UnitType &tower = KorvaneTest::TechTypeBuilder::unitType(*factions.back(), 2);
  Unit *worker = created(4, knight, Vec2i(2, 2));
  worker->addCommandToQueue(new Command(knight.getFirstCommandTypeOfClass(ccMorph), Vec2i(2, 2)));
  worker->setCurrSkill(scMorph);
  struct Case {
    int size;
    Field field;
    bool ring;
  } cases[] = {{2, fLand, true}, {1, fLand, false}, {1, fAir, true}, {3, fAir, true}};
  for (const Case &c : cases) {
    KorvaneTest::TechTypeBuilder::setValues(tower, {.size = c.size});
    KorvaneTest::TechTypeBuilder::setField(tower, c.field);
    EXPECT_EQ(Renderer::morphRingTarget(worker), c.ring ? &tower : nullptr)
        << "size " << c.size << " field " << c.field;
  }
  // Neither a morph skill without the order nor the order under another skill.
  KorvaneTest::TechTypeBuilder::setValues(tower, {.size = 2});
  worker->setCurrSkill(scStop);
  EXPECT_EQ(Renderer::morphRingTarget(worker), nullptr);
  worker->setCurrSkill(scMorph);
  worker->clearCommands();
  EXPECT_EQ(Renderer::morphRingTarget(worker), nullptr);
}

}  // namespace
