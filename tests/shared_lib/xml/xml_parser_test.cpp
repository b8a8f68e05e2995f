/*
 * Exercises XmlTree from the outside, chiefly with the RapidXml engine: documents are written to
 * the scratch folder, loaded, changed and saved, then trees, file bytes and error texts are
 * compared. Documents that must load go through loadText; loadErrorOf gives the text of a refusal,
 * which loadError can spell out in full. A live tree holds the path it loaded, on the thread that
 * loaded it, so the order in which trees are created, cleared and destroyed matters throughout.
 * The fixture turns stack traces off, so that an error text ends the same way on each run.
 */
#include "xml/xml_parser.h"

#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/korvane_runtime_error.h"
#include "shared_lib/xml/xml_test_fixture.h"
#include "support/test_support.h"
#include "util/properties.h"
#include "util/system_flags.h"

namespace {

using Shared::Platform::korvane_runtime_error;
using Shared::Xml::maxXmlElementDepth;
using Shared::Xml::TagReplacementMap;
using Shared::Xml::xmlEngineRapidXml;
using Shared::Xml::XmlNode;
using Shared::Xml::XmlTree;

using XmlTestFixture::nested;
using XmlTestFixture::noTags;
using XmlTestFixture::noTrace;

// A named array because a string literal can't be a template argument. The trailing slash is
// needed: scratch() joins folder and file name without adding one.
constexpr char scratchFolder[] = "xml/";
class XmlTreeTest : public XmlTestFixture::ScratchTest<scratchFolder> {};

// Runs the action and returns its error text, with "Line: 123" turned into "Line: N" so that edits
// to the sources don't break comparisons. Only korvane_runtime_error is caught; another exception
// type escapes and fails the calling test.
std::string errorOf(const std::function<void()> &action) {
  try {
    action();
  } catch (const korvane_runtime_error &e) {
    // Line numbers are not part of the contract.
    return std::regex_replace(std::string(e.what()), std::regex("Line: [0-9]+"), "Line: N");
  }
  return "(no error)";
}

// The tree is local to the action, so it is gone before the text is returned. A failed load here
// therefore doesn't keep the path held for the next call.
std::string loadErrorOf(const std::string &path) {
  return errorOf([&] {
    XmlTree tree(xmlEngineRapidXml);
    tree.load(path, noTags);
  });
}

// The text of a failed load whose cause is the given text. It holds one trace: the cause's own
// when the cause is one of ours, else the one the load adds.
std::string loadError(const std::string &path, const std::string &cause) {
  return "In [xml_io_rapid.cpp::Shared::Xml::XmlIoRapid::load Line: N] Exception while "
         "loading: [" +
         path + "], msg:\n" + cause + noTrace;
}

// The returned tree keeps its path on the load stack while it lives, so a caller must not load the
// same path again on that thread until it lets go of the pointer.
std::unique_ptr<XmlTree> loadText(const std::string &path, const std::string &content,
                                  const TagReplacementMap &tags = noTags) {
  KorvaneTest::writeFile(path, content);
  auto tree = std::make_unique<XmlTree>(xmlEngineRapidXml);
  tree->load(path, tags);
  return tree;
}

TEST_F(XmlTreeTest, SavedFileMatchesTheGoldenBytes) {
  const std::string golden =
      KorvaneTest::readFile(KorvaneTest::fixturePath("xml/saved_game_golden.xml"));
  // Stops the test at once when the golden text is empty, as the comparisons below would then say
  // nothing about the saved form.
  ASSERT_FALSE(golden.empty());

  XmlTree built(xmlEngineRapidXml);
  built.init("korvane-saved-game");
  XmlNode *root = built.getRootNode();
  root->addAttribute("version", "1.0");
  root->addAttribute("title", "Tom & Jerry <3>");
  XmlNode *world = root->addChild("world", "texts are never written");
  world->addAttribute("frame", "120");
  world->addAttribute("note", "it's");
  XmlNode *unit = world->addChild("unit");
  unit->addAttribute("id", "1");
  // Both quote kinds and the three markup characters in one value, so the writer can't get by with
  // merely choosing the other quote as delimiter.
  unit->addAttribute("name", "say \"hi\" 'x' <>&");
  world->addChild("unit")->addAttribute("id", "2");
  root->addChild("empty");
  built.save(scratch("built.xml"));
  EXPECT_EQ(KorvaneTest::readFile(scratch("built.xml")), golden);

  // A file with a byte-order mark, comments, a document type, texts, CDATA, entities and both
  // quote styles loads into the same tree and is written back in the one saved form.
  XmlTree loaded(xmlEngineRapidXml);
  loaded.load(KorvaneTest::fixturePath("xml/saved_game_input.xml"), noTags);
  // A parent puts a blank after each child, and a group itself ends in ") ". That is why two
  // blanks stand between the group of world and the name empty.
  EXPECT_EQ(loaded.getRootNode()->getTreeString(),
            "korvane-saved-game (world (unit unit )  empty ) ");
  EXPECT_EQ(loaded.getRootNode()->getChild("world")->getChild("unit")->getText(),
            "kept in memory only");
  loaded.save(scratch("resaved.xml"));
  EXPECT_EQ(KorvaneTest::readFile(scratch("resaved.xml")), golden);

  // Saving what was saved changes nothing.
  XmlTree again(xmlEngineRapidXml);
  // The tree that wrote resaved.xml is still alive here. This load works because saving to a path,
  // unlike loading from it, doesn't put it on the load stack.
  again.load(scratch("resaved.xml"), noTags);
  again.save(scratch("resaved2.xml"));
  EXPECT_EQ(KorvaneTest::readFile(scratch("resaved2.xml")), golden);
}

// A loaded tree keeps its attributes where the load put them: adding, changing and removing
// afterwards moves none of the ones handed out.
TEST_F(XmlTreeTest, LoadedNodesKeepTheirPointersThroughChanges) {
  TagReplacementMap tags = {{"{T}", "/tt"}};
  auto tree = loadText(scratch("kept.xml"),
                       "<r a=\"1\" b=\"{T}/b\"><c n=\"1\"/><d/><c n=\"2\"/><e n=\"3\"/></r>", tags);
  XmlNode *root = tree->getRootNode();
  Shared::Xml::XmlAttribute *a = root->getAttribute("a");
  Shared::Xml::XmlAttribute *b = root->getAttribute("b");
  XmlNode *e = root->getChild("e");
  std::vector<Shared::Xml::XmlAttribute *> added;
  // A hundred additions go far beyond the two loaded attributes, so storage that moved its
  // elements while growing would leave a and b dangling or at other addresses.
  for (int i = 0; i < 100; ++i) added.push_back(root->addAttribute("x" + std::to_string(i), "v"));
  a->setValue("changed, and longer than any text kept inline");
  // The two c elements stand on either side of d, so the removal has to close gaps before e. The
  // pointer to e taken earlier must still be the one getChild returns.
  EXPECT_EQ(root->removeChildrenByName("c"), 2);

  // Two loaded attributes and 100 added ones: a and b keep indexes 0 and 1, x0 follows at 2 and
  // x99 ends at 101.
  EXPECT_EQ(root->getAttributeCount(), 102u);
  EXPECT_EQ(root->getAttributeAt(0), a);
  EXPECT_EQ(root->getAttributeAt(1), b);
  EXPECT_EQ(root->getAttributeAt(2), added[0]);
  EXPECT_EQ(root->getAttributeAt(101), added[99]);
  EXPECT_EQ(root->getAttribute("x57"), added[57]);
  EXPECT_EQ(a->getValue(), "changed, and longer than any text kept inline");
  EXPECT_EQ(b->getValue("data/"), "/tt/b");  // expanded: never prefixed
  EXPECT_EQ(root->getChild("e"), e);
  EXPECT_EQ(e->getAttribute("n")->getIntValue(), 3);
  EXPECT_EQ(root->getTreeString(), "r (d e ) ");
}

// Pins which texts reach a node. An element with a child element has an empty text, even when
// characters surround the child, and a CDATA section adds none. Blanks and line breaks in a
// childless element are kept as written.
TEST_F(XmlTreeTest, ElementTextsAndValuesAsParsed) {
  struct Case {
    const char *content;
    const char *rootName;
    const char *text;
    std::size_t children;
  };
  // Comments are cut before parsing, so "x<!-- cut -->y" reaches the parser as one run, "xy". The
  // reference &#xE9; is code point 233 and becomes the two UTF-8 bytes C3 A9, while the unknown
  // &nope; stays as it is written.
  const std::vector<Case> cases = {
      {"<a>\n  hi\n</a>", "a", "\n  hi\n", 0},
      {"<a>x<b/>y</a>", "a", "", 1},
      {"<a><![CDATA[x]]></a>", "a", "", 0},
      {"<a>&lt;&#65;&#x42;&amp;&quot;&apos;&gt;</a>", "a", "<AB&\"'>", 0},
      {"<a>&#xE9;&nope;</a>", "a", "\xC3\xA9&nope;", 0},
      {"<!--c--><a/>", "a", "", 0},
      {"<a>x<!-- cut -->y</a>", "a", "xy", 0},
      {"<a>  <b/></a>", "a", "", 1},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?><a>t</a>", "a", "t", 0},
      {"<a>x</b>", "a", "x", 0},  // closing tags are not compared
      {"<a>{T}/y</a>", "a", "z/y", 0},
  };
  const TagReplacementMap tags = {{"{T}", "z"}};
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    // The counter gives each case a file of its own: text0.xml, text1.xml and so on.
    auto tree = loadText(scratch("text" + std::to_string(index++) + ".xml"), c.content, tags);
    const XmlNode *root = tree->getRootNode();
    EXPECT_EQ(root->getName(), c.rootName);
    EXPECT_EQ(root->getText(), c.text);
    EXPECT_EQ(root->getChildCount(), c.children);
  }

  auto tree = loadText(scratch("attributes.xml"),
                       "<a p='{T}/x' q=\"1 &lt; 2\" r='' s=\"$COMMONDATAPATH/c\"/>", tags);
  const XmlNode *root = tree->getRootNode();
  // With {T} mapped to z, "{T}/x" becomes "z/x", and an expanded value takes no prefix. The value
  // of s takes none either, although this map has no entry for $COMMONDATAPATH.
  EXPECT_EQ(root->getAttribute("p")->getValue("prefix/"), "z/x");
  EXPECT_EQ(root->getAttribute("q")->getValue(), "1 < 2");
  EXPECT_EQ(root->getAttribute("r")->getValue(), "");
  EXPECT_EQ(root->getAttribute("s")->getValue("prefix/"), "$COMMONDATAPATH/c");
}

TEST_F(XmlTreeTest, VerboseLoadTimesEveryStep) {
  const std::string path = KorvaneTest::writeFile(scratch("verbose.xml"), "<a><b/></a>");
  // The flag is global to the program, so it is switched off again right after the load, before
  // the expectations run.
  Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED = true;
  testing::internal::CaptureStdout();
  XmlTree tree(xmlEngineRapidXml);
  tree.load(path, noTags);
  const std::string printed = testing::internal::GetCapturedStdout();
  Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED = false;
  EXPECT_NE(printed.find("Using RapidXml to load file [" + path + "]\n"), std::string::npos)
      << printed;
  // Opened, sized, read, comments cut, parsed, converted.
  const std::regex timing(
      "In \\[xml_io_rapid\\.cpp::Shared::Xml::XmlIoRapid::load Line: [0-9]+\\] took msecs: "
      "[0-9]+\n");
  // The iterator steps through the matches one after another, so the distance to the end iterator
  // is the number of timing lines. A step added to or dropped from the load changes this count.
  EXPECT_EQ(std::distance(std::sregex_iterator(printed.begin(), printed.end(), timing),
                          std::sregex_iterator()),
            6)
      << printed;
}

TEST_F(XmlTreeTest, LoadsWithTheStandardTagMap) {
  Shared::Util::Properties::setTechtreePath("/games/tt");
  // The replacement ends in a slash and the document writes another after the tag, so
  // "$COMMONDATAPATH/s.wav" becomes "/games/tt/commondata//s.wav". The doubled slash is expected
  // below and isn't folded into one.
  const TagReplacementMap extra = {{"$COMMONDATAPATH", "/games/tt/commondata/"}};
  const TagReplacementMap tags = Shared::Util::Properties::buildTagReplacementMap(&extra);
  auto tree = loadText(scratch("tags.xml"),
                       "<unit model='{TECHTREEPATH}/m.g3d' sound='$COMMONDATAPATH/s.wav' "
                       "image='images/i.png'>{TECHTREEPATH}/text</unit>",
                       tags);
  const XmlNode *root = tree->getRootNode();
  EXPECT_EQ(root->getAttribute("model")->getValue("units/"), "/games/tt/m.g3d");
  EXPECT_EQ(root->getAttribute("sound")->getValue("units/"), "/games/tt/commondata//s.wav");
  // No tag was replaced in this value, so the prefix is put before it. The model and sound values
  // above were expanded and ignore the same prefix.
  EXPECT_EQ(root->getAttribute("image")->getValue("units/"), "units/images/i.png");
  EXPECT_EQ(root->getText(), "/games/tt/text");
  // The techtree path is shared by the whole program; clearing it keeps this test's folder out of
  // the tests that run later.
  Shared::Util::Properties::setTechtreePath("");
}

// Compares whole error texts, including the wrapper and the closing trace line, so a changed word,
// a lost path or a second wrapping shows up. Load errors come first, then engine choice and
// saving.
TEST_F(XmlTreeTest, ErrorTexts) {
  const std::string folder = scratch("a-folder");
  std::filesystem::create_directories(folder);
  struct Case {
    const char *label;
    std::string content;  // written to the file unless missing
    bool missing;
    std::string cause;
  };
  // The empty file is refused by its size before any parsing, while the one with only a
  // declaration and a comment gets through the parser and fails for want of a root element. In "no
  // semicolon" the digits 65 run into "<", and in "bad entity" the number is one above the last
  // code point, 10FFFF.
  const std::vector<Case> cases = {
      {"missing", "", true, "Can not open file: [" + scratch("missing.xml") + "]"},
      {"empty", "", false, "Invalid file size for file: [" + scratch("empty.xml") + "] size = 0"},
      {"declaration only", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", false,
       "XML structure seems to be corrupt!"},
      {"no end", "<a><b/>", false, "unexpected end of data"},
      {"open comment", "<a/><!-- never closed", false, "unexpected end of data"},
      {"text first", "hello", false, "expected <"},
      {"no tag end", "<a b='1'", false, "expected >"},
      {"no name", "<>", false, "expected element name"},
      {"no equals", "<a b></a>", false, "expected ="},
      {"no quote", "<a b=1/>", false, "expected ' or \""},
      {"no semicolon", "<a>&#65</a>", false, "expected ;"},
      {"bad entity", "<a>&#x110000;</a>", false, "invalid numeric character entity"},
      {"too deep", nested(maxXmlElementDepth + 1), false,
       "XML elements nested deeper than 512 levels"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    // The causes for the missing and the empty file quote their paths, so these two names must
    // match the ones used in the table. The others may be named after their label.
    const std::string path =
        scratch(std::string(c.label) == "missing" ? "missing.xml"
                : std::string(c.label) == "empty" ? "empty.xml"
                                                  : "error-" + std::string(c.label) + ".xml");
    if (!c.missing) KorvaneTest::writeFile(path, c.content);
    EXPECT_EQ(loadErrorOf(path), loadError(path, c.cause));
  }
  EXPECT_EQ(loadErrorOf(folder),
            loadError(folder, "Can not open file: [" + folder + "] as it is a folder!"));

  // The constructor itself refuses an unknown engine number, before there is any path, so this
  // text has no load or save wrapper around it.
  EXPECT_EQ(errorOf([] { XmlTree tree(2); }), "Invalid XML parser engine: 2" + noTrace);
  // Neither init nor load has run, so the tree has no root. The save must notice this before it
  // creates the target, which is what the exists check below confirms.
  XmlTree unstarted(xmlEngineRapidXml);
  const std::string target = scratch("never.xml");
  EXPECT_EQ(errorOf([&] { unstarted.save(target); }),
            "Exception while saving [" + target + "] msg: node == NULL during save!" + noTrace);
  EXPECT_FALSE(std::filesystem::exists(target));
  XmlTree started(xmlEngineRapidXml);
  started.init("r");
  const std::string noFolder = scratch("no/such/folder/f.xml");
  EXPECT_EQ(errorOf([&] { started.save(noFolder); }), "Exception while saving [" + noFolder +
                                                          "] msg: Can not open file: [" + noFolder +
                                                          "]" + noTrace);
  // The target is an existing folder. The save has to fail and leave it a folder, not replace it
  // with a file.
  EXPECT_EQ(
      errorOf([&] { started.save(folder); }),
      "Exception while saving [" + folder + "] msg: Can not open file: [" + folder + "]" + noTrace);
  EXPECT_TRUE(std::filesystem::is_directory(folder));
}

// A wrapped error keeps the first stack trace and adds none, with real traces as well.
TEST_F(XmlTreeTest, AWrappedErrorHoldsOneStackTrace) {
  // Undoes what SetUp did, because this test needs real traces; TearDown leaves the setting at
  // this same value.
  Shared::Platform::disableBacktrace = false;
  // Counts the trace headings in a text by searching again from one character after each hit,
  // until find reports no more.
  const auto traceCount = [](const std::string &text) {
    int count = 0;
    for (std::size_t at = text.find("Stack Trace:"); at != std::string::npos;
         at = text.find("Stack Trace:", at + 1)) {
      ++count;
    }
    return count;
  };
  const std::string missing = scratch("missing.xml");
  const std::string noFolder = scratch("no/such/folder/f.xml");
  for (const int engine : {xmlEngineRapidXml, Shared::Xml::xmlEngineXerces}) {
    SCOPED_TRACE(engine);
    // Inside this loop the local string hides the loadText helper of the same name.
    const std::string loadText = errorOf([&] {
      XmlTree tree(engine);
      tree.load(missing, noTags);
    });
    EXPECT_NE(loadText.find(missing), std::string::npos) << loadText;
    EXPECT_EQ(traceCount(loadText), 1) << loadText;

    const std::string saveText = errorOf([&] {
      XmlTree tree(engine);
      tree.init("r");
      tree.save(noFolder);
    });
    EXPECT_NE(saveText.find("Exception while saving"), std::string::npos) << saveText;
    EXPECT_EQ(traceCount(saveText), 1) << saveText;
  }
  // A cause without a trace of its own gets the wrapper's.
  KorvaneTest::writeFile(scratch("broken.xml"), "<a>");
  EXPECT_EQ(traceCount(loadErrorOf(scratch("broken.xml"))), 1);
}

TEST_F(XmlTreeTest, NestingUpToTheLimitLoads) {
  auto tree = loadText(scratch("deep.xml"), nested(maxXmlElementDepth));
  const XmlNode *node = tree->getRootNode();
  // The root is level one, so the walk down the first children ends with exactly the number of
  // elements that nested() wrote.
  int depth = 1;
  while (node->getChildCount() > 0) {
    node = node->getChildAt(0);
    ++depth;
  }
  EXPECT_EQ(depth, maxXmlElementDepth);
  // Empty elements count as a level too, and markup inside values or skipped sections does not.
  const std::string inner = nested(maxXmlElementDepth - 1);
  // Each opening tag "<n>" is three characters long, so this offset lies between the last opening
  // and the first closing tag. With a limit of 512 it is 3 * 511 = 1533; r, the 511 elements and
  // the leaf make 513 levels, one too many.
  const std::size_t opens = 3 * (maxXmlElementDepth - 1);
  const std::string leafTooDeep = inner.substr(0, opens) + "<leaf/>" + inner.substr(opens);
  EXPECT_NE(loadErrorOf(KorvaneTest::writeFile(scratch("leaf.xml"), "<r>" + leafTooDeep + "</r>"))
                .find("nested deeper"),
            std::string::npos);
  // The element r and the inner nesting use up the limit exactly. Counting even one of the tags
  // inside the value, the CDATA section, the document type or the instruction would push the file
  // over it and make the load fail.
  std::string hidden = "<r v='<a><a><a>'><![CDATA[<b><b>]]><!DOCTYPE x [<!ELEMENT c>]><?p <d>?>";
  hidden += inner + "</r>";
  EXPECT_EQ(loadText(scratch("hidden.xml"), hidden)->getRootNode()->getName(), "r");
}

TEST_F(XmlTreeTest, HostileFilesGiveErrorsNotCrashes) {
  // Far too deep for any stack if the parser were allowed to recurse into it.
  EXPECT_NE(loadErrorOf(KorvaneTest::writeFile(scratch("bomb.xml"), nested(200000)))
                .find("nested deeper than 512 levels"),
            std::string::npos);
  // Only the wrapper is checked here, since the point is that such input ends in the load error,
  // whichever cause is found first.
  EXPECT_NE(loadErrorOf(KorvaneTest::writeFile(scratch("opens.xml"), std::string(100000, '<')))
                .find("Exception while loading"),
            std::string::npos);

  // Markup that the parser reads in its own way must not hide nesting from the depth limit: each
  // prefix below is accepted by the parser, which then meets every level that follows.
  const std::string tooDeep = nested(maxXmlElementDepth + 1);
  // Each entry would pass a depth check that skipped more than the parser does. Take the quote in
  // the attribute name b": a check that read it as the start of a value would skip on to the quote
  // after c=, with the whole nesting in between.
  const std::vector<std::string> hidingPlaces = {
      "<!x[>" + tooDeep,                             // unknown <! section: ends at the first '>'
      "<![x[>" + tooDeep,                            // not CDATA either
      "<!DOCTYPEx [>" + tooDeep,                     // no blank after DOCTYPE: not a doctype
      "<?><!DOCTYPE x [?>" + tooDeep,                // "<?>" does not end the instruction
      "<r b\"='1'>" + tooDeep + "<z c=\"1\"/></r>",  // a quote inside an attribute name
      "<r\"x>" + tooDeep + "\"</r>",                 // a quote inside an element name
  };
  for (const std::string &text : hidingPlaces) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_NE(loadErrorOf(KorvaneTest::writeFile(scratch("hiding.xml"), text))
                  .find("nested deeper than 512 levels"),
              std::string::npos);
  }

  // Every cut of a valid file, and random damage to it, either loads or raises the load error.
  const std::string original =
      KorvaneTest::readFile(KorvaneTest::fixturePath("xml/saved_game_input.xml"));
  // An empty original would also make the modulo below divide by zero.
  ASSERT_FALSE(original.empty());
  std::vector<std::string> variants;
  // Cuts run from one character to one less than the whole, so a file of 100 bytes gives 99
  // variants. The empty file has its own case in ErrorTexts.
  for (std::size_t cut = 1; cut < original.size(); ++cut)
    variants.push_back(original.substr(0, cut));
  // A fixed seed, and plain modulo in place of a library distribution, give the same damage on
  // every run and platform, so a failing variant can be reproduced.
  std::mt19937 random(20240607u);
  const char damage[] = "<>/?!-[]'\"=&#;x \0\xff";
  // The length is passed because the list holds a zero byte; construction from the pointer alone
  // would stop there and lose it and the FF byte behind it. The minus one drops only the closing
  // terminator.
  const std::string alphabet(damage, sizeof damage - 1);
  for (int i = 0; i < 300; ++i) {
    std::string damaged = original;
    for (int j = 0; j < 3; ++j) {
      // The right side of an assignment is evaluated first, so the character is drawn before the
      // position. Positions can repeat and a byte can be replaced by itself, so up to three bytes
      // differ.
      damaged[random() % damaged.size()] = alphabet[random() % alphabet.size()];
    }
    variants.push_back(damaged);
  }
  const std::string path = scratch("damaged.xml");
  for (const std::string &variant : variants) {
    KorvaneTest::writeFile(path, variant);
    // Created anew for each variant: the path is the same throughout, and a tree kept from the
    // round before would make this load a recursive inclusion.
    XmlTree tree(xmlEngineRapidXml);
    try {
      tree.load(path, noTags);
      ASSERT_NE(tree.getRootNode(), nullptr);
      // Walks the whole tree, so that a node left with a bad pointer or name is touched and not
      // merely loaded.
      tree.getRootNode()->getTreeString();
    } catch (const korvane_runtime_error &e) {
      EXPECT_NE(std::string(e.what()).find("Exception while loading: [" + path + "]"),
                std::string::npos);
      EXPECT_EQ(tree.getRootNode(), nullptr);
    }
  }
}

TEST_F(XmlTreeTest, NumericReferencesOutsideUnicodeTextAreRefusedAsXercesDoes) {
  // Each would load as something else than it says: a wrapped value, a cut value, bytes that are
  // no UTF-8.
  const char *refused[] = {
      "<a>&#x10000000000000041;</a>",
      "<a>&#18446744073709551681;</a>",
      "<a>&#99999999999999999999999999999;</a>",
      "<a image='x&#0;.png'/>",
      "<a>x&#x0;.png</a>",
      "<a>&#;</a>",
      "<a b=\"&#x;\"/>",
      "<a>&#xD800;</a>",
      "<a b='&#xDFFF;'/>",
      "<a>&#55296;</a>",
      "<a>&#x110000;</a>",
  };
  int index = 0;
  for (const char *content : refused) {
    SCOPED_TRACE(content);
    const std::string path =
        KorvaneTest::writeFile(scratch("reference" + std::to_string(index++) + ".xml"), content);
    EXPECT_EQ(loadErrorOf(path), loadError(path, "invalid numeric character entity"));
    // The other engine words its errors differently, so all that is asked of it is that it refuses
    // the file too.
    EXPECT_NE(errorOf([&] {
                XmlTree tree(Shared::Xml::xmlEngineXerces);
                tree.load(path, noTags);
              }),
              "(no error)");
  }

  // The edges of what may be written stay as they were.
  auto tree = loadText(scratch("references.xml"),
                       "<a v='&#x0041;&#0066;&#xD7FF;&#xE000;&#x10FFFF;'>&#x1F600;&#1114111;</a>");
  EXPECT_EQ(tree->getRootNode()->getAttribute("v")->getValue(),
            "AB\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF");
  EXPECT_EQ(tree->getRootNode()->getText(), "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF");
}

TEST_F(XmlTreeTest, LoadStackRefusesAPathHeldByALiveTree) {
  const std::string path = KorvaneTest::writeFile(scratch("held.xml"), "<a/>");
  const std::string refusal = path + " recursively included" + noTrace;
  auto holder = std::make_unique<XmlTree>(xmlEngineRapidXml);
  holder->load(path, noTags);

  XmlTree second(xmlEngineRapidXml);
  EXPECT_EQ(errorOf([&] { second.load(path, noTags); }), refusal);
  EXPECT_EQ(second.getRootNode(), nullptr);
  // Another spelling of the same file is the same file.
  std::filesystem::create_directories(scratch("sub"));
  // A link left by an earlier run would make create_symlink throw; remove does nothing when there
  // is none.
  std::filesystem::remove(scratch("held-link.xml"));
  std::filesystem::create_symlink(path, scratch("held-link.xml"));
  for (const std::string &spelling :
       {scratch("./held.xml"), scratch("sub/../held.xml"), scratch("held-link.xml")}) {
    SCOPED_TRACE(spelling);
    XmlTree otherSpelling(xmlEngineRapidXml);
    // The check compares the file a path leads to, but the message quotes the spelling that was
    // asked for.
    EXPECT_EQ(errorOf([&] { otherSpelling.load(spelling, noTags); }),
              spelling + " recursively included" + noTrace);
  }

  // Skipping the check always loads and never puts the tree on the stack.
  XmlTree skipping(xmlEngineRapidXml);
  // The holder is still alive, so the plain call would be refused at this point.
  skipping.load(path, noTags, false, true);
  EXPECT_EQ(skipping.getRootNode()->getName(), "a");

  // From here on the path is free, although second and skipping still live: neither the refused
  // load nor the unchecked one left an entry.
  holder.reset();
  XmlTree third(xmlEngineRapidXml);
  third.load(path, noTags);
  EXPECT_EQ(third.getRootNode()->getName(), "a");

  // clearRootNode gives the path back as well.
  third.clearRootNode();
  EXPECT_EQ(third.getRootNode(), nullptr);
  XmlTree fourth(xmlEngineRapidXml);
  fourth.load(path, noTags);
}

// A load enters its path before parsing and doesn't take it back when parsing fails. The entry
// goes with the tree, so until then another tree is refused with the inclusion error and never
// gets to the parse error.
TEST_F(XmlTreeTest, FailedLoadHoldsItsPathUntilTheTreeGoes) {
  const std::string path = KorvaneTest::writeFile(scratch("broken.xml"), "<a>");
  auto failed = std::make_unique<XmlTree>(xmlEngineRapidXml);
  EXPECT_NE(errorOf([&] { failed->load(path, noTags); }).find("unexpected end of data"),
            std::string::npos);
  EXPECT_EQ(loadErrorOf(path), path + " recursively included" + noTrace);
  failed.reset();
  EXPECT_EQ(loadErrorOf(path), loadError(path, "unexpected end of data"));
}

TEST_F(XmlTreeTest, ReloadingATreeLeavesNoStaleEntryBehind) {
  const std::string first = KorvaneTest::writeFile(scratch("first.xml"), "<a/>");
  const std::string second = KorvaneTest::writeFile(scratch("second.xml"), "<b/>");
  {
    // The inner scope destroys the tree before the paths are tried again below.
    XmlTree tree(xmlEngineRapidXml);
    tree.load(first, noTags);
    tree.load(second, noTags);
    EXPECT_EQ(tree.getRootNode()->getName(), "b");
    // The same path again into the same tree is a recursive inclusion as well.
    EXPECT_EQ(errorOf([&] { tree.load(second, noTags); }),
              second + " recursively included" + noTrace);
    // A later load that skips the check still leaves the tree's entry to be removed.
    tree.load(first, noTags, false, true);
  }
  // The destroyed tree holds nothing, and no entry points at it.
  XmlTree a(xmlEngineRapidXml);
  // There is nothing to compare: a stale entry for either path would make one of these loads
  // throw, and an uncaught exception fails the test.
  a.load(first, noTags);
  XmlTree b(xmlEngineRapidXml);
  b.load(second, noTags);
}

TEST_F(XmlTreeTest, SaveReplacesTheOldFileWholeOrNotAtAll) {
  const std::string path =
      KorvaneTest::writeFile(scratch("save/game.xml"), std::string(5000, 'x') + "old content");
  XmlTree tree(xmlEngineRapidXml);
  tree.init("r");
  tree.getRootNode()->addAttribute("v", "1");
  tree.getRootNode()->addChild("c1");
  tree.getRootNode()->addChild("c2")->addAttribute("e", "");
  tree.save(path);
  // Children are indented by one tab, an element without children closes itself, an empty value is
  // still written, and a blank line ends the file.
  EXPECT_EQ(KorvaneTest::readFile(path),
            "<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"no\"?>\n<r v=\"1\">\n\t<c1/>\n"
            "\t<c2 e=\"\"/>\n</r>\n\n");

  // A failed save keeps the previous file.
  const std::string before = KorvaneTest::readFile(path);
  XmlTree empty(xmlEngineRapidXml);
  EXPECT_THROW(empty.save(path), korvane_runtime_error);
  EXPECT_EQ(KorvaneTest::readFile(path), before);

  // No temporary file stays behind.
  std::vector<std::string> names;
  // The list must equal the one expected name, so this subfolder must not be used by other tests.
  for (const auto &entry : std::filesystem::directory_iterator(scratch("save"))) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"game.xml"});
}

TEST_F(XmlTreeTest, LoadsOnSeveralThreadsAtOnce) {
  constexpr int threadCount = 4;
  constexpr int loadsPerThread = 25;
  std::vector<std::string> paths;
  for (int t = 0; t < threadCount; ++t) {
    std::string content = "<t" + std::to_string(t) + ">";
    for (int i = 0; i < 200; ++i) content += "<u id='" + std::to_string(i) + "' t='{T}'/>";
    content += "</t" + std::to_string(t) + ">";
    paths.push_back(
        KorvaneTest::writeFile(scratch("thread" + std::to_string(t) + ".xml"), content));
  }
  const TagReplacementMap tags = {{"{T}", "tag"}};
  // Each thread writes only its own element and the main thread reads after the joins, so no lock
  // is needed.
  std::vector<int> good(threadCount, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    // The index is captured by value because the loop changes it while threads already run; the
    // rest is shared by reference and outlives them.
    threads.emplace_back([&, t] {
      for (int i = 0; i < loadsPerThread; ++i) {
        XmlTree tree(xmlEngineRapidXml);
        tree.load(paths[t], tags);
        const XmlNode *root = tree.getRootNode();
        // A tree is counted only if the root name, the child count, the last id and an expanded
        // tag are all this thread's own, so data mixed between parallel loads lowers the count.
        if (root->getName() == "t" + std::to_string(t) && root->getChildCount() == 200 &&
            root->getChildAt(199)->getAttribute("id")->getIntValue() == 199 &&
            root->getChildAt(7)->getAttribute("t")->getValue() == "tag") {
          ++good[t];
        }
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(good, std::vector<int>(threadCount, loadsPerThread));
}

// The load stack refuses a circle within one thread's inclusions only: two threads that hold the
// same file at the same moment never refuse each other.
TEST_F(XmlTreeTest, TwoThreadsLoadingOneFileAreNeverRefused) {
  constexpr int loadsPerThread = 40;
  const std::string path = KorvaneTest::writeFile(scratch("shared.xml"), "<a><b/></a>");
  // Both trees are alive at each meeting, so every round overlaps.
  std::barrier meeting(2);
  std::vector<int> loaded(2, 0);
  std::vector<std::string> refusals(2);
  auto work = [&](int t) {
    for (int i = 0; i < loadsPerThread; ++i) {
      XmlTree tree(xmlEngineRapidXml);
      meeting.arrive_and_wait();
      // The error must be caught inside the loop. Leaving the thread function with it would end
      // the program, and skipping the second meeting would leave the other thread waiting.
      try {
        tree.load(path, noTags);
        if (tree.getRootNode()->getName() == "a") ++loaded[t];
      } catch (const korvane_runtime_error &e) {
        refusals[t] = e.what();
      }
      // Holds this tree alive until the other thread has finished its load as well; only then are
      // both destroyed.
      meeting.arrive_and_wait();
    }
  };
  std::thread first(work, 0);
  std::thread second(work, 1);
  first.join();
  second.join();
  EXPECT_EQ(loaded, std::vector<int>(2, loadsPerThread));
  EXPECT_EQ(refusals, std::vector<std::string>(2)) << refusals[0] << refusals[1];

  // Within one thread the same file held twice is still a recursive inclusion.
  XmlTree holder(xmlEngineRapidXml);
  holder.load(path, noTags);
  EXPECT_EQ(loadErrorOf(path), path + " recursively included" + noTrace);
}

// A tree cleared on another thread than the one that loaded it leaves no entry behind.
TEST_F(XmlTreeTest, ClearingOnAnotherThreadFreesTheLoadersPath) {
  const std::string path = KorvaneTest::writeFile(scratch("handed.xml"), "<a/>");
  auto tree = std::make_unique<XmlTree>(xmlEngineRapidXml);
  std::promise<void> loaded;
  std::promise<void> cleared;
  std::string secondLoad;
  // The second load has to run on this same thread, since an entry left behind would refuse only
  // the thread that loaded the file. The two promises fix the order: load, clear elsewhere, load
  // again.
  std::thread loader([&] {
    tree->load(path, noTags);
    loaded.set_value();
    cleared.get_future().wait();
    secondLoad = loadErrorOf(path);
  });
  loaded.get_future().wait();
  // The tree object stays alive, so it is the clearing and not the destructor that must release
  // the path.
  tree->clearRootNode();
  cleared.set_value();
  loader.join();
  EXPECT_EQ(secondLoad, "(no error)");
}

}  // namespace
