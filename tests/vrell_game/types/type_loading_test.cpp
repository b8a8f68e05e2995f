// Loading texts come from language files that mods and downloads bring: they are filled in
// textually, never handed to printf.
#include "types/type_loading.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadingText, OnlyTheFirstNamePlaceIsFilledAndOtherPercentsStay) {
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

}  // namespace
