/*
 * Runs the font search under controlled inputs and checks both the file it chooses and the trace
 * it prints when verbose. The inputs are the two arguments, the KORVANE_FONT and
 * KORVANE_FONT_FAMILY variables, the data and custom folders, and files written to a scratch
 * folder. The fixture resets them before each test; search() then captures the output and
 * linesOf() splits it, so the position of a line tells when a candidate was tried.
 */
#include "graphics/font_search.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/sdl/runtime_flags.h"
#include "shared_lib/graphics/font_test_support.h"

using Shared::Graphics::findFontFamily;
using Shared::Graphics::findFontFile;
using Shared::Graphics::fontSearchCustomPath;
using Shared::Graphics::fontSearchDataPath;
using Shared::Platform::RuntimeFlags;

namespace {

// The lines a verbose search printed.
std::vector<std::string> linesOf(const std::string &text) {
  std::vector<std::string> lines;
  std::string line;
  for (const char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  // Text after the last newline still counts as a line, while output that ends in a newline adds
  // no empty one, so lines.back() is the final message.
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Returns the first row this machine can read, or an empty string when there is none. The order of
// the rows matters, because the result decides whether the fixed line positions in the next test
// apply.
std::string firstSystemFont() {
  const char *const rows[] = {
      "/usr/share/fonts/truetype/uralic/gothub__.ttf",
      "/usr/share/fonts/truetype/uralic/gothu___.ttf",
      "/usr/share/fonts/TTF/uralic/GOTHUB__.TTF",
      "/usr/share/fonts/TTF/uralic/GOTHU___.TTF",
      "/usr/share/fonts/truetype/linux-libertine/LinLibertine_Re.ttf",
      "/usr/share/fonts/truetype/freefont/FreeSerif.ttf",
  };
  for (const char *row : rows) {
    if (access(row, R_OK) == 0) return row;
  }
  return "";
}

class FontSearch : public testing::Test {
 protected:
  // As a member it is constructed before SetUp runs: the guard points KORVANE_FONT at DejaVu, and
  // SetUp then blanks it.
  KorvaneTest::FontSettingsGuard settings;
  void SetUp() override {
    setenv("KORVANE_FONT", "", 1);
    setenv("KORVANE_FONT_FAMILY", "", 1);
    fontSearchDataPath = KorvaneTest::scratchDir();
    RuntimeFlags::verbose = true;
  }

  // Runs a search, returning its choice and what it printed.
  static std::string search(const char *file, const char *family, std::string &printed) {
    std::string chosen;
    // The choice leaves the lambda through a captured reference, because stdoutOf returns the
    // printed text.
    printed = KorvaneTest::stdoutOf([&] { chosen = findFontFile(file, family); });
    return chosen;
  }

  const std::string scratch = KorvaneTest::scratchDir();
  // Built from scratch, so it must stay declared after it: members are initialised in declaration
  // order.
  const std::string dataFont = scratch + "data/core/fonts/LinBiolinum_RB.ttf";
};

TEST_F(FontSearch, WithNothingGivenTheDataFontAndThenTheSystemFontsAreTried) {
  const std::string expected = firstSystemFont();
  // The positions below hold only if FreeSerif is the first system font found, as an earlier hit
  // shifts them. A machine with none of the rows is skipped too, with an empty name in the
  // message.
  if (expected != "/usr/share/fonts/truetype/freefont/FreeSerif.ttf") {
    GTEST_SKIP() << "an earlier system font row exists here: " << expected;
  }
  std::string printed;
  EXPECT_EQ(search(nullptr, nullptr, printed), expected);
  const std::vector<std::string> lines = linesOf(printed);
  // The caller's candidate is skipped without a trace; the environment is empty.
  const std::vector<std::string> start = {
      "#1 Searching for font file [" + dataFont + "] result [null]",
      "#2 Searching for font [null] family [Linux Biolinum O:style=Bold]",
      "******************* NO FONT CONFIG ENABLED!",
      "#2 Searching for font family [Linux Biolinum O:style=Bold] result [null]",
      "#1 Searching for font file [/usr/share/fonts/truetype/uralic/gothub__.ttf] result [null]",
      "#2 Searching for font [null] family [Gothic Uralic:style=Regular]",
      "******************* NO FONT CONFIG ENABLED!",
      "#2 Searching for font family [Gothic Uralic:style=Regular] result [null]",
  };
  ASSERT_GE(lines.size(), start.size());
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8), start);
  // Rows 1 to 10 find nothing, each with four lines; row 11 exists.
  ASSERT_GT(lines.size(), 4u + 40u + 2u);
  EXPECT_EQ(lines[44], "#1 candidate font file exists [" + expected + "]");
  EXPECT_EQ(lines[45], "#1 Searching for font file [" + expected + "] result [" + expected + "]");
  // Once chosen, later rows only trace their file.
  EXPECT_EQ(lines[46],
            "#1 Searching for font file [/usr/share/fonts/truetype/freefont/FreeSans.ttf] "
            "result [" +
                expected + "]");
  // Rows 12 to 20, then the final line.
  ASSERT_EQ(lines.size(), 46u + 9u + 1u);
  EXPECT_EQ(lines.back(), "Final selection of font file is [" + expected + "]");
}

TEST_F(FontSearch, TheCallersExistingFileComesFirst) {
  const std::string own = KorvaneTest::writeFile(scratch + "own.ttf", "x");
  const std::string environment = KorvaneTest::writeFile(scratch + "environment.ttf", "x");
  setenv("KORVANE_FONT", environment.c_str(), 1);
  std::string printed;
  // The family leaves no trace line, because the file is found first and the lookup is not
  // reached.
  EXPECT_EQ(search(own.c_str(), "Some Family", printed), own);
  const std::vector<std::string> lines = linesOf(printed);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "#1 candidate font file exists [" + own + "]");
  EXPECT_EQ(lines[1], "#1 Searching for font file [" + own + "] result [" + own + "]");
  // The environment's candidate only traces.
  EXPECT_EQ(lines[2], "#1 Searching for font file [" + environment + "] result [" + own + "]");
  EXPECT_EQ(lines.back(), "Final selection of font file is [" + own + "]");
}

TEST_F(FontSearch, KorvaneFontIsChosenUnlessTheCallersFileExists) {
  const std::string environment = KorvaneTest::writeFile(scratch + "environment.ttf", "x");
  setenv("KORVANE_FONT", environment.c_str(), 1);
  std::string printed;
  // With a null family the missing file costs one line and no family lookup, so the environment's
  // candidate follows at index 1.
  EXPECT_EQ(search((scratch + "missing.ttf").c_str(), nullptr, printed), environment);
  const std::vector<std::string> lines = linesOf(printed);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "#1 Searching for font file [" + scratch + "missing.ttf] result [null]");
  EXPECT_EQ(lines[1], "#1 candidate font file exists [" + environment + "]");
  EXPECT_EQ(lines[2],
            "#1 Searching for font file [" + environment + "] result [" + environment + "]");
  // An empty caller's family still runs the caller's step, but asks no family.
  EXPECT_EQ(search("", "", printed), environment);
  EXPECT_EQ(linesOf(printed)[0], "#1 Searching for font file [] result [null]");
  EXPECT_EQ(linesOf(printed)[1], "#1 candidate font file exists [" + environment + "]");
}

TEST_F(FontSearch, ACustomFontFolderTakesTheFileNameOfKorvaneFont) {
  // Only the last part of this path survives: x/y/font.ttf with the folder C:/fonts becomes
  // C:/fonts/font.ttf.
  setenv("KORVANE_FONT", "x/y/font.ttf", 1);
  fontSearchCustomPath = "C:/fonts";
  std::string printed;
  search(nullptr, nullptr, printed);
  const std::vector<std::string> lines = linesOf(printed);
  ASSERT_GE(lines.size(), 2u);
  // FTGL opens the path itself here, so it keeps its '/'.
  EXPECT_EQ(lines[0], "#1 Searching for font file [C:/fonts/font.ttf] result [null]");
  // The data folder's default font is then looked for in the custom folder.
  EXPECT_EQ(lines[1], "#1 Searching for font file [C:/fonts/LinBiolinum_RB.ttf] result [null]");
}

TEST_F(FontSearch, KorvaneFontFamilyAloneAsksTheFamilyLookup) {
  setenv("KORVANE_FONT_FAMILY", "Some Family:style=Bold", 1);
  std::string printed;
  search(nullptr, nullptr, printed);
  const std::vector<std::string> lines = linesOf(printed);
  ASSERT_GE(lines.size(), 4u);
  // The family alone is enough to run the environment's step; its absent file is traced as [null].
  EXPECT_EQ(lines[0], "#1 Searching for font file [null] result [null]");
  EXPECT_EQ(lines[1], "#2 Searching for font [null] family [Some Family:style=Bold]");
  EXPECT_EQ(lines[2], "******************* NO FONT CONFIG ENABLED!");
  EXPECT_EQ(lines[3], "#2 Searching for font family [Some Family:style=Bold] result [null]");
}

TEST_F(FontSearch, TheDefaultFontOfTheDataOrCustomFolderIsFound) {
  KorvaneTest::writeFile(dataFont, "x");
  std::string printed;
  EXPECT_EQ(search(nullptr, nullptr, printed), dataFont);
  EXPECT_EQ(linesOf(printed)[0], "#1 candidate font file exists [" + dataFont + "]");

  const std::string custom = scratch + "custom";
  KorvaneTest::writeFile(custom + "/LinBiolinum_RB.ttf", "x");
  fontSearchCustomPath = custom;
  // The data folder's font still exists here, so this shows that the custom folder replaces the
  // data folder instead of being tried after it.
  EXPECT_EQ(search(nullptr, nullptr, printed), custom + "/LinBiolinum_RB.ttf");
}

TEST_F(FontSearch, AFolderIsNoFontFileAndQuietSearchesPrintNothing) {
  // Writing a file inside makes folder.ttf a directory with a font's name, which a bare check for
  // existence would accept.
  KorvaneTest::writeFile(scratch + "folder.ttf/inside", "x");
  RuntimeFlags::verbose = false;
  std::string printed;
  const std::string chosen = search((scratch + "folder.ttf").c_str(), nullptr, printed);
  // The search goes on to the system fonts, so its final choice depends on the machine and only
  // the folder can be ruled out.
  EXPECT_NE(chosen, scratch + "folder.ttf");
  EXPECT_EQ(printed, "");
  EXPECT_EQ(findFontFamily(nullptr, "FreeSans"), "");
}

}  // namespace
