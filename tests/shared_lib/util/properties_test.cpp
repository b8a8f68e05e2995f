/*
 * Exercises Properties by writing small files to a scratch folder, loading them and comparing the
 * entries, the error texts or the bytes of a saved file. Keys read from a file have an index and
 * an order; keys added by setters are found by name and saved, but get an index only when the file
 * is loaded again. The legacy font flag, the debug log settings, the environment and the program
 * values behind the tags are process-wide, so tests that change them undo it before they end. Tag
 * tests also call the static expansion functions directly, without a file.
 */
#include "util/properties.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>

#include "graphics/font.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/test_support.h"
#include "util/system_flags.h"

using Shared::Platform::korvane_runtime_error;
using Shared::Util::Properties;
using Shared::Util::SystemFlags;
using testing::HasSubstr;

namespace {

std::string scratch(const std::string &name) {
  return KorvaneTest::scratchDir() + "properties/" + name;
}

Properties loaded(const std::string &name, const std::string &content) {
  Properties properties;
  properties.load(KorvaneTest::writeFile(scratch(name), content), true);
  return properties;
}

// Goes by index, so the keys come in file order and those added only by a setter are left out.
std::vector<std::string> keysInOrder(const Properties &properties) {
  std::vector<std::string> keys;
  for (int i = 0; i < properties.getPropertyCount(); ++i) keys.push_back(properties.getKeyAt(i));
  return keys;
}

// Sets or unsets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char *name, const char *value) : name(name) {
    // The old value is copied before setenv runs, since that call may invalidate the pointer from
    // getenv.
    if (const char *old = std::getenv(name)) previous = old;
    // Null removes the variable, which is not the same as setting it to an empty text.
    if (value == nullptr) {
      unsetenv(name);
    } else {
      setenv(name, value, 1);
    }
  }
  // An empty optional means that the variable did not exist before, so it is removed again instead
  // of being left empty.
  ~ScopedEnv() {
    if (previous) {
      setenv(name, previous->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char *name;
  std::optional<std::string> previous;
};

const char *const saveHeader = "; === propertyMap File === \n\n";

TEST(PropertiesLoadTest, SplitsAtTheFirstEqualsAndSkipsCommentsAndBareLines) {
  // The last line has no final LF; the "cr" line ends in two CRs before its LF.
  const Properties p = loaded("lines.ini",
                              "a=1\nb=x=y\n;c=3\n#d=4\n e=5\nf\n\n=nokey\nk=1\nk=2\n"
                              "v=a;b#c\ncr=v\r\r\nlast=end");
  // Keys are not trimmed, so " e" keeps its space, and "=nokey" yields an empty key. "f" has no
  // '=' and gives no entry. The repeated k is listed once, at index 4.
  EXPECT_EQ(keysInOrder(p), (std::vector<std::string>{"a", "b", " e", "", "k", "v", "cr", "last"}));
  EXPECT_EQ(p.getString("b"), "x=y");
  EXPECT_EQ(p.getString(" e"), "5");
  EXPECT_EQ(p.getString(""), "nokey");
  EXPECT_EQ(p.getValueAt(4), "2") << "a repeated key keeps its first position and its last value";
  EXPECT_EQ(p.getString("v"), "a;b#c");
  // One CR belongs to the line end; the other one stays in the value.
  EXPECT_EQ(p.getString("cr"), "v\r");
  EXPECT_EQ(p.getString("last"), "end");
  EXPECT_FALSE(p.hasString("f"));
  EXPECT_FALSE(p.hasString(";c"));
  // Eight keys have the indices 0 to 7, so 8 is the first one out of range.
  EXPECT_THROW(p.getKeyAt(8), korvane_runtime_error);
}

TEST(PropertiesLoadTest, MissingFileThrowsAndKeepsTheEntries) {
  Properties p = loaded("keep.ini", "a=1\n");
  const std::string missing = scratch("absent.ini");
  try {
    p.load(missing, true);
    FAIL() << "no error";
  } catch (const korvane_runtime_error &e) {
    EXPECT_THAT(e.what(), HasSubstr("File NOT FOUND, can't open file: [" + missing + "]"));
  }
  EXPECT_EQ(p.getString("a"), "1");
  // The path is taken over even though the load failed, so it names the file that was tried, not
  // the one the entries came from.
  EXPECT_EQ(p.getPath(), missing);
  EXPECT_THROW(p.load(KorvaneTest::scratchDir(), true), korvane_runtime_error);
}

TEST(PropertiesLoadTest, OverlongLineLosesItsTailWithoutMakingAnEntryOfIt) {
  const std::string tail = "hidden=1";
  // "long=" takes 5 characters, so the line reaches 4095 just where the tail begins. If the rest
  // were read as a new line, "hidden=1" would become an entry.
  const std::string longValue(4095 - 5, 'x');
  const Properties p = loaded("long.ini", "long=" + longValue + tail + "\nnext=2\n");
  EXPECT_EQ(p.getString("long"), longValue);
  EXPECT_FALSE(p.hasString("hidden"));
  EXPECT_EQ(p.getString("next"), "2");
}

TEST(PropertiesLoadTest, MergeKeepsEarlierEntries) {
  Properties p = loaded("first.ini", "a=1\nb=2\n");
  // With false the new file is laid over the old entries: b gets its new value but keeps its
  // place, and c is added behind it.
  p.load(KorvaneTest::writeFile(scratch("second.ini"), "b=3\nc=4\n"), false);
  EXPECT_EQ(keysInOrder(p), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(p.getString("b"), "3");
}

struct CodePageCase {
  const char *name;
  std::string fileBytes;
  bool forceLegacyFonts;
  std::string expectedValue;
};

TEST(PropertiesLoadTest, ConvertsTheCodePageByFileKindAndLegacyFonts) {
  // A lone E9 is not valid UTF-8, so that file is taken as Latin-1 and the byte becomes C3 A9.
  // With legacy fonts the text ends up in Latin-1 instead: C3 A9 shrinks to E9, and the euro sign
  // becomes "?".
  const CodePageCase cases[] = {
      {"latin1", "v=caf\xE9\n", false, "caf\xC3\xA9"},
      {"latin1_legacy", "v=caf\xE9\n", true, "caf\xE9"},
      {"utf8", "v=caf\xC3\xA9 \xE2\x82\xAC\n", false, "caf\xC3\xA9 \xE2\x82\xAC"},
      // Beyond Latin-1 nothing fits one byte.
      {"utf8_legacy", "v=caf\xC3\xA9 \xE2\x82\xAC\n", true, "caf\xE9 ?"},
  };
  for (const CodePageCase &c : cases) {
    Shared::Graphics::Font::forceLegacyFonts = c.forceLegacyFonts;
    const Properties p = loaded(std::string(c.name) + ".ini", c.fileBytes);
    EXPECT_EQ(p.getString("v"), c.expectedValue) << c.name;
  }
  Shared::Graphics::Font::forceLegacyFonts = false;

  // Keys are converted as well.
  const Properties keys = loaded("latin1_key.ini", "\xE9=2\n");
  EXPECT_EQ(keysInOrder(keys), (std::vector<std::string>{"\xC3\xA9"}));
}

TEST(PropertiesLoadTest, ByteOrderMarkIsNotPartOfTheFirstKey) {
  const std::string mark = "\xEF\xBB\xBF";
  // A mark left in place would become part of the first key, and a first line starting with ';'
  // would no longer look like a comment, so "; comment=1" would turn into an entry.
  const struct {
    const char *name;
    std::string fileBytes;
    bool forceLegacyFonts;
    std::vector<std::string> keys;
  } cases[] = {
      {"bom_key", mark + "first=1\nsecond=2\n", false, {"first", "second"}},
      {"bom_legacy", mark + "first=1\n", true, {"first"}},
      {"bom_latin1", mark + "first=caf\xE9\n", false, {"first"}},
      {"bom_comment", mark + "; comment=1\nk=v\n", false, {"k"}},
      {"bom_crlf", mark + "first=1\r\n", false, {"first"}},
      // Only the start of the file holds one.
      {"bom_later", "a=1\n" + mark + "b=2\n", false, {"a", mark + "b"}},
  };
  for (const auto &c : cases) {
    Shared::Graphics::Font::forceLegacyFonts = c.forceLegacyFonts;
    const Properties p = loaded(std::string(c.name) + ".ini", c.fileBytes);
    EXPECT_EQ(keysInOrder(p), c.keys) << c.name;
  }
  Shared::Graphics::Font::forceLegacyFonts = false;
  EXPECT_EQ(loaded("bom_value.ini", mark + "first=1\n").getInt("first"), 1);
}

TEST(PropertiesGetterTest, DefaultsAndMissingKeys) {
  const Properties p = loaded("get.ini", "empty=\nname=x\nbad=12abc\nyes=true\nno=0\n");
  EXPECT_EQ(p.getString("missing", "def"), "def");
  // An empty value counts as missing when a default is given; without a default it is returned as
  // it is.
  EXPECT_EQ(p.getString("empty", "def"), "def");
  EXPECT_EQ(p.getString("empty"), "");
  EXPECT_EQ(p.getString(std::string("name"), "def"), "x");
  EXPECT_TRUE(p.getBool("yes"));
  // The 0 in the file wins over the default. Defaults are given as text and converted like values,
  // so "7" below yields the number 7.
  EXPECT_FALSE(p.getBool("no", "1"));
  EXPECT_EQ(p.getInt("missing", "7"), 7);
  try {
    p.getString("missing");
    FAIL() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(
        e.what(),
        ("Value not found in propertyMap: missing, loaded from: " + scratch("get.ini")).c_str());
  }
  try {
    // The typed getter puts the message of the failed lookup in brackets inside its own, so the
    // file is named twice.
    p.getInt("missing");
    FAIL() << "no error";
  } catch (const std::runtime_error &e) {
    EXPECT_STREQ(e.what(), ("Error accessing value: missing in: " + scratch("get.ini") +
                            "\n[Value not found in propertyMap: missing, loaded from: " +
                            scratch("get.ini") + "]")
                               .c_str());
  }
}

TEST(PropertiesGetterTest, ConversionFailuresNameKeyFileAndCause) {
  const std::string file = scratch("bad.ini");
  const Properties p =
      loaded("bad.ini", "bad=12abc\nbool=yes\ninf=inf\nninf=-inf\nnan=nan\nhuge=1e999\nok=1.5\n");

  const std::string errorLog = KorvaneTest::scratchDir() + "properties/error.log";
  // Bound as a reference, so the two assignments change the settings that the logging itself uses.
  auto &error = SystemFlags::getDebugTypeSettings(SystemFlags::debugError);
  error.enabled = true;
  error.logFileName = errorLog;
  try {
    p.getInt("bad");
    FAIL() << "no error";
  } catch (const std::runtime_error &e) {
    const std::string text = e.what();
    EXPECT_THAT(text, testing::StartsWith("Error accessing value: bad in: " + file + "\n["));
    EXPECT_THAT(text, HasSubstr("[12abc]"));
    EXPECT_EQ(text.back(), ']');
  }
  // Closing flushes the log and drops the settings made above.
  SystemFlags::Close();
  EXPECT_THAT(KorvaneTest::readFile(errorLog),
              HasSubstr("::Shared::Util::Properties::getInt Line: "));

  EXPECT_THROW(p.getBool("bool"), std::runtime_error);
  // 1e999 is beyond the range of a float. The overload with a range is tried too because each
  // comparison with NaN is false, so a plain test for too small or too large would let it pass.
  for (const char *key : {"inf", "ninf", "nan", "huge"}) {
    EXPECT_THROW(p.getFloat(key), std::runtime_error) << key;
    EXPECT_THROW(p.getFloat(key, -1e30f, 1e30f), std::runtime_error) << key;
  }
  EXPECT_FLOAT_EQ(p.getFloat("ok"), 1.5f);
}

TEST(PropertiesGetterTest, RangeGetters) {
  const Properties p = loaded("range.ini", "i=5\nf=0.5\n");
  // Both bounds belong to the range: 5 passes for 5 to 5, and 0.5 for a range starting at 0.5.
  EXPECT_EQ(p.getInt("i", 5, 5), 5);
  EXPECT_FLOAT_EQ(p.getFloat("f", 0.5f, 1.0f), 0.5f);
  try {
    p.getInt("i", 0, 4);
    FAIL() << "no error";
  } catch (const korvane_runtime_error &e) {
    EXPECT_THAT(e.what(), testing::StartsWith("Value out of range: i, min: 0, max: 4"));
  }
  try {
    p.getFloat("f", 0.0f, 0.25f);
    FAIL() << "no error";
  } catch (const korvane_runtime_error &e) {
    EXPECT_THAT(e.what(), testing::StartsWith("Value out of range: f, min: 0.0000000000000000, "
                                              "max: 0.2500000000000000"));
  }
  EXPECT_EQ(p.getInt("missing", -3, 3, "-3"), -3);
}

TEST(PropertiesSaveTest, KeepsTheFileItsLinesAndTheRawValuesOfItsTags) {
  // The tags take the home folder from HOME only while USERPROFILE is unset, so the expected
  // values rest on both variables.
  const std::string home = std::getenv("HOME");
  const std::string file = KorvaneTest::writeFile(
      scratch("round.ini"), "; a comment\nhome={HOMEPATH}/cfg\nb=2\n\na=1\nh=$HOME/x\n");
  Properties p;
  p.load(file, true);
  EXPECT_EQ(p.getString("h"), home + "/x");
  EXPECT_EQ(p.getString("home"), home + "/cfg");

  p.setString("new", "$HOME");
  EXPECT_EQ(p.getString("new"), "$HOME") << "setters store values as given";
  // The file gave four keys; "new" came from a setter and is not counted.
  EXPECT_EQ(p.getPropertyCount(), 4);
  // Saving writes the tag text from the file, not its expansion, so "{HOMEPATH}/cfg" survives and
  // the file stays valid for another home folder.
  ASSERT_TRUE(p.save(file));
  EXPECT_EQ(KorvaneTest::readFile(file), std::string(saveHeader) +
                                             "; a comment\nhome={HOMEPATH}/cfg\nb=2\n\na=1\n"
                                             "h=$HOME/x\nnew=$HOME\n");

  Properties again;
  again.load(file, true);
  EXPECT_EQ(again.getString("h"), home + "/x");
  // The setter stored "$HOME" untouched, but now it comes from a file, so loading expands it.
  EXPECT_EQ(again.getString("new"), home);
  EXPECT_EQ(keysInOrder(again), (std::vector<std::string>{"home", "b", "a", "h", "new"}));
  ASSERT_TRUE(again.save(file));
  EXPECT_EQ(KorvaneTest::readFile(file), std::string(saveHeader) +
                                             "; a comment\nhome={HOMEPATH}/cfg\nb=2\n\na=1\n"
                                             "h=$HOME/x\nnew=$HOME\n")
      << "a saved file saves as it is: its header is not written twice";
}

TEST(PropertiesSaveTest, SkippedLinesStayInTheirPlaceAndChangedKeysInTheirs) {
  struct Case {
    const char *name;
    std::string file;
    std::vector<std::pair<std::string, std::string>> set;
    std::string saved;
  };
  const std::string header = saveHeader;
  // A new key goes right before the first key that sorts after it, or to the end if there is none:
  // among b and d, a comes first, c lands between them and e goes last. Skipped lines keep their
  // place, and a CRLF is written back as LF.
  const Case cases[] = {
      {"comments, a section and a line without '=' around three keys",
       "; mine\r\n[Video]\nno equals here\nb=1\n# two\nc=2\n\na=3\n; end\n",
       {{"c", "20"}},
       header + "; mine\n[Video]\nno equals here\nb=1\n# two\nc=20\n\na=3\n; end\n"},
      {"new keys of a file in key order keep it in key order",
       header + "b=1\nd=2\n",
       {{"e", "5"}, {"a", "0"}, {"c", "3"}},
       header + "a=0\nb=1\nc=3\nd=2\ne=5\n"},
      {"a new key goes right before the first key after it",
       "; about b\nb=1\n",
       {{"a", "0"}},
       header + "; about b\na=0\nb=1\n"},
      {"a key given twice is written once, at its first line, with its last value",
       "k=1\n; between\nk=2\n",
       {},
       header + "k=2\n; between\n"},
      {"a comment with '=' stays a comment", "#x=1\n;y=2\nz=3\n", {}, header + "#x=1\n;y=2\nz=3\n"},
      {"an empty file", "", {{"b", "2"}, {"a", "1"}}, header + "a=1\nb=2\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = KorvaneTest::writeFile(scratch("lines.ini"), c.file);
    Properties p;
    p.load(file, true);
    for (const auto &[key, value] : c.set) p.setString(key, value);
    ASSERT_TRUE(p.save(file));
    EXPECT_EQ(KorvaneTest::readFile(file), c.saved);
  }
}

TEST(PropertiesSaveTest, SettersWriteTheirTextForms) {
  Properties p;
  p.setInt("i", -12);
  p.setBool("t", true);
  p.setBool("f", false);
  p.setFloat("x", 0.5f);
  const std::string file = scratch("setters.ini");
  // save does not create folders, and this test has not written a file that would have made sure
  // of this one.
  std::filesystem::create_directories(scratch(""));
  ASSERT_TRUE(p.save(file));
  // Nothing was loaded, so there is no file order to keep and the keys are written sorted.
  // Booleans become 1 or 0, and a float gets 16 decimals.
  EXPECT_EQ(KorvaneTest::readFile(file),
            std::string(saveHeader) + "f=0\ni=-12\nt=1\nx=0.5000000000000000\n");
  EXPECT_EQ(p.getPropertyCount(), 0);
}

TEST(PropertiesSaveTest, FailedSaveReportsAndLeavesNoTemporaryFile) {
  const std::string errorLog = KorvaneTest::scratchDir() + "save-error.log";
  auto &error = SystemFlags::getDebugTypeSettings(SystemFlags::debugError);
  error.enabled = true;
  error.logFileName = errorLog;
  Properties p;
  p.setString("a", "1");
  std::string reason;
  EXPECT_FALSE(p.save(scratch("no/such/folder/x.ini"), &reason));
  EXPECT_EQ(reason, "No such file or directory") << "the system's text of the failed call";
  EXPECT_FALSE(p.save(""));
  SystemFlags::Close();
  EXPECT_THAT(KorvaneTest::readFile(errorLog),
              HasSubstr("cannot save properties file [" + scratch("no/such/folder/x.ini") + "]"));

  // A folder in the way cannot be replaced.
  const std::string dir = scratch("taken.ini");
  std::filesystem::create_directories(dir);
  EXPECT_FALSE(p.save(dir));
  EXPECT_TRUE(std::filesystem::is_directory(dir));
  // A leftover would be called "taken.ini." plus a suffix. The folder itself has no dot at the end
  // of its name, so it does not match.
  for (const auto &entry : std::filesystem::directory_iterator(scratch(""))) {
    EXPECT_THAT(entry.path().filename().string(), testing::Not(HasSubstr("taken.ini.")));
  }
}

TEST(PropertiesSaveTest, WriteFailureLeavesTheOldFileIntact) {
  const std::string file = KorvaneTest::writeFile(scratch("intact.ini"), "old=1\n");
  Properties p;
  // 4096 bytes are well past the limit of 1024 set below, so the file cannot be written in full.
  p.setString("big", std::string(4096, 'b'));
  // A file-size limit makes the write itself fail; in a child so that the limit stays there.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Going past the limit raises SIGXFSZ, which by default kills the process. When it is ignored
    // the write returns an error, and save gets the chance to handle it.
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    // _exit leaves without running exit handlers or flushing stream buffers copied from the
    // parent. The code is turned round: 0 means that save reported the failure.
    _exit(p.save(file) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // False if a signal ended the child, in which case there is no exit code to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
  EXPECT_EQ(KorvaneTest::readFile(file), "old=1\n");
  for (const auto &entry : std::filesystem::directory_iterator(scratch(""))) {
    EXPECT_THAT(entry.path().filename().string(), testing::Not(HasSubstr("intact.ini.")));
  }
}

// With false the pick is fixed: index 1 of four entries, index 0 of one or two. An empty key gives
// nothingFound just as an empty map does, so that result does not prove that there are no entries.
TEST(PropertiesIndexTest, RandomKeyIsFixedWithoutRealRandomness) {
  EXPECT_EQ(loaded("r4.ini", "k0=a\nk1=b\nk2=c\nk3=d\n").getRandomKey(false), "k1");
  EXPECT_EQ(loaded("r1.ini", "only=a\n").getRandomKey(false), "only");
  // Two entries pick index 0, whose key is empty.
  EXPECT_EQ(loaded("r2.ini", "=a\nk=b\n").getRandomKey(false), Properties::nothingFound);
  EXPECT_EQ(Properties().getRandomKey(false), Properties::nothingFound);
  EXPECT_EQ(Properties().getRandomKey(true), Properties::nothingFound);
  const std::string real = loaded("r3.ini", "x=1\ny=2\nz=3\n").getRandomKey(true);
  EXPECT_THAT(real, testing::AnyOf("x", "y", "z"));
}

TEST(PropertiesIndexTest, SetterKeysAreSeenByLookupsButNotByIndex) {
  Properties p = loaded("index.ini", "a=1\n");
  p.setString("z", "9");
  EXPECT_EQ(p.getString("z"), "9");
  EXPECT_EQ(p.getPropertyCount(), 1);
  EXPECT_EQ(p.toString(), "a=1\nz=9\n");
  p.clear();
  EXPECT_FALSE(p.hasString("a"));
  // clear drops the entries but not the path they were loaded from.
  EXPECT_EQ(p.getPath(), scratch("index.ini"));
}

struct TagCase {
  std::string value;
  std::string expected;
};

TEST(PropertiesTagTest, BuiltInTagsExpandFromTheEnvironmentAndProgramValues) {
  ScopedEnv profile("USERPROFILE", "C:\\Users\\player");
  ScopedEnv userName("USERNAME", nullptr);
  ScopedEnv user("USER", nullptr);
  ScopedEnv config("XDG_CONFIG_HOME", "/cfg");
  Properties::setApplicationPath("/opt/korvane/");
  Properties::setGameVersion("v9");
  Properties::setTechtreePath("");
  // The home tags all take USERPROFILE while it is set. With both user variables unset the user
  // tags vanish, leaving just "|". Tags are case-sensitive, so the lower-case line stays as it is
  // and the call returns false.
  const TagCase cases[] = {
      {"$HOME/x", "C:\\Users\\player/x"},
      // "~/" keeps its separator.
      {"~/x", "C:\\Users\\player/x"},
      {"%%HOME%%", "C:\\Users\\player"},
      {"%%USERPROFILE%%|%%HOMEPATH%%|{HOMEPATH}",
       "C:\\Users\\player|C:\\Users\\player|"
       "C:\\Users\\player"},
      {"{USERNAME}|$USERNAME", "|"},
      {"{APPLICATIONDATAPATH}data", "/opt/korvane/data"},
      {"{APPLICATIONPATH}data|$APPLICATIONPATH|%%APPLICATIONDATAPATH%%",
       "/opt/korvane/data|/opt/korvane/|/opt/korvane/"},
      {"{TECHTREEPATH}units", "units"},
      {"$APPDATA/k|{APPDATA}|%%APPDATA%%", "/cfg/k|/cfg|/cfg"},
      {"$GAMEVERSION", "v9"},
      {"$home {homepath}", "$home {homepath}"},
  };
  for (const TagCase &c : cases) {
    std::string value = c.value;
    EXPECT_EQ(Properties::expandTagsInValue(value), c.value != c.expected) << c.value;
    EXPECT_EQ(value, c.expected) << c.value;
  }
  // The techtree path was set to empty above, so only these two need a reset.
  Properties::setApplicationPath("");
  Properties::setGameVersion("");
}

TEST(PropertiesTagTest, LinuxFallbacksForTheWindowsSources) {
  ScopedEnv profile("USERPROFILE", nullptr);
  ScopedEnv home("HOME", "/home/p");
  ScopedEnv userName("USERNAME", nullptr);
  ScopedEnv user("USER", "p");
  {
    // An empty XDG_CONFIG_HOME counts as unset, so the folder becomes ".config" under HOME.
    ScopedEnv config("XDG_CONFIG_HOME", "");
    std::string value = "~/x|$USERNAME|$APPDATA";
    Properties::expandTagsInValue(value);
    EXPECT_EQ(value, "/home/p/x|p|/home/p/.config");
  }
  {
    ScopedEnv config("XDG_CONFIG_HOME", nullptr);
    // This nests inside the outer object for HOME: the end of the block brings back "/home/p", and
    // the end of the test the original value.
    ScopedEnv noHome("HOME", nullptr);
    // With no home folder "~/" is replaced by nothing, so "~/x" becomes "x", while the APPDATA
    // tags are left out of the map and therefore stay in the text.
    std::string value = "$APPDATA|~/x";
    Properties::expandTagsInValue(value);
    EXPECT_EQ(value, "$APPDATA|x") << "no folder to name: the tag stays";
    EXPECT_EQ(Properties::buildTagReplacementMap().count("{APPDATA}"), 0u);
  }
}

TEST(PropertiesTagTest, TagMapsApplyInKeyOrderAndExtraTagsOverride) {
  // "$X" comes first and gives "a$Y"; "$Y" then turns that into "ab". In the opposite order the
  // result would stay "a$Y".
  const Properties::PropertyMap tags = {{"$X", "a$Y"}, {"$Y", "b"}};
  std::string value = "$X";
  EXPECT_TRUE(Properties::expandTagsInValue(value, &tags));
  EXPECT_EQ(value, "ab");
  std::string selfReference = "$Y$Y";
  // Each of the two "$Y" is replaced once and the new text is not searched again for the same tag,
  // so there are four at the end instead of endless growth.
  const Properties::PropertyMap grow = {{"$Y", "$Y$Y"}};
  Properties::expandTagsInValue(selfReference, &grow);
  EXPECT_EQ(selfReference, "$Y$Y$Y$Y");

  ScopedEnv profile("USERPROFILE", "/h");
  const Properties::PropertyMap extra = {{"$HOME", "D:/h"}, {"$COMMONDATAPATH", "/c"}};
  const Properties::PropertyMap map = Properties::buildTagReplacementMap(&extra);
  EXPECT_EQ(map.at("$HOME"), "D:/h");
  // Overriding "$HOME" does not touch the other home tags; "~/" still follows USERPROFILE.
  EXPECT_EQ(map.at("~/"), "/h/");
  EXPECT_EQ(map.at("$COMMONDATAPATH"), "/c");
  // "$HOME" was already a key and only changes its value, so "$COMMONDATAPATH" is the one addition
  // to the 22 built-in tags. Adding or removing a built-in tag changes that number.
  EXPECT_EQ(map.size(), 22u + 1u);
}

}  // namespace
