/*
 * Builds small XmlNode trees in memory, without parsing, and checks child lookup, typed attribute
 * getters, tag expansion, removal and the tree string, down to the exact error texts. Several
 * tests depend on the super node, to which lookup turns when a node has no child of its own with
 * the wanted name. This include must stay ahead of the others, because the guard check below can
 * blame this header for Xerces only if nothing else has been included yet.
 */
#include "xml/xml_node.h"

// Every file that reads XML includes the node model: it must not compile Xerces's headers.
#if defined(XERCESC_INCLUDE_GUARD_XERCESDEFS_HPP)
#error "xml/xml_node.h includes Xerces"
#endif

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "support/test_support.h"
#include "util/conversion.h"

namespace {

using Shared::Platform::korvane_runtime_error;
using Shared::Xml::TagReplacementMap;
using Shared::Xml::XmlAttribute;
using Shared::Xml::XmlNode;

// With the stack trace switched off, every error text ends in this fixed marker.
const std::string noTrace = "\nStack Trace:\ndisabled...";

class XmlNodeTest : public testing::Test {
 protected:
  // The switch is global, so TearDown sets it back to false for tests outside this fixture.
  void SetUp() override { Shared::Platform::disableBacktrace = true; }
  void TearDown() override { Shared::Platform::disableBacktrace = false; }
};

using KorvaneTest::errorOf;

// s has four children, two of them named unit; n has none of its own and falls back to s.
struct SuperChain {
  // Declared before n, so it is destroyed after it, and the super node that n refers to exists as
  // long as n does.
  XmlNode s{"s"};
  XmlNode n{"n"};
  SuperChain() {
    s.addChild("unit")->addAttribute("id", "1");
    s.addChild("other");
    s.addChild("unit")->addAttribute("id", "2");
    s.addChild("last")->addChild("deep");
    n.setSuper(&s);
  }
};

TEST_F(XmlNodeTest, ChildLookupFallsBackToTheSuperNode) {
  SuperChain chain;
  // The errors below print the tree of s, where the search ended, although getChild was called on
  // n.
  const std::string tree = "s (unit other unit last (deep )  ) ";
  EXPECT_EQ(chain.n.getChild("unit")->getAttribute("id")->getValue(), "1");
  EXPECT_EQ(chain.n.getChild("unit", 1)->getAttribute("id")->getValue(), "2");
  EXPECT_TRUE(chain.n.hasChild("unit"));
  // hasOwnChild and getChildList look at the node alone, whereas hasChild, hasChildAtIndex and
  // getChild go on to the super node.
  EXPECT_FALSE(chain.n.hasOwnChild("unit"));
  EXPECT_TRUE(chain.n.hasChildAtIndex("unit", 1));
  EXPECT_FALSE(chain.n.hasChildAtIndex("unit", 2));
  EXPECT_TRUE(chain.n.getChildList("unit").empty());

  // Fewer matches than asked for, and an index past the child count, give different texts.
  EXPECT_EQ(errorOf([&] { chain.n.getChild("unit", 2); }),
            "Node \"s\" doesn't have 3 children named  \"unit\"\n\nTree: " + tree + noTrace);
  // The texts print the index plus one. Index 2 is below the four children of s, but only two are
  // named unit; index 4 is past the child count itself.
  EXPECT_EQ(errorOf([&] { chain.n.getChild("unit", 4); }),
            "\"s\" node doesn't have 5 children named \"unit\"\n\nTree: " + tree + noTrace);
  // The end of the chain answers for a name nobody has.
  EXPECT_FALSE(chain.n.hasChild("missing"));
  EXPECT_EQ(errorOf([&] { chain.n.getChild("missing"); }),
            "Node \"s\" doesn't have 1 children named  \"missing\"\n\nTree: " + tree + noTrace);
}

TEST_F(XmlNodeTest, OwnChildrenHideTheSuperNodesChildrenOfTheSameName) {
  XmlNode super("super");
  for (int i = 0; i < 3; ++i) super.addChild("a");
  XmlNode n("n");
  XmlNode *own = n.addChild("a");
  n.setSuper(&super);

  EXPECT_EQ(n.getChild("a"), own);
  // One own child named a is enough to stop the fallback: super has a second a, yet n answers and
  // refuses index 1.
  EXPECT_EQ(errorOf([&] { n.getChild("a", 1); }),
            "\"n\" node doesn't have 2 children named \"a\"\n\nTree: n (a ) " + noTrace);
  EXPECT_TRUE(n.hasChild("a"));
  EXPECT_FALSE(n.hasChildAtIndex("a", 1));
  EXPECT_EQ(n.getChildList("a").size(), 1u);
}

TEST_F(XmlNodeTest, SuperNodeLoopEndsTheChainInsteadOfSpinning) {
  XmlNode a("a");
  XmlNode b("b");
  a.setSuper(&b);
  b.setSuper(&a);
  EXPECT_FALSE(a.hasChild("x"));
  EXPECT_FALSE(a.hasChildAtIndex("x", 0));
  // Only the fact that an error is raised matters here; which of the two nodes it names is left
  // open.
  EXPECT_NE(errorOf([&] { a.getChild("x"); }), "(no error)");
  b.addChild("x");
  // The loop must not be cut too early either: x belongs to b, one step along the chain from a.
  EXPECT_TRUE(a.hasChild("x"));
}

TEST_F(XmlNodeTest, ErrorTextsOfNodeAndAttributeGetters) {
  XmlNode leaf("leaf");
  XmlNode unit("unit");
  unit.addAttribute("flag", "True");
  unit.addAttribute("one", "1");
  unit.addAttribute("count", "11");
  unit.addAttribute("speed", "2.5");
  unit.addAttribute("file", "Units/a.xml");
  unit.addAttribute("word", "ten");
  auto attr = [&](const char *name) { return unit.getAttribute(name); };

  struct Case {
    const char *label;
    std::function<void()> action;
    std::string expected;
  };
  // The two index texts count differently: getChildAt(0) prints the index plus one, while
  // getAttributeAt prints it as given, so 0 stays 0 and 6 stays 6. The six attributes above make 6
  // the first index past the end.
  const std::vector<Case> cases = {
      {"child index", [&] { leaf.getChildAt(0); }, "\"leaf\" node doesn't have 1 children"},
      {"attribute index", [&] { leaf.getAttributeAt(0); }, "leaf node doesn't have 0 attributes"},
      {"attribute index past", [&] { unit.getAttributeAt(6); },
       "unit node doesn't have 6 attributes"},
      {"missing attribute", [&] { unit.getAttribute("hp"); },
       "\"unit\" node doesn't have a attribute named \"hp\""},
      {"bool True", [&] { attr("flag")->getBoolValue(); },
       "Not a valid bool value (true or false): flag: True"},
      {"bool 1", [&] { attr("one")->getBoolValue(); },
       "Not a valid bool value (true or false): one: 1"},
      {"int range", [&] { attr("count")->getIntValueInRange(0, 10); },
       "Xml Attribute int out of range: count: 11"},
      {"float range", [&] { attr("speed")->getFloatValue(0.0f, 2.0f); },
       "Xml attribute float out of range: speed: 2.5"},
      {"restricted", [&] { attr("file")->getRestrictedValue(); },
       "The string \"Units/a.xml\" contains a character that is not allowed: \"U\"\nFor "
       "portability reasons the only allowed characters in this field are: "
       "abcdefghijklmnopqrstuvwxyz1234567890._-/"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(errorOf(c.action), c.expected + noTrace);
  }

  // Conversion errors come through unwrapped, whatever the getter.
  const std::string conversionError = errorOf([&] { Shared::Util::parseInt("ten"); });
  EXPECT_EQ(errorOf([&] { attr("word")->getIntValue(); }), conversionError);
  EXPECT_EQ(errorOf([&] { attr("word")->getIntValueInRange(0, 10); }), conversionError);
  EXPECT_EQ(errorOf([&] { attr("word")->getFloatValue(0.0f, 1.0f); }),
            errorOf([&] { Shared::Util::parseFloat("ten"); }));
  // A missing attribute is only an error when asked for.
  EXPECT_EQ(unit.getAttribute("hp", false), nullptr);
  EXPECT_FALSE(unit.hasAttribute("hp"));
}

TEST_F(XmlNodeTest, TypedGettersAcceptTheirBounds) {
  XmlNode unit("unit");
  EXPECT_TRUE(unit.addAttribute("a", "true")->getBoolValue());
  EXPECT_FALSE(unit.addAttribute("b", "false")->getBoolValue());
  // Both ends of a range are allowed: 10 and 0 pass here, and 2.0 passes as the upper float bound.
  EXPECT_EQ(unit.addAttribute("c", "10")->getIntValueInRange(0, 10), 10);
  EXPECT_EQ(unit.addAttribute("d", "0")->getIntValueInRange(0, 10), 0);
  // This value is above 2147483647, the largest 32-bit signed int, so it can only come through an
  // unsigned conversion.
  EXPECT_EQ(unit.addAttribute("e", "4000000000")->getUIntValue(), 4000000000u);
  EXPECT_FLOAT_EQ(unit.addAttribute("f", "2.0")->getFloatValue(0.0f, 2.0f), 2.0f);
  EXPECT_EQ(unit.addAttribute("g", "-7")->getIntValue(), -7);
}

TEST_F(XmlNodeTest, PrefixAndSlashApplyOnlyToPlainValues) {
  const TagReplacementMap tags = {{"{TECHTREEPATH}", "/data/tt"}};
  XmlNode unit("unit");
  XmlAttribute *plain = unit.addAttribute("plain", "units/a.xml", tags);
  XmlAttribute *slashed = unit.addAttribute("slashed", "/units/a.xml", tags);
  XmlAttribute *expanded = unit.addAttribute("expanded", "{TECHTREEPATH}/a.xml", tags);
  XmlAttribute *common = unit.addAttribute("common", "$COMMONDATAPATH/b.xml", tags);
  XmlAttribute *upper = unit.addAttribute("upper", "{TECHTREEPATH}/Units/B.xml", tags);

  EXPECT_EQ(plain->getRestrictedValue("data/"), "data/units/a.xml");
  // With true the leading slash is removed before the prefix is added, giving one slash between
  // data and units. Without it, as in the next check, both slashes stay.
  EXPECT_EQ(slashed->getRestrictedValue("data/", true), "data/units/a.xml");
  EXPECT_EQ(slashed->getValue("data/"), "data//units/a.xml");
  // Expansion made this a finished path, so neither the prefix nor the slash removal touches it,
  // even with true.
  EXPECT_EQ(expanded->getValue("data/", true), "/data/tt/a.xml");
  // The map has no entry for the common-data tag: it stays, and the value is still a path.
  EXPECT_EQ(common->getValue("data/"), "$COMMONDATAPATH/b.xml");
  // Resolved paths are not checked for portable characters.
  EXPECT_EQ(upper->getRestrictedValue("data/"), "/data/tt/Units/B.xml");

  // A value set later is stored as given, and keeps the attribute's flags.
  plain->setValue("{TECHTREEPATH}/c.xml");
  // The attribute was created from a plain value, so the prefix is still added, and the tag in the
  // new text is not expanded.
  EXPECT_EQ(plain->getValue("data/"), "data/{TECHTREEPATH}/c.xml");
}

TEST_F(XmlNodeTest, TagsExpandInAscendingOrderWithTheAttributesOwnMap) {
  TagReplacementMap tags = {{"$X", "a$Y"}, {"$Y", "b"}};
  XmlNode unit("unit");
  XmlAttribute *attribute = unit.addAttribute("v", "$X-$Y", tags);
  // $X is replaced first, turning $X-$Y into a$Y-$Y, and then $Y gives ab-b. In the opposite order
  // the $Y brought in by $X would be left over.
  EXPECT_EQ(attribute->getValue(), "ab-b");
  // Nothing but the map's own entries are tags, and an empty map changes nothing.
  EXPECT_EQ(unit.addAttribute("w", "$HOME/x", tags)->getValue("p/"), "p/$HOME/x");
  EXPECT_EQ(unit.addAttribute("e", "$X")->getValue("p/"), "p/$X");
}

TEST_F(XmlNodeTest, RemoveChildrenByNameKeepsTheOthersInOrder) {
  XmlNode minimap("minimap");
  minimap.addChild("fowPixmap1");
  minimap.addChild("a");
  minimap.addChild("fowPixmap1")->addChild("row");
  minimap.addChild("b");
  minimap.addChild("fowPixmap1");
  XmlNode other("other");
  other.addChild("fowPixmap1");
  // The super node has a child of the same name, to show that removal works on the node's own
  // children and does not follow the chain.
  minimap.setSuper(&other);

  // The result is the number removed. The second match has a child of its own, row, and goes
  // together with it.
  EXPECT_EQ(minimap.removeChildrenByName("fowPixmap1"), 3);
  EXPECT_EQ(minimap.getTreeString(), "minimap (a b ) ");
  EXPECT_EQ(minimap.removeChildrenByName("fowPixmap1"), 0);
  EXPECT_EQ(other.getChildCount(), 1u);
}

TEST_F(XmlNodeTest, TreeStringShowsTheShapeOfTheSubtree) {
  XmlNode a("a");
  EXPECT_EQ(a.getTreeString(), "a");
  a.addChild("b");
  a.addChild("c")->addChild("d");
  // A node with children ends in a bracket and a space, and its parent adds another space after
  // each child. That is why two spaces follow the bracket that closes c.
  EXPECT_EQ(a.getTreeString(), "a (b c (d )  ) ");
}

TEST_F(XmlNodeTest, BuiltNodesKeepOrderDuplicatesAndText) {
  XmlNode root("root");
  XmlNode *child = root.addChild("child", "some text");
  root.addAttribute("k", "1");
  // Adding the same name again does not replace the first: both are kept in order, and lookup by
  // name finds the earlier one.
  root.addAttribute("k", "2");
  EXPECT_EQ(child->getText(), "some text");
  // Being added as a child does not make the parent the super node; that link comes from setSuper.
  EXPECT_EQ(child->getSuper(), nullptr);
  EXPECT_EQ(root.getAttributeCount(), 2u);
  EXPECT_EQ(root.getAttribute("k")->getValue(), "1");
  EXPECT_EQ(root.getAttributeAt(1)->getValue(), "2");
  EXPECT_EQ(root.getChildAt(0), child);
}

}  // namespace
