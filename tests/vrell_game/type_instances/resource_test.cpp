/*
 * Checks a resource on its own, without a type: what init resets, which attributes it saves and
 * when taking from it reports that it is used up.
 */
#include "type_instances/resource.h"

#include <gtest/gtest.h>

#include "xml/xml_node.h"

using Shared::Graphics::Vec2i;
using Vrell::Game::Resource;

namespace {

TEST(Resource, InitSetsTypeAndAmountAndClearsThePatchValues) {
  Resource resource;
  // Set before init, so that the zeros below prove a reset and not just untouched defaults.
  resource.setPos(Vec2i(4, 5));
  resource.setBalance(9);
  resource.init(nullptr, 120);
  EXPECT_EQ(resource.getType(), nullptr);
  EXPECT_EQ(resource.getAmount(), 120);
  EXPECT_EQ(resource.getPos(), Vec2i(0, 0));
  EXPECT_EQ(resource.getBalance(), 0);

  resource.setPos(Vec2i(3, -2));
  resource.setBalance(-7);
  Shared::Xml::XmlNode saved("faction");
  resource.saveGame(&saved);
  const Shared::Xml::XmlNode *node = saved.getChild("Resource");
  ASSERT_EQ(node->getAttributeCount(), 4u);
  // Attributes are compared in this order, and a null type is saved as an empty name.
  const char *expected[][2] = {
      {"amount", "120"}, {"type", ""}, {"pos", "x [3] y [-2]"}, {"balance", "-7"}};
  for (unsigned int i = 0; i < 4; ++i) {
    EXPECT_EQ(node->getAttributeAt(i)->getName(), expected[i][0]);
    EXPECT_EQ(node->getAttributeAt(i)->getValue(), expected[i][1]);
  }
}

TEST(Resource, DecAmountTellsWhenNothingIsLeft) {
  struct Case {
    int amount;
    int taken;
    bool empty;
    int left;
  };
  // True means nothing is left, including when more was taken than there was: 3 - 5 stays at -2
  // and is not raised to 0.
  const Case cases[] = {{5, 5, true, 0}, {3, 5, true, -2}, {6, 5, false, 1}, {0, 0, true, 0}};
  for (const Case &c : cases) {
    Resource resource;
    resource.init(nullptr, c.amount);
    EXPECT_EQ(resource.decAmount(c.taken), c.empty) << c.amount << " - " << c.taken;
    EXPECT_EQ(resource.getAmount(), c.left) << c.amount << " - " << c.taken;
  }
}

}  // namespace
