#include "graphics/vec.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Shared::Graphics;

TEST(SplitString, CutsAtEveryDelimiterAndKeepsEmptyPieces) {
  struct Case {
    std::string text;
    std::string delimiter;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a][b", "]", {"a", "[b"}},
      {"]", "]", {"", ""}},
      {"", "]", {""}},
      {"x [1] y [2]", "[", {"x ", "1] y ", "2]"}},
      {"no delimiter", "]", {"no delimiter"}},
      // The scan resumes one character after the start of a match, not after the whole match.
      {"aaa", "aa", {"", "", "a"}},
      {"abc", "", {"abc"}},
  };
  for (const Case &c : cases) EXPECT_EQ(splitString(c.text, c.delimiter), c.pieces) << c.text;
}

TEST(VecText, WritesLabelledBracketedComponentsInTheStreamFormat) {
  EXPECT_EQ(Vec2i(12, -3).toString(), "x [12] y [-3]");
  EXPECT_EQ(Vec2f(0.25f, -1.5f).toString(), "x [0.25] y [-1.5]");
  EXPECT_EQ(Vec3f(0.5f, 1000000.0f, 0.1f).toString(), "x [0.5] y [1e+06] z [0.1]");
  EXPECT_EQ(Vec4f(123456.789f, 0.0f, -0.0f, 1e-5f).toString(), "x [123457] y [0] z [-0] w [1e-05]");
  EXPECT_EQ(Vec4i(1, 2, 3, 4).toString(), "x [1] y [2] z [3] w [4]");
}

TEST(VecText, ReadsByBracketStructureOnly) {
  struct Case {
    std::string text;
    Vec2i want;
  };
  const Case cases[] = {
      {"x [1] y [2]", Vec2i(1, 2)},
      {"x [1.9] y [-1.9]", Vec2i(1, -1)},  // truncated toward zero
      {"a [1] b [2]", Vec2i(1, 2)},        // labels are not compared
      {"x [] y [  7]", Vec2i(0, 7)},       // empty reads as 0, leading blanks are skipped
      {"x [+4] y [0x10]", Vec2i(4, 16)},
      {"x [2147483647] y [-2147483648]", Vec2i(2147483647, -2147483647 - 1)},
  };
  for (const Case &c : cases) EXPECT_EQ(Vec2i::fromString(c.text), c.want) << c.text;

  EXPECT_EQ(Vec2f::fromString("x [0.5] y [-2.25]"), Vec2f(0.5f, -2.25f));
  EXPECT_EQ(Vec3f::fromString("x [0.5] y [1e+06] z [0.1]"), Vec3f(0.5f, 1000000.0f, 0.1f));
  EXPECT_EQ(Vec4f::fromString("x [1] y [2] z [3] w [0.3]"), Vec4f(1, 2, 3, 0.3f));
}

TEST(VecText, RoundTripsEveryKind) {
  const Vec3f v3(-3.25f, 1e-3f, 42.0f);
  EXPECT_EQ(Vec3f::fromString(v3.toString()), v3);
  const Vec4f v4(0.5f, 0.25f, 0.125f, 1.0f);
  EXPECT_EQ(Vec4f::fromString(v4.toString()), v4);
  const Vec2i v2(-40000, 123);
  EXPECT_EQ(Vec2i::fromString(v2.toString()), v2);
  const Vec4i v4i(-1, 0, 255, 7);
  EXPECT_EQ(Vec4i::fromString(v4i.toString()), v4i);
}

// A damaged saved game or network text must not leave the components undefined.
TEST(VecText, BadBracketStructureReadsAsZero) {
  const char *texts[] = {
      "",
      "x 1 y 2",
      "x [1] y [2] z [3]",  // one bracket pair too many
      "x [1]",              // one too few
      "x [1 y [2]",         // a component without its "]"
      "x [1]] y [2]",       // a component with two
      "x [1] y 2]",
      "x [[1] y [2]",
  };
  for (const char *t : texts) {
    // Non-zero values first, so a parser that leaves the result alone is caught too.
    Vec2i v(9, 9);
    v = Vec2i::fromString(t);
    EXPECT_EQ(v, Vec2i(0, 0)) << t;
  }
  EXPECT_EQ(Vec3f::fromString("x [1] y [2]"), Vec3f(0, 0, 0));
  EXPECT_EQ(Vec3f::fromString("x [1] y [2] z [3] w [4]"), Vec3f(0, 0, 0));
  EXPECT_EQ(Vec4f::fromString("x [1] y [2] z [3]"), Vec4f(0, 0, 0, 0));
  EXPECT_EQ(Vec2f::fromString("x [1] ] y [2]"), Vec2f(0, 0));
}

TEST(VecText, ComponentThatIsNotANumberRaisesTheConversionError) {
  struct Case {
    std::string text;
    std::string value;
  };
  const Case cases[] = {
      {"x [12a] y [2]", "12a"},   {"x [1] y [2 ]", "2 "},    // trailing blanks are not consumed
      {"x [1] y [ ]", " "},       {"x [1,5] y [2]", "1,5"},  // the "C" conventions only
      {"x [1e10] y [0]", "1e10"},                            // outside the int range
      {"x [nan] y [0]", "nan"},
  };
  for (const Case &c : cases) {
    try {
      Vec2i::fromString(c.text);
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const std::runtime_error &e) {
      EXPECT_EQ(std::string(e.what()),
                "Error converting from string to type, found: [" + c.value + "]");
    }
  }
  EXPECT_THROW(Vec3f::fromString("x [1] y [two] z [3]"), std::runtime_error);
}

TEST(Vec, DistanceUsesTheDeterministicSquareRootOfTheIntegerSum) {
  EXPECT_EQ(Vec2i(1, 2).dist(Vec2i(4, 6)), 5.0f);
  const float d = Vec2i(0, 0).dist(Vec2i(3, 5));
  EXPECT_EQ(std::bit_cast<uint32_t>(d),
            std::bit_cast<uint32_t>(Shared::Util::DetMath::sqrt(34.0f)));
  // The squares of these differences overflow 32-bit integers; the sum must not wrap.
  EXPECT_EQ(Vec2i(-40000, -40000).dist(Vec2i(40000, 0)),
            Shared::Util::DetMath::sqrt(8000000000.0f));
  EXPECT_EQ(Vec3f(1, 2, 2).length(), 3.0f);
}

TEST(Vec, ArithmeticOrderingAndProducts) {
  EXPECT_EQ(Vec2i(1, 2) + Vec2i(3, -5), Vec2i(4, -3));
  EXPECT_EQ(Vec2i(1, 2) - Vec2i(3, -5), Vec2i(-2, 7));
  EXPECT_EQ(Vec3f(1, 2, 3) * 2.0f, Vec3f(2, 4, 6));
  EXPECT_EQ(Vec3f(2, 4, 6) / 2.0f, Vec3f(1, 2, 3));
  EXPECT_EQ(-Vec4f(1, -2, 3, -4), Vec4f(-1, 2, -3, 4));
  EXPECT_EQ(Vec3f(1, 0, 0).cross(Vec3f(0, 1, 0)), Vec3f(0, 0, 1));
  EXPECT_EQ(Vec3f(1, 2, 3).dot(Vec3f(4, -5, 6)), 12.0f);
  EXPECT_EQ(Vec3f(0, 0, 0).lerp(0.25f, Vec3f(4, 8, -4)), Vec3f(1, 2, -1));
  EXPECT_NE(Vec2i(1, 2), Vec2i(2, 1));

  // Cells key ordered maps by x, then y.
  std::map<Vec2i, int> cells{{Vec2i(2, 0), 3}, {Vec2i(1, 5), 2}, {Vec2i(1, 2), 1}};
  std::vector<int> order;
  for (const auto &[cell, i] : cells) order.push_back(i);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_LT(Vec3f(1, 2, 3), Vec3f(1, 2, 4));
  EXPECT_FALSE(Vec3f(1, 3, 0) < Vec3f(1, 2, 9));
}

TEST(Vec, NormalizeGivesUnitLengthAndLeavesZeroAlone) {
  Vec2f v(3, 4);
  v.normalize();
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.y, 0.8f);
  Vec3f zero;
  zero.normalize();
  EXPECT_EQ(zero, Vec3f(0, 0, 0));
}

}  // namespace
