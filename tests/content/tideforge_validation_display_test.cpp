// The built program checks the game's own tech tree as its users run the check: with the window
// open (the validation modes run after the first screen), so models are read and the textures
// they name count as used. A headless run reads no model and would list those textures.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vrell_game/main/korvane_process.h"

using namespace KorvaneTest;

namespace {

TEST(TideforgeValidation, TheProgramFindsNoErrorAndNoUnusedOrDuplicateFile) {
  const char *displayName = std::getenv("DISPLAY");
  ASSERT_NE(displayName, nullptr) << "run under xvfb-run";
  // Without a purge word the mode only reads, so the repository's own data folder serves.
  const std::string folder = folderWithSettings("tideforge-validation");
  // Mesa unloads its driver before the leak report could name the driver's own leaks.
  const KorvaneResult result = runKorvane({"--validate-techtrees=tideforge"}, folder,
                                          {{"DISPLAY", displayName},
                                           {"LIBGL_ALWAYS_SOFTWARE", "1"},
                                           {"ASAN_OPTIONS", "detect_leaks=0"},
                                           {"LANG", "C"},
                                           {"LC_ALL", ""}});
  const std::string report = "--- out\n" + result.out + "--- err\n" + result.err;
  ASSERT_EQ(result.status, 0) << report;
  EXPECT_NE(result.out.find("\nValidation found NO ERRORS for techPath [" +
                            std::string(KORVANE_SOURCE_DIR) +
                            "/techs/] techName [tideforge] factions checked (count = 2):\n"
                            "Faction [brinefolk]\nFaction [emberkin]\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(result.out.find("Errors were detected"), std::string::npos) << report;
  EXPECT_EQ(result.out.find("unused files were detected"), std::string::npos) << report;
  EXPECT_EQ(result.out.find("duplicate files were detected"), std::string::npos) << report;
  EXPECT_NE(result.out.find("====== Finished Validation ======"), std::string::npos) << report;
}

}  // namespace
