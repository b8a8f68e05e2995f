/*
 * Puts one text at a time into the attribute n of a node, runs a saved-attribute reader on it and
 * compares either the value or the whole error message. Each reader is wrapped as a Reader that
 * returns a double, so one table can hold the int, index, flag, unsigned and float cases. Two
 * shorter tests cover a missing attribute and the function that raises the range error directly.
 */
#include "xml/saved_attribute.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "xml/xml_node.h"

namespace {

using Shared::Xml::XmlNode;

// The length range ends at a finite number, so infinity falls outside it.
constexpr float largestFloat = std::numeric_limits<float>::max();

// One reader applied to the attribute "n" of a node; its result as a double, which holds every
// int, uint and float exactly.
using Reader = std::function<double(const XmlNode *)>;

struct ReaderCase {
  const char *label;
  Reader read;
  const char *text;
  // Compared only when error is empty; the rows that expect an error put 0 here.
  double value;
  // Empty when the text must be read as value.
  std::string error;
};

const Reader readInt = [](const XmlNode *n) { return Shared::Xml::savedIntAttribute(n, "n"); };
// Both bounds belong to the range: 0 and 7 are read, -1 and 8 are refused.
const Reader readIndex = [](const XmlNode *n) {
  return Shared::Xml::savedIntAttributeInRange(n, "n", 0, 7);
};
// The flag is stored as a number, and 2 also counts as on, so that row expects 1. The word true is
// refused.
const Reader readFlag = [](const XmlNode *n) {
  return Shared::Xml::savedFlagAttribute(n, "n") ? 1.0 : 0.0;
};
// The text -1 is accepted and wraps to 4294967295, while 4294967296 is refused.
const Reader readUInt = [](const XmlNode *n) { return Shared::Xml::savedUIntAttribute(n, "n"); };
const Reader readFloat = [](const XmlNode *n) { return Shared::Xml::savedFloatAttribute(n, "n"); };
const Reader readLength = [](const XmlNode *n) {
  return Shared::Xml::savedFloatAttributeInRange(n, "n", 0.0f, largestFloat);
};

// Text too large for the type gets this message as well: 2147483648 for an int is not a number,
// whereas 8 for the index range 0 to 7 is out of range.
std::string notANumber(const std::string &text) {
  return "Saved attribute is not a number: n: " + text;
}
std::string outOfRange(const std::string &text) {
  return "Saved attribute is out of range: n: " + text;
}

TEST(SavedAttributeReaderTest, EachReaderTakesItsNumbersAndRefusesTheRestNamingTheAttribute) {
  const std::vector<ReaderCase> cases = {
      {"int", readInt, "-7", -7, ""},
      {"int empty", readInt, "", 0, ""},
      {"int largest", readInt, "2147483647", 2147483647.0, ""},
      {"int smallest", readInt, "-2147483648", -2147483648.0, ""},
      {"int letters", readInt, "zz", 0, notANumber("zz")},
      {"int fraction", readInt, "4.5", 0, notANumber("4.5")},
      {"int past 32 bits", readInt, "2147483648", 0, notANumber("2147483648")},
      {"int below 32 bits", readInt, "-2147483649", 0, notANumber("-2147483649")},
      {"int past 64 bits", readInt, "99999999999999999999", 0, notANumber("99999999999999999999")},
      {"index lowest", readIndex, "0", 0, ""},
      {"index highest", readIndex, "7", 7, ""},
      {"index one past", readIndex, "8", 0, outOfRange("8")},
      {"index one below", readIndex, "-1", 0, outOfRange("-1")},
      {"index letters", readIndex, "x7", 0, notANumber("x7")},
      {"index past 32 bits", readIndex, "4294967296", 0, notANumber("4294967296")},
      {"flag off", readFlag, "0", 0, ""},
      {"flag on", readFlag, "1", 1, ""},
      {"flag other number", readFlag, "2", 1, ""},
      {"flag word", readFlag, "true", 0, notANumber("true")},
      {"uint largest", readUInt, "4294967295", 4294967295.0, ""},
      {"uint minus one", readUInt, "-1", 4294967295.0, ""},
      {"uint past 32 bits", readUInt, "4294967296", 0, notANumber("4294967296")},
      {"uint letters", readUInt, "id", 0, notANumber("id")},
      {"float", readFloat, "1.5", 1.5, ""},
      {"float letters", readFloat, "1.5x", 0, notANumber("1.5x")},
      {"length zero", readLength, "0", 0, ""},
      {"length largest", readLength, "3.4028234663852886e38", largestFloat, ""},
      {"length negative", readLength, "-0.5", 0, outOfRange("-0.5")},
      {"length not a number", readLength, "nan", 0, outOfRange("nan")},
      {"length infinite", readLength, "inf", 0, outOfRange("inf")},
      {"length past float", readLength, "1e39", 0, outOfRange("1e39")},
      {"length letters", readLength, "far", 0, notANumber("far")},
  };
  for (const ReaderCase &c : cases) {
    SCOPED_TRACE(c.label);
    // Each row needs a new node: addAttribute keeps duplicates and lookup by name finds the first,
    // so a reused node would go on returning the text of the first row.
    XmlNode node("unit");
    node.addAttribute("n", c.text);
    double value = 0;
    // The assignment happens only if the reader returns, so after an error value is still 0 and
    // the message alone is compared.
    const std::string error = KorvaneTest::errorMessageOf([&] { value = c.read(&node); });
    if (c.error.empty()) {
      EXPECT_EQ(error, "(no error)");
      EXPECT_EQ(value, c.value);
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
}

TEST(SavedAttributeReaderTest, AMissingAttributeIsTheXmlLayersErrorForEveryReader) {
  for (const Reader &read : {readInt, readIndex, readFlag, readUInt, readFloat, readLength}) {
    XmlNode node("unit");
    EXPECT_EQ(KorvaneTest::errorMessageOf([&] { read(&node); }),
              "\"unit\" node doesn't have a attribute named \"n\"");
  }
}

TEST(SavedAttributeReaderTest, ABoundOnlyTheCallerKnowsIsRefusedInTheSameText) {
  // No node takes part here: the name and the text are passed in, and the message has the same
  // form as outOfRange builds for n.
  EXPECT_EQ(KorvaneTest::errorMessageOf(
                [] { Shared::Xml::throwSavedAttributeOutOfRange("allyFactionIndex", "3"); }),
            "Saved attribute is out of range: allyFactionIndex: 3");
}

}  // namespace
