// The shipped interface languages hold every key that the tech-tree types and the units look up
// for their names, descriptions and loading texts: a missing key shows as "???key???" on the
// command panel.
#include <gtest/gtest.h>

#include <string>

#include "global/lang.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "util/properties.h"

namespace {

// Grouped as the code uses them.
const char *const typeTextKeys[] = {
    // Command and skill class names.
    "Stop", "Move", "Attack", "AttackStopped", "Build", "Harvest", "Repair", "Produce", "Upgrade",
    "Morph", "SwitchTeam",
    // Command description lines.
    "ReactionSpeed", "WalkSpeed", "AttackSpeed", "BuildSpeed", "HarvestSpeed", "MaxLoad",
    "LoadedSpeed", "RepairSpeed", "ProductionSpeed", "UpgradeSpeed", "MorphSpeed", "EpCost",
    "HpCost", "hpCost", "AttackStrenght", "SplashRadius", "AttackDistance", "Fields", "FieldLand",
    "FieldAir", "Resources", "CanRepair", "Discount",
    // Requirements, upgrade effects and attack boosts.
    "Reqs", "MaxUnitCount", "Hp", "Ep", "Sight", "Armor", "Upgrades", "AffectedUnits", "Effects",
    "effectRadius", "allowMultiBoost", "No", "All", "AffectedUnitsFromTeam", "AffectedUnitsFromFoe",
    "AffectedUnitsFromYourFaction", "AffectedUnitsFromAll",
    // The selected unit's panel.
    "Regeneration", "Kills", "Load", "Produce", "Consume", "OrdersOnQueue", "Store",
    // The loading screen while a tech tree loads.
    "Loading", "Faction", "LogScreenGameLoadingTechtree", "LogScreenGameUnLoadingTechtree",
    "LogScreenGameLoadingResourceType", "LogScreenGameLoadingFactionType",
    "LogScreenGameLoadingUnitType", "LogScreenGameLoadingUnitTypeSkills",
    "LogScreenGameLoadingUpgradeType"};

// The language's texts, checked to hold every key with a text.
template <std::size_t count>
Shared::Util::Properties textsHolding(const char *language, const char *const (&keys)[count]) {
  Shared::Util::Properties texts;
  Vrell::Game::Lang::getInstance().loadStrings(language, texts, true, false);
  for (const char *key : keys) {
    EXPECT_TRUE(texts.hasString(key)) << key;
    EXPECT_NE(texts.getString(key, ""), "") << key;
  }
  return texts;
}

// The loading screen, the video wait screen, the chat line, the console and the clock.
const char *const interfacePassKeys[] = {"Hint",       "Cancel",   "PleaseWait", "Team",
                                         "Chat",       "CellHint", "All",        "PressEnterToChat",
                                         "SystemUser", "GameTime", "LocalTime"};

TEST(InterfaceLanguage,
     EveryShippedLanguageHoldsTheLoadingAndVideoWaitScreenChatConsoleAndClockTexts) {
  KorvaneTest::registeredGameSettings();
  KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
  for (const char *language : {"english", "deutsch"}) {
    SCOPED_TRACE(language);
    const Shared::Util::Properties texts = textsHolding(language, interfacePassKeys);
    // The hint takes its place at the one "%s".
    const std::string hint = texts.getString("Hint");
    EXPECT_NE(hint.find("%s"), std::string::npos);
    EXPECT_EQ(hint.find('%', hint.find("%s") + 1), std::string::npos);
  }
  KorvaneTest::setPathCache("data", "");
}

TEST(InterfaceLanguage, EveryShippedLanguageHoldsTheTypeAndUnitTexts) {
  KorvaneTest::registeredGameSettings();
  KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
  for (const char *language : {"english", "deutsch"}) {
    SCOPED_TRACE(language);
    textsHolding(language, typeTextKeys);
  }
  KorvaneTest::setPathCache("data", "");
}

// The scenario and load-game screens, with the values each filled text takes, in order.
const char *const menuScreenKeys[] = {"Return",
                                      "PlayNow",
                                      "Scenario",
                                      "Tutorial",
                                      "LoadGameMenu",
                                      "NoSavedGames",
                                      "SavedGames",
                                      "SavegameInfo",
                                      "Abort",
                                      "LoadGame",
                                      "Delete",
                                      "Notice",
                                      "NothingSelected",
                                      "LoadGameDeletingFile",
                                      "LoadGameLoadingFile",
                                      "LoadSavedGameInfo",
                                      "SavedGameBadVersion",
                                      "Ok"};

TEST(InterfaceLanguage, EveryShippedLanguageHoldsTheMenuScreenTextsWithTheirPlaces) {
  KorvaneTest::registeredGameSettings();
  KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
  struct Filled {
    const char *key;
    const char *places;  // the conversions in order
  };
  const Filled filled[] = {{"LoadGameDeletingFile", "s"},
                           {"LoadGameLoadingFile", "s"},
                           {"SavedGameBadVersion", "ss"},
                           {"LoadSavedGameInfo", "ssssds"}};
  for (const char *language : {"english", "deutsch"}) {
    SCOPED_TRACE(language);
    const Shared::Util::Properties texts = textsHolding(language, menuScreenKeys);
    for (const Filled &f : filled) {
      SCOPED_TRACE(f.key);
      const std::string text = texts.getString(f.key);
      std::string places;
      for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at + 2)) {
        places += at + 1 < text.size() ? text[at + 1] : '?';
      }
      EXPECT_EQ(places, f.places) << text;
    }
  }
  KorvaneTest::setPathCache("data", "");
}

}  // namespace
