/*
 * Checks the process-wide Lang against real and made-up language files: how a text is looked up,
 * how a switch of language changes fonts, environment and allowed keys, how languages are
 * discovered, and how scenario, tech tree and tileset texts are chosen. LangTest builds one data
 * root in the scratch folder and points the path cache at it before a test, while the user-data
 * folder starts out absent and is replaced by tests that need copies of their own. The current
 * language, the Font statics and the allowed keys survive from one test to the next. A test that
 * depends on them therefore loads a known language first.
 */
#include "global/lang.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "global/config.h"
#include "graphics/font.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/object_cache.h"
#include "platform/sdl/window.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "util/properties.h"

using Shared::Graphics::Font;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::Window;
using testing::HasSubstr;
using Vrell::Game::Config;
using Vrell::Game::Lang;

namespace fs = std::filesystem;

namespace {

using KorvaneTest::setPathCache;

Config &gameSettings() {
  return KorvaneTest::registeredGameSettings();
}

// Keeps an unset variable apart from an empty one, which the font checks rely on, and avoids
// building a string from a null pointer.
std::string env(const char *name) {
  const char *value = std::getenv(name);
  return value == nullptr ? "<unset>" : value;
}

// One data folder for every test, since the process-wide Lang keeps what it has loaded: the
// project's own language files (the English one with a few test entries appended) beside the
// fixture languages, scenarios, tech trees and tilesets.
class LangTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root = KorvaneTest::scratchDir() + "langroot/";
    // Assigned before the early return, so both paths are valid even when the root is reused. The
    // folder itself is not created here, which stands for a user without files of their own.
    emptyUserData = KorvaneTest::scratchDir() + "lang-user-empty/";
    // A root that already exists is used as it is, without copying or refreshing its files.
    if (fs::exists(root)) return;
    fs::create_directories(root);
    fs::copy(KorvaneTest::fixturePath("lang"), root, fs::copy_options::recursive);
    const std::string project = std::string(KORVANE_SOURCE_DIR) + "/data/lang/";
    // Written after the fixture copy, so this text is the one that remains. The additions come
    // last and supply keys the tests need, whatever the project's own file contains.
    KorvaneTest::writeFile(
        root + "data/lang/english.lng",
        KorvaneTest::readFile(project + "english.lng") +
            KorvaneTest::readFile(KorvaneTest::fixturePath("lang/english_additions.txt")));
    KorvaneTest::writeFile(root + "data/lang/deutsch.lng",
                           KorvaneTest::readFile(project + "deutsch.lng"));
  }
  void SetUp() override {
    setPathCache("data", root);
    useUserData(emptyUserData);
  }
  // Resets the two folders only. The language and the font settings stay as the test left them.
  void TearDown() override {
    setPathCache("data", "");
    gameSettings().setString("UserData_Root", "", true);
  }
  static void useUserData(const std::string &folder) {
    gameSettings().setString("UserData_Root", folder, true);
  }

  Lang &lang = Lang::getInstance();
  static std::string root;
  static std::string emptyUserData;
};
std::string LangTest::root;
std::string LangTest::emptyUserData;

// An empty language means a lookup in the current one; otherwise the named language is asked while
// current stays selected.
struct LookupCase {
  const char *current;
  const char *key;
  const char *language;
  const char *expected;
};

TEST_F(LangTest, LookupsFallBackToEnglishThenToTheMissingKeyForm) {
  const LookupCase cases[] = {
      {"english", "Cancel", "", "Cancel"},
      {"english", "Hint", "", "Hint:\n%s"},
      {"english", "NotAKey", "", "???NotAKey???"},
      {"english", "EmptyValue", "", ""},
      // English redirecting to itself must end.
      {"english", "SelfDefault", "", "???SelfDefault???"},
      {"english", "SelfDefault", "english", "???SelfDefault???"},
      {"english", "Cancel", "deutsch", "Abbrechen"},
      {"english", "Ok", "deutsch", "OK"},
      // A named language gets no English fallback while English is current.
      {"english", "OnlyInEnglish", "deutsch", "???OnlyInEnglish???"},
      {"english", "Cancel", "klingon", "???Cancel???"},
      {"deutsch", "Cancel", "", "Abbrechen"},
      {"deutsch", "Hint", "", "Tipp:\n%s"},
      {"deutsch", "OnlyInEnglish", "", "Only in English"},
      {"deutsch", "Ok", "", "OK"},
      {"deutsch", "NotAKey", "", "???NotAKey???"},
      {"deutsch", "SelfDefault", "", "???SelfDefault???"},
      {"deutsch", "EmptyValue", "", ""},
      {"deutsch", "Cancel", "klingon", "Cancel"},
      {"deutsch", "Cancel", "english", "Cancel"},
      {"deutsch", "Cancel", "righttoleft", "lecnaC"},
      // A language name that would leave the language folder has no texts.
      {"deutsch", "Cancel", "../lang/deutsch", "Cancel"},
  };
  for (const LookupCase &c : cases) {
    lang.loadLanguage(c.current, false);
    EXPECT_EQ(lang.get(c.key, c.language), c.expected)
        << c.current << " " << c.key << " in [" << c.language << "]";
    EXPECT_EQ(lang.get(c.key, c.language, true), c.expected) << "the flag changes nothing";
  }
}

TEST_F(LangTest, HasStringAcceptsEmptyValuesAndFallsBackOnlyWhenAsked) {
  lang.loadLanguage("english", false);
  EXPECT_TRUE(lang.hasString("EmptyValue"));
  EXPECT_FALSE(lang.hasString("NotAKey"));
  EXPECT_TRUE(lang.hasString("Cancel", "deutsch"));
  // The fallback is requested and the key does exist in English, yet the answer is false: as with
  // the lookups, a named language is not backed by English while English is current.
  EXPECT_FALSE(lang.hasString("OnlyInEnglish", "deutsch", true)) << "English is current";

  lang.loadLanguage("deutsch", false);
  // The fallback is off unless the third argument asks for it, so the same key is reported as
  // absent here and as present on the next check.
  EXPECT_FALSE(lang.hasString("OnlyInEnglish"));
  EXPECT_TRUE(lang.hasString("OnlyInEnglish", "", true));
  EXPECT_FALSE(lang.hasString("Cancel", "klingon"));
  EXPECT_TRUE(lang.hasString("Cancel", "klingon", true));
  EXPECT_FALSE(lang.hasString("NotAKey", "", true));
}

TEST_F(LangTest, LanguageSwitchByNameOrCode) {
  lang.loadLanguage("english", false);
  EXPECT_EQ(lang.getLanguage(), "english");
  // A code is resolved to the language whose file declares it, and getLanguage then reports the
  // file's name, not the code. A longer code such as ar-XR works the same way.
  lang.loadLanguage("de", false);
  EXPECT_EQ(lang.getLanguage(), "deutsch");
  EXPECT_TRUE(lang.isCurrentLanguage("deutsch"));
  // Names are compared with their case.
  EXPECT_FALSE(lang.isCurrentLanguage("Deutsch"));
  lang.loadLanguage("ar-XR", false);
  EXPECT_EQ(lang.getLanguage(), "righttoleft");
  EXPECT_EQ(Lang::getDefaultLanguage(), "english");

  EXPECT_EQ(lang.findLanguageForCode("en"), "english");
  // A code that no file declares comes back unchanged.
  EXPECT_EQ(lang.findLanguageForCode("zz"), "zz");

  // An unknown code is tried as a file name; with the fallback the English texts come in under
  // the requested name.
  lang.loadLanguage("xx", false, true);
  EXPECT_EQ(lang.getLanguage(), "xx");
  EXPECT_EQ(lang.get("Cancel"), "Cancel");

  // Selects a language that does exist, so that there is something to keep when the next switch
  // fails. The third argument is false here, which turns the missing file into an error in place
  // of the English fallback.
  lang.loadLanguage("deutsch", false);
  try {
    lang.loadLanguage("xx", false, false);
    FAIL() << "no error";
  } catch (const korvane_runtime_error &e) {
    EXPECT_THAT(e.what(),
                HasSubstr("File NOT FOUND, can't open file: [" + root + "data/lang/xx.lng]"));
  }
  EXPECT_EQ(lang.getLanguage(), "deutsch") << "a failed switch keeps the language";
  EXPECT_EQ(lang.get("Cancel"), "Abbrechen");
  // A name that climbs out of the language folder is refused, and the current language stays as
  // well.
  EXPECT_THROW(lang.loadLanguage("../deutsch", false), korvane_runtime_error);
  EXPECT_EQ(lang.getLanguage(), "deutsch");
}

TEST_F(LangTest, SwitchRestoresFontDefaultsThenAppliesTheLanguagesSettings) {
  // Loading the current language again would skip the font settings. Going through English first
  // makes the next load a real switch, whatever an earlier test left selected.
  lang.loadLanguage("english", false);
  lang.loadLanguage("righttoleft", false);
  EXPECT_EQ(Font::baseSize, 5);
  EXPECT_FLOAT_EQ(Font::scaleFontValue, 1.25f);
  EXPECT_FLOAT_EQ(Font::scaleFontValueCenterHFactor, 2.5f);
  EXPECT_EQ(Font::charCount, 512);
  EXPECT_EQ(Font::fontTypeName, "Mirror Sans");
  EXPECT_TRUE(Font::fontIsMultibyte);
  EXPECT_TRUE(Font::fontIsRightToLeft);
  EXPECT_EQ(Font::langHeightText, "yW");
  EXPECT_EQ(env("KORVANE_FONT"), "/fonts/mirror.ttf");
  EXPECT_EQ(env("KORVANE_FONT_FAMILY"), "Mirror");
  EXPECT_TRUE(Window::isAllowedKey(9)) << "tab";
  EXPECT_TRUE(Window::isAllowedKey('<'));

  // The same language again reloads its texts only.
  Font::baseSize = 99;
  lang.loadLanguage("righttoleft", true);
  EXPECT_EQ(Font::baseSize, 99);
  EXPECT_TRUE(Window::isAllowedKey(9));

  // German sets none of the values checked as defaults here, so they return from 5, 1.25, 2.5 and
  // 512 to 3, 0.8, 4 and 256. Without the reset, the previous language's fonts would leak into
  // this one.
  lang.loadLanguage("deutsch", true);
  EXPECT_EQ(Font::baseSize, 3);
  EXPECT_FLOAT_EQ(Font::scaleFontValue, 0.8f);
  EXPECT_FLOAT_EQ(Font::scaleFontValueCenterHFactor, 4.0f);
  EXPECT_EQ(Font::charCount, 256);
  EXPECT_EQ(Font::fontTypeName, "Times New Roman");
  EXPECT_FALSE(Font::fontIsMultibyte);
  EXPECT_FALSE(Font::fontIsRightToLeft);
  // The first two bytes are the UTF-8 form of a capital A with umlaut. The hex escape ends before
  // the g because g is not a hex digit.
  EXPECT_EQ(Font::langHeightText, "\xC3\x84gW") << "the project's German sample text";
  // The variable is set to an empty string and not removed; env would otherwise return its unset
  // mark.
  EXPECT_EQ(env("KORVANE_FONT"), "");
  EXPECT_EQ(env("KORVANE_FONT_FAMILY"), "");
  EXPECT_FALSE(Window::isAllowedKey(9)) << "no allowed keys: the set is emptied";

  lang.loadLanguage("fontfaces", false);
  EXPECT_EQ(Font::fontTypeName, "Windows Face");
  EXPECT_EQ(Font::baseSize, 6);
  EXPECT_FLOAT_EQ(Font::scaleFontValue, 0.5f);
  EXPECT_EQ(Font::charCount, 400);
  EXPECT_EQ(Font::langHeightText, "\xC3\x81g");
  EXPECT_EQ(env("KORVANE_FONT"), "windows.ttf");
  lang.loadLanguage("english", false);
  EXPECT_EQ(Font::langHeightText, "yW");
}

TEST_F(LangTest, FontValueThatDoesNotConvertStopsTheSwitchPartWay) {
  lang.loadLanguage("english", false);
  // Gives the later checks something to tell apart: this language has a character count of 512 and
  // allows the key '<'. After the failed switch the count is 256, so the defaults were restored,
  // while the key is still allowed, so that step was not reached.
  lang.loadLanguage("righttoleft", false);
  EXPECT_TRUE(Window::isAllowedKey('<'));
  EXPECT_THROW(lang.loadLanguage("badfont", false), korvane_runtime_error);
  // Unlike a switch to an absent file, this one has already taken the new name when the conversion
  // throws.
  EXPECT_EQ(lang.getLanguage(), "badfont");
  EXPECT_EQ(Font::baseSize, 7) << "applied before the bad key";
  EXPECT_EQ(Font::charCount, 256) << "after it: still the default";
  EXPECT_TRUE(Window::isAllowedKey('<')) << "the allowed keys are not updated";

  try {
    // The value -4 converts to a number but lies outside the accepted range, so the range check
    // has to stop it before it reaches the font.
    lang.loadLanguage("negativecount", false);
    FAIL() << "no error";
  } catch (const korvane_runtime_error &e) {
    EXPECT_THAT(e.what(), HasSubstr("FONT_CHARCOUNT out of range [1, 65536]: -4"));
  }
  EXPECT_EQ(Font::charCount, 256);
  // Ends on a language that loads completely, so the half-applied settings are not left for the
  // next test.
  lang.loadLanguage("english", false);
}

TEST_F(LangTest, NonFiniteFontScalesDoNotConvert) {
  // The standard string-to-float functions accept these spellings, in any letter case, as infinity
  // or not-a-number. Lang must refuse them all the same, for the plain keys and for their Windows
  // variants.
  const struct {
    const char *key;
    const char *value;
  } cases[] = {
      {"FONT_SCALE_SIZE", "inf"},
      {"FONT_SCALE_SIZE_WINDOWS", "nan"},
      {"FONT_SCALE_CENTERH_FACTOR", "-infinity"},
      {"FONT_SCALE_CENTERH_FACTOR_WINDOWS", "NAN"},
  };
  const std::string other = KorvaneTest::scratchDir() + "lang-nonfinite/";
  // The separate root needs an English file of its own, since English is loaded from it at the end
  // of the test.
  KorvaneTest::writeFile(other + "data/lang/english.lng", "Cancel=Cancel\n");
  setPathCache("data", other);
  int index = 0;
  for (const auto &c : cases) {
    // A new name for each row, because a repeated name would count as the current language and its
    // font settings would be skipped.
    const std::string name = "nonfinite" + std::to_string(++index);
    KorvaneTest::writeFile(other + "data/lang/" + name + ".lng",
                           std::string("FONT_BASE_SIZE=8\n") + c.key + "=" + c.value + "\n");
    try {
      lang.loadLanguage(name, false);
      FAIL() << c.key << "=" << c.value;
    } catch (const korvane_runtime_error &e) {
      EXPECT_THAT(e.what(),
                  HasSubstr(std::string("Error converting from string to float, found: [") +
                            c.value + "]"));
    }
    EXPECT_EQ(Font::baseSize, 8) << "applied before the bad key";
    // Both scales are checked in each row: the refused one must keep its default, and the other
    // must not be affected.
    EXPECT_FLOAT_EQ(Font::scaleFontValue, 0.8f) << c.key;
    EXPECT_FLOAT_EQ(Font::scaleFontValueCenterHFactor, 4.0f) << c.key;
  }
  lang.loadLanguage("english", false);
}

TEST_F(LangTest, DiscoveredLanguagesWithTheirNativeNames) {
  // Maps file name to native name. A language whose file gives no native name, such as nonative,
  // is listed under its file name.
  const std::map<std::string, std::string> byName = {
      {"badfont", "Bad font"},
      {"deutsch", "Deutsch"},
      {"english", "English"},
      {"fontfaces", "Font faces"},
      {"negativecount", "Negative count"},
      {"nonative", "nonative"},
      {"righttoleft", "Mirror script"},
  };
  EXPECT_EQ(lang.getDiscoveredLanguageList(true), byName);
  // With false the map is turned round, native name to file name. Equal sizes show that no two
  // languages collapsed into one entry.
  const std::map<std::string, std::string> byNative = lang.getDiscoveredLanguageList(false);
  ASSERT_EQ(byNative.size(), byName.size());
  for (const auto &[name, nativeName] : byName) EXPECT_EQ(byNative.at(nativeName), name);

  EXPECT_EQ(lang.lookupLanguageByName("deutsch"),
            std::make_pair(std::string("Deutsch"), std::string("deutsch")));
  // The lookup takes the file name, with its case. The native name is not accepted, and a failed
  // lookup gives a pair of empty strings, not an error.
  EXPECT_EQ(lang.lookupLanguageByName("Deutsch"), std::make_pair(std::string(), std::string()));

  // A user-data copy is listed once, under the name it gives.
  const std::string userData = KorvaneTest::scratchDir() + "lang-user-copy/";
  KorvaneTest::writeFile(userData + "data/lang/deutsch.lng",
                         "ISO639-1=de\nNativeLanguageName=Deutsch (eigene)\n");
  useUserData(userData);
  const std::map<std::string, std::string> withCopy = lang.getDiscoveredLanguageList(true);
  // The count stays the same although German now exists in both folders, and the name shown comes
  // from the user's copy. The code de still leads to a single language.
  EXPECT_EQ(withCopy.size(), byName.size());
  EXPECT_EQ(withCopy.at("deutsch"), "Deutsch (eigene)");
  EXPECT_EQ(lang.findLanguageForCode("de"), "deutsch");
}

TEST_F(LangTest, NativeNamesAreCachedOnlyWhenFound) {
  // The cache lives for the whole process: a fresh path for each run of the test.
  static int run = 0;
  // The counter makes the path new even when the test is repeated within one process; a cached
  // name from the first round would break the first check.
  const std::string path =
      KorvaneTest::scratchDir() + "native/nameless" + std::to_string(++run) + ".lng";
  KorvaneTest::writeFile(path, "ISO639-1=nl\n");
  // Without a native name the given name is returned but not remembered, so the next call reads
  // the file again. Once Named has been found it is kept for that path, and the later change to
  // Renamed goes unseen.
  EXPECT_EQ(lang.readNativeLanguageName("nameless", path), "nameless");
  KorvaneTest::writeFile(path, "NativeLanguageName=Named\n");
  EXPECT_EQ(lang.readNativeLanguageName("nameless", path), "Named") << "read again";
  KorvaneTest::writeFile(path, "NativeLanguageName=Renamed\n");
  EXPECT_EQ(lang.readNativeLanguageName("nameless", path), "Named") << "cached";
  EXPECT_THROW(lang.readNativeLanguageName("x", path + ".absent"), korvane_runtime_error);

  // writeFile returns the path, so the file is rewritten before it is examined. The code is read
  // afresh for each call: once the key is gone, the answer changes to false. The comparison
  // respects case.
  EXPECT_TRUE(lang.languageFileHasCode("nl", KorvaneTest::writeFile(path, "ISO639-1=nl\n")));
  EXPECT_FALSE(lang.languageFileHasCode("NL", path));
  EXPECT_FALSE(lang.languageFileHasCode("nl", KorvaneTest::writeFile(path, "Other=nl\n")));
}

TEST_F(LangTest, ByteOrderMarkBeforeTheFirstKeyOfALanguageFile) {
  // The three bytes of the UTF-8 byte order mark. If they were not skipped, they would become part
  // of the first key, and that key would not be found.
  const std::string mark = "\xEF\xBB\xBF";
  const std::string path = KorvaneTest::scratchDir() + "native/marked.lng";
  KorvaneTest::writeFile(path, mark + "ISO639-1=nl\nNativeLanguageName=Nederlands\n");
  EXPECT_TRUE(lang.languageFileHasCode("nl", path));
  // A second file is needed because the mark affects only the first line. Here the native name is
  // in that place, where the first file had the code.
  const std::string named = KorvaneTest::scratchDir() + "native/marked-name.lng";
  KorvaneTest::writeFile(named, mark + "NativeLanguageName=Nederlands\n");
  EXPECT_EQ(lang.readNativeLanguageName("marked", named), "Nederlands");
}

TEST_F(LangTest, DataFolderWithoutLanguagesIsAnError) {
  const std::string empty = KorvaneTest::scratchDir() + "lang-no-files/";
  // The folder exists but is empty, so the error is about the absence of language files and shows
  // the pattern that was searched.
  fs::create_directories(empty + "data/lang");
  setPathCache("data", empty);
  try {
    lang.findLanguageForCode("de");
    FAIL() << "no error";
  } catch (const korvane_runtime_error &e) {
    EXPECT_THAT(e.what(), HasSubstr("No files found in: " + empty + "data/lang/*.lng"));
  }
  // The list throws as well and does not return an empty map.
  EXPECT_THROW(lang.getDiscoveredLanguageList(true), korvane_runtime_error);
}

TEST_F(LangTest, ScenarioTextsInTheLanguageElseEnglishWithTheUserCopyFirst) {
  lang.loadLanguage("deutsch", false);
  const std::string scenarios = root + "scenarios";
  // The last argument chooses between the scenario and the tutorial folder of the user data.
  lang.loadScenarioStrings(scenarios, "duel", false);
  EXPECT_EQ(lang.getScenarioString("Title"), "Duell im Morgengrauen");
  EXPECT_EQ(lang.getScenarioString("Briefing"), "???Briefing???") << "no English fallback per key";
  EXPECT_FALSE(lang.hasScenarioString("Briefing"));

  // The path of the scenario's own file is accepted in place of the folder that contains the
  // scenarios, and gives the same texts.
  lang.loadScenarioStrings(scenarios + "/duel/duel.xml", "duel", false);
  EXPECT_EQ(lang.getScenarioString("Title"), "Duell im Morgengrauen");

  // No German file exists here, so the English one is taken as a whole. The fallback works by file
  // and not by key, which is why Briefing was not found above although English has it. The
  // trailing slash makes no difference.
  lang.loadScenarioStrings(scenarios + "/", "skirmish", false);
  EXPECT_EQ(lang.getScenarioString("Title"), "Skirmish");
  EXPECT_TRUE(lang.hasScenarioString("Title"));

  lang.loadLanguage("english", false);
  lang.loadScenarioStrings(scenarios, "duel", false);
  EXPECT_EQ(lang.getScenarioString("Briefing"), "Hold the ford.\nDefeat the raiders.");

  // Loading a scenario without texts clears the previous ones; otherwise the title of duel would
  // still be returned.
  lang.loadScenarioStrings(scenarios, "absent", false);
  EXPECT_EQ(lang.getScenarioString("Title"), "???Title???");
  EXPECT_FALSE(lang.hasScenarioString("Title"));
  // The folder this name leads to does exist, but a name that leaves the scenario folder is not
  // followed.
  lang.loadScenarioStrings(scenarios, "../scenarios/duel", false);
  EXPECT_FALSE(lang.hasScenarioString("Title"));

  const std::string userData = KorvaneTest::scratchDir() + "lang-user-scenarios/";
  // English is current at this point, so the copies carry its name in theirs. Different titles
  // show which folder was read.
  KorvaneTest::writeFile(userData + "scenarios/duel/duel_english.lng", "Title=My own duel\n");
  KorvaneTest::writeFile(userData + "tutorials/duel/duel_english.lng", "Title=Tutorial duel\n");
  useUserData(userData);
  lang.loadScenarioStrings(scenarios, "duel", false);
  EXPECT_EQ(lang.getScenarioString("Title"), "My own duel");
  lang.loadScenarioStrings(scenarios, "duel", true);
  EXPECT_EQ(lang.getScenarioString("Title"), "Tutorial duel");
}

// A null defaultValue means that the caller gives no default; it is not the same as an empty one.
struct ContentCase {
  const char *key;
  const char *defaultValue;
  const char *expected;
};

TEST_F(LangTest, TechTreeAndTilesetTextsWithTheirDefaultFiles) {
  lang.loadLanguage("deutsch", false);
  // The data folder's copy wins over a user-data copy of the same tech tree.
  const std::string userData = KorvaneTest::scratchDir() + "lang-user-techs/";
  // Must lose against the data folder's Ritter. This is the reverse of the order for scenarios,
  // where the user's copy wins.
  KorvaneTest::writeFile(userData + "techs/ironvale/lang/ironvale_deutsch.lng", "UnitKnight=X\n");
  useUserData(userData);
  lang.loadTechTreeStrings("ironvale");
  // A text found in a file wins over the caller's default, even when it is empty. The default is
  // used for an absent key, and its backslash followed by n becomes a line break, as in
  // two\nlines. With no default either, the key comes back between question marks.
  const ContentCase techCases[] = {
      {"UnitKnight", nullptr, "Ritter"},
      {"UnitKnight", "d", "Ritter"},
      {"Empty", "d", ""},
      {"ResourceGold", "given", "Gold"},
      {"Absent", "two\\nlines", "two\nlines"},
      {"Absent", nullptr, "???Absent???"},
  };
  for (const ContentCase &c : techCases) {
    EXPECT_EQ(lang.getTechTreeString(c.key, c.defaultValue), c.expected) << c.key;
  }

  // No German file: the English one.
  lang.loadTilesetStrings("fenmoor");
  const ContentCase tilesetCases[] = {
      {"Reed", nullptr, "Reed bed"},
      {"Peat", nullptr, "Peat\nbog"},
      {"Absent", nullptr, "???Absent???"},
  };
  for (const ContentCase &c : tilesetCases) {
    EXPECT_EQ(lang.getTilesetString(c.key, c.defaultValue), c.expected) << c.key;
  }

  // An unknown tech tree leaves no texts behind, so UnitKnight, found a moment ago, is now absent.
  lang.loadTechTreeStrings("nowhere");
  EXPECT_EQ(lang.getTechTreeString("UnitKnight"), "???UnitKnight???");
  // A tileset name that climbs into another folder gives no texts, although a tech tree of that
  // name exists.
  lang.loadTilesetStrings("../techs/ironvale");
  EXPECT_EQ(lang.getTilesetString("UnitKnight"), "???UnitKnight???");
}

}  // namespace
