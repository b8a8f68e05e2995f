// The measure of a saved game taken before its document is built: what counts as an element and
// where each bound refuses.
#include "game/saved_game_bounds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "platform/common/korvane_runtime_error.h"
#include "support/test_support.h"

namespace {

using Vrell::Game::checkSavedGameBounds;

// Whether the text passes with at most maxElements elements (and no byte bound).
bool passes(const std::string &name, const std::string &text, int64_t maxElements) {
  const std::string path = KorvaneTest::writeFile(KorvaneTest::scratchDir() + name, text);
  try {
    checkSavedGameBounds(path, 1 << 30, maxElements);
    return true;
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("Saved game has too many elements to load: " + path));
    return false;
  }
}

TEST(SavedGameBoundsTest, ElementsAreCountedByTheirStartTagsAlone) {
  const std::string declared = "<?xml version=\"1.0\"?><!-- a <b> note --><a><b/><c></c></a>";
  // Three elements (a, b, c): end tags, the declaration and the comment's own "<!" are none;
  // "<b>" inside the comment still counts, which only errs toward refusing.
  EXPECT_TRUE(passes("counted.xml", declared, 4));
  EXPECT_FALSE(passes("counted3.xml", declared, 3));
  // A start tag split across the scan's 64 KiB chunks still counts once.
  std::string split(64 * 1024 - 1, ' ');
  split += "<x/><y/>";
  EXPECT_TRUE(passes("split.xml", split, 2));
  EXPECT_FALSE(passes("split1.xml", split, 1));
}

TEST(SavedGameBoundsTest, AFileAboveTheByteBoundIsRefusedNamingItsSize) {
  const std::string path = KorvaneTest::writeFile(KorvaneTest::scratchDir() + "big.xml", "<a/>");
  EXPECT_NO_THROW(checkSavedGameBounds(path, 4, 10));
  try {
    checkSavedGameBounds(path, 3, 10);
    FAIL() << "a four-byte file passed a bound of three";
  } catch (const Shared::Platform::korvane_runtime_error &e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("Saved game is too large to load: " + path +
                                             " (4 bytes, at most 3)"));
  }
  // A file that is not there is left to the load that names it.
  EXPECT_NO_THROW(checkSavedGameBounds(KorvaneTest::scratchDir() + "absent.xml", 3, 10));
}

}  // namespace
