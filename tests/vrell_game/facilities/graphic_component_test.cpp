// The widget base: its hit tests, the registry of named widgets with the layout overrides read
// from and saved to the settings, and the shared animation step; then the widget kinds: label,
// button, check box, list box, scroll bar and popup menu.
#include "facilities/graphic_component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "global/config.h"
#include "global/lang.h"
#include "graphics/font.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "util/properties.h"
#include "vrell_game/graphics/flat_recorder.h"

using testing::HasSubstr;
using testing::Not;
using Vrell::Game::GraphicButton;
using Vrell::Game::GraphicCheckBox;
using Vrell::Game::GraphicComponent;
using Vrell::Game::GraphicLabel;
using Vrell::Game::GraphicListBox;
using Vrell::Game::GraphicScrollBar;
using Vrell::Game::PopupMenu;

namespace {

// Core data with measured menu fonts (10 pixels a letter before the text scale of 0.8); the
// registry is empty again after each test.
class Widgets : public testing::Test {
 protected:
  // The window size matters to the popup tests, which expect menus centred in 1000 by 750. The
  // text scale is a static shared by all fonts, so the old value is kept for TearDown.
  void SetUp() override {
    KorvaneTest::overrideWindowSettings("1000", "750");
    savedScale = Shared::Graphics::Font::scaleFontValue;
    Shared::Graphics::Font::scaleFontValue = 0.8f;
  }
  void TearDown() override {
    Shared::Graphics::Font::scaleFontValue = savedScale;
    // The registry hands back plain pointers to widgets, so entries must not outlive the widgets a
    // test created.
    GraphicComponent::clearRegisteredComponents();
  }

  FlatTest::FlatCoreData coreData;
  float savedScale = 0.8f;
};

TEST_F(Widgets, HitTestsExcludeTheBorderAndClicksNeedVisibleEnabledAndEditable) {
  // Hover and click are separate expectations: hovering needs a visible widget with the pointer
  // inside, while a click also needs it enabled and editable.
  struct Case {
    const char *what;
    bool visible, enabled, editable;
    int px, py;
    bool hover, click;
  };
  // The widget spans 100..150 and 200..220, both edges excluded.
  const Case cases[] = {
      {"one pixel inside the lower left", true, true, true, 101, 201, true, true},
      {"one pixel inside the upper right", true, true, true, 149, 219, true, true},
      {"on the left border", true, true, true, 100, 210, false, false},
      {"on the right border", true, true, true, 150, 210, false, false},
      {"on the bottom border", true, true, true, 125, 200, false, false},
      {"on the top border", true, true, true, 125, 220, false, false},
      {"invisible", false, true, true, 125, 210, false, false},
      {"disabled", true, false, true, 125, 210, true, false},
      {"not editable", true, true, false, 125, 210, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh widget per case keeps the switches of one row from leaking into the next.
    GraphicComponent widget;
    widget.init(100, 200, 50, 20);
    widget.setVisible(c.visible);
    widget.setEnabled(c.enabled);
    widget.setEditable(c.editable);
    EXPECT_EQ(widget.mouseMove(c.px, c.py), c.hover);
    EXPECT_EQ(widget.mouseClick(c.px, c.py), c.click);
  }
}

TEST_F(Widgets, HoverFlagsChangeOnlyWhileTheWidgetIsVisible) {
  GraphicButton button;
  GraphicCheckBox box;
  GraphicScrollBar bar;
  struct Kind {
    const char *name;
    GraphicComponent *widget;
    std::function<bool()> lighted;
  };
  // The loop holds base pointers, so each lambda reads the flag from its own concrete widget.
  const Kind kinds[] = {{"button", &button, [&] { return button.getLighted(); }},
                        {"check box", &box, [&] { return box.getLighted(); }},
                        {"scroll bar", &bar, [&] { return bar.getLighted(); }}};
  for (const Kind &kind : kinds) {
    SCOPED_TRACE(kind.name);
    kind.widget->init(100, 200, 50, 20);
    EXPECT_TRUE(kind.widget->mouseMove(125, 210));
    EXPECT_TRUE(kind.lighted());
    kind.widget->setVisible(false);
    // The pointer is now outside, but a hidden widget returns before touching its flag, so the
    // light from the earlier move remains.
    EXPECT_FALSE(kind.widget->mouseMove(10, 10));
    EXPECT_TRUE(kind.lighted()) << "hidden, the flag stays";
    kind.widget->setVisible(true);
    EXPECT_FALSE(kind.widget->mouseMove(10, 10));
    EXPECT_FALSE(kind.lighted());
    kind.widget->setVisible(false);
    // The mirror case: the pointer is inside, but the hidden widget does not light up.
    EXPECT_FALSE(kind.widget->mouseMove(125, 210));
    EXPECT_FALSE(kind.lighted());
  }
}

TEST_F(Widgets, ALabelWithACaptionAndA3DFontIsHitOverTheDrawnWidth) {
  GraphicLabel label;
  label.init(100, 200, 300, 20);
  EXPECT_EQ(label.getFont3D(), &coreData.menuFont3D) << "init takes the menu fonts";
  label.setText("abc");
  // 3 letters of 10 at the scale 0.8: 24 wide. Scaled twice it would be 19, unscaled 30.
  EXPECT_TRUE(label.mouseMove(123, 210));
  // The drawn text ends at 100 + 24 = 124, and that border pixel is excluded just as the left one
  // is.
  EXPECT_FALSE(label.mouseMove(124, 210));
  EXPECT_FALSE(label.mouseMove(100, 210)) << "the left border";

  label.setFont3D(nullptr);
  // The box is 300 wide from 100, so 399 is the last pixel inside it and lies far beyond the 24
  // pixels of text.
  EXPECT_TRUE(label.mouseMove(399, 210)) << "without a 3D font the box's width";
  label.setFont3D(&coreData.menuFont3D);
  label.setText("");
  EXPECT_TRUE(label.mouseMove(399, 210)) << "without a caption the box's width";
  label.setVisible(false);
  EXPECT_FALSE(label.mouseMove(110, 210));

  GraphicLabel fresh;
  EXPECT_FALSE(fresh.getCenteredW());
  EXPECT_TRUE(fresh.getCenteredH()) << "a new label is centred vertically only";
  fresh.setCenteredH(false);
  // Setting both directions at once overrides the vertical switch that was turned off just before.
  fresh.setCentered(true);
  EXPECT_TRUE(fresh.getCenteredH() && fresh.getCenteredW()) << "centred wins";
}

TEST_F(Widgets, ACheckBoxTogglesOnlyOnAClickThatReachesIt) {
  struct Case {
    const char *what;
    bool visible, enabled, editable;
    int px;
    bool toggles;
  };
  const Case cases[] = {
      {"inside", true, true, true, 15, true},         {"outside", true, true, true, 40, false},
      {"invisible", false, true, true, 15, false},    {"disabled", true, false, true, 15, false},
      {"not editable", true, true, false, 15, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    GraphicCheckBox box;
    // The box covers 5 to 25, so x = 15 is inside and x = 40 outside.
    box.init(5, 5, 20, 20);
    EXPECT_TRUE(box.getValue()) << "init ticks it";
    box.setVisible(c.visible);
    box.setEnabled(c.enabled);
    box.setEditable(c.editable);
    box.mouseMove(c.px, 15);
    EXPECT_TRUE(box.getValue()) << "hovering never toggles";
    EXPECT_EQ(box.mouseClick(c.px, 15), c.toggles);
    // The box starts ticked, so a click that counts leaves it unticked and one that is refused
    // leaves it as it was.
    EXPECT_EQ(box.getValue(), !c.toggles);
  }
}

TEST(WidgetAnimation, ThePulseWrapsToZeroAtThe51stUpdateAndTheFadeStopsAtOne) {
  // The animation values are static and shared by the widgets, so the test starts from zero and
  // returns them to zero at the end.
  GraphicComponent::setAnimation(0.0f, 0.0f);
  for (int i = 1; i <= 50; ++i) {
    GraphicComponent::update();
    EXPECT_LE(GraphicComponent::getAnim(), 1.0f) << i;
  }
  // The pulse rises by 0.02 per update. Fifty rounded additions end a little under 1, so the wrap
  // comes one update later than exact arithmetic suggests.
  EXPECT_GT(GraphicComponent::getAnim(), 0.999f);
  EXPECT_LT(GraphicComponent::getAnim(), 1.0f) << "just short of 1 in float";
  GraphicComponent::update();
  EXPECT_EQ(GraphicComponent::getAnim(), 0.0f) << "exactly 0, not 0.02 past it";

  GraphicComponent::setAnimation(0.0f, 0.0f);
  for (int i = 1; i <= 100; ++i) GraphicComponent::update();
  // The fade rises by 0.01 per update and likewise falls just short of 1 after 100 steps; step 101
  // would pass 1 and is held there.
  EXPECT_LT(GraphicComponent::getFade(), 1.0f);
  EXPECT_GT(GraphicComponent::getFade(), 0.999f);
  for (int i = 101; i <= 110; ++i) {
    GraphicComponent::update();
    EXPECT_EQ(GraphicComponent::getFade(), 1.0f) << i;
  }
  GraphicComponent::resetFade();
  EXPECT_EQ(GraphicComponent::getFade(), 0.0f);
  GraphicComponent::update();
  EXPECT_EQ(GraphicComponent::getFade(), 0.01f);
  GraphicComponent::setAnimation(0.0f, 0.0f);
}

// Records the order in which the layout overrides reach the widgets.
class OrderedWidget : public GraphicComponent {
 public:
  // Constructing the widget registers it under "Order" and its name. The vector is held by
  // reference, so it must be declared before the widgets and outlive them.
  OrderedWidget(const std::string &name, std::vector<std::string> &order)
      : GraphicComponent("Order", name), order(order) {}
  // Notes the name first, then forwards to the base so that the normal loading still takes place.
  void loadCustomProperties(const std::string &containerName) override {
    order.push_back(getInstanceName());
    GraphicComponent::loadCustomProperties(containerName);
  }
  std::vector<std::string> &order;
};

// Hand-written main and user settings files in a folder of the test's own, in place of the
// registered settings while the test runs, under the language "english".
class LayoutOverrides : public Widgets {
 protected:
  void SetUp() override {
    Widgets::SetUp();
    root = KorvaneTest::scratchDir() + "layout/";
    // A previous run may have left a changed user file, or the directory a test puts in its place,
    // so the folder starts out empty.
    std::filesystem::remove_all(root);
    mainFile = KorvaneTest::writeFile(
        root + "vrell.ini",
        "UserData_Root=" + root +
            "user/\n"
            "MainMenu_buttonNewGame_x=10\nMainMenu_buttonNewGame_x_english=20\n"
            "MainMenu_buttonPlain_x=10\n"
            "MainMenu_buttonOtherLanguage_x=10\nMainMenu_buttonOtherLanguage_x_deutsch=40\n"
            "MainMenu_buttonUser_x=10\n"
            "MainMenu_buttonHidden_visible=0\n"
            "MainMenu_buttonAll_x=1\nMainMenu_buttonAll_y=2\nMainMenu_buttonAll_w=3\n"
            "MainMenu_buttonAll_h=4\nMainMenu_buttonAll_h_english=44\n"
            "MainMenu_buttonAll_visible_english=0\n");
    userFile = KorvaneTest::writeFile(root + "user/vrelluser.ini", "MainMenu_buttonUser_x=15\n");
    // The "data" path is about to point into the scratch folder, so the real English texts are
    // copied there for loadLanguage to find.
    KorvaneTest::writeFile(root + "data/lang/english.lng",
                           KorvaneTest::readFile(KORVANE_SOURCE_DIR "/data/lang/english.lng"));
    KorvaneTest::setPathCache("data", root);
    Vrell::Game::Lang::getInstance().loadLanguage("english", false);

    Vrell::Game::Config &registered = KorvaneTest::registeredGameSettings();
    // The copy must be taken before the assignment below, which overwrites the registered object
    // in place; code holding a reference to it then sees the test's settings.
    saved = std::make_unique<Vrell::Game::Config>(registered);
    // The application path leads the bare ini names to the scratch folder. It is set just for the
    // construction and cleared right after.
    Shared::Util::Properties::setApplicationPath(root + "korvane");
    registered = Vrell::Game::Config({Vrell::Game::cfgMainGame, Vrell::Game::cfgUserGame},
                                     {"vrell.ini", "vrelluser.ini"}, {true, false});
    Shared::Util::Properties::setApplicationPath("");
    // Makes sure that saving will go to the scratch user file. A fatal failure here skips the test
    // body, while TearDown still runs and restores the settings.
    ASSERT_EQ(registered.getFilePath(true), userFile);
  }
  void TearDown() override {
    // Assigns the copy back into the same object, so references to the registered settings stay
    // valid.
    KorvaneTest::registeredGameSettings() = *saved;
    KorvaneTest::setPathCache("data", "");
    Widgets::TearDown();
  }

  std::string root, mainFile, userFile;
  std::unique_ptr<Vrell::Game::Config> saved;
};

TEST_F(LayoutOverrides, PlainKeysThenLanguageKeysOverrideTheLayoutAndMissingKeysKeepIt) {
  struct Case {
    const char *name;
    int x, y, w, h;
    bool visible;
  };
  const Case cases[] = {
      {"buttonNewGame", 20, 200, 90, 22, true},  // the language key beats the plain one
      {"buttonPlain", 10, 200, 90, 22, true},
      {"buttonOtherLanguage", 10, 200, 90, 22, true},  // only the current language counts
      {"buttonUser", 15, 200, 90, 22, true},           // the user file beats the main one
      {"buttonHidden", 300, 200, 90, 22, false},
      {"buttonAll", 1, 2, 3, 44, false},
      {"buttonNone", 300, 200, 90, 22, true},
  };
  // The registry keeps the addresses of the widgets. Holding them by unique_ptr keeps those
  // addresses fixed while the vector grows.
  std::vector<std::unique_ptr<GraphicButton>> buttons;
  for (const Case &c : cases) {
    buttons.push_back(std::make_unique<GraphicButton>("MainMenu", c.name));
    // Gives each button the same starting layout, so a value that differs afterwards must have
    // come from a settings key.
    buttons.back()->init(300, 200, 90, 22);
  }
  // Each property is looked up on its own. For "buttonAll" the plain keys give 1, 2, 3 and 4, then
  // the English height replaces the 4 with 44 and the English visibility hides the button.
  GraphicComponent::loadAllCustomProperties("MainMenu");
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    const Case &c = cases[i];
    const GraphicButton &b = *buttons[i];
    SCOPED_TRACE(c.name);
    EXPECT_EQ(std::vector<int>({b.getX(), b.getY(), b.getW(), b.getH()}),
              std::vector<int>({c.x, c.y, c.w, c.h}));
    EXPECT_EQ(b.getVisible(), c.visible);
  }
}

TEST_F(LayoutOverrides, WidgetsLoadInNameOrderAndOnlyRegisteredOnesChange) {
  std::vector<std::string> order;
  // Created in the order c, a, b, so the result a, b, c shows sorting by name and not the order of
  // registration.
  OrderedWidget c("c", order), a("a", order), b("b", order);
  GraphicComponent::loadAllCustomProperties("Order");
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));

  // A container nobody registered is tolerated: loading does nothing, saving reports false and the
  // lookup gives null.
  GraphicComponent::loadAllCustomProperties("Nowhere");
  EXPECT_FALSE(GraphicComponent::saveAllCustomProperties("Nowhere"));
  EXPECT_EQ(GraphicComponent::getGraphicComponent("Nowhere", "a"), nullptr);

  // A second widget under the same names replaces the first, which then updates the second.
  GraphicButton first("MainMenu", "buttonNewGame");
  GraphicButton second("MainMenu", "buttonNewGame");
  first.init(300, 200, 90, 22);
  second.init(300, 200, 90, 22);
  EXPECT_EQ(GraphicComponent::getGraphicComponent("MainMenu", "buttonNewGame"), &second);
  // The call goes to the widget the registry holds under that name, so "second" moves to the
  // English value 20 while "first" stays at 300.
  first.loadCustomProperties("MainMenu");
  EXPECT_EQ(first.getX(), 300);
  EXPECT_EQ(second.getX(), 20);

  GraphicButton unnamed;
  unnamed.init(300, 200, 90, 22);
  // The container has matching keys in the settings, but without an instance name no key can be
  // formed for this widget.
  unnamed.loadCustomProperties("MainMenu");
  EXPECT_EQ(unnamed.getX(), 300);
}

TEST_F(LayoutOverrides, SavingWritesTheFourIntegersIntoTheUserFileOnly) {
  const std::string mainBefore = KorvaneTest::readFile(mainFile);
  GraphicButton button("MainMenu", "buttonSave");
  button.init(11, 12, 13, 14);
  // Hiding the button makes its visibility differ from the default, so the check further down
  // would notice if it were saved.
  button.setVisible(false);
  EXPECT_TRUE(GraphicComponent::saveAllCustomProperties("MainMenu"));
  // The entry for "buttonUser" was in the file before the save and must survive it, since saving
  // adds to the user settings and does not replace them.
  const std::string user = KorvaneTest::readFile(userFile);
  for (const char *line :
       {"MainMenu_buttonSave_x=11\n", "MainMenu_buttonSave_y=12\n", "MainMenu_buttonSave_w=13\n",
        "MainMenu_buttonSave_h=14\n", "MainMenu_buttonUser_x=15\n"}) {
    EXPECT_THAT(user, HasSubstr(line));
  }
  EXPECT_THAT(user, Not(HasSubstr("visible")));
  EXPECT_THAT(user, Not(HasSubstr("english")));
  // The main file must stay identical byte for byte, although its values are part of the same
  // merged settings.
  EXPECT_EQ(KorvaneTest::readFile(mainFile), mainBefore);

  // Unnamed widgets of a container save nothing.
  GraphicButton unnamed;
  unnamed.registerGraphicComponent("Unnamed", "");
  EXPECT_FALSE(GraphicComponent::saveAllCustomProperties("Unnamed"));

  // A user file that cannot be written is no success.
  std::filesystem::remove(userFile);
  // A directory with something in it now stands where the file should be, so opening the path for
  // writing fails. The error log is captured because that failure is expected.
  std::filesystem::create_directories(userFile + "/blocked");
  KorvaneTest::errorLogWhile(
      [] { EXPECT_FALSE(GraphicComponent::saveAllCustomProperties("MainMenu")); });
}

TEST_F(Widgets, ClearingForgetsAContainerAWidgetOrEverything) {
  GraphicButton a("One", "a"), b("One", "b"), c("One", "c"), d("Two", "d");
  GraphicComponent::clearRegisteredGraphicComponent("One", "a");
  // Clearing a name that is not registered has no effect on the others: "b" is still found below.
  GraphicComponent::clearRegisteredGraphicComponent("One", "missing");
  EXPECT_EQ(GraphicComponent::getGraphicComponent("One", "a"), nullptr);
  EXPECT_EQ(GraphicComponent::getGraphicComponent("One", "b"), &b);
  GraphicComponent::clearRegisteredGraphicComponent("One", std::vector<std::string>{"b", "c"});
  EXPECT_EQ(GraphicComponent::getGraphicComponent("One", "c"), nullptr);

  GraphicButton e("One", "e");
  GraphicComponent::clearRegisteredComponents("One");
  EXPECT_EQ(GraphicComponent::getGraphicComponent("One", "e"), nullptr);
  // Clearing one container leaves the widgets of another in place.
  EXPECT_EQ(GraphicComponent::getGraphicComponent("Two", "d"), &d);

  d.setFont(nullptr);
  d.setFont3D(nullptr);
  // Both fonts were set to null, so finding the menu fonts again shows that the reload fetched
  // them from the core data.
  GraphicComponent::reloadFontsForRegisteredComponents("Two");
  EXPECT_EQ(d.getFont(), &coreData.menuFont);
  EXPECT_EQ(d.getFont3D(), &coreData.menuFont3D);

  GraphicComponent::clearRegisteredComponents();
  EXPECT_EQ(GraphicComponent::getGraphicComponent("Two", "d"), nullptr);
}

class ListBox : public Widgets {
 protected:
  void SetUp() override {
    Widgets::SetUp();
    // Arrows at 100..122 and 278..300.
    list.init(100, 300, 200, 30, Shared::Graphics::Vec3f(1, 1, 1));
  }
  // Clicks the middle of the left arrow; 315 is half way up the box, which spans 300 to 330. The
  // result says whether the click was taken.
  bool left(const std::string &prefix = "") { return list.mouseClick(110, 315, prefix); }
  bool right(const std::string &prefix = "") { return list.mouseClick(290, 315, prefix); }

  // The instance name also appears in the error text and the log lines checked below.
  GraphicListBox list{"Screen", "listBoxFaction"};
};

TEST_F(ListBox, TheArrowsStepAndWrapAndAPrefixFindsTheNextMatch) {
  EXPECT_EQ(list.getSelectedItemIndex(), -1) << "init selects nothing";
  EXPECT_FALSE(left()) << "no items";
  list.setItems({"one", "two", "three"});
  // setItems selects index 0, so one step left wraps to the last of three items, and the step
  // right after it wraps back to 0.
  EXPECT_TRUE(left());
  EXPECT_EQ(list.getSelectedItemIndex(), 2);
  EXPECT_EQ(list.getText(), "three");
  EXPECT_TRUE(right());
  EXPECT_EQ(list.getSelectedItemIndex(), 0);
  EXPECT_EQ(list.getText(), "one");
  EXPECT_FALSE(list.mouseClick(200, 315)) << "between the arrows";

  list.setItems({"Alpha", "beta", "Bravo"});
  std::vector<std::string> stepped;
  for (int i = 0; i < 3; ++i) {
    // The prefix ignores case and the search starts after the current item: from "Alpha" it finds
    // "beta", then "Bravo", then wraps past "Alpha" to "beta" again.
    right("b");
    stepped.push_back(list.getSelectedItem());
  }
  EXPECT_EQ(stepped, (std::vector<std::string>{"beta", "Bravo", "beta"}));
  // The selection is "beta" at index 1. Nothing starts with "z", so the click falls back to a
  // plain step to index 0.
  EXPECT_TRUE(left("z"));
  EXPECT_EQ(list.getSelectedItem(), "Alpha") << "no match steps back one";
  // Going left from index 0 the search meets index 2 first, so "Bravo" is found before "beta".
  EXPECT_TRUE(left("B"));
  EXPECT_EQ(list.getSelectedItem(), "Bravo") << "from 0 the search wraps to the end";

  list.setVisible(false);
  EXPECT_FALSE(right());
  EXPECT_FALSE(list.mouseMove(290, 315));
  list.setVisible(true);
  EXPECT_TRUE(list.mouseMove(290, 315));
  // The move is passed on to the arrow under the pointer, which lights up.
  EXPECT_TRUE(list.getButton2().getLighted());
}

TEST_F(ListBox, ItemsTheSelectionAndAMissingItem) {
  list.pushBackItem("Alpha");
  list.pushBackItem("beta");
  // Adding to an empty list selects the first item, and later additions leave that selection
  // alone.
  EXPECT_EQ(list.getSelectedItemIndex(), 0);
  EXPECT_EQ(list.getText(), "Alpha");
  EXPECT_TRUE(list.hasItem("beta"));
  // Looking up an item is case-sensitive, unlike the prefix search of the arrows.
  EXPECT_FALSE(list.hasItem("Beta"));
  list.setSelectedItem("beta");
  EXPECT_EQ(list.getSelectedItemIndex(), 1);
  EXPECT_EQ(list.getText(), "beta");

  // With false as second argument a missing value is ignored quietly and the selection stays;
  // without it, the call throws and logs the items.
  list.setSelectedItem("Zulu", false);
  EXPECT_EQ(list.getSelectedItemIndex(), 1);
  EXPECT_EQ(list.getText(), "beta");
  std::string error;
  // The exception is caught by the inner helper, so the outer one can finish and return the log
  // written before the throw.
  const std::string logged = KorvaneTest::errorLogWhile(
      [&] { error = KorvaneTest::errorMessageOf([&] { list.setSelectedItem("Zulu"); }); });
  EXPECT_EQ(error, "[listBoxFaction] Value not found on list box: [Zulu]");
  EXPECT_THAT(logged, HasSubstr("\ninstanceName [listBoxFaction] idx = 0 items[idx] = [Alpha]\n"));
  EXPECT_THAT(logged, HasSubstr("\ninstanceName [listBoxFaction] idx = 1 items[idx] = [beta]\n"));
  EXPECT_EQ(list.getSelectedItemIndex(), 1);

  // An index past the list shows no item and reads none.
  list.setSelectedItemIndex(5);
  // The caption still shows the last valid item, whereas getSelectedItem checks the index and
  // returns an empty string.
  EXPECT_EQ(list.getText(), "beta");
  EXPECT_EQ(list.getSelectedItem(), "");

  list.setItems({});
  EXPECT_EQ(list.getSelectedItemIndex(), -1);
  EXPECT_EQ(list.getText(), "");
  EXPECT_EQ(list.getSelectedItem(), "");
}

TEST_F(ListBox, TheArrowsFollowThePositionAndTheEditableSwitch) {
  EXPECT_EQ(list.getButton1().getText(), "<");
  EXPECT_EQ(list.getButton2().getText(), ">");
  // The right arrow is 22 wide and ends at the box's right edge: 100 + 200 - 22 = 278. After the
  // move to 400 it sits at 578.
  EXPECT_EQ(list.getButton2().getX(), 278);
  list.setX(400);
  list.setY(50);
  EXPECT_EQ(std::vector<int>({list.getButton1().getX(), list.getButton1().getY(),
                              list.getButton2().getX(), list.getButton2().getY()}),
            std::vector<int>({400, 50, 578, 50}));
  list.setItems({"one", "two"});
  list.setEditable(false);
  EXPECT_FALSE(list.getButton1().getEditable());
  // The point lies inside the right arrow at its new place, 578 to 600, so only the editable
  // switch keeps the selection at 0.
  EXPECT_FALSE(list.mouseClick(590, 65)) << "a locked list box does not step";
  EXPECT_EQ(list.getSelectedItemIndex(), 0);
}

class ScrollBar : public Widgets {
 protected:
  // Length 100 from (100, 50), 20 thick, 10 elements and 4 of them in view.
  void make(bool horizontal) {
    bar.init(100, 50, horizontal, 100, 20);
    bar.setElementCount(10);
    bar.setVisibleSize(4);
  }
  // Start and end of the slider in pixels, measured along the bar and not in window coordinates.
  std::pair<int, int> slider() const {
    return {bar.getVisibleCompPosStart(), bar.getVisibleCompPosEnd()};
  }

  GraphicScrollBar bar;
};

TEST_F(ScrollBar, TheStartIsClampedAndTheSliderFollowsIt) {
  make(true);
  EXPECT_EQ(std::make_pair(bar.getW(), bar.getH()), std::make_pair(100, 20));
  // Four of ten elements fit, so the last valid start is 10 - 4 = 6. At 10 pixels per element the
  // slider runs from 60 to 100, and the last element in view is 6 + 4 - 1 = 9.
  bar.setVisibleStart(8);
  EXPECT_EQ(bar.getVisibleStart(), 6);
  EXPECT_EQ(slider(), std::make_pair(60, 100));
  EXPECT_EQ(bar.getVisibleEnd(), 9);
  bar.setVisibleStart(-5);
  EXPECT_EQ(bar.getVisibleStart(), 0);
  EXPECT_EQ(slider(), std::make_pair(0, 40));

  make(false);
  EXPECT_EQ(std::make_pair(bar.getW(), bar.getH()), std::make_pair(20, 100));
  bar.setVisibleStart(8);
  // The start is clamped to 6 again, which is 60 pixels down from the top and thus 40 above the
  // foot; the end reaches the foot at 0. The first number is therefore the larger one.
  EXPECT_EQ(slider(), std::make_pair(40, 0)) << "counted from the top edge";

  make(true);
  bar.setElementCount(3);
  // With three elements and room for four, 3 - 4 would give a negative start; the result must be 0
  // whichever way the limits are applied.
  for (int start : {2, 1, -1}) {
    bar.setVisibleStart(start);
    EXPECT_EQ(bar.getVisibleStart(), 0) << start;
  }
  EXPECT_EQ(slider(), std::make_pair(0, 100));
  EXPECT_EQ(bar.getVisibleEnd(), 2);
}

TEST_F(ScrollBar, DraggingPutsTheSlidersMiddleUnderThePointer) {
  make(true);
  EXPECT_TRUE(bar.mouseClick(150, 60));
  EXPECT_TRUE(bar.getActivated());
  // The click is 50 along the bar and the slider is 40 long, so its start goes to 50 - 20 = 30,
  // which is element 3.
  EXPECT_EQ(bar.getVisibleStart(), 3);
  EXPECT_EQ(slider(), std::make_pair(30, 70)) << "its middle at 50 along the bar";
  EXPECT_FALSE(bar.mouseDown(190, 60));
  // The pointer is 90 along: (90 - 20) / 10 = 7, held at the last valid start 6.
  EXPECT_EQ(bar.getVisibleStart(), 6) << "clamped";
  // The pointer has left the bar, so the hit test is false, but an active drag keeps the highlight
  // until mouseUp.
  EXPECT_FALSE(bar.mouseMove(10, 10));
  EXPECT_TRUE(bar.getLighted()) << "lighted while dragging";
  bar.mouseUp(190, 60);
  EXPECT_FALSE(bar.getActivated());
  EXPECT_FALSE(bar.getLighted());
  // With the drag still active this point near the left end would pull the start down to 0, so the
  // unchanged 6 proves that mouseUp ended it.
  bar.mouseDown(110, 60);
  EXPECT_EQ(bar.getVisibleStart(), 6) << "no drag after the button went up";

  make(false);
  ASSERT_TRUE(bar.mouseClick(110, 130));  // 80 up the bar, 20 down from its top
  // Half the slider is 20, so 20 pixels below the top gives (20 - 20) / 10 = 0.
  EXPECT_EQ(bar.getVisibleStart(), 0);
  bar.mouseDown(110, 80);  // 70 down from the top: (70 - 20) / 10
  EXPECT_EQ(bar.getVisibleStart(), 5);

  make(true);
  bar.setEditable(false);
  EXPECT_FALSE(bar.mouseClick(150, 60));
  EXPECT_FALSE(bar.getActivated());
}

TEST_F(ScrollBar, ArrangeStacksTheElementsInViewFromTheFarEnd) {
  for (const bool horizontal : {true, false}) {
    SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
    make(horizontal);
    bar.setVisibleStart(6);
    std::vector<GraphicButton> elements(10);
    std::vector<GraphicComponent *> list;
    for (GraphicButton &element : elements) {
      // The position -1 marks elements that have not been placed; those outside the view must keep
      // it.
      element.init(-1, -1, 20, 10);
      list.push_back(&element);
    }
    bar.arrangeComponents(list);
    std::vector<int> places;
    for (const GraphicButton &element : elements) {
      places.push_back(horizontal ? element.getX() : element.getY());
    }
    // Elements 6 to 9 are in view. The horizontal bar ends at 200, so element 6 goes to 200 - 20 =
    // 180 and the others follow 20 lower each. The vertical bar ends at 150 and the elements are
    // 10 high, which gives 140 down to 110.
    const std::vector<int> expected =
        horizontal ? std::vector<int>{-1, -1, -1, -1, -1, -1, 180, 160, 140, 120}
                   : std::vector<int>{-1, -1, -1, -1, -1, -1, 140, 130, 120, 110};
    EXPECT_EQ(places, expected);
  }

  // A list shorter than the element count is arranged as far as it goes.
  make(true);
  bar.setVisibleStart(6);
  GraphicButton only;
  only.init(-1, -1, 20, 10);
  // Seven entries point to the same button, but the view covers 6 to 9, so just the last entry is
  // placed and the indexes past the list must not be read.
  std::vector<GraphicComponent *> shortList(7, &only);
  bar.arrangeComponents(shortList);
  EXPECT_EQ(only.getX(), 180);
}

TEST_F(ScrollBar, WithoutElementsTheSliderCoversTheWholeBar) {
  for (const bool horizontal : {true, false}) {
    SCOPED_TRACE(horizontal ? "horizontal" : "vertical");
    make(horizontal);
    bar.setVisibleStart(3);
    // Dropping the elements after a start was chosen pulls that start back to 0.
    bar.setElementCount(0);
    EXPECT_EQ(bar.getVisibleStart(), 0);
    EXPECT_EQ(slider(), horizontal ? std::make_pair(0, 100) : std::make_pair(100, 0));
    GraphicButton element;
    element.init(-1, -1, 20, 10);
    std::vector<GraphicComponent *> list{&element};
    // The list holds a widget, yet the bar counts no elements, so nothing is in view and the
    // widget is not moved.
    bar.arrangeComponents(list);
    EXPECT_EQ(std::make_pair(element.getX(), element.getY()), std::make_pair(-1, -1));
    // A negative visible size together with zero elements must still leave a click usable and the
    // start at 0.
    bar.setVisibleSize(-2);
    EXPECT_TRUE(bar.mouseClick(110, 60));
    EXPECT_EQ(bar.getVisibleStart(), 0);
  }
}

class Popup : public Widgets {
 protected:
  // Collects the left edges so that a whole column of buttons can be compared at once.
  std::vector<int> buttonXs() const {
    std::vector<int> out;
    for (const GraphicButton &b : menu.getMenuItems()) out.push_back(b.getX());
    return out;
  }
  std::vector<int> buttonYs() const {
    std::vector<int> out;
    for (const GraphicButton &b : menu.getMenuItems()) out.push_back(b.getY());
    return out;
  }

  PopupMenu menu;
};

TEST_F(Popup, ShortItemsKeepTheSizeAndHangBelowTheHeader) {
  EXPECT_EQ(std::make_pair(menu.getW(), menu.getH()), std::make_pair(350, 240));
  menu.setMenuItems("Choose", {"Yes", "No"});
  EXPECT_EQ(menu.getHeader(), "Choose");
  // The menu is centred in the window: (1000 - 350) / 2 = 325 and (750 - 240) / 2 = 255.
  EXPECT_EQ(std::vector<int>({menu.getX(), menu.getY(), menu.getW(), menu.getH()}),
            std::vector<int>({325, 255, 350, 240}));
  const int top = menu.getY() + menu.getH();
  ASSERT_EQ(menu.getMenuItems().size(), 2u);
  // Distances are taken from the top edge: the first item starts 44 below it and each further one
  // 28 lower.
  EXPECT_EQ(top - menu.getMenuItems()[0].getY(), 44);
  EXPECT_EQ(top - menu.getMenuItems()[1].getY(), 72);
  // "Yes" is 24 wide: the items are 30 wide, centred.
  EXPECT_EQ(buttonXs(), (std::vector<int>{485, 485}));
  EXPECT_EQ(menu.getMenuItems()[0].getW(), 30);
  EXPECT_EQ(menu.getMenuItems()[1].getText(), "No");
}

TEST_F(Popup, AWideItemWidensTheMenuAndManyMakeItTaller) {
  menu.setMenuItems("", {"a", std::string(50, 'w')});  // 400 wide
  // Fifty letters of 8 make 400, the items become 406 and the menu 412, again centred: (1000 -
  // 412) / 2 = 294. The items start 3 pixels inside it.
  EXPECT_EQ(std::vector<int>({menu.getX(), menu.getW()}), std::vector<int>({294, 412}));
  EXPECT_EQ(buttonXs(), (std::vector<int>{297, 297}));
  EXPECT_EQ(menu.getMenuItems()[0].getW(), 406);

  PopupMenu tall;
  tall.setMenuItems("", std::vector<std::string>(10, "item"));
  // Ten items outgrow the default height of 240. The menu stays centred at (750 - 448) / 2 = 151,
  // its top is at 599 and the first item at 599 - 44 = 555.
  EXPECT_EQ(std::vector<int>({tall.getY(), tall.getH()}), std::vector<int>({151, 448}));
  EXPECT_EQ(tall.getMenuItems()[0].getY(), 555);
  EXPECT_EQ(tall.getMenuItems()[9].getY(), 555 - 9 * 28);
}

TEST_F(Popup, MovingLaysTheButtonsOutInAColumnFromTheFoot) {
  menu.setMenuItems("", {"Yes", "No"});
  // Moving replaces the layout made by setMenuItems: the buttons become 90 wide, start 65 from the
  // left edge and rise in steps of 25 from the foot. Item 0 is now the lowest, where it was the
  // highest before.
  menu.setX(100);
  EXPECT_EQ(buttonXs(), (std::vector<int>{165, 165}));
  EXPECT_EQ(buttonYs(), (std::vector<int>{280, 305}));
  menu.setY(0);
  EXPECT_EQ(buttonYs(), (std::vector<int>{25, 50}));
  EXPECT_EQ(menu.getMenuItems()[1].getW(), 90);
  EXPECT_EQ(menu.getMenuItems()[1].getText(), "No");

  EXPECT_EQ(menu.mouseClickedMenuItem(170, 55), std::make_pair(1, std::string("No")));
  // A miss also returns index 0, so it takes the empty text to tell it from a click on the first
  // item.
  EXPECT_EQ(menu.mouseClickedMenuItem(10, 10), std::make_pair(0, std::string()));
  EXPECT_TRUE(menu.mouseClick(170, 30));
  EXPECT_FALSE(menu.mouseClick(10, 10));
  menu.setVisible(false);
  EXPECT_FALSE(menu.mouseClick(170, 30));
  EXPECT_FALSE(menu.mouseMove(170, 30));
}

TEST_F(Popup, WithLegacyFontsForcedThe2DFontMeasures) {
  auto *measured2D = dynamic_cast<FlatTest::MeasuredText *>(coreData.menuFont.getTextHandler());
  // The letter width is set through this pointer next, so the test must stop here if the core data
  // uses another kind of text handler.
  ASSERT_NE(measured2D, nullptr);
  measured2D->letterWidth = 50.0f;  // "Yes" 120 wide in 2D, 24 in 3D
  // The flag is static and affects later tests too, so it is restored directly after the one call
  // that needs it.
  const bool savedLegacy = Shared::Graphics::Font::forceLegacyFonts;
  Shared::Graphics::Font::forceLegacyFonts = true;
  menu.setMenuItems("", {"Yes"});
  Shared::Graphics::Font::forceLegacyFonts = savedLegacy;
  // Three letters of 50 at the scale 0.8 are 120 wide, plus the 6 pixels of margin.
  EXPECT_EQ(menu.getMenuItems()[0].getW(), 126);
  // Filling the menu again measures anew, now with the 3D font: 24 + 6 = 30, although the 2D
  // letters are still 50 wide.
  menu.setMenuItems("", {"Yes"});
  EXPECT_EQ(menu.getMenuItems()[0].getW(), 30);
}

}  // namespace
