// What the combat tests share: a flat match of the game's own pack in a fake game (whose frame
// count, local team and recording script manager a case sets), with a unit updater whose range
// cells are in view, and units of the pack's types placed on chosen cells.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "match_kit/tech_type_builder.h"
#include "support/game_context_fakes.h"
#include "support/recording_sound_renderer.h"
#include "support/test_support.h"
#include "type_instances/command.h"
#include "types/attack_skill_type.h"
#include "types/command_type.h"
#include "vrell_game/world/pack_world_support.h"
#include "world/unit_updater.h"

namespace CombatTest {

using namespace Vrell::Game;
using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec2i;

// The updater of the match with its range cells and warnings in view.
class OpenUnitUpdater : public UnitUpdater {
 public:
  using UnitUpdater::clearRangeCellsCache;
  using UnitUpdater::collectEnemiesFromCachedCells;
  using UnitUpdater::UnitRangeCellsLookupItemCache;
  std::vector<Cell *> rangeCellsOf(const Unit *unit, int range) {
    std::vector<Cell *> cells;
    computeRangeCells(unit, unit->getPos(), unit->getType()->getSize(), range, cells);
    return cells;
  }
  void react(Unit *unit) { reactToEnemiesInSight(unit, -1); }
};

class CombatFixture : public PackWorldTest::PackWorldFixture {
 protected:
  void SetUp() override {
    PackWorldFixture::SetUp();
    sound = std::make_unique<KorvaneTest::RecordingSoundRenderer>();
  }
  void TearDown() override {
    match.reset();
    sound.reset();
    PackWorldFixture::TearDown();
  }

  // A flat map of 32 x 32 surface cells (64 x 64 cells) and factionCount factions, each on its
  // own team, faction 0 the local human; controls overrides the slots' controls in order.
  World &combatWorld(int factionCount = 2, std::vector<ControlType> controls = {}) {
    GameSettings gs = PackWorldTest::packSettings("drill_square", factionCount);
    for (std::size_t i = 0; i < controls.size(); ++i) {
      gs.setFactionControl(static_cast<uint32_t>(i), controls[i]);
    }
    match = std::make_unique<KorvaneTest::FakeGame>(gs);
    renderer.setGame(match.get());
    graphics.game = match.get();
    KorvaneTest::FakeWorld &world = *match->fakeWorld;
    auto owned = std::make_unique<OpenUnitUpdater>();
    updater = owned.get();
    world.setUnitUpdater(std::move(owned));
    PackWorldTest::loadContent(world, &checksum);
    std::vector<Vec2i> starts;
    for (int i = 0; i < factionCount; ++i) starts.push_back(Vec2i(4 + 8 * i, 4));
    PackWorldTest::buildFlatMap(world, 32, 32, starts);
    world.init(match.get(), false, true);
    return world;
  }
  KorvaneTest::FakeWorld &world() { return *match->fakeWorld; }
  KorvaneTest::RecordingScriptManager &scripts() { return *match->recordingScriptManager; }

  // A unit of the faction's type of that name, created on the map at pos and born: full hit
  // points and its stop skill.
  Unit *spawn(int factionIndex, const std::string &typeName, Vec2i pos) {
    Faction *faction = world().getFaction(factionIndex);
    const UnitType *type = faction->getType()->getUnitType(typeName);
    Unit *unit = new Unit(world().getNextUnitId(faction), new UnitPathBasic(), pos, type, faction,
                          world().getMap(), 0);
    unit->create(false);
    unit->born(nullptr);
    return unit;
  }
  // A type of the match for edits; every match loads its own types.
  UnitType &type(int factionIndex, const std::string &typeName) {
    return const_cast<UnitType &>(
        *world().getFaction(factionIndex)->getType()->getUnitType(typeName));
  }
  // Brinefolk's halberdiers get a second attack skill, "hurl" (range 3, fliers only), and a guard
  // order with it listed before their own orders.
  UnitType &giveHalberdiersAHurlingGuard() {
    UnitType &halberdier = type(0, "halberdier");
    const std::string folder = KorvaneTest::scratchDir() + "halberdier-guard/";
    std::filesystem::create_directories(folder + "models");
    std::filesystem::copy_file(
        KorvaneTest::contentRoot() +
            "techs/tideforge/factions/brinefolk/units/halberdier/models/halberdier_strike.v3d",
        folder + "models/hurl.v3d", std::filesystem::copy_options::overwrite_existing);
    const std::string file = folder + "unit.xml";
    KorvaneTest::writeFile(
        file,
        "<unit><skills><skill><type value=\"attack\"/><name value=\"hurl\"/>"
        "<speed value=\"100\"/><anim-speed value=\"60\"/>"
        "<animation path=\"models/hurl.v3d\"/><attack-strenght value=\"20\"/>"
        "<attack-var value=\"0\"/><attack-range value=\"3\"/><attack-type value=\"blade\"/>"
        "<attack-start-time value=\"0.4\"/><attack-fields><field value=\"air\"/></attack-fields>"
        "<projectile value=\"false\"/><splash value=\"false\"/></skill></skills>"
        "<commands><command><type value=\"attack_stopped\"/><name value=\"hold\"/>"
        "<image path=\"models/hold.png\"/><unit-requirements/><upgrade-requirements/>"
        "<stop-skill value=\"idle\"/><attack-skill value=\"hurl\"/></command></commands></unit>");
    LoadedFileList files;
    const FactionType *brinefolk = world().getFaction(0)->getType();
    KorvaneTest::TechTypeBuilder::addSkills(
        halberdier, KorvaneTest::loadSkills(file, world().getTechTree(), brinefolk, files));
    KorvaneTest::TechTypeBuilder::insertCommands(halberdier, file, 0, world().getTechTree(),
                                                 brinefolk, files);
    return halberdier;
  }
  static const AttackSkillType *attackSkill(const Unit *unit) {
    return static_cast<const AttackSkillType *>(
        unit->getType()->getFirstSkillTypeOfClass(scAttack));
  }
  // An order of the unit's first command type of that class.
  static void order(Unit *unit, CommandClass commandClass, Vec2i pos, const Unit *target = nullptr,
                    bool queue = false) {
    const CommandType *ct = unit->getType()->getFirstCommandTypeOfClass(commandClass);
    Command *command = target != nullptr ? new Command(ct, target) : new Command(ct, pos);
    unit->giveCommand(command, queue);
  }

  // Records what plays from now on.
  std::unique_ptr<KorvaneTest::RecordingSoundRenderer> sound;
  std::unique_ptr<KorvaneTest::FakeGame> match;
  OpenUnitUpdater *updater = nullptr;
};

}  // namespace CombatTest
