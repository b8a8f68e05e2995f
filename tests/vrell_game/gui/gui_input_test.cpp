// Selecting with clicks, boxes and double clicks; the group keys and hot keys; the hover texts
// of the panel; and the interface's saved form.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "facilities/game_util.h"
#include "game/game_camera.h"
#include "global/lang.h"
#include "support/saved_xml.h"
#include "vrell_game/gui/gui_support.h"
#include "xml/xml_node.h"

namespace GuiTest {
namespace {

using Shared::Xml::XmlNode;
using testing::HasSubstr;

// Feeds mouse and key events to the fixture's gui and reads the selection back. The fake renderer
// answers picks with pickedUnits and records them in picks, so a test decides what lies under the
// pointer.
class GuiInput : public GuiFixture {
 protected:
  // A press and release at the two points, in the world frame given.
  void drag(Vec2i from, Vec2i to, int frame) {
    // The gui ignores a press that follows too few world frames after the last one it took, so
    // tests that want a fresh selection pass frames far apart, such as 100 and 200.
    game.fakeWorld->setFrameCount(frame);
    gui.mouseDownLeftGraphics(from.x, from.y, false);
    gui.mouseMoveGraphics(to.x, to.y);
    gui.mouseUpLeftGraphics(to.x, to.y);
  }
  static SDL_KeyboardEvent key(SDLKey sym) {
    // Zeroed first, so no modifier is set and the event is the bare key.
    SDL_KeyboardEvent event{};
    event.keysym.sym = sym;
    // For letters and space, SDL's key values equal the character codes, so the symbol serves as
    // the typed character too.
    event.keysym.unicode = static_cast<Uint16>(sym);
    return event;
  }
  std::vector<const Unit *> selected() const {
    std::vector<const Unit *> units;
    for (int i = 0; i < gui.getSelection()->getCount(); ++i) {
      units.push_back(gui.getSelection()->getUnit(i));
    }
    return units;
  }
  static std::string tr(const std::string &key) { return Lang::getInstance().get(key); }
};

TEST_F(GuiInput, AShortDragPicksAtItsStartAndALongOneSelectsTheBox) {
  Unit *a = addUnit(*own, tWorker);
  Unit *b = addUnit(*own, tWorker);
  renderer.pickedUnits = {a};
  // Ten points across and five down the other axis still count as a click, so the release adds no
  // second pick.
  drag(Vec2i(100, 100), Vec2i(110, 105), 100);
  ASSERT_EQ(renderer.picks.size(), 1u) << "only the press evaluated the box";
  EXPECT_EQ(renderer.picks[0].down, Vec2i(100, 100));
  EXPECT_EQ(renderer.picks[0].up, Vec2i(100, 100));
  EXPECT_TRUE(renderer.picks[0].withObject);
  EXPECT_EQ(selected(), std::vector<const Unit *>{a});
  EXPECT_FALSE(gui.isSelecting());

  renderer.pickedUnits = {a, b};
  // 200 by 100 points is a real box. The press makes pick 1 at the start point, then the drag adds
  // pick 2 over the whole box, which takes no map object.
  drag(Vec2i(100, 100), Vec2i(300, 200), 200);
  ASSERT_EQ(renderer.picks.size(), 3u);
  EXPECT_EQ(renderer.picks[2].down, Vec2i(100, 100));
  EXPECT_EQ(renderer.picks[2].up, Vec2i(300, 200));
  EXPECT_FALSE(renderer.picks[2].withObject);
  EXPECT_EQ(gui.getSelection()->getCount(), 2);
}

TEST_F(GuiInput, ShiftAddsAndControlWithOrWithoutShiftRemoves) {
  Unit *a = addUnit(*own, tWorker);
  Unit *b = addUnit(*own, tWorker);
  const struct {
    bool shift;
    bool control;
    int count;
  } cases[] = {{false, false, 1}, {true, false, 2}, {false, true, 0}, {true, true, 0}};
  // Each round starts with a selected. Without keys one unit remains; shift adds b, giving 2;
  // control picks a itself and removes it, giving 0, and it wins over shift when both are held.
  for (const auto &c : cases) {
    gui.getSelection()->clear();
    gui.getSelection()->select(a);
    gui.shift = c.shift;
    gui.control = c.control;
    renderer.pickedUnits = {b};
    if (c.control) renderer.pickedUnits = {a};
    // The address of c within cases gives the round's index, which works only while c is a
    // reference. The frames become 100, 200, 300 and 400, too far apart to count as second clicks.
    drag(Vec2i(0, 0), Vec2i(300, 300), 100 + 100 * static_cast<int>(&c - cases));
    EXPECT_EQ(gui.getSelection()->getCount(), c.count) << c.shift << c.control;
  }
}

TEST_F(GuiInput, ADoubleClickTakesTheSameTypeOfTheFactionWithinTwentyCellsUpToTheLimit) {
  Unit *ref = addUnit(*own, tWorker, Vec2i(10, 10));
  // 15 cells from ref, within the limit of 20.
  Unit *near = addUnit(*own, tWorker, Vec2i(25, 10));
  addUnit(*own, tWorker, Vec2i(40, 10));    // 30 cells away
  addUnit(*own, tSoldier, Vec2i(12, 10));   // another type
  addUnit(*enemy, tWorker, Vec2i(11, 10));  // another faction
  renderer.pickedUnits = {ref};
  gui.mouseDoubleClickLeftGraphics(50, 50);
  EXPECT_THAT(selected(), testing::UnorderedElementsAre(ref, near));

  KorvaneTest::overrideGameSettings({{"MaxUnitSelectCount", "1"}});
  gui.mouseDoubleClickLeftGraphics(50, 50);
  EXPECT_EQ(gui.getSelection()->getCount(), 1);
}

TEST_F(GuiInput, ASecondClickWithinTenWorldFramesKeepsTheSelection) {
  Unit *a = addUnit(*own, tWorker);
  Unit *b = addUnit(*own, tWorker);
  renderer.pickedUnits = {a};
  drag(Vec2i(10, 10), Vec2i(10, 10), 100);
  renderer.pickedUnits = {b};
  drag(Vec2i(10, 10), Vec2i(10, 10), 110);
  EXPECT_EQ(selected(), std::vector<const Unit *>{a});
  // 11 frames after the click at 100, but only 1 after the one at 110. The wait therefore runs
  // from the last click that was taken, and an ignored click does not prolong it.
  drag(Vec2i(10, 10), Vec2i(10, 10), 111);
  EXPECT_EQ(selected(), std::vector<const Unit *>{b});
}

TEST_F(GuiInput, AQuickSecondGroupKeyCentresTheCameraAndControlStores) {
  Unit *a = addUnit(*own, tWorker, Vec2i(30, 40));
  gui.getSelection()->select(a);
  gui.control = true;
  gui.groupKey(3);
  // Released before the next press, which would otherwise store the selection instead of recalling
  // the group.
  gui.control = false;
  EXPECT_EQ(gui.getSelection()->getUnitsForGroup(3), Selection::UnitContainer{a});
  GameCamera &camera = *game.getGameCamera();
  const Shared::Graphics::Vec3f start = camera.getPos();

  gui.getSelection()->clear();
  gui.groupKey(3);
  EXPECT_EQ(selected(), std::vector<const Unit *>{a});
  // The Control press that stored the group does not count as the first of a pair.
  EXPECT_EQ(camera.getPos(), start) << "one press only recalls";
  // Lets the clock move on between the presses while staying within the time allowed for a pair.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  gui.groupKey(3);
  EXPECT_EQ(camera.getPos().x, 30.0f);
  // The camera stands 8 cells further along z than the unit: 40 + 8 = 48.
  EXPECT_EQ(camera.getPos().z, 48.0f) << "centred over the unit";

  // Back to the start, so that an unwanted centring would show. The pause of 20 ms then exceeds
  // the 2 ms allowed.
  camera.setPos(start);
  KorvaneTest::overrideGameSettings({{"RecallGroupCenterCameraTimeoutMilliseconds", "2"}});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  gui.groupKey(3);
  EXPECT_EQ(camera.getPos(), start) << "after a longer pause only a recall";
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Nothing was stored in group 4, so recalling it leaves an empty selection.
  gui.groupKey(4);
  EXPECT_TRUE(gui.getSelection()->isEmpty()) << "another group";
  EXPECT_EQ(camera.getPos(), start);
}

TEST_F(GuiInput, TheRotationKeyTurnsOnlyABuildingBeingPlacedThatMayTurn) {
  gui.getSelection()->select(addUnit(*own, tWorker));
  const SDL_KeyboardEvent rotate = key(SDLK_r);
  gui.hotKey(rotate);
  EXPECT_EQ(gui.getSelectedFacing(), 0);
  // Choosing build makes the same cells list the buildings, so the next click on cell 0 means the
  // hall.
  clickCell(3);  // build
  clickCell(0);  // the hall, which may not turn
  // The facing is also 0 when nothing is being placed, so the check below means something only
  // during a placement.
  ASSERT_TRUE(gui.isPlacingBuilding());
  gui.hotKey(rotate);
  EXPECT_EQ(gui.getSelectedFacing(), 0);
  gui.mouseDownRight(0, 0, false);  // drops the placement
  clickCell(3);
  clickCell(1);  // the soldier's type turns
  for (int facing : {1, 2, 3}) {
    gui.hotKey(rotate);
    EXPECT_EQ(gui.getSelectedFacing(), facing);
  }
  SDL_KeyboardEvent withControl = rotate;
  withControl.keysym.mod = KMOD_LCTRL;
  gui.hotKey(withControl);
  EXPECT_EQ(gui.getSelectedFacing(), 3) << "Control is not the bare key";
  gui.hotKey(rotate);
  EXPECT_EQ(gui.getSelectedFacing(), 0) << "four presses come back";
}

TEST_F(GuiInput, TheIdleHarvesterKeyStepsThroughThemInFactionOrderAndWraps) {
  Unit *first = addUnit(*own, tWorker);
  Unit *busy = addUnit(*own, tWorker);
  Unit *second = addUnit(*own, tWorker);
  addUnit(*own, tSoldier);
  // A unit whose order is stop counts as idle, while busy has a move order and must be passed
  // over.
  for (Unit *u : {first, second}) queue(u, workerStop);
  queue(busy, workerMove);
  const SDL_KeyboardEvent idle = key(SDLK_i);
  for (const Unit *expected : {first, second, first}) {
    gui.hotKey(idle);
    EXPECT_EQ(selected(), std::vector<const Unit *>{expected});
  }
}

TEST_F(GuiInput, TheCommonCommandKeysPressTheirButtonAndTheCentreKeyCentres) {
  Unit *worker = addUnit(*own, tWorker, Vec2i(6, 2));
  gui.getSelection()->select(worker);
  // Stop needs no target, so the order reaches the commander without a click on the map.
  gui.hotKey(key(SDLK_z));  // stop, a one-click order
  ASSERT_EQ(game.recordingCommander->orders.size(), 1u);
  EXPECT_EQ(game.recordingCommander->orders[0].commandType, workerStop);
  gui.hotKey(key(SDLK_SPACE));
  EXPECT_EQ(game.getGameCamera()->getPos().x, 6.0f);
  EXPECT_EQ(game.getGameCamera()->getPos().z, 10.0f);
}

TEST_F(GuiInput, HoverTextsNameTheCellsAndTheCommandsState) {
  Unit *worker = addUnit(*own, tWorker);
  Unit *soldier = addUnit(*own, tSoldier);
  // With two unit types selected the panel offers the commands they share, which is why cell 2
  // reads as a common command.
  gui.getSelection()->select(worker);
  gui.getSelection()->select(soldier);
  auto hover = [&](int cell) {
    // One point in from the cell's corner: cell 2 starts at 64, 256, so the pointer goes to 65,
    // 257.
    gui.mouseMoveDisplay(Display::computeDownX(cell) + 1, Display::computeDownY(cell) + 1);
    return gui.getDisplay()->getInfoText();
  };
  EXPECT_EQ(hover(15), formatNameForDisplay(tr("Cancel")));
  EXPECT_EQ(hover(2),
            formatNameForDisplay(tr("CommonCommand") + ": " + workerAttack->getName(true)));
  EXPECT_EQ(gui.getLastPosDisplay(), 2);
  gui.mouseMoveOutsideDisplay();
  EXPECT_EQ(gui.getLastPosDisplay(), -1);

  gui.getSelection()->clear();
  gui.getSelection()->select(addUnit(*own, tHall));
  EXPECT_EQ(hover(14), formatNameForDisplay(tr("MeetingPoint")));
}

TEST_F(GuiInput, AnUpgradeUnderWayOrDoneSaysSoBeforeItsRequirements) {
  // The forge and its upgrade belong to this local faction type, but the unit is enlisted in own,
  // whose upgrade state decides the hover text.
  FactionType withUpgrade;
  TechTypeBuilder::nameFaction(withUpgrade, "other", {"forge"}, {"steel"});
  UnitType &forge = TechTypeBuilder::unitType(withUpgrade, 0);
  TechTypeBuilder::setInterfaceValues(forge, {&images[0], &images[1]});
  std::vector<std::unique_ptr<SkillType>> skills;
  skills.push_back(std::make_unique<StopSkillType>());
  TechTypeBuilder::addSkills(forge, std::move(skills));
  // addCommand hands back a more general type; the cast is valid because the command passed in was
  // made as an UpgradeCommandType.
  auto &upgrade = static_cast<UpgradeCommandType &>(TechTypeBuilder::addCommand(
      forge, std::make_unique<UpgradeCommandType>(), "upgrade_steel", &images[2]));
  const UpgradeType *steel = &TechTypeBuilder::upgradeType(withUpgrade, 0);
  TechTypeBuilder::setProducedUpgrade(upgrade, steel);
  Unit *unit = new Unit();
  TechTypeBuilder::enlist(*unit, *own, 99, &forge, Vec2i(4, 4));
  TechTypeBuilder::setCurrSkill(*unit, forge.getFirstSkillTypeOfClass(scStop));
  gui.getSelection()->select(unit);
  auto hover = [&] {
    gui.mouseMoveDisplay(Display::computeDownX(0) + 1, Display::computeDownY(0) + 1);
    return gui.getDisplay()->getInfoText();
  };
  // Read before the upgrade starts, so both expected texts end with the same requirements.
  const std::string reqs = upgrade.getReqDesc();
  own->startUpgrade(steel);
  EXPECT_EQ(hover(), formatNameForDisplay(tr("Upgrading") + "\n\n" + reqs));
  own->finishUpgrade(steel);
  EXPECT_EQ(hover(), formatNameForDisplay(tr("AlreadyUpgraded") + "\n\n" + reqs));
}

TEST_F(GuiInput, SavedWithItsAttributesInOrderAndLoadedWithoutThePendingOrder) {
  Unit *worker = addUnit(*own, tWorker);
  gui.getSelection()->select(worker);
  gui.getSelection()->assignGroup(1);
  // The fake renderer resolves this screen point to cell 30, 20, which becomes posObjWorld when
  // the pointer moves there.
  renderer.cells[{300, 500}] = Vec2i(30, 20);
  clickCell(3);
  clickCell(0);
  gui.mouseMoveGraphics(300, 500);
  ASSERT_TRUE(gui.isPlacingBuilding());
  gui.getDisplay()->switchColor();

  const std::string text = KorvaneTest::savedXml([&](XmlNode *root) { gui.saveGame(root); });
  auto tree = KorvaneTest::parsedXml(text);
  const XmlNode *node = tree->getRootNode()->getChild("Gui");
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"random", "0"},
      {"posObjWorld", "x [30] y [20]"},
      {"validPosObjWorld", "1"},
      {"choosenBuildingType", "hall"},
      {"choosenBuildingTypeFactionIndex", "0"},
      {"activeCommandType", "build"},
      {"activeCommandClass", "4"},
      {"activePos", "0"},
      {"lastPosDisplay", "-1"},
      {"lastQuadCalcFrame", "0"},
      {"selectionCalculationFrameSkip", "10"},
      {"minQuadSize", "20"},
      {"lastGroupRecall", "-1"},
      {"selectingBuilding", "1"},
      {"selectingPos", "1"},
      {"selectingMeetingPoint", "0"},
      {"selectedBuildingFacing", "0"},
  };
  // Order matters as well as value. The count is asserted first so that the loop indexes neither
  // list past its end.
  ASSERT_EQ(node->getAttributeCount(), expected.size());
  for (unsigned int i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(node->getAttributeAt(i)->getName(), expected[i].first) << i;
    EXPECT_EQ(node->getAttributeAt(i)->getValue(), expected[i].second) << expected[i].first;
  }
  ASSERT_EQ(node->getChildCount(), 2u);
  EXPECT_EQ(node->getChildAt(0)->getName(), "Display");
  EXPECT_EQ(node->getChildAt(1)->getName(), "Selection");

  game.fakeWorld->setFrameCount(345);
  KeyedGui loaded;
  loaded.init(&game);
  loaded.loadGame(tree->getRootNode(), game.fakeWorld);
  EXPECT_EQ(loaded.getSelection()->getCount(), 1);
  // Loading looks units up in the world it is given, here the same one, so the selection holds the
  // very same worker.
  EXPECT_EQ(loaded.getSelection()->getFrontUnit(), worker);
  EXPECT_EQ(loaded.getSelection()->getUnitsForGroup(1), Selection::UnitContainer{worker});
  EXPECT_EQ(loaded.getChoosenBuildingType(), &type(tHall));
  EXPECT_EQ(loaded.getPosObjWorld(), Vec2i(30, 20));
  EXPECT_EQ(loaded.getDisplay()->getTitle(), gui.getDisplay()->getTitle());
  // The saved form has selectingPos and selectingBuilding as 1, yet both come back false: the
  // half-given order is dropped, while the building type and the last cell are kept.
  EXPECT_FALSE(loaded.isSelectingPos());
  EXPECT_FALSE(loaded.isSelectingBuilding());
  EXPECT_EQ(loaded.getActiveCommandType(), nullptr);
  EXPECT_FALSE(loaded.isPlacingBuilding());
  EXPECT_EQ(loaded.getActivePos(), 0);

  // Hostile nodes: a faction index past the world's, an unknown building.
  for (const auto &[attribute, value] : {std::make_pair("choosenBuildingTypeFactionIndex", "9"),
                                         std::make_pair("choosenBuildingTypeFactionIndex", "-1"),
                                         std::make_pair("choosenBuildingType", "castle")}) {
    // A fresh parse for each case, so that only one attribute differs from a good save. The bad
    // value costs the building type, and the selection still loads.
    auto hostile = KorvaneTest::parsedXml(text);
    hostile->getRootNode()->getChild("Gui")->getAttribute(attribute)->setValue(value);
    KeyedGui other;
    other.init(&game);
    other.loadGame(hostile->getRootNode(), game.fakeWorld);
    EXPECT_EQ(other.getChoosenBuildingType(), nullptr) << attribute << "=" << value;
    EXPECT_EQ(other.getSelection()->getCount(), 1);
  }
}

TEST(ShippedKeyBindings, BindEveryHotKeyToAKeyNoOtherBindingUses) {
  const std::string text =
      KorvaneTest::readFile(std::string(KORVANE_SOURCE_DIR) + "/vrellkeys.ini");
  std::map<std::string, std::string> bindings;
  std::map<std::string, std::string> byKey;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // Steps over the line end. For a last line without one, end is the text's size, so start
    // passes it and the loop stops.
    start = end + 1;
    if (line.empty() || line[0] == ';') continue;
    const std::size_t eq = line.find('=');
    ASSERT_NE(eq, std::string::npos) << line;
    const std::string name = line.substr(0, eq);
    const std::string value = line.substr(eq + 1);
    // emplace keeps the first entry and reports false for a key already taken, so byKey[value] in
    // the message names the action that had it first.
    EXPECT_TRUE(byKey.emplace(value, name).second)
        << name << " and " << byKey[value] << " share " << value;
    bindings[name] = value;
  }
  EXPECT_EQ(bindings["HotKeyShowDebug"], "f4");
  Vrell::Game::Config &keys = KorvaneTest::registeredKeyBindings();
  for (const char *name :
       {"HotKeyCenterCameraOnSelection", "HotKeySelectIdleHarvesterUnit",
        "HotKeySelectBuiltBuilding", "HotKeyDumpWorldToLog", "HotKeyRotateUnitDuringPlacement",
        "HotKeySelectDamagedUnit", "HotKeySelectStoreUnit", "HotKeySelectedUnitsAttack",
        "HotKeySelectedUnitsStop"}) {
    // Indexing the map adds an empty entry for a name the file lacks, so a missing binding shows
    // up here as an empty one.
    EXPECT_NE(bindings[name], "") << name;
    EXPECT_GT(keys.getSDLKey(name), 0) << name;
  }
  // No default: a name the files lack is the settings store's error.
  try {
    keys.getSDLKey("HotKeyNoSuchAction");
    ADD_FAILURE() << "a missing binding has no default";
  } catch (const std::exception &error) {
    EXPECT_THAT(error.what(), HasSubstr("Value not found in propertyMap: HotKeyNoSuchAction"));
  }
}

}  // namespace
}  // namespace GuiTest
