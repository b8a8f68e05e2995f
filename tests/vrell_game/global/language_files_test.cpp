// The shipped language files against the code that reads them: a key the code looks up with a
// literal name and no fallback shows as "???key???" to the player when a file lacks it, and a
// text present in one language but not in the other falls back silently or goes missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "support/test_support.h"
#include "util/properties.h"

namespace fs = std::filesystem;

namespace {

const std::string projectRoot = std::string(KORVANE_SOURCE_DIR) + "/";

std::map<std::string, std::string> readTexts(const std::string &path) {
  Shared::Util::Properties properties;
  properties.load(path);
  std::map<std::string, std::string> texts;
  for (int i = 0; i < properties.getPropertyCount(); ++i) {
    texts[properties.getKeyAt(i)] = properties.getValueAt(i);
  }
  return texts;
}

// Font settings are a language's own choice of glyph metrics, not texts to translate.
bool isLanguageSetting(const std::string &key) {
  return key.rfind("FONT_", 0) == 0 || key.rfind("KORVANE_FONT", 0) == 0;
}

std::set<std::string> textKeys(const std::map<std::string, std::string> &texts) {
  std::set<std::string> keys;
  for (const auto &[key, value] : texts) {
    if (!isLanguageSetting(key)) keys.insert(key);
  }
  return keys;
}

// Every literal key handed to the language layer's lookup, with the file that reads it, also
// both branches of a "condition ? "A" : "B"" argument. A key the same file first asks about with
// hasString has a fallback there and need not be shipped.
std::map<std::string, std::string> literalKeysReadByTheCode() {
  static const std::regex lookup(
      R"re((?:\blang|Lang::getInstance\(\))\s*(?:\.|->)\s*get\(\s*(?:[\w.>()-]+\s*\?\s*"([^"\\]*)"\s*:\s*)?"([^"\\]*)")re");
  static const std::regex probe(R"re(hasString\(\s*"([^"\\]*)")re");
  std::map<std::string, std::string> keys;
  for (const auto &entry : fs::recursive_directory_iterator(projectRoot + "source")) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    const std::string code = KorvaneTest::readFile(entry.path().string());
    std::set<std::string> optional;
    for (std::sregex_iterator it(code.begin(), code.end(), probe), end; it != end; ++it) {
      optional.insert((*it)[1]);
    }
    for (std::sregex_iterator it(code.begin(), code.end(), lookup), end; it != end; ++it) {
      for (int group : {1, 2}) {
        const std::string key = (*it)[group];
        if (!key.empty() && optional.count(key) == 0) {
          keys.emplace(key, fs::relative(entry.path(), projectRoot).string());
        }
      }
    }
  }
  return keys;
}

TEST(LanguageFiles, EveryLiteralKeyTheCodeReadsIsInEveryShippedLanguage) {
  const std::map<std::string, std::string> keys = literalKeysReadByTheCode();
  // The scan itself must see the lookups, or this test proves nothing.
  ASSERT_GT(keys.size(), 150u);
  for (const char *known : {"GameMenu", "PauseResumeGame", "FreeCamera", "GameCamera", "Slow"}) {
    EXPECT_EQ(keys.count(known), 1u) << known << " is read by the code but the scan missed it";
  }
  for (const char *file : {"english.lng", "deutsch.lng"}) {
    const auto texts = readTexts(projectRoot + "data/lang/" + file);
    for (const auto &[key, reader] : keys) {
      const auto found = texts.find(key);
      EXPECT_TRUE(found != texts.end())
          << file << " lacks " << key << " (read in " << reader << ")";
      if (found != texts.end()) {
        EXPECT_FALSE(found->second.empty()) << file << " has an empty text for " << key;
      }
    }
  }
}

// The key set-up names every shipped binding in the player's language.
TEST(LanguageFiles, EveryShippedKeyBindingHasAReadableName) {
  const auto bindings = readTexts(projectRoot + "vrellkeys.ini");
  ASSERT_GT(bindings.size(), 40u);
  for (const char *file : {"english.lng", "deutsch.lng"}) {
    const auto texts = readTexts(projectRoot + "data/lang/" + file);
    for (const auto &[binding, key] : bindings) {
      const auto found = texts.find("KeyBinding_" + binding);
      EXPECT_TRUE(found != texts.end() && !found->second.empty())
          << file << " gives no name to the binding " << binding;
    }
  }
}

TEST(LanguageFiles, EnglishAndGermanFilesHoldTheSameKeys) {
  std::vector<std::pair<std::string, std::string>> pairs = {
      {"data/lang/english.lng", "data/lang/deutsch.lng"},
      {"data/lang/hint/hint_english.lng", "data/lang/hint/hint_deutsch.lng"},
  };
  int contentFolders = 0;
  for (const char *kind : {"scenarios", "tutorials"}) {
    if (!fs::is_directory(projectRoot + kind)) continue;
    for (const auto &folder : fs::directory_iterator(projectRoot + kind)) {
      if (!folder.is_directory()) continue;
      const std::string name = folder.path().filename().string();
      const std::string base = std::string(kind) + "/" + name + "/" + name;
      pairs.emplace_back(base + "_english.lng", base + "_deutsch.lng");
      ++contentFolders;
    }
  }
  EXPECT_GE(contentFolders, 3) << "the pack ships scenarios and a tutorial";
  for (const auto &[english, german] : pairs) {
    SCOPED_TRACE(english);
    ASSERT_TRUE(fs::exists(projectRoot + english));
    ASSERT_TRUE(fs::exists(projectRoot + german));
    const std::set<std::string> englishKeys = textKeys(readTexts(projectRoot + english));
    const std::set<std::string> germanKeys = textKeys(readTexts(projectRoot + german));
    EXPECT_FALSE(englishKeys.empty());
    for (const std::string &key : englishKeys) {
      EXPECT_EQ(germanKeys.count(key), 1u) << german << " lacks " << key;
    }
    for (const std::string &key : germanKeys) {
      EXPECT_EQ(englishKeys.count(key), 1u) << english << " lacks " << key;
    }
  }
}

}  // namespace
