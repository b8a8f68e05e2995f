/*
 * Pins the exact texts and values that the formatting, parsing, trimming, clamping and byte-order
 * helpers give, down to the opening words of the parse errors. The parsers are tried in two forms:
 * a try form that returns a flag and writes through a pointer, and a form that throws.
 * ForeignLocale swaps the process-wide locale around its tests, so a helper that formats through
 * it gives itself away. ParseIntCases runs one body over a table and checks both forms of the
 * integer parser on each row.
 */
#include "util/conversion.h"

#include <gtest/gtest.h>

#include <climits>
#include <clocale>
#include <locale>

#include "platform/common/korvane_runtime_error.h"

using namespace Shared::Util;
using Shared::Platform::korvane_runtime_error;

namespace {

// A numeric locale with a ',' decimal point, so that a conversion that consults the locale shows.
class CommaDecimal : public std::numpunct<char> {
 protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  // The byte counts digits as a number, not as the character '3': a stream using this facet would
  // write 1234567 as 1.234.567.
  std::string do_grouping() const override { return "\03"; }
};

class ForeignLocale : public testing::Test {
 protected:
  void SetUp() override {
    // The new locale owns the facet by reference count, so nothing here deletes it. The call
    // returns the locale it replaces; unless TearDown puts that back, later tests in the process
    // inherit the comma.
    previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal()));
  }
  void TearDown() override { std::locale::global(previous); }
  std::locale previous;
};

TEST_F(ForeignLocale, FormattingKeepsTheCConventions) {
  EXPECT_EQ(formatFloat(0.5f, 2), "0.50");
  EXPECT_EQ(formatDouble(-1234.5, 3), "-1234.500");
  EXPECT_EQ(formatFloat(1.0f / 3.0f, 0), "0");
  EXPECT_EQ(formatNumberWithSeparators(1234567), "1,234,567");
  EXPECT_EQ(formatNumberWithSeparators(-1234), "-1,234");
  EXPECT_EQ(formatNumberWithSeparators(999), "999");
  EXPECT_EQ(parseFloat("2.25"), 2.25f);
}

TEST(Conversion, Formatting) {
  EXPECT_EQ(formatBool(true), "1");
  EXPECT_EQ(formatBool(false), "0");
  EXPECT_EQ(formatInt64(INT64_MIN), "-9223372036854775808");
  EXPECT_EQ(formatUInt(4294967295u), "4294967295");
  EXPECT_EQ(formatHex(255), "ff");
  EXPECT_EQ(formatHex(0), "0");
  EXPECT_EQ(formatFloat(2.5f, 0), "2") << "round half to even, as printf does";
  // 1e300 has 301 digits before the point; with the point and two decimals that makes 304
  // characters, past the limit.
  EXPECT_EQ(formatDouble(1e300, 2).size(), 255u) << "number texts are cut at 255 characters";
}

struct ParseCase {
  const char *text;
  bool ok;
  long long value;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase; it makes a failing row show its text instead of raw bytes.
void PrintTo(const ParseCase &c, std::ostream *os) {
  *os << '"' << c.text << '"';
}

class ParseIntCases : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseIntCases, StrictWholeTextInRange) {
  const ParseCase &c = GetParam();
  // No row expects -7, so a success that leaves the output unwritten fails, even for the empty
  // text, which must store 0.
  int value = -7;
  EXPECT_EQ(tryParseInt(c.text, &value), c.ok) << c.text;
  if (c.ok) {
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(parseInt(c.text), c.value);
  } else {
    try {
      parseInt(c.text);
      FAIL() << "expected an error for [" << c.text << "]";
    } catch (const korvane_runtime_error &e) {
      // rfind with position 0 can match at the very start only, so this tests a prefix and leaves
      // the text after the bracket free.
      EXPECT_EQ(std::string(e.what()).rfind(
                    std::string("Error converting from string to int, found: [") + c.text + "]", 0),
                0u)
          << e.what();
    }
  }
}

// The range edges lie one apart: 2147483647 is taken, 2147483648 refused. A leading blank or plus
// sign is accepted, a trailing blank is not.
INSTANTIATE_TEST_SUITE_P(
    Conversion, ParseIntCases,
    testing::Values(ParseCase{"", true, 0}, ParseCase{"12", true, 12}, ParseCase{" 12", true, 12},
                    ParseCase{"+7", true, 7}, ParseCase{"-2147483648", true, INT_MIN},
                    ParseCase{"2147483647", true, INT_MAX}, ParseCase{"12 ", false, 0},
                    ParseCase{"12a", false, 0}, ParseCase{"0x10", false, 0},
                    ParseCase{"1.5", false, 0}, ParseCase{"2147483648", false, 0},
                    ParseCase{"99999999999", false, 0}, ParseCase{"-2147483649", false, 0}));

TEST(Conversion, ParseUInt) {
  EXPECT_EQ(parseUInt("4294967295"), 4294967295u);
  EXPECT_EQ(parseUInt("-1"), 4294967295u)
      << "negated in unsigned arithmetic, as the C library does";
  EXPECT_EQ(parseUInt(""), 0u);
  for (const char *bad : {"4294967296", "12x", "x"}) {
    EXPECT_THROW(parseUInt(bad), korvane_runtime_error) << bad;
  }
  // 4294967296 is 2^32, whose low 32 bits are 0, so plain narrowing would store 0 here.
  for (const char *tooBig : {"4294967296", "-4294967296", "99999999999999999999"}) {
    uint32_t value = 7;
    EXPECT_FALSE(tryParseUInt(tooBig, &value)) << tooBig;
    EXPECT_EQ(value, 4294967295u) << tooBig << ": saturated, not cut to 32 bits";
  }
  try {
    parseUInt("7 ");
    FAIL();
  } catch (const korvane_runtime_error &e) {
    EXPECT_EQ(std::string(e.what()).rfind("Error converting from string to uint, found: [7 ]", 0),
              0u);
  }
}

TEST(Conversion, ParseFloat) {
  EXPECT_EQ(parseFloat("1e3"), 1000.0f);
  EXPECT_EQ(parseFloat(" -0.25"), -0.25f);
  EXPECT_EQ(parseFloat(""), 0.0f);
  float value = 0;
  EXPECT_TRUE(tryParseFloat("0.1", &value));
  EXPECT_EQ(value, static_cast<float>(0.1)) << "parsed as double, then rounded once to float";
  // Reading stops at the comma: the 1 before it is stored, and the leftover text makes the result
  // false.
  EXPECT_FALSE(tryParseFloat("1,5", &value));
  EXPECT_EQ(value, 1.0f) << "the output is written even on failure";
  try {
    parseFloat("abc");
    FAIL();
  } catch (const korvane_runtime_error &e) {
    EXPECT_EQ(std::string(e.what()).rfind("Error converting from string to float, found: [abc]", 0),
              0u);
  }
}

TEST(Conversion, ParseBool) {
  EXPECT_FALSE(parseBool("0"));
  EXPECT_FALSE(parseBool("false"));
  EXPECT_TRUE(parseBool("1"));
  EXPECT_TRUE(parseBool("true"));
  for (const char *bad : {"TRUE", "yes", "", " 1"}) {
    try {
      parseBool(bad);
      FAIL() << bad;
    } catch (const korvane_runtime_error &e) {
      EXPECT_EQ(
          std::string(e.what()).rfind(
              std::string("Error converting string to bool, expected 0 or 1, found: [") + bad + "]",
              0),
          0u);
    }
  }
  // Starts as true so that a stray write of false would show; unlike tryParseFloat, a failure
  // leaves the output alone.
  bool untouched = true;
  EXPECT_FALSE(tryParseBool("no", &untouched));
  EXPECT_TRUE(untouched);
}

// allowNegative changes more than the sign: "1a" counts as numeric with it and not without it.
TEST(Conversion, IsNumeric) {
  struct Case {
    const char *text;
    bool allowNegative;
    bool numeric;
  } cases[] = {{"12", false, true}, {"-12", false, false}, {"-12", true, true},
               {"1a", true, true},  {"a1", true, false},   {"-", true, false},
               {"", true, true},    {"1a", false, false}};
  for (const Case &c : cases) EXPECT_EQ(IsNumeric(c.text, c.allowNegative), c.numeric) << c.text;
  EXPECT_FALSE(IsNumeric(nullptr, true));
}

TEST(Conversion, TrimLowerAndClamp) {
  EXPECT_EQ(trim("  a b  ", " "), "a b");
  EXPECT_EQ(trim("    ", " "), "");
  EXPECT_EQ(trimLeft("xxaxx", "x"), "axx");
  EXPECT_EQ(trimRight("xxaxx", "x"), "xxa");
  EXPECT_EQ(toLowerCase("AbC-9"), "abc-9");
  EXPECT_EQ(clamp(5, 10, 1), 10) << "the lower bound is tested first";
  EXPECT_EQ(clamp(int64_t{-5}, int64_t{0}, int64_t{3}), 0);
  EXPECT_EQ(clamp(2.5f, 0.0f, 1.0f), 1.0f);
  EXPECT_EQ(clampUnit(-0.5f), 0.0f);
  EXPECT_EQ(truncateToInt(-2.9f), -2);
}

TEST(Conversion, CommonEndianIsLittleEndian) {
  const uint32_t value = toCommonEndian<uint32_t>(0x11223344u);
  unsigned char bytes[4];
  // The bytes are read from memory because the number itself differs between hosts: a big-endian
  // one would hold 0x44332211 here.
  std::memcpy(bytes, &value, 4);
  EXPECT_EQ(bytes[0], 0x44);
  EXPECT_EQ(bytes[3], 0x11);
  EXPECT_EQ(fromCommonEndian(value), 0x11223344u);
}

}  // namespace
