/*
 * Table tests for converting text between Latin-1, UTF-8 and wide characters, and for reversing
 * and measuring UTF-8 text character by character. Small helpers wrap the raw buffer calls so that
 * the tables can compare whole strings. Broken input has its own expected results, and these
 * differ between the Latin-1 and the wide conversion.
 */
#include "platform/sdl/text_encoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {
using namespace Shared::Platform;

// The converter hands back an array that the caller owns, so unique_ptr<char[]> frees it once the
// text has been copied.
std::string latin1ToUtf8(const std::string &latin1, std::size_t *byteCount = nullptr) {
  std::size_t count = 0;
  std::unique_ptr<char[]> utf8(convertLatin1ToUtf8(latin1.c_str(), count));
  if (byteCount != nullptr) *byteCount = count;
  return std::string(utf8.get());
}

std::string utf8ToLatin1(const std::string &utf8) {
  std::unique_ptr<char[]> latin1(convertUtf8ToLatin1(utf8.c_str()));
  return std::string(latin1.get());
}

std::wstring wide(const std::string &utf8) {
  // A UTF-8 sequence gives no more wide characters than it has bytes, so size() + 1 leaves room
  // for the terminator. The '#' filling keeps a missing terminator from hiding behind zeros.
  std::vector<wchar_t> out(utf8.size() + 1, L'#');
  utf8ToWide(out.data(), utf8);
  return std::wstring(out.data());
}

// Spells wide text by code number. A value such as 0x1F600 survives the cast only where wchar_t is
// wider than 16 bits.
std::wstring units(std::initializer_list<unsigned> codes) {
  std::wstring w;
  for (unsigned c : codes) w += static_cast<wchar_t>(c);
  return w;
}

TEST(TextEncodingTest, Latin1AndUtf8RoundTripTable) {
  struct Case {
    std::string latin1;
    std::string utf8;
  };
  // For example 0xE9 is binary 11 101001, which becomes 0xC3 (110 00011) and 0xA9 (10 101001).
  // Literals are split after some escapes because a following 'e' would be read as another hex
  // digit.
  const std::vector<Case> cases = {
      {"", ""},
      {"plain", "plain"},
      {"\xE9", "\xC3\xA9"},
      {"\xA0", "\xC2\xA0"},
      {"\x80\xBF\xC0\xFF", "\xC2\x80\xC2\xBF\xC3\x80\xC3\xBF"},
      {"Stra\xDF"
       "e M\xFCnchen",
       "Stra\xC3\x9F"
       "e M\xC3\xBCnchen"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.utf8);
    std::size_t count = 0;
    EXPECT_EQ(latin1ToUtf8(c.latin1, &count), c.utf8);
    // The count includes the terminating null: the two bytes of "\xC3\xA9" are reported as 3.
    EXPECT_EQ(count, c.utf8.size() + 1);
    EXPECT_EQ(utf8ToLatin1(c.utf8), c.latin1);
  }

  // A null pointer gives an allocated empty string, not a null result.
  std::unique_ptr<char[]> empty(convertLatin1ToUtf8(nullptr));
  EXPECT_EQ(empty[0], '\0');

  char pair[2] = {0, 0};
  EXPECT_EQ(convertLatin1ToUtf8(static_cast<unsigned char>('A'), pair), 1);
  EXPECT_EQ(pair[0], 'A');
  EXPECT_EQ(convertLatin1ToUtf8(static_cast<unsigned char>(0xE9), pair), 2);
  // The pair has no room for a terminator, so the string is built with an explicit length.
  EXPECT_EQ(std::string(pair, 2), "\xC3\xA9");
}

TEST(TextEncodingTest, Utf8ToLatin1MarksWhatLatin1CannotHold) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xE2\x82\xAC", "?"},
      {"a\xC3", "a?"},
      {"\xC3"
       "a",
       "?a"},
      {"\x80x", "?x"},
      {"\xC5\x81", "?"},
      {"\xF0\x9F\x98\x80!", "?!"},
      {"\xE2\x82x", "??x"},
      {"\xF8\x88", "??"},
  };
  for (const auto &[utf8, latin1] : cases) EXPECT_EQ(utf8ToLatin1(utf8), latin1) << utf8;
}

TEST(TextEncodingTest, Utf8ToWideTable) {
  struct Case {
    std::string utf8;
    std::wstring wide;
  };
  // E2 82 AC gives 0x2000 + 0x80 + 0x2C = 0x20AC. Unlike in Latin-1, the cut sequence E2 82 gives
  // a single 0xFFFD for both bytes, and stray continuation bytes such as 80 80 vanish.
  const std::vector<Case> cases = {
      {"", L""},
      {"a\xC3\xA9\xE2\x82\xAC", units({0x61, 0xE9, 0x20AC})},
      {"\xC3\xA9\xC3\xA8", units({0xE9, 0xE8})},
      {"\xF0\x9F\x98\x80", units({0x1F600})},
      {"\x80\x80z", L"z"},
      {"\xE2\x82", units({0xFFFD})},
      {"\xE2\x82z", units({0xFFFD, 'z'})},
      {"\xFF"
       "a",
       units({0xFFFD, 'a'})},
  };
  for (const Case &c : cases) EXPECT_EQ(wide(c.utf8), c.wide) << c.utf8;

  std::vector<wchar_t> out(8, L'#');
  utf8ToWide(out.data(), "ab\0cd", 5);
  EXPECT_EQ(std::wstring(out.data()), L"ab");
  // The buffer still holds "ab", so without a new terminator the old 'b' would follow the
  // converted character.
  utf8ToWide(out.data(), static_cast<const char *>("\xC3\xA9"));
  EXPECT_EQ(std::wstring(out.data()), units({0xE9}));
}

TEST(TextEncodingTest, RightToLeftReversalTable) {
  struct Case {
    std::string text;
    std::string reversed;
    std::vector<int> counts;
  };
  // Characters change places but the bytes inside each keep their order. The counts follow the
  // original text: 1, 2 and 3 bytes for the mixed case, whose three-byte character comes first
  // after reversal.
  const std::vector<Case> cases = {
      {"", "", {}},
      {"abc", "cba", {1, 1, 1}},
      {"a\xC3\xA9\xE2\x82\xAC",
       "\xE2\x82\xAC\xC3\xA9"
       "a",
       {1, 2, 3}},
      {"\xF0\x9F\x98\x80x\xD7\xA9", "\xD7\xA9x\xF0\x9F\x98\x80", {4, 1, 2}},
      // Hebrew "shalom".
      {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\x9D\xD7\x95\xD7\x9C\xD7\xA9", {2, 2, 2, 2}},
      {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x9C\xAC\xE6\x97\xA5", {3, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    reverseUtf8Text(text);
    EXPECT_EQ(text, c.reversed);
    reverseUtf8Text(text);
    EXPECT_EQ(text, c.text) << "reversing twice restores the text";

    // The in-place variant needs writable, null-terminated memory, so the text is copied and a
    // terminator added.
    std::vector<char> buffer(c.text.begin(), c.text.end());
    buffer.push_back('\0');
    reverseUtf8InPlace(buffer.data());
    EXPECT_EQ(std::string(buffer.data()), c.reversed);

    EXPECT_EQ(getUtf8CharByteCounts(c.text), c.counts);
  }
}

TEST(TextEncodingTest, MalformedTextStaysInBounds) {
  // A lead byte announcing more bytes than remain must not reach outside the text.
  std::string cut = "\xE2";
  reverseUtf8Text(cut);
  EXPECT_EQ(cut, "\xE2");
  std::string cutAfter = "ab\xF0\x9F";
  reverseUtf8Text(cutAfter);
  EXPECT_EQ(cutAfter.size(), 4u);
  // F0 announces four bytes but two remain, so the count is cut to 2 and the counts still add up
  // to the text length.
  EXPECT_EQ(getUtf8CharByteCounts("a\xF0\x9F"), (std::vector<int>{1, 2}));
  EXPECT_EQ(getUtf8CharByteCounts("\x80"
                                  "a"),
            (std::vector<int>{1, 1}));
}

TEST(TextEncodingTest, IsAsciiText) {
  EXPECT_TRUE(isAsciiText(""));
  EXPECT_TRUE(isAsciiText("plain text 123 ~"));
  EXPECT_FALSE(isAsciiText("caf\xC3\xA9"));
  // 0x80 is the first value outside ASCII.
  EXPECT_FALSE(isAsciiText("\x80"));
}

}  // namespace
