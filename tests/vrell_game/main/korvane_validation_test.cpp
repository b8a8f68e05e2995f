// The tech-tree validation modes of the built program, run headless on a small tech tree "mini"
// written into the run's data folder (every file it names exists, as the duplicate check reads
// them all): the unused-file listing and purge, the faction filter, the merge of duplicate
// sounds into the common-data folder, and removal through a fake Subversion client first on
// PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sound_fixtures.h"
#include "vrell_game/main/korvane_process.h"

using namespace KorvaneTest;

namespace fs = std::filesystem;

namespace {

// Gives a unit XML file with the given sound elements placed inside its parameters. It refers to
// things other code here has to write: the armor type "cloth" and the resource "gold" of the tree,
// and the two images beside the unit file. Changing a name here means changing it there too.
std::string unitFile(const std::string &sounds) {
  return "<?xml version=\"1.0\" standalone=\"yes\"?>\n<unit>\n<parameters>"
         "<size value=\"1\"/><height value=\"1\"/><max-hp value=\"10\" regeneration=\"0\"/>"
         "<max-ep value=\"0\"/><armor value=\"0\"/><armor-type value=\"cloth\"/>"
         "<sight value=\"3\"/><time value=\"10\"/><multi-selection value=\"true\"/>"
         "<cellmap value=\"false\"/><levels/><fields><field value=\"land\"/></fields>"
         "<properties/><light enabled=\"false\"/><unit-requirements/><upgrade-requirements/>"
         "<resource-requirements><resource name=\"gold\" amount=\"1\"/></resource-requirements>"
         "<resources-stored/><image path=\"images/unit.bmp\"/>"
         "<image-cancel path=\"images/cancel.bmp\"/><meeting-point value=\"false\"/>\n" +
         sounds +
         "\n<command-sounds enabled=\"false\"/></parameters>\n<skills>"
         "<skill><type value=\"stop\"/><name value=\"stand\"/></skill>"
         "<skill><type value=\"die\"/><name value=\"fall\"/><fade value=\"false\"/></skill>"
         "</skills>\n<commands/>\n</unit>\n";
}

// The unit name must be that of the folder and file under the faction's "units" folder, which is
// how writeFaction lays them out.
std::string factionFile(const std::string &unit) {
  return "<?xml version=\"1.0\" standalone=\"yes\"?>\n<faction><starting-resources/>"
         "<starting-units><unit name=\"" +
         unit + "\" amount=\"1\"/></starting-units><music value=\"false\"/></faction>\n";
}

// A run folder with the shipped settings and the data folder "content/" holding the tree.
struct ValidationFolder {
  // Builds a tree that validates without a finding, so whatever a test adds afterwards is the one
  // thing the report can be about. The members are initialised in the order of their declaration,
  // each path from the one before.
  explicit ValidationFolder(const std::string &name)
      : folder(folderWithSettings(name)), data(folder + "content/"), tree(data + "techs/mini/") {
    fs::create_directories(data);
    fs::create_directory_symlink(std::string(KORVANE_SOURCE_DIR) + "/data", data + "data");
    // Declares the armor type that unitFile uses; the two have to be kept in step.
    writeFile(tree + "mini.xml",
              "<tech-tree><attack-types><attack-type name=\"blade\"/></attack-types>"
              "<armor-types><armor-type name=\"cloth\"/></armor-types>"
              "<damage-multipliers/></tech-tree>\n");
    writeFile(tree + "resources/gold/gold.xml",
              "<resource><image path=\"images/gold.bmp\"/><type value=\"static\"/>"
              "<display value=\"true\"/></resource>\n");
    // The image files hold plain text, and each text is different. Equal contents would make them
    // duplicates and add a finding to the tests.
    writeFile(tree + "resources/gold/images/gold.bmp", "gold image");
    // Never listed: translations, and anything whose path holds "hud".
    writeFile(tree + "lang/mini_english.lng", "FactionName_abc=Abc\n");
    // No XML file names this one, so the "hud" in its path is what keeps it out of the unused
    // files.
    writeFile(tree + "hud_images/frame.bmp", "frame");
    // One name is the beginning of the other, so a faction filter that compared prefixes would
    // take abcd along with abc.
    for (const char *faction : {"abc", "abcd"}) {
      const std::string unitName = std::string(faction) + "_scout";
      writeFaction(faction, unitName, "<selection-sounds enabled=\"false\"/>");
    }
  }

  // Writes a faction with one unit and the images that unit names. The constructor calls it for
  // both factions, and writeTwinSounds calls it again for abc to replace the unit file with one
  // that has sounds.
  void writeFaction(const std::string &faction, const std::string &unitName,
                    const std::string &sounds) {
    const std::string factionFolder = tree + "factions/" + faction + "/";
    writeFile(factionFolder + faction + ".xml", factionFile(unitName));
    const std::string unitFolder = factionFolder + "units/" + unitName + "/";
    writeFile(unitFolder + unitName + ".xml", unitFile(sounds));
    writeFile(unitFolder + "images/unit.bmp", unitName + " image");
    writeFile(unitFolder + "images/cancel.bmp", unitName + " cancel");
  }
  // Relies on the unit being named after its faction with "_scout" added, as the constructor does,
  // and ends in a slash so that file names can be appended.
  std::string unitFolder(const std::string &faction) const {
    return tree + "factions/" + faction + "/units/" + faction + "_scout/";
  }

  // The environment is a copy, and the two locale variables are set over whatever the caller gave.
  // Other entries, such as the PATH of the Subversion test, are passed on.
  KorvaneResult run(const std::string &argument, KorvaneProcess::Environment environment = {}) {
    environment["LANG"] = "C";
    environment["LC_ALL"] = "";
    return runKorvane({"--data-path=" + data, "--headless-server-mode", argument}, folder,
                      environment);
  }

  // Must stay before data and tree, which are built from it in this order.
  std::string folder;
  std::string data;
  std::string tree;
};

// The given lines need their own closing newline; the one added here then leaves an empty line
// before the END line. A purge prints its summary inside this block, so a test for that adds the
// "Purged" line to the argument.
std::string unusedBlock(const std::string &lines) {
  return "\nLine ref: 1, Warning, unused files were detected - START:\n=====================\n" +
         lines + "\nLine ref: 1, Warning, unused files were detected - END:\n";
}

// Counts overlapping matches too, because the search goes on one character after the last hit:
// "aa" in "aaa" is found at 0 and at 1 and gives 2.
int occurrences(const std::string &text, const std::string &part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Two identical sounds of abc's scout, a.wav and b.wav, named by its file as given; the file's
// path.
std::string writeTwinSounds(ValidationFolder &v, const std::string &secondPath) {
  // Both files get the same bytes, and equal content is what makes them duplicates.
  const std::string sound = wavFile(1, 22050, 16, std::string(64, '\x10'));
  const std::string unitFolder = v.unitFolder("abc");
  // Replaces the unit file the constructor wrote. The second path goes into the XML exactly as
  // given, while the file on disk is sounds/b.wav in any case, so a caller can make the reference
  // and the file disagree.
  v.writeFaction("abc", "abc_scout",
                 "<selection-sounds enabled=\"true\"><sound path=\"sounds/a.wav\"/>"
                 "<sound path=\"" +
                     secondPath + "\"/></selection-sounds>");
  writeFile(unitFolder + "sounds/a.wav", sound);
  writeFile(unitFolder + "sounds/b.wav", sound);
  return unitFolder + "abc_scout.xml";
}

TEST(KorvaneValidation, UnusedFilesAreListedAndPurgedOnRequest) {
  ValidationFolder v("unused");
  const std::string unused = v.unitFolder("abc") + "old_notes.txt";
  // 524288 bytes are half of 1048576, which the purge must report as 0.50 MB.
  writeFile(unused, std::string(524288, 'n'));

  // Without "=purgeunused" the run is a plain report, and the file must still be there for the
  // second run to delete.
  const KorvaneResult listed = v.run("--validate-techtrees=mini");
  ASSERT_EQ(listed.status, 0) << both(listed);
  EXPECT_NE(listed.out.find(unusedBlock("[" + unused + "]\n")), std::string::npos) << both(listed);
  // Neither file is named by an XML file, yet neither may be listed: one is a translation, the
  // other lies under a "hud" path.
  EXPECT_EQ(listed.out.find("mini_english"), std::string::npos);
  EXPECT_EQ(listed.out.find("frame.bmp"), std::string::npos);
  EXPECT_NE(listed.out.find("\n====== Finished Validation ======\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(unused));

  // Options are chained to the name with further "=" signs, here the tree first and then what to
  // do with it.
  const KorvaneResult purged = v.run("--validate-techtrees=mini=purgeunused");
  ASSERT_EQ(purged.status, 0) << both(purged);
  EXPECT_NE(purged.out.find("*NOTE All unused techtree files will be deleted!\n"),
            std::string::npos);
  // The number in brackets counts the deleted files, one here.
  EXPECT_NE(purged.out.find("Purged 0.50 MB (1) in files\n"), std::string::npos) << both(purged);
  EXPECT_FALSE(fs::exists(unused));
}

// Both factions get an unused file, but the filter names abc alone. With the purge switched on, a
// filter that took too much would show as a lost file.
TEST(KorvaneValidation, AFactionFilterTakesOnlyItsOwnFolder) {
  ValidationFolder v("factions");
  const std::string abcUnused = v.unitFolder("abc") + "spare.bmp";
  const std::string abcdUnused = v.unitFolder("abcd") + "spare.bmp";
  writeFile(abcUnused, "abc spare");
  writeFile(abcdUnused, "abcd spare");

  const KorvaneResult result = v.run("--validate-factions=abc=purgeunused");
  ASSERT_EQ(result.status, 0) << both(result);
  EXPECT_NE(result.out.find("Filtering factions and only looking for the following:\nabc\n"
                            "*NOTE All unused faction files will be deleted!\n"),
            std::string::npos)
      << both(result);
  EXPECT_NE(result.out.find("Using faction [abc]\n"), std::string::npos);
  // The closing bracket matters in both searches: "[abc]" cannot match inside "[abcd]".
  EXPECT_EQ(result.out.find("Using faction [abcd]"), std::string::npos);
  // The spare file has 9 bytes, which rounds to 0.00 MB; the count of 1 shows that it was purged
  // all the same. As the block is matched as a whole, nothing of abcd can be listed in it.
  EXPECT_NE(result.out.find(unusedBlock("[" + abcUnused + "]\nPurged 0.00 MB (1) in files\n")),
            std::string::npos)
      << both(result);
  EXPECT_FALSE(fs::exists(abcUnused));
  EXPECT_TRUE(fs::exists(abcdUnused)) << "abcd was not loaded, so nothing of it is unused";
}

TEST(KorvaneValidation, DuplicateSoundsMergeIntoTheCommonDataFolder) {
  ValidationFolder v("duplicates");
  const std::string unitFolder = v.unitFolder("abc");
  const std::string unitXml = writeTwinSounds(v, "sounds/b.wav");

  // The first run reports the duplicates and touches nothing, which the check on b.wav below
  // confirms.
  const KorvaneResult shown = v.run("--validate-techtrees=mini");
  ASSERT_EQ(shown.status, 0) << both(shown);
  EXPECT_NE(shown.out.find("\nWarning, duplicate files were detected - START:\n"),
            std::string::npos)
      << both(shown);
  // The two files are listed in sorted order and the [2] is their number. a.wav comes first, and
  // it is also the name the merged file gets.
  EXPECT_NE(shown.out.find("\n[" + unitFolder + "sounds/a.wav]\n[" + unitFolder +
                           "sounds/b.wav]\n----- Finding parents for duplicate files [2]"),
            std::string::npos)
      << both(shown);
  // The parent is the XML file that names the sounds; it is the file the merge has to rewrite.
  EXPECT_NE(shown.out.find("\tParents:\n\t[" + unitXml + "]\n"), std::string::npos);
  EXPECT_TRUE(fs::exists(unitFolder + "sounds/b.wav"));

  const KorvaneResult merged = v.run("--validate-techtrees=mini=purgeduplicates");
  ASSERT_EQ(merged.status, 0) << both(merged);
  // One copy goes to the common-data folder under the first file's name, and both originals
  // disappear.
  EXPECT_TRUE(fs::exists(v.tree + "commondata/sounds/a.wav")) << both(merged);
  EXPECT_FALSE(fs::exists(unitFolder + "sounds/a.wav"));
  EXPECT_FALSE(fs::exists(unitFolder + "sounds/b.wav"));
  const std::string rewritten = readFile(unitXml);
  // The unit named two files and still has two sound elements, both now pointing to the shared
  // one, hence 2 here and no b.wav below.
  EXPECT_EQ(occurrences(rewritten, "\"$COMMONDATAPATH/sounds/a.wav\""), 2) << rewritten;
  EXPECT_EQ(occurrences(rewritten, "b.wav"), 0) << rewritten;
  // Two files became one, so one file is counted as purged; its few bytes round to 0.00 MB.
  EXPECT_NE(merged.out.find("Duplicates purged 0.00 MB (1) in files\n"), std::string::npos);

  // The rewritten tree loads and has nothing left to merge.
  const KorvaneResult again = v.run("--validate-techtrees=mini=purgeduplicates");
  // A second merge must find the tree stable. This also shows that the loader understands the
  // $COMMONDATAPATH references the first merge wrote.
  EXPECT_EQ(again.status, 0) << both(again);
  EXPECT_EQ(again.out.find("duplicate files were detected"), std::string::npos) << both(again);
}

TEST(KorvaneValidation, AReferenceThatIsNotFoundChangesNothing) {
  ValidationFolder v("missing_reference");
  const std::string unitFolder = v.unitFolder("abc");
  // The record holds the reference with its doubled separator folded, which the file does not.
  const std::string unitXml = writeTwinSounds(v, "sounds//b.wav");
  // Kept so that the end of each run can show the unit file byte for byte unchanged.
  const std::string before = readFile(unitXml);

  // The plain check must fail in the same way as the merge, so a user learns of the problem before
  // asking for any change.
  for (const char *argument :
       {"--validate-techtrees=mini", "--validate-techtrees=mini=purgeduplicates"}) {
    const KorvaneResult result = v.run(argument);
    EXPECT_EQ(result.status, 1) << argument << "\n" << both(result);
    // The text looked for is "sounds/b.wav", and the file holds "sounds//b.wav", which does not
    // contain it. The message names the searched text, the file and the reference that would have
    // replaced it.
    const std::string expected = "Error finding text\n[sounds/b.wav]\nin file\n[" + unitXml +
                                 "]\nnew Common File [$COMMONDATAPATH/sounds/a.wav]\n";
    // The number after "Line ref = " is left out of the comparison, so the test does not depend on
    // it.
    EXPECT_NE(result.out.find("\n\n=================================================\nLine ref = "),
              std::string::npos)
        << argument << "\n"
        << both(result);
    EXPECT_NE(result.out.find(expected), std::string::npos) << argument << "\n" << both(result);
    // a.wav could have been merged on its own, as its reference is found. That it stays, and that
    // no commondata folder appears, shows that the failure stops the merge before any file is
    // moved.
    EXPECT_TRUE(fs::exists(unitFolder + "sounds/a.wav")) << argument;
    EXPECT_TRUE(fs::exists(unitFolder + "sounds/b.wav")) << argument;
    EXPECT_FALSE(fs::exists(v.tree + "commondata")) << argument;
    EXPECT_EQ(readFile(unitXml), before) << argument;
  }
}

TEST(KorvaneValidation, APathOutOfTheTreeIsRefusedAndTheFileThereKept) {
  struct Case {
    // The path as it goes into the unit file. The climb has seven steps from the scout's folder:
    // units, abc, factions, mini, techs, content and then the run folder, where outside.wav lies.
    const char *written;
    // As the record of loaded files holds it, its tags expanded.
    const char *recorded;
  };
  // Both name the twin of a.wav in the program's folder, beside the data folder: a climb, and a
  // path tag that expands to nothing and leaves a name relative to the program's folder.
  const Case cases[] = {{"../../../../../../../outside.wav", "../../../../../../../outside.wav"},
                        {"{SCENARIOPATH}outside.wav", "outside.wav"}};
  for (const Case &c : cases) {
    // Adds the path to the failure messages, as the same checks run for both cases.
    SCOPED_TRACE(c.written);
    ValidationFolder v("climb");
    const std::string unitFolder = v.unitFolder("abc");
    const std::string unitXml = writeTwinSounds(v, c.written);
    // The copy has the bytes of a.wav, so by content the two are duplicates and it is the place of
    // the file that must prevent the merge.
    const std::string outside =
        writeFile(v.folder + "outside.wav", readFile(unitFolder + "sounds/a.wav"));

    for (const char *argument :
         {"--validate-techtrees=mini", "--validate-techtrees=mini=purgeduplicates"}) {
      const KorvaneResult result = v.run(argument);
      // Refused in the plain check as well as in the merge.
      EXPECT_EQ(result.status, 1) << argument << "\n" << both(result);
      // The message gives the recorded path, not the written one: for the tag case it shows
      // "outside.wav" without "{SCENARIOPATH}". The resolved file follows, so both cases end in
      // the same path.
      EXPECT_NE(result.out.find("The file [" + unitXml + "] names the path [" + c.recorded +
                                "], which lies outside the tech tree's folders: [" + outside + "]"),
                std::string::npos)
          << argument << "\n"
          << both(result);
      // Compares the outside file with a.wav, which therefore must also still be there with its
      // content.
      EXPECT_EQ(readFile(outside), readFile(unitFolder + "sounds/a.wav")) << argument;
      EXPECT_TRUE(fs::exists(unitFolder + "sounds/b.wav")) << argument;
      EXPECT_FALSE(fs::exists(v.tree + "commondata")) << argument;
    }
  }
}

TEST(KorvaneValidation, DuplicatesOfALinkedTreeAreNotMerged) {
  ValidationFolder v("linked");
  // A copy of mini named other, whose scout of abc holds the twin sounds; mini's abc links to it.
  const std::string otherTree = v.data + "techs/other/";
  // The copy has to come before mini loses its units, since it is what gives "other" a complete
  // abc with its scout and images.
  fs::copy(v.tree, otherTree, fs::copy_options::recursive);
  // A tech tree's XML file carries the name of its folder, so the copied file is renamed to match
  // "other".
  fs::rename(otherTree + "mini.xml", otherTree + "other.xml");
  // With its own units gone, mini can get the scout of abc through the link alone.
  fs::remove_all(v.tree + "factions/abc/units");
  writeFile(v.tree + "factions/abc/abc.xml", "<link><techtree name=\"other\"/></link>\n");
  const std::string otherUnit = otherTree + "factions/abc/units/abc_scout/";
  writeFile(otherUnit + "abc_scout.xml",
            unitFile("<selection-sounds enabled=\"true\"><sound path=\"sounds/a.wav\"/>"
                     "<sound path=\"sounds/b.wav\"/></selection-sounds>"));
  // Same bytes for both files, as in writeTwinSounds, which cannot be used here because it writes
  // into mini.
  const std::string wav = wavFile(1, 22050, 16, std::string(64, '\x10'));
  writeFile(otherUnit + "sounds/a.wav", wav);
  writeFile(otherUnit + "sounds/b.wav", wav);
  const std::string before = readFile(otherUnit + "abc_scout.xml");

  const KorvaneResult result = v.run("--validate-techtrees=mini=purgeduplicates");
  EXPECT_EQ(result.status, 1) << both(result);
  // The duplicates are found while checking mini but belong to another tree, and merging them
  // would change that tree. The message names the file outside and the tree being checked, and
  // either stream may carry it.
  EXPECT_NE(
      (result.out + result.err)
          .find("!!! Error [" + otherUnit + "sounds/a.wav] lies outside the tech tree [" + v.tree +
                "]: the duplicates of [" + otherUnit + "sounds/a.wav] are not merged!"),
      std::string::npos)
      << both(result);
  EXPECT_TRUE(fs::exists(otherUnit + "sounds/a.wav"));
  EXPECT_TRUE(fs::exists(otherUnit + "sounds/b.wav"));
  // The other tree must come out untouched: both sounds present, the unit file unchanged, and no
  // common-data folder made in mini.
  EXPECT_EQ(readFile(otherUnit + "abc_scout.xml"), before);
  EXPECT_FALSE(fs::exists(v.tree + "commondata"));
}

TEST(KorvaneValidation, SubversionGetsEachPathAsOneArgument) {
  ValidationFolder v("svn");
  // The apostrophe and the spaces would end a quote or split the name if the path were put into a
  // shell command without quoting.
  const std::string odd = v.unitFolder("abc") + "it's an old file.txt";
  writeFile(odd, "old");
  const std::string bin = v.folder + "bin/";
  const std::string log = v.folder + "svn.log";
  writeFile(bin + "svn", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + log +
                             "'; done\nexit 0\n");
  // The script has to be executable, or the search through PATH would pass it over.
  fs::permissions(bin + "svn", fs::perms::owner_all);

  // The fake client's folder stands before the rest of PATH, so it is found ahead of a Subversion
  // client installed on the machine.
  const KorvaneResult result = v.run("--validate-techtrees=mini=purgeunused=svndelete",
                                     {{"PATH", bin + ":" + std::getenv("PATH")}});
  ASSERT_EQ(result.status, 0) << both(result);
  // Exactly two lines: the command and the whole path, apostrophe and spaces kept. As the log is
  // appended to, a second call would also show here.
  EXPECT_EQ(readFile(log), "delete\n" + odd + "\n");
  EXPECT_TRUE(fs::exists(odd)) << "the client removes it, not the program";

  // A client that fails ends the check with the command it ran.
  writeFile(bin + "svn", "#!/bin/sh\nexit 3\n");
  // The unused file is still there because the first client deleted nothing, so this run calls the
  // client again and now gets the exit code 3.
  const KorvaneResult failed = v.run("--validate-techtrees=mini=purgeunused=svndelete",
                                     {{"PATH", bin + ":" + std::getenv("PATH")}});
  EXPECT_EQ(failed.status, 1) << both(failed);
  // The match ends at the opening quote, so it shows that the path is quoted but not how the
  // apostrophe inside it is written.
  EXPECT_NE((failed.out + failed.err).find("Call to command failed [svn delete '"),
            std::string::npos)
      << both(failed);
}

// The least a scenario file needs for these tests: the name of its tech tree, which may or may not
// exist.
std::string scenarioFile(const std::string &techTree) {
  return "<?xml version=\"1.0\" standalone=\"yes\"?>\n<scenario><tech-tree value=\"" + techTree +
         "\"/></scenario>\n";
}

// Cuts from the first place of one mark to the last place of the other, both included. In "xAyBz"
// with the marks A and B, start is 1 and end is 3, so 3 characters from 1 are taken: "AyB". If a
// mark is not found, or the last one lies before the first, the result is empty, and a comparison
// with it fails.
std::string between(const std::string &text, const std::string &first, const std::string &last) {
  const std::size_t start = text.find(first);
  const std::size_t end = text.rfind(last);
  if (start == std::string::npos || end == std::string::npos || end < start) return "";
  return text.substr(start, end + last.size() - start);
}

const std::string validationStart = "====== Started Validation ======\n";
const std::string validationEnd = "\n====== Finished Validation ======\n";

// Uses the shipped data instead of a written tree, so the texts below depend on the project's own
// hold_the_ford scenario and tideforge tech tree and have to follow changes there.
TEST(KorvaneValidation, AScenarioIsCheckedWithTheInstalledTechTree) {
  const std::string source = KORVANE_SOURCE_DIR;
  const std::string folder = folderWithSettings("scenario_shipped");
  const KorvaneResult result = runKorvane(
      {"--headless-server-mode", "--validate-scenario=hold_the_ford"}, folder, {{"LANG", "C"}});
  ASSERT_EQ(result.status, 0) << both(result);
  const std::string report = between(result.out, validationStart, validationEnd);
  // rfind at position 0 requires the report to begin with this text. It shows the order of the
  // search: first a tech tree inside the scenario's folder, and when there is none, the installed
  // one of that name.
  EXPECT_EQ(report.rfind(validationStart +
                             "Filtering scenario: hold_the_ford\n"
                             "\n---------------- Loading scenario inside world "
                             "----------------\n"
                             "\nFound Scenario [hold_the_ford] looking for "
                             "techtree [" +
                             source +
                             "/scenarios/hold_the_ford/tideforge/tideforge.xml]...\n"
                             "\nFound Scenario [hold_the_ford] with techtree [tideforge] "
                             "validating...\n",
                         0),
            0u)
      << both(result);
  // The tech tree path is the installed "techs" folder, and the scenario's two factions are
  // checked by name.
  EXPECT_NE(report.find("\nValidation found NO ERRORS for techPath [" + source +
                        "/techs/] techName [tideforge] factions checked (count = 2):\n"
                        "Faction [brinefolk]\nFaction [emberkin]\n"),
            std::string::npos)
      << report;
  EXPECT_EQ(report.find("duplicate files were detected"), std::string::npos) << report;
  EXPECT_EQ(report.find("NOT FOUND"), std::string::npos) << report;
}

TEST(KorvaneValidation, AScenarioBringingItsOwnTechTreeIsCheckedFromItsFolder) {
  ValidationFolder v("scenario_own_tree");
  const std::string scenario = v.data + "scenarios/siege/";
  writeFile(scenario + "siege.xml", scenarioFile("mini"));
  // The same tree now exists twice under one name, once installed and once in the scenario's
  // folder, so the test can see which copy is taken.
  fs::copy(v.tree, scenario + "mini", fs::copy_options::recursive);
  // Each copy gets an unused file of its own, placed alike, so the purge shows which copy it
  // worked on.
  const std::string ownUnused = scenario + "mini/factions/abc/spare.bmp";
  const std::string installedUnused = v.unitFolder("abc") + "spare.bmp";
  writeFile(ownUnused, "own spare");
  writeFile(installedUnused, "installed spare");

  const KorvaneResult result = v.run("--validate-scenario=siege=purgeunused");
  ASSERT_EQ(result.status, 0) << both(result);
  const std::string report = between(result.out, validationStart, validationEnd);
  EXPECT_NE(report.find("Filtering scenario: siege\n*NOTE All unused scenario files will be "
                        "deleted!\n"),
            std::string::npos)
      << report;
  // The word "custom" and the scenario's folder as the tech path show that its own copy is used,
  // although a tree named mini is installed too.
  EXPECT_NE(report.find("\nFound Scenario [siege] with custom techtree [mini] validating...\n"
                        "\n----------------------------------------------------------------"
                        "\nChecking techPath [" +
                        scenario + "] techName [mini]"),
            std::string::npos)
      << report;
  // The installed copy is listed beside the scenario's own, but only the loaded one is purged.
  EXPECT_NE(report.find("[" + installedUnused + "]\n"), std::string::npos) << report;
  EXPECT_FALSE(fs::exists(ownUnused)) << report;
  EXPECT_TRUE(fs::exists(installedUnused));
}

TEST(KorvaneValidation, AScenarioThatIsNotThereOrHasNoTechTreeSaysSo) {
  ValidationFolder v("scenario_missing");
  // Names a tech tree that exists neither in the scenario's folder nor among the installed ones.
  writeFile(v.data + "scenarios/lost/lost.xml", scenarioFile("gone"));
  const std::string loading = "\n---------------- Loading scenario inside world ----------------\n";

  const KorvaneResult unknown = v.run("--validate-scenario=nowhere");
  // A scenario that is not there gives a warning in the report, not a failing exit code.
  EXPECT_EQ(unknown.status, 0) << both(unknown);
  // The report is compared in full, so nothing else may be printed between its start and its end.
  EXPECT_EQ(between(unknown.out, validationStart, validationEnd),
            validationStart + "Filtering scenario: nowhere\n" + loading +
                "\nWARNING, the scenario [nowhere] was NOT FOUND!\n" + validationEnd);

  const KorvaneResult noTree = v.run("--validate-scenario=lost");
  // Here the report stops after the search: the place looked at is named, no validation follows,
  // and the exit code is again 0.
  EXPECT_EQ(noTree.status, 0) << both(noTree);
  EXPECT_EQ(between(noTree.out, validationStart, validationEnd),
            validationStart + "Filtering scenario: lost\n" + loading +
                "\nFound Scenario [lost] looking for techtree [" + v.data +
                "scenarios/lost/gone/gone.xml]...\n" + validationEnd);

  // Without "=" the scenario option runs the tech-tree mode.
  const KorvaneResult techTrees = v.run("--validate-scenario");
  EXPECT_EQ(techTrees.status, 0) << both(techTrees);
  EXPECT_NE(techTrees.out.find("Checking techPath ["), std::string::npos) << both(techTrees);
}

// The tileset marsh exists, so a wrong name and a missing one can be told from an empty data
// folder. All three cases exit with 0.
TEST(KorvaneValidation, ATilesetNamedWrongOrNotAtAllGivesNoReport) {
  ValidationFolder v("tileset_missing");
  writeFile(v.data + "tilesets/marsh/marsh.xml", "<tileset/>");
  const std::string filtering = "Filtering tileset: ";
  const std::string loading = "\n---------------- Loading tileset inside world ----------------\n";
  struct Case {
    std::string argument;
    std::string report;
  };
  // Without "=" the report ends at the message and has no closing line. With "=" and no name the
  // run goes through as for an unknown tileset, with an empty name printed, and does have the
  // closing line.
  const Case cases[] = {
      {"--validate-tileset", validationStart + "\nInvalid missing tileset specified on "
                                               "commandline\n\n"},
      // Names are compared exactly.
      {"--validate-tileset=Marsh",
       validationStart + filtering + "Marsh\n" + loading + validationEnd},
      {"--validate-tileset=", validationStart + filtering + "\n" + loading + validationEnd},
  };
  for (const Case &c : cases) {
    const KorvaneResult result = v.run(c.argument);
    EXPECT_EQ(result.status, 0) << c.argument << "\n" << both(result);
    const std::size_t start = result.out.find(validationStart);
    ASSERT_NE(start, std::string::npos) << both(result);
    // Takes everything from the start line to the end of the output, so additional text after the
    // report, such as an unexpected check result, fails the case.
    EXPECT_EQ(result.out.substr(start), c.report) << c.argument;
  }
}

}  // namespace
