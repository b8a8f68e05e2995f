/*
 * Checks that path conversion in either direction yields one folded spelling with forward slashes,
 * that files open through it, and that text converts to a newly allocated wide string.
 */
#include "platform/win32/wide_path.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {
using namespace Shared::Platform;

TEST(WidePathTest, ConversionFoldsSeparatorsAndDotSegments) {
  // Two dots count as a parent step only as a whole segment: "C:/game/data/../x" loses "data",
  // while "file..txt" keeps its name.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"data/./maps//x.kvq", "data/maps/x.kvq"},   {"data\\maps\\x.kvq", "data/maps/x.kvq"},
      {"data\\\\maps///x.kvq", "data/maps/x.kvq"}, {"C:/game/data/../x", "C:/game/x"},
      {"data/file..txt", "data/file..txt"},        {"", ""},
  };
  for (const auto &[in, out] : cases) {
    EXPECT_EQ(utf8PathToWide(in), out) << in;
    EXPECT_EQ(widePathToUtf8(in), out) << in;
  }
}

TEST(WidePathTest, BothSpellingsOpenTheSameFile) {
  // The file exists under the folded name, so where a backslash is an ordinary character the
  // second spelling opens only because it was converted.
  KorvaneTest::writeFile("data/maps/x.kvq", "map bytes");
  for (const std::string path : {"data/./maps//x.kvq", "data\\maps\\x.kvq"}) {
    std::ifstream in(utf8PathToWide(path), std::ios::binary);
    ASSERT_TRUE(in.is_open()) << path;
    std::string content;
    std::getline(in, content);
    EXPECT_EQ(content, "map bytes") << path;
  }
}

TEST(WidePathTest, NonAsciiNameSurvivesTheRoundTrip) {
  const std::string name = "Sp\xC3\xA4ter/\xC3\xA9t\xC3\xA9\\\xE6\x97\xA5\xE6\x9C\xAC.xml";
  const std::string expected = "Sp\xC3\xA4ter/\xC3\xA9t\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC.xml";
  EXPECT_EQ(widePathToUtf8(utf8PathToWide(name)), expected);
  KorvaneTest::writeFile(expected, "x");
  EXPECT_TRUE(std::ifstream(utf8PathToWide(name)).is_open());
}

TEST(WidePathTest, NewWideStringFromAnsiTable) {
  struct Case {
    const char *text;
    std::wstring wide;
  };
  // The bytes E2 82 AC carry 2, 02 and 2C, which join to 0x20AC. The four-byte case expects a
  // single element, so wchar_t must be wider than 16 bits.
  const std::vector<Case> cases = {
      {nullptr, L""},
      {"", L""},
      {"Message", L"Message"},
      {"caf\xC3\xA9", std::wstring(L"caf") + wchar_t(0xE9)},
      {"\xE2\x82\xAC", std::wstring(1, wchar_t(0x20AC))},
      {"\xF0\x9F\x98\x80", std::wstring(1, wchar_t(0x1F600))},
      // Bytes that form no UTF-8 sequence read as Latin-1.
      {"caf\xE9!", std::wstring(L"caf") + wchar_t(0xE9) + L"!"},
      {"\xC3", std::wstring(1, wchar_t(0xC3))},
  };
  for (const Case &c : cases) {
    std::unique_ptr<wchar_t[]> wide(newWideStringFromAnsi(c.text));
    ASSERT_NE(wide, nullptr);
    EXPECT_EQ(std::wstring(wide.get()), c.wide) << (c.text ? c.text : "(null)");
  }
}

}  // namespace
