#include "game/game_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/test_support.h"

using KorvaneTest::errorMessageOf;
using Vrell::Game::GameSettings;

namespace {

class GameSettingsTest : public testing::Test {
 protected:
  void TearDown() override { GameSettings::aiPlayerNamePrefix.clear(); }
  GameSettings settings;
};

TEST_F(GameSettingsTest, ANewRecordHasTheDefaultsOfAnOpenMatch) {
  for (int i = 0; i < GameSettings::maxSlots; ++i) {
    EXPECT_EQ(settings.getStartLocationIndex(i), i);
    EXPECT_EQ(settings.getResourceMultiplierIndex(i), 1);
    EXPECT_EQ(settings.getFactionControl(i), Vrell::Game::ctClosed);
    EXPECT_EQ(settings.getTeam(i), 0);
  }
  EXPECT_TRUE(settings.getFogOfWar());
  EXPECT_FALSE(settings.getDefaultResources());
  EXPECT_EQ(settings.getPathFinderType(), 0);
  EXPECT_EQ(settings.getFlagTypes1(), 0u);
}

TEST_F(GameSettingsTest, SlotAccessorsRefuseIndicesOutsideTheEightSlotsNamingThemselves) {
  const struct {
    const char *name;
    std::function<void(int)> access;
  } accessors[] = {
      {"getFactionTypeName", [&](int i) { settings.getFactionTypeName(i); }},
      {"getNetworkPlayerName", [&](int i) { settings.getNetworkPlayerName(i); }},
      {"getNetworkPlayerStatuses", [&](int i) { settings.getNetworkPlayerStatuses(i); }},
      {"getFactionControl", [&](int i) { settings.getFactionControl(i); }},
      {"getResourceMultiplierIndex", [&](int i) { settings.getResourceMultiplierIndex(i); }},
      {"getNetworkPlayerUUID", [&](int i) { settings.getNetworkPlayerUUID(i); }},
      {"getTeam", [&](int i) { settings.getTeam(i); }},
      {"getStartLocationIndex", [&](int i) { settings.getStartLocationIndex(i); }},
      {"setFactionTypeName", [&](int i) { settings.setFactionTypeName(i, "x"); }},
      {"setNetworkPlayerName", [&](int i) { settings.setNetworkPlayerName(i, "x"); }},
      {"setNetworkPlayerStatuses", [&](int i) { settings.setNetworkPlayerStatuses(i, 1); }},
      {"setFactionControl", [&](int i) { settings.setFactionControl(i, Vrell::Game::ctHuman); }},
      {"setResourceMultiplierIndex", [&](int i) { settings.setResourceMultiplierIndex(i, 3); }},
      {"setNetworkPlayerUUID", [&](int i) { settings.setNetworkPlayerUUID(i, "x"); }},
      {"setTeam", [&](int i) { settings.setTeam(i, 2); }},
      {"setStartLocationIndex", [&](int i) { settings.setStartLocationIndex(i, 2); }},
  };
  for (const auto &accessor : accessors) {
    for (int index : {8, -1}) {
      EXPECT_EQ(errorMessageOf([&] { accessor.access(index); }),
                std::string("In [Vrell::Game::GameSettings::") + accessor.name +
                    "] Invalid factionIndex = " + std::to_string(index) + "\n");
    }
    EXPECT_NO_THROW(accessor.access(7)) << accessor.name;
  }
  EXPECT_EQ(settings.getTeam(7), 2);
  EXPECT_EQ(settings.getTeam(0), 0) << "refused calls changed nothing";
}

TEST_F(GameSettingsTest, APlayerWhoLeftIsNamedAfterThePrefix) {
  GameSettings::aiPlayerNamePrefix = "*AI* ";
  settings.setNetworkPlayerName(2, "Ilse");
  EXPECT_EQ(settings.getNetworkPlayerName(2), "Ilse");
  settings.setNetworkPlayerStatuses(2, GameSettings::npstDisconnected);
  EXPECT_EQ(settings.getNetworkPlayerName(2), "*AI* Ilse");
  settings.setNetworkPlayerStatuses(2, 1);
  EXPECT_EQ(settings.getNetworkPlayerName(2), "Ilse");
}

}  // namespace
