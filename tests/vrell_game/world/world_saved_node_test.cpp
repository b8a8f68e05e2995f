// The world's node in a saved game: what it holds and in which order, a saved match that comes
// back exactly (save, load, save gives the same file; a resumed economy steps on as if never
// stopped), the values a loaded world takes from it, and damaged saves refused whole.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/path_finder.h"
#include "global/config.h"
#include "match_kit/tech_type_builder.h"
#include "support/saved_xml.h"
#include "support/test_support.h"
#include "type_instances/faction.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "types/unit_type.h"
#include "vrell_game/world/pack_world_support.h"
#include "world/unit_updater.h"
#include "world_run/economy_orders.h"
#include "world_run/world_run_match.h"
#include "world_run/world_run_skirmish.h"
#include "xml/xml_node.h"

namespace {

using namespace Vrell::Game;
using KorvaneTest::readFile;
using KorvaneTest::scratchDir;
using KorvaneTest::writeFile;
using KorvaneWorldRun::WorldRunMatch;
using KorvaneWorldRun::WorldRunOptions;
using Shared::Xml::XmlNode;

// The frozen save: two factions of the pack's economy on stone_ring, saved after the tick of
// frame 40 with their first orders under way.
constexpr const char *fixtureName = "saved/economy_frame40.xml";
// The loaded world must report this frame number, and the minimap test plays the same number of
// updates before it saves.
constexpr int fixtureFrame = 40;
// The resumed economy: saved after the tick of frame 1000, compared every 100 frames to 2000.
constexpr int resumeSaveFrame = 1000;
constexpr int resumeEndFrame = 2000;
// It must divide resumeSaveFrame: ResumedMatchTest finds the digest of the save by dividing the
// one by the other.
constexpr int digestPeriodFrames = 100;

// The match that writes a save and the one that resumes it both take their options from here, so
// map and orders agree on both sides.
WorldRunOptions economyOptions(int factionCount) {
  WorldRunOptions options =
      KorvaneWorldRun::packMatchOptions(KorvaneTest::contentRoot(), factionCount, 0);
  options.map = "stone_ring";
  options.orders = "economy";
  return options;
}

// A match's order set: what stands before the first frame and what is ordered at frame 1, and
// what every match of the set (a resumed one too) changes of the types first.
struct OrderSet {
  WorldRunOptions options;
  // The default does nothing, so the callers can run it without a check; calling an empty
  // std::function would throw.
  std::function<void(World &)> editTypes = [](World &) {};
  std::function<void(World &)> place;
  std::function<void(World &)> order;
  // Attacks in flight at the save, at least.
  int projectilesInFlight = 0;
};

// The last field is left out and stays 0, so an economy save passes the check for attacks in
// flight without holding one.
OrderSet economy(int factionCount) {
  return {economyOptions(factionCount), [](World &) {}, KorvaneWorldRun::placeEconomyBuildings,
          KorvaneWorldRun::giveEconomyOrders};
}

// The skirmish test's: emberkin's quarrellers bring a delver with every shot, up to eight.
OrderSet skirmish() {
  OrderSet set{KorvaneWorldRun::skirmishOptions(KorvaneTest::contentRoot()),
               [](World &world) {
                 // The world hands out its types as const, so the edit casts that away and changes
                 // the loaded type in place. It works on one match's world, so a resumed match
                 // needs the same call again before its first step.
                 FactionType &emberkin = const_cast<FactionType &>(*world.getFaction(1)->getType());
                 KorvaneTest::TechTypeBuilder::editAttack(
                     const_cast<UnitType &>(*emberkin.getUnitType("quarreller")), "shoot",
                     {.spawnUnit = "delver", .spawnCount = 1});
                 // The delvers come from attacks, so without a limit their number would grow with
                 // the length of the fight.
                 KorvaneTest::TechTypeBuilder::setMaxUnitCount(
                     const_cast<UnitType &>(*emberkin.getUnitType("delver")), 8);
               },
               KorvaneWorldRun::placeSkirmishFighters, KorvaneWorldRun::giveSkirmishOrders, 1};
  return set;
}

// The match up to saveFrame, saved there to path; then, when endFrame is later, on to it.
// Returns the digests after every period frame (and after saveFrame).
std::vector<uint64_t> playAndSave(const OrderSet &set, int saveFrame, int endFrame,
                                  const std::string &path) {
  WorldRunMatch match(set.options);
  // Types are changed before the first unit is placed, so no unit of this match is made from the
  // unedited ones.
  set.editTypes(match.world());
  set.place(match.world());
  std::vector<uint64_t> digests;
  for (int frame = 1; frame <= endFrame; ++frame) {
    match.step();
    // Orders come after the first step, and so take effect from frame 2 on. A resumed match gets
    // none, as its orders have to come out of the save.
    if (frame == 1) set.order(match.world());
    if (frame == saveFrame) {
      // The digest is taken right after saving, at the same frame, so it is what a match loaded
      // from the file must show before its first step. With an endFrame below saveFrame nothing
      // would be saved.
      match.save(path);
      digests.push_back(match.digest());
    }
    // The save frame has its digest already, so it is left out here; a second one would shift the
    // later entries. Saving at 1000 and ending at 2000 gives 20 digests, for frames 100, 200 and
    // so on.
    if (frame % digestPeriodFrames == 0 && frame != saveFrame) digests.push_back(match.digest());
  }
  return digests;
}

// The saved map's file name starts with the content folder of the checkout the match ran in; the
// fixture holds this mark in its place, so that it reads alike in every checkout.
constexpr const char *contentRootMark = "@CONTENT_ROOT@";

// The text is taken by value and edited in place. An empty from would be found again at each
// position and the loop would not end.
std::string replacedAll(std::string text, const std::string &from, const std::string &to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    // The search goes on behind the inserted text, so a replacement that itself contains from is
    // not replaced again.
    text.replace(at, from.size(), to);
  }
  return text;
}

// The mark becomes this checkout's content folder, so the text can be loaded, and compared with a
// new save, which holds the real path.
std::string fixtureText() {
  return replacedAll(readFile(KorvaneTest::fixturePath(fixtureName)), contentRootMark,
                     KorvaneTest::contentRoot());
}

// The saved file with one edit inside the start tag of its "World" element.
std::string editWorldTag(const std::string &text, const std::string &from, const std::string &to) {
  // The space after the name keeps longer element names that begin with World from matching.
  const std::size_t start = text.find("<World ");
  const std::size_t end = text.find('>', start);
  const std::size_t at = text.find(from, start);
  // A match behind the closing bracket belongs to a child element and counts as not found.
  // ADD_FAILURE marks the test as failed but lets it run on, so the text goes back unchanged.
  if (start == std::string::npos || at == std::string::npos || at > end) {
    ADD_FAILURE() << "no [" << from << "] in the World element";
    return text;
  }
  std::string edited = text;
  edited.replace(at, from.size(), to);
  return edited;
}

// The first occurrence of from after marker replaced by to.
std::string editAfter(const std::string &text, const std::string &marker, const std::string &from,
                      const std::string &to) {
  const std::size_t start = text.find(marker);
  // The search begins at the marker itself, so from may be the marker or a part of it, as when the
  // UnitUpdater element is renamed. No end is set: a text missing from the marked element can
  // match in a later one.
  const std::size_t at = start == std::string::npos ? start : text.find(from, start);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no [" << from << "] after [" << marker << "]";
    return text;
  }
  std::string edited = text;
  edited.replace(at, from.size(), to);
  return edited;
}

// The value of an attribute of the World element's start tag.
std::string worldAttribute(const std::string &text, const std::string &name) {
  // The attribute has to be in the tag, since the position found is used as it is.
  const std::size_t start = text.find("<World ");
  // The space before the name and the equals sign with its quote behind it pin the whole name: a
  // search for fogOfWar passes over fogOfWarOverride and fogOfWarSmoothing.
  const std::size_t at = text.find(" " + name + "=\"", start);
  // The 3 stands for the space, the equals sign and the opening quote around the name: for random
  // the value starts 9 characters after the match.
  const std::size_t valueStart = at + name.size() + 3;
  return text.substr(valueStart, text.find('"', valueStart) - valueStart);
}

// The leading space goes with the attribute, so the rest of the tag stays well-formed and the load
// fails over the absent value, not over broken XML.
std::string missing(const std::string &text, const std::string &name) {
  return editWorldTag(text, " " + name + "=\"" + worldAttribute(text, name) + "\"", "");
}

// The old value is read first so that the whole attribute is matched and replaced. The new value
// goes in as given, without XML escaping, and one equal to the old leaves the text unchanged.
std::string set(const std::string &text, const std::string &name, const std::string &value) {
  return editWorldTag(text, " " + name + "=\"" + worldAttribute(text, name) + "\"",
                      " " + name + "=\"" + value + "\"");
}

// The value of the first attribute name after marker replaced by value.
std::string attributeSetAfter(const std::string &text, const std::string &marker,
                              const std::string &name, const std::string &value) {
  // This works on elements other than World, whose attributes set() cannot reach. Marker and
  // attribute must both be present, and the attribute is the first of that name behind the marker,
  // even if it sits in a later element.
  const std::size_t start = text.find(marker);
  const std::size_t at = text.find(" " + name + "=\"", start);
  const std::size_t valueStart = at + name.size() + 3;
  std::string edited = text;
  edited.replace(valueStart, text.find('"', valueStart) - valueStart, value);
  return edited;
}

// Both helpers write to fixed names in the scratch folder, so each call replaces the file of the
// call before. A test that needs an earlier text keeps the string, not the path.
class WorldSavedNodeTest : public PackWorldTest::PackWorldFixture {
 protected:
  // A match resumed from the file text; the test's own settings apply.
  std::unique_ptr<WorldRunMatch> resume(const std::string &text, int factionCount = 2) {
    WorldRunOptions options = economyOptions(factionCount);
    options.resumeFile = writeFile(scratchDir() + "resumed.xml", text);
    // The save is loaded while the match is constructed, so a refused file shows as an exception
    // from this call.
    return std::make_unique<WorldRunMatch>(options);
  }

  static std::string saveText(WorldRunMatch &match) {
    const std::string path = scratchDir() + "saved-again.xml";
    match.save(path);
    return readFile(path);
  }
};

TEST_F(WorldSavedNodeTest, TheFrozenSaveLoadsAndSavesToTheSameFile) {
  // With the variable set, the test first writes the fixture anew and then checks the file it has
  // just written. Without it the stored file is left alone.
  if (std::getenv("KORVANE_WRITE_SAVED_FIXTURE") != nullptr) {
    const std::string path = KorvaneTest::fixturePath(fixtureName);
    // Two factions here match the default of resume(), which loads the file again below.
    playAndSave(economy(2), fixtureFrame, fixtureFrame, path);
    writeFile(path, replacedAll(readFile(path), KorvaneTest::contentRoot(), contentRootMark));
  }
  const std::string frozen = fixtureText();
  ASSERT_FALSE(frozen.empty());
  std::unique_ptr<WorldRunMatch> match = resume(frozen);
  EXPECT_EQ(match->world().getFrameCount(), fixtureFrame);
  // The whole text is compared, so a value that is lost, reordered or formatted differently on the
  // way through a load fails here.
  EXPECT_EQ(saveText(*match), frozen);
}

TEST_F(WorldSavedNodeTest, TheWorldNodeHoldsItsPartsAndValuesInTheirOrder) {
  std::unique_ptr<Shared::Xml::XmlTree> tree = KorvaneTest::parsedXml(fixtureText());
  const XmlNode *world = tree->getRootNode()->getChild("Game")->getChild("World");
  std::vector<std::string> children;
  for (std::size_t i = 0; i < world->getChildCount(); ++i) {
    const std::string &name = world->getChildAt(static_cast<unsigned int>(i))->getName();
    // Neighbours of the same name are folded into one entry, so the list does not depend on the
    // number of factions. A name that came back after another one would still show up twice.
    if (children.empty() || children.back() != name) children.push_back(name);
  }
  EXPECT_EQ(children,
            (std::vector<std::string>{"Map", "TechTree", "TimeFlow", "UnitUpdater", "Minimap",
                                      "Stats", "Faction", "FactionNextUnitId"}));
  EXPECT_EQ(world->getChildList("Faction").size(), 2u);
  ASSERT_EQ(world->getChildList("FactionNextUnitId").size(), 2u);
  EXPECT_EQ(world->getChildList("FactionNextUnitId")[1]->getAttribute("key")->getValue(), "1");
  EXPECT_TRUE(world->getChild("UnitUpdater")->hasChild("PathFinder"));

  std::vector<std::string> attributes;
  for (std::size_t i = 0; i < world->getAttributeCount(); ++i) {
    attributes.push_back(world->getAttributeAt(static_cast<unsigned int>(i))->getName());
  }
  EXPECT_EQ(attributes,
            (std::vector<std::string>{
                "tileset", "techTree", "random", "thisFactionIndex", "thisTeamIndex", "frameCount",
                "fogOfWarOverride", "fogOfWar", "fogOfWarSmoothingFrameSkip", "fogOfWarSmoothing",
                "unitParticlesEnabled", "staggeredFactionUpdates", "nextCommandGroupId",
                "queuedScenarioName", "queuedScenarioKeepFactions", "disableAttackEffects"}));
  EXPECT_EQ(world->getAttribute("tileset")->getValue(), "reedmere");
  EXPECT_EQ(world->getAttribute("techTree")->getValue(), "tideforge");
}

TEST_F(WorldSavedNodeTest, AWorldWithoutATechTreeSavesNoTechTreeNode) {
  // This world has had neither init nor content loaded, so saving has to cope with the absent tech
  // tree by itself.
  World world;
  const std::string text =
      KorvaneTest::savedXml([&world](XmlNode *root) { world.saveGame(root); }, "Game");
  EXPECT_EQ(text.find("<TechTree"), std::string::npos);
  EXPECT_NE(text.find("techTree=\"\""), std::string::npos);
}

TEST_F(WorldSavedNodeTest, ALoadedWorldTakesTheSavedValues) {
  const std::string frozen = fixtureText();
  // The saved range beats the setting.
  KorvaneTest::overrideGameSettings({{"AttackWarnRange", "7.5"}});
  // 3.25 has an exact binary form, so the loaded float can be compared for equality below.
  std::string edited = attributeSetAfter(frozen, "<UnitUpdater", "attackWarnRange", "3.25");
  edited = set(edited, "nextCommandGroupId", "41");
  edited = set(edited, "disableAttackEffects", "1");
  {
    std::unique_ptr<WorldRunMatch> match = resume(edited);
    World &world = match->world();
    EXPECT_EQ(world.getUnitUpdater()->getAttackWarnRange(), 3.25f);
    // Asking for an id moves the counter on first: the saved 41 is the last id given out, and the
    // next is 42.
    EXPECT_EQ(world.getNextCommandGroupId(), 42u);
    // The saved flag is the reverse of the getter: 1 disables the effects, so the warnings read as
    // off.
    EXPECT_FALSE(world.getAttackWarningsEnabled());
    // Ids go on from the saved table.
    const int savedNext = std::stoi(
        frozen.substr(frozen.find("value=\"", frozen.find("<FactionNextUnitId key=\"1\"")) + 7));
    EXPECT_EQ(world.getNextUnitId(world.getFaction(1)), savedNext);
  }
  KorvaneTest::overrideGameSettings({{"AttackWarnRange", ""}});

  // Without its entry a faction starts at its index times 100000; without the flag the world
  // keeps its attack warnings as they were.
  std::string noEntry = frozen;
  const std::size_t entry = noEntry.find("<FactionNextUnitId key=\"1\"");
  // The end of the erased range is 2 past the start of the closing mark, so the mark goes too and
  // the whole entry disappears.
  noEntry.erase(entry, noEntry.find("/>", entry) + 2 - entry);
  // The text to remove includes the value 0, so a fixture that held another value would be
  // reported by editWorldTag and not pass unnoticed.
  noEntry = editWorldTag(noEntry, " disableAttackEffects=\"0\"", "");
  std::unique_ptr<WorldRunMatch> match = resume(noEntry);
  // Faction 1 therefore starts at 1 times 100000.
  EXPECT_EQ(match->world().getNextUnitId(match->world().getFaction(1)), 100000);
  EXPECT_TRUE(match->world().getAttackWarningsEnabled());
}

TEST_F(WorldSavedNodeTest, SavedNextIdsEndBelowTheLargestIntAndNeverWrap) {
  std::string top = fixtureText();
  // The 7 skips the text value=" itself, so the replacement covers the digits up to the closing
  // quote.
  const std::size_t value = top.find("value=\"", top.find("<FactionNextUnitId key=\"1\"")) + 7;
  top.replace(value, top.find('"', value) - value, "2147483646");
  std::unique_ptr<WorldRunMatch> match = resume(top);
  World &world = match->world();
  // Each call uses up an id, so the order of these checks matters. This one gives out 2147483646,
  // one below the largest int, and the following call has to be refused.
  EXPECT_EQ(world.getNextUnitId(world.getFaction(1)), 2147483646);
  EXPECT_EQ(KorvaneTest::errorMessageOf([&] { world.getNextUnitId(world.getFaction(1)); }),
            "No unit id is left for faction 1");
  // The other faction's ids go on.
  EXPECT_GE(world.getNextUnitId(world.getFaction(0)), 0);
}

TEST_F(WorldSavedNodeTest, EverySavedWorldValueIsTakenAndSavedAgain) {
  // The fixture holds the defaults for most values; each is changed and must come back.
  struct Case {
    const char *name;
    const char *saved;
    // It differs from saved where the load works the value out anew in place of keeping it.
    const char *savedAgain;
  };
  const Case cases[] = {
      {"random", "12345", "12345"},
      {"frameCount", "80", "80"},
      {"fogOfWarOverride", "1", "1"},
      {"fogOfWarSmoothingFrameSkip", "7", "7"},
      {"fogOfWarSmoothing", "0", "0"},
      {"unitParticlesEnabled", "0", "0"},
      {"staggeredFactionUpdates", "1", "1"},
      {"queuedScenarioName", "cove", "cove"},
      {"queuedScenarioKeepFactions", "1", "1"},
      // The local faction's team replaces the saved team.
      {"thisTeamIndex", "5", "0"},
  };
  const std::string frozen = fixtureText();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<WorldRunMatch> match = resume(set(frozen, c.name, c.saved));
    // The value is read from a second save and not from a getter, so one case covers both the
    // loading and the saving of an attribute.
    EXPECT_EQ(worldAttribute(saveText(*match), c.name), c.savedAgain);
  }
  // Another local faction brings its own team.
  std::unique_ptr<WorldRunMatch> match = resume(set(frozen, "thisFactionIndex", "1"));
  EXPECT_EQ(match->world().getThisFactionIndex(), 1);
  EXPECT_EQ(match->world().getThisTeamIndex(), match->world().getFaction(1)->getTeam());
}

TEST_F(WorldSavedNodeTest, TheAttackWarningsFlagIsTakenOnlyWhenSaved) {
  const GameSettings gs = PackWorldTest::packSettings("stone_ring", 2);
  World &played = loadMatch(gs);
  played.init(game(), true, true);
  const std::string saved =
      KorvaneTest::savedXml([&played](XmlNode *root) { played.saveGame(root); }, "Game");
  // The absent case below removes exactly this text, so the test stops here if the save does not
  // hold it.
  ASSERT_NE(saved.find(" disableAttackEffects=\"0\""), std::string::npos);
  struct Case {
    const char *what;
    std::string text;
    bool warningsAfter;
  };
  const Case cases[] = {
      {"saved", saved, true},
      {"absent", editWorldTag(saved, " disableAttackEffects=\"0\"", ""), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<Shared::Xml::XmlTree> tree = KorvaneTest::parsedXml(c.text);
    World &restored = loadMatch(gs);
    // Warnings off before the load: an absent flag leaves them off.
    restored.setAttackWarningsEnabled(false);
    // Here the root element is Game itself, as savedXml was given that name, so World is its
    // direct child; in a full save file Game lies one level further down. The node belongs to the
    // tree, which must live until init has read it.
    restored.setLoadWorldNode(tree->getRootNode()->getChild("World"));
    restored.init(game(), true, true);
    // The tree goes away at the end of this pass, so the world must not keep a pointer into it.
    restored.setLoadWorldNode(nullptr);
    EXPECT_EQ(restored.getAttackWarningsEnabled(), c.warningsAfter);
  }
}

TEST_F(WorldSavedNodeTest, WithFogOfWarOffEveryCellIsVisibleAndTheExploredFlagsStayAsSaved) {
  const std::string frozen = fixtureText();
  // One entry for each surface cell, x in the outer loop and y in the inner, each with one flag
  // per team below the observers' index. The flags are copied out because the first match ends
  // with its block.
  std::vector<std::vector<bool>> savedExplored;
  {
    std::unique_ptr<WorldRunMatch> match = resume(frozen);
    const Map *map = match->world().getMap();
    for (int x = 0; x < map->getSurfaceW(); ++x) {
      for (int y = 0; y < map->getSurfaceH(); ++y) {
        std::vector<bool> flags;
        for (int team = 0; team < observerTeamIndex; ++team) {
          flags.push_back(map->getSurfaceCell(x, y)->isExplored(team));
        }
        savedExplored.push_back(flags);
      }
    }
  }
  std::unique_ptr<WorldRunMatch> match =
      resume(editWorldTag(frozen, "fogOfWar=\"1\"", "fogOfWar=\"0\""));
  EXPECT_FALSE(match->world().getFogOfWar());
  const Map *map = match->world().getMap();
  // The index runs on in the inner loop's header, in the same x then y order in which the flags
  // were recorded; changing one loop order without the other would compare different cells.
  std::size_t cell = 0;
  int unexplored = 0;
  for (int x = 0; x < map->getSurfaceW(); ++x) {
    for (int y = 0; y < map->getSurfaceH(); ++y, ++cell) {
      const SurfaceCell *sc = map->getSurfaceCell(x, y);
      for (int team = 0; team < observerTeamIndex; ++team) {
        ASSERT_TRUE(sc->isVisible(team)) << x << "," << y << " team " << team;
        ASSERT_EQ(sc->isExplored(team), savedExplored[cell][static_cast<std::size_t>(team)]);
        if (!sc->isExplored(team)) ++unexplored;
      }
      ASSERT_TRUE(sc->isExplored(observerTeamIndex));
      ASSERT_TRUE(sc->isVisible(observerTeamIndex));
    }
  }
  // The save holds unexplored cells, so the flags above were not simply all set.
  EXPECT_GT(unexplored, 0);
}

TEST_F(WorldSavedNodeTest, TheMinimapFogIsRebuiltFromTheLocalTeamsExploredCells) {
  useGraphics();
  const GameSettings gs = PackWorldTest::packSettings("stone_ring", 2);
  World &played = loadMatch(gs);
  played.init(game(), true, true);
  // The units have to see some ground before the save, or there would be no explored cells to
  // rebuild the fog from.
  for (int frame = 1; frame <= fixtureFrame; ++frame) played.update();
  const std::string text =
      KorvaneTest::savedXml([&played](XmlNode *root) { played.saveGame(root); }, "Game");
  std::unique_ptr<Shared::Xml::XmlTree> tree = KorvaneTest::parsedXml(text);

  World &restored = loadMatch(gs);
  restored.setLoadWorldNode(tree->getRootNode()->getChild("World"));
  restored.init(game(), true, true);
  restored.setLoadWorldNode(nullptr);
  // The first fog computation started a new state: the rebuilt one is where its blend starts.
  const Shared::Graphics::Pixmap2D *rebuilt = restored.getMinimap()->getFowPixmap0();
  ASSERT_NE(rebuilt, nullptr);
  const Map *map = restored.getMap();
  const int w = map->getSurfaceW();
  const int h = map->getSurfaceH();
  int explored = 0;
  for (int x = 0; x < w; ++x) {
    for (int y = 0; y < h; ++y) {
      const float alpha = rebuilt->getPixelf(x, y);
      if (!map->getSurfaceCell(x, y)->isExplored(restored.getThisTeamIndex())) {
        ASSERT_EQ(alpha, 0.0f) << x << "," << y;
        continue;
      }
      ++explored;
      // The map's edge fades in two rings. With a width of 64, x = 0 and x = 63 are outer and
      // expect 0, x = 1 and x = 62 are inner and expect 0.3, and cells further in expect 1.
      const bool outer = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      const bool inner = !outer && (x == 1 || y == 1 || x == w - 2 || y == h - 2);
      const float expected = outer ? 0.0f : inner ? 0.3f : 1.0f;
      // The tolerance is half of one step in 255. 0.3 lies at 76.5 steps, so the whole steps 76
      // and 77 are both about that far away.
      ASSERT_NEAR(alpha, expected, 0.5f / 255.0f) << x << "," << y;
    }
  }
  // Without an explored cell the loop would have compared nothing but zeros.
  EXPECT_GT(explored, 0);
}

// Saved after the tick of frame 1000 and loaded into a fresh match, the set steps on as the
// uninterrupted run: the same digest right after loading and every 100 frames to 2000.
class ResumedMatchTest : public WorldSavedNodeTest,
                         public testing::WithParamInterface<std::function<OrderSet()>> {};

TEST_P(ResumedMatchTest, StepsOnAsTheUninterruptedOne) {
  // The parameter is a function that builds the set, so options and content paths are worked out
  // when the test runs and not when it is registered. The local name hides the set() helper in
  // this test.
  const OrderSet set = GetParam()();
  const std::string path = scratchDir() + "resumed-1000.xml";
  const std::vector<uint64_t> uninterrupted =
      playAndSave(set, resumeSaveFrame, resumeEndFrame, path);

  const std::string savedText = readFile(path);
  // Start tags are counted in the text of the save. For the skirmish at least one must be there,
  // or the run would say nothing about attacks resumed in mid-flight.
  int projectiles = 0;
  for (std::size_t at = savedText.find("<ProjectileParticleSystem"); at != std::string::npos;
       at = savedText.find("<ProjectileParticleSystem", at + 1)) {
    ++projectiles;
  }
  EXPECT_GE(projectiles, set.projectilesInFlight);

  WorldRunOptions options = set.options;
  options.resumeFile = path;
  WorldRunMatch match(options);
  World &world = match.world();
  // The types are edited again before the first step, but nothing is placed or ordered: units and
  // commands have to come from the file.
  set.editTypes(world);
  ASSERT_EQ(world.getFrameCount(), resumeSaveFrame);
  // Orders and routes were under way when the match was saved.
  int ordered = 0;
  int walking = 0;
  for (int f = 0; f < world.getFactionCount(); ++f) {
    for (int i = 0; i < world.getFaction(f)->getUnitCount(); ++i) {
      const Unit *unit = world.getFaction(f)->getUnit(i);
      if (unit->getCommandSize() > 0) ++ordered;
      if (unit->getCurrSkill()->getClass() == scMove) ++walking;
    }
  }
  // A match that had gone idle by the save would step on alike even if orders or routes were lost.
  EXPECT_GT(ordered, 0);
  EXPECT_GT(walking, 0);

  // The position of the save's digest in the uninterrupted list: 1000 / 100 - 1 = 9, the tenth
  // entry.
  const std::size_t saved = resumeSaveFrame / digestPeriodFrames - 1;
  // The first digest is taken before any step, so a difference caused by loading shows apart from
  // one that grows while stepping.
  std::vector<uint64_t> resumed{match.digest()};
  for (int frame = resumeSaveFrame + 1; frame <= resumeEndFrame; ++frame) {
    match.step();
    if (frame % digestPeriodFrames == 0) resumed.push_back(match.digest());
  }
  // Eleven digests are compared, for frames 1000, 1100 and so on to 2000.
  EXPECT_EQ(resumed, std::vector<uint64_t>(uninterrupted.begin() + static_cast<long>(saved),
                                           uninterrupted.end()));
}

INSTANTIATE_TEST_SUITE_P(OrderSets, ResumedMatchTest,
                         testing::Values([] { return economy(4); }, [] { return skirmish(); }),
                         [](const testing::TestParamInfo<std::function<OrderSet()>> &info) {
                           // The name goes by position, so it has to follow the order of the
                           // values above. A third set would need its own name, as gtest wants
                           // them unique.
                           return info.index == 0 ? std::string("Economy")
                                                  : std::string("Skirmish");
                         });

// The damage turns the good text into the bad one, and error is a part of the message that the
// refusal must contain.
struct HostileSave {
  std::string what;
  std::function<std::string(const std::string &)> damage;
  std::string error;
};

TEST_F(WorldSavedNodeTest, DamagedSavesAreRefusedNamingWhatIsWrong) {
  std::vector<HostileSave> cases;
  // Every value the world reads of its node: missing, and not a number (all but the scenario's
  // name, which is text; the attack-warnings flag may be missing).
  for (const std::string name :
       {"random", "thisFactionIndex", "thisTeamIndex", "frameCount", "fogOfWarOverride", "fogOfWar",
        "fogOfWarSmoothingFrameSkip", "fogOfWarSmoothing", "unitParticlesEnabled",
        "staggeredFactionUpdates", "nextCommandGroupId", "queuedScenarioName",
        "queuedScenarioKeepFactions", "disableAttackEffects"}) {
    if (name != "disableAttackEffects") {
      // The lambda copies the name, because it runs long after this pass of the loop has ended.
      cases.push_back({"no " + name, [name](auto &t) { return missing(t, name); },
                       "attribute named \"" + name + "\""});
    }
    if (name != "queuedScenarioName") {
      cases.push_back({name + " not a number", [name](auto &t) { return set(t, name, "x7"); },
                       "Saved attribute is not a number: " + name + ": x7"});
    }
  }
  // Some of these edits put a character in front of the value already there: a minus turns an id
  // of 5 into -5, and a 1 turns team 0 into team 10. The message expected for the negative id
  // therefore ends at the minus.
  const std::vector<HostileSave> fixed = {
      {"frameCount not an integer", [](auto &t) { return set(t, "frameCount", "40.5"); },
       "Saved attribute is not a number: frameCount: 40.5"},
      {"thisFactionIndex past the factions",
       [](auto &t) { return set(t, "thisFactionIndex", "2"); },
       "Saved attribute is out of range: thisFactionIndex: 2"},
      {"thisFactionIndex negative", [](auto &t) { return set(t, "thisFactionIndex", "-1"); },
       "Saved attribute is out of range: thisFactionIndex: -1"},
      {"thisTeamIndex past the observers", [](auto &t) { return set(t, "thisTeamIndex", "9"); },
       "Saved attribute is out of range: thisTeamIndex: 9"},
      {"random outside its cycle", [](auto &t) { return set(t, "random", "714025"); },
       "Saved attribute is out of range: random: 714025"},
      {"frameCount negative", [](auto &t) { return set(t, "frameCount", "-40"); },
       "Saved attribute is out of range: frameCount: -40"},
      {"next id key past the slots",
       [](auto &t) { return editAfter(t, "<FactionNextUnitId", "key=\"0\"", "key=\"8\""); },
       "Saved attribute is out of range: key: 8"},
      {"next id negative",
       [](auto &t) { return editAfter(t, "<FactionNextUnitId", "value=\"", "value=\"-"); },
       "Saved attribute is out of range: value: -"},
      {"no next id key",
       [](auto &t) { return editAfter(t, "<FactionNextUnitId", "key=\"0\"", ""); },
       "attribute named \"key\""},
      {"no unit updater",
       [](auto &t) { return editAfter(t, "<UnitUpdater", "<UnitUpdater", "<UnitUpdaterX"); },
       "UnitUpdater"},
      {"attack warning range negative",
       [](auto &t) { return attributeSetAfter(t, "<UnitUpdater", "attackWarnRange", "-1"); },
       "Saved attribute is out of range: attackWarnRange: -1"},
      {"attack warning range not a number",
       [](auto &t) { return attributeSetAfter(t, "<UnitUpdater", "attackWarnRange", "nan"); },
       "attackWarnRange"},
      {"path finder pool count past the pool",
       [](auto &t) { return attributeSetAfter(t, "<PathFinder", "nodePoolCount", "901"); },
       "nodePoolCount"},
      {"faction team past the observers",
       [](auto &t) { return editAfter(t, "<Faction ", "teamIndex=\"", "teamIndex=\"1"); },
       "teamIndex"},
      {"unit of an unknown type",
       [](auto &t) { return editAfter(t, "<Unit ", "type=\"", "type=\"nosuch"); }, "nosuch"},
      {"cut file", [](auto &t) { return t.substr(0, t.size() / 2); }, ""},
  };
  cases.insert(cases.end(), fixed.begin(), fixed.end());
  const std::string frozen = fixtureText();
  for (const HostileSave &hostile : cases) {
    SCOPED_TRACE(hostile.what);
    const std::string damaged = hostile.damage(frozen);
    // The edit helpers can hand the text back unchanged, and an undamaged save would load; this
    // check tells that apart from damage that was wrongly accepted.
    ASSERT_NE(damaged, frozen);
    try {
      resume(damaged);
      ADD_FAILURE() << "accepted";
    } catch (const std::exception &e) {
      // The cut file has an empty error text, which find() matches at position 0, so any message
      // will do there. The exception must still derive from std::exception to be caught.
      EXPECT_NE(std::string(e.what()).find(hostile.error), std::string::npos) << e.what();
    }
  }
}

TEST_F(WorldSavedNodeTest, ADamagedAttackInFlightIsRefused) {
  const OrderSet set = skirmish();
  const std::string path = scratchDir() + "skirmish-1000.xml";
  // The end frame equals the save frame, so the match stops as soon as it is saved and the digests
  // are not used.
  playAndSave(set, resumeSaveFrame, resumeSaveFrame, path);
  const std::string saved = readFile(path);
  // The damage needs an attack in flight in the save, so the test stops here if the skirmish left
  // none.
  ASSERT_NE(saved.find("<ParticleDamager"), std::string::npos);
  // The saved skill name is replaced by one that the attacker's type does not have, while the XML
  // itself stays well-formed.
  const std::string damaged = attributeSetAfter(saved, "<ParticleDamager", "astName", "volley");
  WorldRunOptions options = set.options;
  options.resumeFile = writeFile(scratchDir() + "damaged.xml", damaged);
  try {
    // The types are not edited for this match, since the refusal has to come while it is
    // constructed.
    WorldRunMatch match(options);
    ADD_FAILURE() << "accepted";
  } catch (const std::exception &e) {
    EXPECT_NE(std::string(e.what()).find("names a skill the unit type"), std::string::npos)
        << e.what();
  }
}

}  // namespace
