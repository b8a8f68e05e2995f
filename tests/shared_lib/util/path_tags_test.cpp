#include "util/path_tags.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/common/path_util.h"

namespace {

using Shared::Util::PathTagExpander;

// The rule the expander must give: each tag in turn, every occurrence left to right, on the
// result of the tags before it.
std::string replacedInTurn(std::string value, const std::vector<PathTagExpander::Tag> &tags) {
  for (const auto &tag : tags) Shared::PlatformCommon::replaceAll(value, tag.first, tag.second);
  return value;
}

TEST(PathTagExpander, GivesWhatReplacingEachTagInTurnGives) {
  const std::vector<PathTagExpander::Tag> tags = {
      {"$A", "x"},            // applied before "$AB": "$AB" then never matches
      {"$AB", "never"},       //
      {"{X}", "$HO"},         // forms "$HOME" across its seam with what follows
      {"$HOME", "/h"},        //
      {"{SELF}", "{SELF}!"},  // holds its own tag: not searched again
      {"{LATER}", "$Y"},      // holds a later tag, which expands it
      {"$Y", "y"},            //
      {"", "empty tags match nothing"},
  };
  const PathTagExpander expander(tags);
  const char *values[] = {"",         "plain value", "$A",          "$AB/$A",   "{X}ME/data",
                          "{SELF}",   "{LATER}",     "$Y{LATER}$Y", "$$A{X}ME", "{X}{X}MEME",
                          "$HOME$HO", "trailing $",  "{",           "$AB$AB"};
  for (const char *value : values) {
    std::string expanded;
    const std::string expected = replacedInTurn(value, tags);
    const bool changed = expander.expand(value, expanded);
    EXPECT_EQ(changed, expected != value) << value;
    if (changed) {
      EXPECT_EQ(expanded, expected) << value;
    }
    std::string inPlace = value;
    EXPECT_EQ(expander.expandInPlace(inPlace), expected != value) << value;
    EXPECT_EQ(inPlace, expected) << value;
  }
}

TEST(PathTagExpander, MapOrderAndRandomValuesAgreeWithTheRule) {
  const std::map<std::string, std::string> map = {
      {"$COMMONDATAPATH", "/c"},     {"%%HOME%%", "%%H"}, {"%%H", "{T}"},
      {"{T}", "/t/$COMMONDATAPATH"}, {"~/", "/home/"},
  };
  const PathTagExpander expander(map);
  const std::vector<PathTagExpander::Tag> inOrder(map.begin(), map.end());
  const std::string pieces[] = {
      "$COMMONDATAPATH", "%%HOME%%", "%%H", "{T}", "~/", "$", "%", "{", "~", "/x", "HOME%%", "T}"};
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    std::string value;
    for (int n = random() % 6; n > 0; --n) value += pieces[random() % std::size(pieces)];
    std::string inPlace = value;
    expander.expandInPlace(inPlace);
    EXPECT_EQ(inPlace, replacedInTurn(value, inOrder)) << value;
  }
}

}  // namespace
