/*
 * Saves a script's global variables as XML and restores them, checking the exact bytes written,
 * the values that come back and the errors for damaged files. saveToFile takes a script through
 * saveGame into an XmlTree and a file; loadFailure takes a file through an XmlTree into loadGame
 * and returns the error text. evaluate looks into a script by running a chunk that calls report,
 * which appends to the shared list reported. A script therefore needs report registered before
 * evaluate can use it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lua/lua_arguments.h"
#include "lua/lua_script.h"
#include "platform/common/korvane_runtime_error.h"
#include "support/test_support.h"
#include "xml/xml_parser.h"

using Shared::Lua::LuaArguments;
using Shared::Lua::LuaHandle;
using Shared::Lua::LuaScript;
using Shared::Platform::korvane_runtime_error;
using Shared::Xml::TagReplacementMap;
using Shared::Xml::xmlEngineRapidXml;
using Shared::Xml::XmlTree;
using testing::HasSubstr;

namespace {

std::vector<std::string> reported;

int report(LuaHandle *L) {
  LuaArguments args(L);
  reported.push_back(args.getString(-1));
  return args.getReturnCount();
}

const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n";

class LuaScriptSaveTest : public testing::Test {
 protected:
  void SetUp() override {
    Shared::Platform::disableBacktrace = true;
    reported.clear();
  }
  void TearDown() override {
    // The sandbox switch is static and so outlives a script; it is put back here even when the
    // test that changed it ends early.
    LuaScript::setDisableSandbox(false);
    Shared::Platform::disableBacktrace = false;
  }

  // Saves the script's variables under a "saved" root into a file and returns its bytes.
  static std::string saveToFile(LuaScript &script, const std::string &path) {
    XmlTree tree(xmlEngineRapidXml);
    // init makes the root element; saveGame hangs one LuaScript element per saved variable under
    // it, and without variables the root stays empty.
    tree.init("saved");
    script.saveGame(tree.getRootNode());
    tree.save(path);
    return KorvaneTest::readFile(path);
  }

  static std::string evaluate(LuaScript &script, const std::string &expression) {
    reported.clear();
    // loadCode runs the chunk at once, so the answer is there when it returns. tostring lets one
    // list of strings carry booleans and numbers too; an error in the expression leaves as an
    // exception.
    script.loadCode("report(tostring(" + expression + "))", "check");
    return reported.empty() ? "" : reported[0];
  }

  static std::string loadFailure(LuaScript &script, const std::string &path) {
    XmlTree tree(xmlEngineRapidXml);
    tree.load(path, TagReplacementMap());
    try {
      // Only the restore is inside the try, so an exception from load reaches gtest instead of
      // passing for a refusal.
      script.loadGame(tree.getRootNode());
    } catch (const korvane_runtime_error &e) {
      const std::string text = e.what();
      return text.substr(0, text.find("\nStack Trace:"));
    }
    return "no error";
  }
};

TEST_F(LuaScriptSaveTest, SavedFormIsFixed) {
  struct Case {
    const char *code;
    const char *elements;  // the saved file's bytes between the root's tags
  };
  // value_type and key_type hold Lua's own type numbers: 1 boolean, 3 number, 4 string, 5 table.
  // Booleans have two spellings: true or false as a variable's value, but 1 or 0 inside a table,
  // for keys and values alike. 1/3 needs seventeen digits to read back as the same double, while
  // -1.5 stays short.
  const Case cases[] = {
      {"count = 5", "\t<LuaScript variable=\"count\" value=\"5\" value_type=\"3\"/>\n"},
      {"ratio = -1.5", "\t<LuaScript variable=\"ratio\" value=\"-1.5\" value_type=\"3\"/>\n"},
      {"big = 2^40 * 1000",
       "\t<LuaScript variable=\"big\" value=\"1.099511627776e+15\" value_type=\"3\"/>\n"},
      {"huge = 1e300", "\t<LuaScript variable=\"huge\" value=\"1e+300\" value_type=\"3\"/>\n"},
      // Fourteen digits would lose these: the saved text carries as many as reading back needs.
      {"third = 1/3",
       "\t<LuaScript variable=\"third\" value=\"0.33333333333333331\" value_type=\"3\"/>\n"},
      {"exact = 2^53",
       "\t<LuaScript variable=\"exact\" value=\"9007199254740992\" value_type=\"3\"/>\n"},
      {"name = 'Ann \"&<'",
       "\t<LuaScript variable=\"name\" value='Ann \"&amp;&lt;' value_type=\"4\"/>\n"},
      {"alive = false", "\t<LuaScript variable=\"alive\" value=\"false\" value_type=\"1\"/>\n"},
      {"empty = {}", "\t<LuaScript variable=\"empty\" value=\"\" value_type=\"5\"/>\n"},
      {"list = {10, 'x'}",
       "\t<LuaScript variable=\"list\" value_type=\"5\">\n"
       "\t\t<Table key_type=\"3\" key=\"1\" value=\"10\" value_type=\"3\"/>\n"
       "\t\t<Table key_type=\"3\" key=\"2\" value=\"x\" value_type=\"4\"/>\n"
       "\t</LuaScript>\n"},
      {"flags = {ready = true, [false] = 0.25}",
       "\t<LuaScript variable=\"flags\" value_type=\"5\">\n"
       "\t\t<Table key_type=\"1\" key=\"0\" value=\"0.25\" value_type=\"3\"/>\n"
       "\t\t<Table key_type=\"4\" key=\"ready\" value=\"1\" value_type=\"1\"/>\n"
       "\t</LuaScript>\n"},
      // Neither functions, names with a leading underscore, nor tables holding tables are saved.
      {"function onTick() end _hidden = 1 nested = {{1}} mixed = {1, print}", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    // A new script per case keeps earlier variables out of the file. report is a global too, yet
    // being a function it is not saved.
    LuaScript script;
    script.registerFunction(report, "report");
    script.loadCode(c.code, "variables");
    // With nothing to save the root is written as a self-closing tag, so the text has no line for
    // a closing one.
    const std::string expected = std::string(c.elements).empty()
                                     ? declaration + "<saved/>\n\n"
                                     : declaration + "<saved>\n" + c.elements + "</saved>\n\n";
    EXPECT_EQ(saveToFile(script, "format.xml"), expected);
  }
}

TEST_F(LuaScriptSaveTest, SeveralVariablesSaveInTraversalOrder) {
  LuaScript script;
  // Sorted names would put title first; the file follows the walk over the globals table instead,
  // and that order is part of what is fixed here.
  script.loadCode("wave = 3 title = 'Dusk' won = true", "variables");
  EXPECT_EQ(saveToFile(script, "several.xml"),
            declaration +
                "<saved>\n"
                "\t<LuaScript variable=\"wave\" value=\"3\" value_type=\"3\"/>\n"
                "\t<LuaScript variable=\"title\" value=\"Dusk\" value_type=\"4\"/>\n"
                "\t<LuaScript variable=\"won\" value=\"true\" value_type=\"1\"/>\n"
                "</saved>\n\n");
}

TEST_F(LuaScriptSaveTest, VariablesRoundTripThroughASavedFile) {
  struct Case {
    const char *assignment;
    const char *check;  // true in the restored script
  };
  // Some checks avoid a plain ==: it holds between -0.0 and 0, so the sign is seen through
  // 1/negZero, and NaN is the one value unequal to itself. record['3'] == nil shows that the
  // number key 3 does not come back as a string. The last rows expect nil because those variables
  // are left out of the file.
  const Case cases[] = {
      {"count = 5", "count == 5"},
      {"ratio = 1.5", "ratio == 1.5"},
      {"third = 1/3", "third == 1/3"},
      {"tiny = -0.1", "tiny == -0.1"},
      {"maxExact = 2^53", "maxExact == 2^53"},
      {"below32 = -2^31 - 1", "below32 == -2147483649"},
      {"big = 1.7976931348623157e308", "big == 1.7976931348623157e308"},
      {"negZero = -0.0", "1/negZero == -math.huge"},
      {"inf = math.huge", "inf == math.huge"},
      {"notANumber = 0/0", "type(notANumber) == 'number' and notANumber ~= notANumber"},
      {"word = 'Ann \"&<>\\'\\t\\nx'", "word == 'Ann \"&<>\\'\\t\\nx'"},
      {"blank = ''", "blank == ''"},
      {"accent = 'caf\\195\\169'", "accent == 'caf\\195\\169'"},
      {"truth = true", "truth == true"},
      {"lie = false", "lie == false"},
      {"empty = {}", "type(empty) == 'table' and next(empty) == nil"},
      {"list = {10, 20}", "#list == 2 and list[1] == 10 and list[2] == 20"},
      {"record = {name = 'x', hp = 2.75, ok = true, off = false, [3] = 'c', [true] = 'k'}",
       "record.name == 'x' and record.hp == 2.75 and record.ok == true and record.off == false "
       "and record[3] == 'c' and record['3'] == nil and record[true] == 'k'"},
      {"fractionKey = {[0.1] = 1}", "fractionKey[0.1] == 1"},
      {"nested = {{1}}", "nested == nil"},
      {"withFunction = {1, print}", "withFunction == nil"},
      {"_hidden = 7", "_hidden == nil"},
      {"function onTick() end", "onTick == nil"},
  };
  LuaScript saver;
  // All assignments go into one state and one file, so each case needs a variable name of its own.
  for (const Case &c : cases) saver.loadCode(c.assignment, "variables");
  saveToFile(saver, "round_trip.xml");

  XmlTree tree(xmlEngineRapidXml);
  tree.load("round_trip.xml", TagReplacementMap());
  // A state that never ran the assignments: the values the checks find can only have come from the
  // file.
  LuaScript restored;
  restored.registerFunction(report, "report");
  restored.loadGame(tree.getRootNode());
  for (const Case &c : cases) EXPECT_EQ(evaluate(restored, c.check), "true") << c.assignment;

  // A later value of the same name wins.
  KorvaneTest::writeFile("twice.xml",
                         "<saved><LuaScript variable=\"twice\" value=\"1\" value_type=\"3\"/>"
                         "<LuaScript variable=\"twice\" value=\"2\" value_type=\"3\"/></saved>");
  XmlTree twice(xmlEngineRapidXml);
  twice.load("twice.xml", TagReplacementMap());
  restored.loadGame(twice.getRootNode());
  EXPECT_EQ(evaluate(restored, "twice"), "2");
}

TEST_F(LuaScriptSaveTest, DamagedSavesAreRefusedAndChangeNothing) {
  struct Case {
    const char *element;
    const char *message;
  };
  // Type 2 is light userdata, which has no saved form, and 5 is refused for keys and for values
  // inside a table, so tables go one level deep. 1e999 overflows a double, NaN cannot be a Lua
  // table key, and a boolean inside a table is stored as 1 or 0, hence the failed int conversion
  // of true.
  const Case cases[] = {
      {"<LuaScript variable=\"v\" value=\"1\" value_type=\"2\"/>",
       "Can not restore the saved Lua variable [v]: unknown value_type 2"},
      {"<LuaScript variable=\"v\" value=\"1\" value_type=\"99999\"/>",
       "Can not restore the saved Lua variable [v]: unknown value_type 99999"},
      {"<LuaScript variable=\"v\" value=\"1\" value_type=\"three\"/>",
       "Error converting from string to int, found: [three]"},
      {"<LuaScript variable=\"v\" value=\"1\"/>",
       "\"LuaScript\" node doesn't have a attribute named \"value_type\""},
      {"<LuaScript value=\"1\" value_type=\"3\"/>",
       "\"LuaScript\" node doesn't have a attribute named \"variable\""},
      {"<LuaScript variable=\"v\" value_type=\"3\"/>",
       "\"LuaScript\" node doesn't have a attribute named \"value\""},
      {"<LuaScript variable=\"v\" value=\"1.5x\" value_type=\"3\"/>",
       "Can not restore the saved Lua variable [v]: value is not a number: [1.5x]"},
      {"<LuaScript variable=\"v\" value=\"\" value_type=\"3\"/>",
       "Can not restore the saved Lua variable [v]: value is not a number: []"},
      {"<LuaScript variable=\"v\" value=\"1e999\" value_type=\"3\"/>",
       "Can not restore the saved Lua variable [v]: value is not a number: [1e999]"},
      {"<LuaScript variable=\"v\" value=\" 5\" value_type=\"3\"/>",
       "Can not restore the saved Lua variable [v]: value is not a number: [ 5]"},
      {"<LuaScript variable=\"v\" value=\"yes\" value_type=\"1\"/>",
       "Not a valid bool value (true or false): value: yes"},
      {"<LuaScript variable=\"v\" value_type=\"5\"><Table key_type=\"5\" key=\"\" value=\"1\" "
       "value_type=\"3\"/></LuaScript>",
       "Can not restore the saved Lua variable [v]: unknown key_type 5"},
      {"<LuaScript variable=\"v\" value_type=\"5\"><Table key_type=\"3\" key=\"1\" value=\"\" "
       "value_type=\"5\"><Table key_type=\"3\" key=\"1\" value=\"1\" value_type=\"3\"/></Table>"
       "</LuaScript>",
       "Can not restore the saved Lua variable [v]: unknown value_type 5"},
      {"<LuaScript variable=\"v\" value_type=\"5\"><Table key_type=\"3\" key=\"nan\" value=\"1\" "
       "value_type=\"3\"/></LuaScript>",
       "Can not restore the saved Lua variable [v]: a table key is not a number"},
      {"<LuaScript variable=\"v\" value_type=\"5\"><Table key_type=\"3\" key=\"1\" value=\"true\" "
       "value_type=\"1\"/></LuaScript>",
       "Error converting from string to int, found: [true]"},
      {"<LuaScript variable=\"v\" value_type=\"5\"><Table key_type=\"4\" key=\"a\" "
       "value_type=\"4\"/></LuaScript>",
       "\"Table\" node doesn't have a attribute named \"value\""},
      {"<LuaScript variable=\"v\" value_type=\"5\"><Table key_type=\"4\" key=\"a\" value=\"x\" "
       "value_type=\"3\"/></LuaScript>",
       "Can not restore the saved Lua variable [v]: value is not a number: [x]"},
  };
  LuaScript script;
  script.registerFunction(report, "report");
  // Both variables start with known values, and one state serves all cases, so a change slipped in
  // by one case would also show in the next.
  script.loadCode("v = 'before' earlier = 'before'", "variables");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.element);
    // A sound variable ahead of the bad one is not restored either.
    KorvaneTest::writeFile("damaged.xml",
                           "<saved><LuaScript variable=\"earlier\" value=\"after\" "
                           "value_type=\"4\"/>" +
                               std::string(c.element) + "</saved>");
    EXPECT_EQ(loadFailure(script, "damaged.xml"), c.message);
    // The file's first element is sound and would set earlier to after, so this answer means that
    // neither variable was touched.
    EXPECT_EQ(evaluate(script, "v .. ' ' .. earlier"), "before before");
  }
}

TEST_F(LuaScriptSaveTest, ScriptErrorWhileRestoringIsReportedAndTheStateStaysUsable) {
  // Switched before the script is constructed, because its chunk replaces the metatable of _G.
  LuaScript::setDisableSandbox(true);
  LuaScript script;
  script.registerFunction(report, "report");
  // __newindex fires only for names missing from _G: assigning v raises the error, while report,
  // already registered, can still be called. The chunk name =lock gives the prefix lock:1: in the
  // message.
  script.loadCode("setmetatable(_G, {__newindex = function() error('globals are locked') end})",
                  "=lock");
  KorvaneTest::writeFile("locked.xml",
                         "<saved><LuaScript variable=\"v\" value=\"1\" value_type=\"3\"/></saved>");
  EXPECT_EQ(loadFailure(script, "locked.xml"),
            "Error restoring the saved Lua variables: Runtime error: lock:1: globals are locked");
  // Nothing of the failed restores is left on the Lua stack.
  for (int i = 0; i < 1000; ++i)
    ASSERT_THAT(loadFailure(script, "locked.xml"), HasSubstr("locked"));
  // rawget reads _G itself, past any metatable. If v had been stored the expression would give
  // false; otherwise 1 + 1 shows that code still runs.
  EXPECT_EQ(evaluate(script, "rawget(_G, 'v') == nil and 1 + 1"), "2");
}

}  // namespace
