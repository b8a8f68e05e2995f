// Loading texts come from language files that mods and downloads bring: they are filled in
// textually, never handed to printf.
#include "types/type_loading.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadingText, OnlyTheFirstNamePlaceIsFilledAndOtherPercentsStay) {
  // Each row holds text, name and result. In "%%s" the pair "%%" is taken first and leaves a plain
  // "s", so no name goes in. The last row shows that a "%s" inside the name is not filled again.
  const char *cases[][3] = {
      {"Loading tech tree %s", "Brightmoor", "Loading tech tree Brightmoor"},
      {"%s and %s", "Ore", "Ore and %s"},
      {"%n%s%d", "Ore", "%nOre%d"},
      {"100%% of %s", "Ore", "100% of Ore"},
      {"%%s", "Ore", "%s"},
      {"%", "Ore", "%"},
      {"%s%", "Ore", "Ore%"},
      {"no place", "Ore", "no place"},
      {"%s", "50% %s", "50% %s"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Vrell::Game::formatLoadingText(c[0], c[1]), c[2]) << c[0];
  }
}

TEST(LoadingText, ANumberFillsTheFirstNumberPlaceWhereverItStands) {
  // Name and number each fill one place of their own kind: "%d%d %s%s" takes 12 and Knight once
  // and keeps the second of each.
  const char *cases[][2] = {
      {"Loading the skills of %s (%d)", "Loading the skills of Knight (12)"},
      {"%d skills of %s", "12 skills of Knight"},
      {"%d%d %s%s", "12%d Knight%s"},
      {"%%d %s", "%d Knight"},
      {"no places", "no places"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(Vrell::Game::formatLoadingText(c[0], "Knight", 12), c[1]) << c[0];
  }
  EXPECT_EQ(Vrell::Game::formatLoadingText("%s %d", "Knight", -3), "Knight -3");
  // Without a number "%d" stays visible instead of showing 0.
  EXPECT_EQ(Vrell::Game::formatLoadingText("%s %d", "Knight"), "Knight %d") << "no number given";
}

}  // namespace
