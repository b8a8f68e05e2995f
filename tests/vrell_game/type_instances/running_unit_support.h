// What the tests of units in a running game share: a small map in a fake game with a scripted
// unit updater, the knight of the faction "north" loaded from a file built per case (mobile, or a
// building), a faction over the knight's faction type, and helpers that construct and create
// knights on the map.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "match_kit/map_builder.h"
#include "sound/sound.h"
#include "support/game_context_fakes.h"
#include "support/game_settings_fixture.h"
#include "support/recording_sound_renderer.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "type_instances/unit_observer.h"
#include "type_instances/unit_path.h"
#include "types/resource_type.h"
#include "types/tech_tree.h"
#include "types/upgrade_type.h"
#include "vrell_game/types/unit_data_support.h"

namespace RunningUnitTest {

using namespace Vrell::Game;
using Shared::Graphics::Vec2i;
using TechDataTest::commandXml;
using TechDataTest::skillXml;

inline const std::string mobileSkills = std::string(TechDataTest::requiredSkills) +
                                        skillXml("move", "walk", "<speed value=\"100\"/>") +
                                        skillXml("morph", "grow");
inline const std::string buildingSkills =
    std::string(TechDataTest::requiredSkills) + skillXml("be_built", "rise");
inline const std::string mobileCommands =
    commandXml("stop", {"<stop-skill value=\"stand\"/>"}) +
    commandXml("move", {"<move-skill value=\"walk\"/>"}) +
    commandXml("morph", {"<morph-skill value=\"grow\"/>", "<morph-unit name=\"tower\"/>",
                         "<discount value=\"0\"/>"});

class GameRenderer : public TechDataTest::NoGraphicsRenderer {
 public:
  Game *getGame() const override { return game; }
  Game *game = nullptr;
};

using KorvaneTest::RecordingSoundRenderer;

// Gives the type's die skill one sound, as a loaded sound file would (the headless loading
// reads none); the skill owns it.
inline const Shared::Sound::StaticSound *giveDieSound(const UnitType &type) {
  auto &sounds = const_cast<SoundContainer &>(type.getFirstSkillTypeOfClass(scDie)->getSounds());
  sounds.resize(1);
  sounds[0] = new Shared::Sound::StaticSound();
  return sounds[0];
}

class RecordingObserver : public UnitObserver {
 public:
  void unitEvent(Event event, const Unit *unit) override { events.emplace_back(event, unit); }
  void saveGame(Shared::Xml::XmlNode *) const override {}
  std::vector<std::pair<int, const Unit *>> events;
};

class RunningUnitFixture : public TechDataTest::UnitDataFixture {
 protected:
  void SetUp() override {
    UnitDataFixture::SetUp();
    // After the settings exist: a match's map announces its end on the loading screen.
    game = std::make_unique<KorvaneTest::FakeGame>();
    renderer.game = game.get();
    Renderer::replaceInstance(&renderer);
    KorvaneTest::MapBuilder(*game->fakeWorld->getMap()).surface(8, 8);
    auto updater = std::make_unique<KorvaneTest::ScriptedUnitUpdater>();
    unitUpdater = updater.get();
    game->fakeWorld->setUnitUpdater(std::move(updater));
  }
  void TearDown() override {
    faction.reset();
    game.reset();
    UnitDataFixture::TearDown();
  }

  // The knight of this file, with the faction set up over the knight's faction type.
  const UnitType &knightType(const TechDataTest::UnitFile &file) {
    const UnitType &knight = loadUnit(file);
    faction = std::make_unique<Faction>();
    faction->init(loadingFaction, ctHuman, tree.get(), game.get(), 0, 0, 0, true, false, nullptr);
    return knight;
  }
  const UnitType &mobile(std::vector<std::string> edits = {}) {
    return knightType(
        {.parameterEdits = edits, .skills = mobileSkills, .commands = mobileCommands});
  }
  // Constructed only; the faction owns it once created.
  Unit *construct(int id, const UnitType &type, Vec2i pos, int facing = 0) {
    return new Unit(id, new UnitPathBasic(), pos, &type, faction.get(), map(), facing);
  }
  Unit *created(int id, const UnitType &type, Vec2i pos) {
    Unit *unit = construct(id, type, pos);
    unit->create(false);
    return unit;
  }
  // An upgrade of the faction type's folder with these effect elements for the knight; it lives
  // until the case ends.
  const UpgradeType &knightUpgrade(const std::string &name, const std::string &effects) {
    const std::string folder = factionDir + "upgrades/" + name + "/";
    KorvaneTest::writeFile(
        folder + name + ".xml",
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n<upgrade>\n"
        "<image path=\"images/" +
            name +
            ".bmp\"/>\n"
            "<image-cancel path=\"/images/cancel.bmp\"/>\n<time value=\"10\"/>\n"
            "<unit-requirements/><upgrade-requirements/><resource-requirements/>\n"
            "<effects><unit name=\"knight\"/></effects>\n" +
            effects + "</upgrade>\n");
    upgrades.push_back(std::make_unique<UpgradeType>());
    upgrades.back()->setNameFromFolder(folder);
    Shared::Util::Checksum checksum;
    LoadedFileList loaded;
    upgrades.back()->load(folder, tree.get(), loadingFaction, &checksum, &checksum, loaded);
    return *upgrades.back();
  }
  Map *map() { return game->fakeWorld->getMap(); }
  const ResourceType *resourceType(const char *name) { return tree->getResourceType(name); }
  int stock(const char *name) { return faction->getResource(resourceType(name))->getAmount(); }

  std::unique_ptr<KorvaneTest::FakeGame> game;
  GameRenderer renderer;
  KorvaneTest::ScriptedUnitUpdater *unitUpdater = nullptr;
  std::unique_ptr<Faction> faction;
  std::vector<std::unique_ptr<UpgradeType>> upgrades;
};

}  // namespace RunningUnitTest
