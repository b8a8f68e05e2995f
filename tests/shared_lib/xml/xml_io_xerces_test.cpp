/*
 * Checks the Xerces XML engine both against RapidXML and alone: the trees it loads, the files it
 * saves, its error texts, its start and shutdown, external resources, damaged input and use from
 * several threads. Most tests write a small file to the scratch folder, load it through load or
 * xercesLoadError, and compare the tree or the message. expectSameTree does the comparison between
 * engines. The verbose flag and the Xerces platform are shared by the whole process, so the tests
 * that change them put them back in use or reset them before they end.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>
#include <xercesc/util/PlatformUtils.hpp>
#include <xercesc/util/XercesVersion.hpp>

#include "platform/common/korvane_runtime_error.h"
#include "shared_lib/xml/xml_test_fixture.h"
#include "support/test_support.h"
#include "util/system_flags.h"
#include "xml/xml_parser.h"

namespace {

using Shared::Platform::korvane_runtime_error;
using Shared::Xml::maxXmlElementDepth;
using Shared::Xml::TagReplacementMap;
using Shared::Xml::XmlEngineParserType;
using Shared::Xml::xmlEngineRapidXml;
using Shared::Xml::xmlEngineXerces;
using Shared::Xml::XmlIo;
using Shared::Xml::XmlNode;
using Shared::Xml::XmlTree;

using XmlTestFixture::nested;
using XmlTestFixture::noTags;
using XmlTestFixture::noTrace;

// A named array with static storage is needed because a string literal cannot be a template
// argument.
constexpr char scratchFolder[] = "xerces/";
class XmlIoXercesTest : public XmlTestFixture::ScratchTest<scratchFolder> {};

using KorvaneTest::errorOf;

// The caller owns the tree, and node pointers taken from it must not outlive it. If loading
// throws, the unique_ptr frees the tree and the exception goes on to the caller.
std::unique_ptr<XmlTree> load(XmlEngineParserType engine, const std::string &path,
                              const TagReplacementMap &tags = noTags, bool noValidation = false) {
  auto tree = std::make_unique<XmlTree>(engine);
  tree->load(path, tags, noValidation, true);
  return tree;
}

// The text from errorOf includes the stack trace marker, so expected messages compared in full end
// in noTrace.
std::string xercesLoadError(const std::string &path, bool noValidation = false) {
  return errorOf([&] { load(xmlEngineXerces, path, noTags, noValidation); });
}

// Names, attributes (value, and how getValue treats a prefix) and children, node by node; texts
// too unless the caller knows the engines differ there. Attributes are matched by name: the DOM
// keeps them in an order of its own.
void expectSameTree(const XmlNode *expected, const XmlNode *actual, bool compareTexts,
                    const std::string &where = "") {
  // The path grows with each level, such as /r/d/e, and the trace adds it to a failure anywhere in
  // this subtree.
  const std::string here = where + "/" + expected->getName();
  SCOPED_TRACE(here);
  // A failed ASSERT returns from this call only: the rest of this subtree is skipped, and the
  // caller goes on with its next child.
  ASSERT_EQ(actual->getName(), expected->getName());
  if (compareTexts) {
    EXPECT_EQ(actual->getText(), expected->getText());
  }
  // The counts must agree first, because the loop walks the expected attributes and would not
  // notice an extra one in actual.
  ASSERT_EQ(actual->getAttributeCount(), expected->getAttributeCount());
  for (unsigned int i = 0; i < expected->getAttributeCount(); ++i) {
    const Shared::Xml::XmlAttribute *wanted = expected->getAttributeAt(i);
    // Passing false gives null for a missing attribute instead of an exception, so the assertion
    // below can report its name.
    const Shared::Xml::XmlAttribute *found = actual->getAttribute(wanted->getName(), false);
    ASSERT_NE(found, nullptr) << wanted->getName();
    EXPECT_EQ(found->getValue(), wanted->getValue());
    // A prefix is added to plain values but not to expanded ones, so this shows that both engines
    // expanded the same attributes. With {T} as /tt, {T}/x gives /tt/x here too, while units/u
    // gives p/units/u.
    EXPECT_EQ(found->getValue("p/"), wanted->getValue("p/"));
  }
  ASSERT_EQ(actual->getChildCount(), expected->getChildCount());
  for (unsigned int i = 0; i < expected->getChildCount(); ++i) {
    expectSameTree(expected->getChildAt(i), actual->getChildAt(i), compareTexts, here);
  }
}

// A listening socket on loopback that counts who connects, to show that no load reaches out.
class LoopbackListener {
 public:
  LoopbackListener() {
    // The socket must not block, or connections() would wait for a client once the queue is empty.
    descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port; getsockname below reads back which one it was.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    if (descriptor < 0 || ::bind(descriptor, reinterpret_cast<sockaddr *>(&address), length) != 0 ||
        ::listen(descriptor, 8) != 0 ||
        ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
      // The failure has to be recorded here: without a socket connections() returns 0, which looks
      // the same as nobody having connected.
      ADD_FAILURE() << "no loopback listener";
      return;
    }
    port = ntohs(address.sin_port);
  }
  ~LoopbackListener() {
    if (descriptor >= 0) ::close(descriptor);
  }
  std::string url(const std::string &name) const {
    return "http://127.0.0.1:" + std::to_string(port) + "/" + name;
  }
  // The kernel completes connections without waiting for accept, so clients that came earlier are
  // still queued and get counted now. Accepting removes them, so a second call counts only newer
  // ones.
  int connections() {
    int count = 0;
    // On an empty queue accept returns -1 at once, which ends the loop.
    for (int client; (client = ::accept(descriptor, nullptr, nullptr)) >= 0; ++count) {
      ::close(client);
    }
    return count;
  }

 private:
  int descriptor = -1;
  int port = 0;
};

TEST_F(XmlIoXercesTest, LoadsTheSameTreesAsRapidXml) {
  const TagReplacementMap tags = {{"{T}", "/tt"}, {"$COMMONDATAPATH", "/common"}};
  const std::vector<std::string> contents = {
      "<a>\n  hi\n</a>",
      "<a>x<b/>y</a>",
      "<a>&lt;&#65;&#x42;&amp;&quot;&apos;&gt;&#xE9;</a>",
      "<!--c--><a/>",
      "<a>x<!-- cut -->y</a>",
      "<a>  <b/></a>",
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<a k='v' j=\"w\" i=''>t</a>",
      "<r p='{T}/x' q=\"1 &lt; 2\" s='$COMMONDATAPATH/c' plain='units/u'><c z='3' a='1'/>"
      "<c/><d><e f='\xC3\xA9'/></d></r>",
  };
  int index = 0;
  for (const std::string &content : contents) {
    SCOPED_TRACE(content);
    // The running index gives each content its own file, so one case never overwrites another.
    const std::string path =
        KorvaneTest::writeFile(scratch("same" + std::to_string(index++) + ".xml"), content);
    for (bool noValidation : {false, true}) {
      auto rapid = load(xmlEngineRapidXml, path, tags, noValidation);
      auto xerces = load(xmlEngineXerces, path, tags, noValidation);
      expectSameTree(rapid->getRootNode(), xerces->getRootNode(), true);
    }
  }

  // The fixture holds a byte-order mark, comments, a document type, a processing instruction,
  // entities, both quote styles and a CDATA section, whose content only this engine keeps.
  const std::string fixture = KorvaneTest::fixturePath("xml/saved_game_input.xml");
  for (bool noValidation : {false, true}) {
    auto rapid = load(xmlEngineRapidXml, fixture, noTags, noValidation);
    auto xerces = load(xmlEngineXerces, fixture, noTags, noValidation);
    // Texts are left out because the CDATA section of the second unit is empty under RapidXML; the
    // checks below look at those texts directly.
    expectSameTree(rapid->getRootNode(), xerces->getRootNode(), false);
    const XmlNode *world = xerces->getRootNode()->getChild("world");
    EXPECT_EQ(world->getChild("unit", 0)->getText(), "kept in memory only");
    EXPECT_EQ(world->getChild("unit", 1)->getText(), "<ignored/>");
    EXPECT_EQ(rapid->getRootNode()->getChild("world")->getChild("unit", 1)->getText(), "");
  }
}

TEST_F(XmlIoXercesTest, TextsDifferFromRapidXmlWhereDocumented) {
  const TagReplacementMap tags = {{"{T}", "/tt"}};
  const std::string path = KorvaneTest::writeFile(
      scratch("texts.xml"), "<r><a>a<![CDATA[b]]>c</a><t a='{T}'>{T}/x</t></r>");
  auto xerces = load(xmlEngineXerces, path, tags);
  // The CDATA content is joined with the text on both sides of it, so a, b and c become one text.
  EXPECT_EQ(xerces->getRootNode()->getChild("a")->getText(), "abc");
  // Element texts are not expanded by this engine; attribute values are.
  EXPECT_EQ(xerces->getRootNode()->getChild("t")->getText(), "{T}/x");
  EXPECT_EQ(xerces->getRootNode()->getChild("t")->getAttribute("a")->getValue(), "/tt");
}

TEST_F(XmlIoXercesTest, SavesTreesThatBothEnginesReadBack) {
  const std::string golden =
      KorvaneTest::readFile(KorvaneTest::fixturePath("xml/saved_game_golden.xml"));
  ASSERT_FALSE(golden.empty());
  auto original = load(xmlEngineRapidXml, KorvaneTest::fixturePath("xml/saved_game_input.xml"));

  // Written by this engine, read by either, written again by RapidXML: the golden bytes.
  XmlTree xercesSaver(xmlEngineXerces);
  // init creates the root node, which must exist before copy can fill it.
  xercesSaver.init(original->getRootNode()->getName());
  // The lambda calls itself, which needs a name with a declared type, so it is held in a
  // std::function and captured by reference.
  std::function<void(const XmlNode *, XmlNode *)> copy = [&](const XmlNode *from, XmlNode *to) {
    for (unsigned int i = 0; i < from->getAttributeCount(); ++i) {
      to->addAttribute(from->getAttributeAt(i)->getName(), from->getAttributeAt(i)->getValue());
    }
    for (unsigned int i = 0; i < from->getChildCount(); ++i) {
      // The children get a text on purpose: the search after the save shows that element texts do
      // not reach the file.
      copy(from->getChildAt(i), to->addChild(from->getChildAt(i)->getName(), "never written"));
    }
  };
  copy(original->getRootNode(), xercesSaver.getRootNode());
  const std::string saved = scratch("saved-by-xerces.xml");
  xercesSaver.save(saved);
  EXPECT_EQ(KorvaneTest::readFile(saved).find("never written"), std::string::npos);

  for (XmlEngineParserType engine : {xmlEngineRapidXml, xmlEngineXerces}) {
    SCOPED_TRACE(engine);
    auto reloaded = load(engine, saved);
    // Texts are not compared, since the save drops them and the original still has its own.
    expectSameTree(original->getRootNode(), reloaded->getRootNode(), false);
  }
}

TEST_F(XmlIoXercesTest, ErrorTexts) {
  const std::string folder = scratch("a-folder");
  std::filesystem::create_directories(folder);
  const std::string missing = scratch("missing.xml");
  EXPECT_EQ(xercesLoadError(missing), "Can not parse URL: " + missing + noTrace);
  // A folder exists but cannot be read as a file, and it gives the same message as a missing file.
  EXPECT_EQ(xercesLoadError(folder), "Can not parse URL: " + folder + noTrace);

  // Syntax errors name the file and the line; the rest of the text is the parser's own.
  struct Case {
    const char *label;
    std::string content;
    int line;
  };
  const std::vector<Case> cases = {
      {"empty", "", 1},
      {"declaration only", "<?xml version=\"1.0\"?>\n<!-- nothing -->\n", 3},
      {"no end", "<a>\n<b/>", 2},
      {"text first", "hello", 1},
      {"no tag end", "<a b='1'", 1},
      {"no equals", "<a>\n\n<b c></b></a>", 3},
      {"no quote", "<a b=1/>", 1},
      {"no semicolon", "<a>&#65</a>", 1},
      {"unknown entity", "<a>&nope;</a>", 1},
      {"mismatched end", "<a>\n</b>", 2},
      {"two roots", "<a/>\n<b/>", 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path =
        KorvaneTest::writeFile(scratch("error-" + std::string(c.label) + ".xml"), c.content);
    for (bool noValidation : {false, true}) {
      const std::string error = xercesLoadError(path, noValidation);
      const std::string prefix =
          "Error parsing XML, file: " + path + ", line: " + std::to_string(c.line) + ": ";
      EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
      // Something must stand between the prefix and the trace marker, so an empty parser message
      // fails here.
      EXPECT_GT(error.size(), prefix.size() + noTrace.size()) << error;
    }
  }
  // One level beyond the limit is refused, and the file just below, exactly at the limit, loads.
  // This message names neither file nor line, unlike the syntax errors above.
  EXPECT_EQ(
      xercesLoadError(KorvaneTest::writeFile(scratch("deep.xml"), nested(maxXmlElementDepth + 1))),
      "XML elements nested deeper than 512 levels" + noTrace);
  const std::string deepest =
      KorvaneTest::writeFile(scratch("deepest.xml"), nested(maxXmlElementDepth));
  // The temporary tree lives until the end of the full expression, so its root can still be read
  // here.
  EXPECT_EQ(load(xmlEngineXerces, deepest)->getRootNode()->getName(), "n");

  // A tree that was neither loaded nor given init has no root node. The save must be refused
  // before the target file is created.
  XmlTree unstarted(xmlEngineXerces);
  const std::string target = scratch("never.xml");
  EXPECT_EQ(errorOf([&] { unstarted.save(target); }), "node == NULL during save!" + noTrace);
  EXPECT_FALSE(std::filesystem::exists(target));

  XmlTree started(xmlEngineXerces);
  started.init("r");
  const std::string noFolder = scratch("no/such/folder/f.xml");
  EXPECT_EQ(
      errorOf([&] { started.save(noFolder); }),
      "Exception while saving: " + noFolder + ": Can not open file: [" + noFolder + "]" + noTrace);
  // A name that XML cannot hold fails in the DOM, and the file is not touched.
  const std::string kept = KorvaneTest::writeFile(scratch("kept.xml"), "old");
  started.getRootNode()->addChild("not a name");
  const std::string badName = errorOf([&] { started.save(kept); });
  EXPECT_EQ(badName.substr(0, ("Exception while saving: " + kept + ": ").size()),
            "Exception while saving: " + kept + ": ")
      << badName;
  EXPECT_EQ(KorvaneTest::readFile(kept), "old");
}

TEST_F(XmlIoXercesTest, StartsOnceAndStopsWithTheProcess) {
  // The reference stays usable across shutdown: the same object is asked for its state afterwards
  // and can be shut down again.
  XmlIo &engine = XmlIo::getInstance();
  EXPECT_TRUE(engine.isInitialized());
  // Xerces sets this global pointer when the platform starts and clears it when the last start has
  // been matched by a terminate call. It therefore shows the state of the library itself, apart
  // from what isInitialized reports.
  EXPECT_NE(xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
  // Asking again does not start the platform a second time: one shutdown terminates it.
  EXPECT_EQ(&XmlIo::getInstance(), &engine);
  engine.shutdown();
  EXPECT_FALSE(engine.isInitialized());
  EXPECT_EQ(xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
  // A second shutdown finds the platform already down and must leave it so.
  engine.shutdown();
  EXPECT_FALSE(engine.isInitialized());

  // The next use starts it again, and a tree loads as before.
  const std::string path = KorvaneTest::writeFile(scratch("after.xml"), "<a b='c'/>");
  // Nothing starts the platform explicitly here; loading a tree is enough to bring it back.
  EXPECT_EQ(load(xmlEngineXerces, path)->getRootNode()->getAttribute("b")->getValue(), "c");
  EXPECT_TRUE(XmlIo::getInstance().isInitialized());
  EXPECT_NE(xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
}

TEST_F(XmlIoXercesTest, UntrustedFilesReachNothingOutsideThemselves) {
  // The marker text stands for outside content: wherever it turns up in a tree or a message,
  // something was read that should not have been.
  const std::string secret = KorvaneTest::writeFile(scratch("secret.txt"), "TOP-SECRET");
  const std::string secretDtd =
      KorvaneTest::writeFile(scratch("secret.dtd"), "<!ENTITY leak \"TOP-SECRET\">");
  LoopbackListener listener;
  struct Case {
    std::string content;
    // What the load refuses, with and without validation; empty when it loads, without it.
    std::string refusedValidating;
    std::string refusedNotValidating;
  };
  // Absolute and relative references are both tried. The message repeats the reference as the file
  // wrote it, so secret.txt is expected without its folder.
  const std::string secretUrl = "file://" + secret;
  const std::vector<Case> cases = {
      {"<!DOCTYPE a [<!ENTITY x SYSTEM \"" + secretUrl + "\">]><a>&x;</a>", secretUrl, secretUrl},
      {"<!DOCTYPE a [<!ENTITY x SYSTEM \"secret.txt\">]><a v='1'>&x;</a>", "secret.txt",
       "secret.txt"},
      {"<!DOCTYPE a [<!ENTITY x SYSTEM \"" + listener.url("e") + "\">]><a>&x;</a>",
       listener.url("e"), listener.url("e")},
      {"<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + listener.url("p") + "\"> %p;]><a/>",
       listener.url("p"), listener.url("p")},
      {"<!DOCTYPE a [<!ENTITY % p SYSTEM \"" + secretDtd + "\"> %p;]><a>&leak;</a>", secretDtd,
       secretDtd},
      // An external document type is only asked for when validating.
      {"<!DOCTYPE a SYSTEM \"" + secretDtd + "\"><a>&leak;</a>", secretDtd, ""},
      {"<!DOCTYPE a SYSTEM \"" + listener.url("a.dtd") + "\"><a/>", listener.url("a.dtd"), ""},
      // Schema locations and inclusions are never followed.
      {"<a xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
       "xsi:noNamespaceSchemaLocation='" +
           listener.url("s.xsd") + "'/>",
       "", ""},
      {"<a xmlns:xi='http://www.w3.org/2001/XInclude'><xi:include href='" + secret +
           "' parse='text'/></a>",
       "", ""},
  };
  int index = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.content);
    const std::string path =
        KorvaneTest::writeFile(scratch("hostile" + std::to_string(index++) + ".xml"), c.content);
    for (bool noValidation : {false, true}) {
      SCOPED_TRACE(noValidation);
      const std::string &refused = noValidation ? c.refusedNotValidating : c.refusedValidating;
      std::string seen;
      // Both outcomes can be right depending on the row and the mode, and a loaded tree has to be
      // examined, so the exception is caught here and errorOf is not used.
      try {
        auto tree = load(xmlEngineXerces, path, noTags, noValidation);
        // The tree string holds element names only, so the root text is added: that is where an
        // expanded entity such as &x; would appear.
        seen = tree->getRootNode()->getTreeString() + tree->getRootNode()->getText();
        // Getting this far means the load succeeded, which is right only where no refusal is
        // expected.
        EXPECT_TRUE(refused.empty()) << seen;
      } catch (const korvane_runtime_error &e) {
        seen = e.what();
        // If a row expects no refusal but the load throws, refused is empty and this comparison
        // fails, so an unexpected error is not overlooked.
        EXPECT_EQ(seen, "Error parsing XML, file: " + path +
                            ": external resource refused: " + refused + noTrace);
      }
      EXPECT_EQ(seen.find("TOP-SECRET"), std::string::npos) << seen;
    }
  }
  // Four rows point at the listener, and each is loaded in both modes. A connection made by one of
  // those loads would still be waiting in the queue now.
  EXPECT_EQ(listener.connections(), 0);
}

TEST_F(XmlIoXercesTest, HostileFilesGiveErrorsNotCrashes) {
  // Exponential entity expansion.
  std::string laughs = "<!DOCTYPE a [<!ENTITY l0 \"lol\">";
  // Each entity refers ten times to the one before it, so l11 stands for 10 to the power of 11
  // copies of lol, about 300 billion characters from a file of a few kilobytes.
  for (int i = 1; i < 12; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><a v='&l11;'>&l11;</a>";
  // One large entity referenced many times: few expansions, a great deal of text.
  std::string quadratic = "<!DOCTYPE a [<!ENTITY big \"" + std::string(1 << 20, 'x') + "\">]><a>";
  // The file is little over one megabyte, but 5000 references to 1048576 characters would expand
  // to about 5.2 billion. A limit on the number of expansions alone might not catch this.
  for (int i = 0; i < 5000; ++i) quadratic += "&big;";
  quadratic += "</a>";
  const std::vector<std::string> bombs = {laughs, quadratic};
  int index = 0;
  for (const std::string &bomb : bombs) {
    const std::string path =
        KorvaneTest::writeFile(scratch("bomb" + std::to_string(index++) + ".xml"), bomb);
    for (bool noValidation : {false, true}) {
      const std::string error = xercesLoadError(path, noValidation);
      // With position 0, rfind can match only at the start, so this is a prefix test that does not
      // search a long message.
      EXPECT_EQ(error.rfind("Error parsing XML, file: " + path, 0), 0u) << error.substr(0, 300);
    }
  }
  EXPECT_EQ(xercesLoadError(KorvaneTest::writeFile(scratch("nest.xml"), nested(200000))),
            "XML elements nested deeper than 512 levels" + noTrace);

  // Every cut of a valid file, and random damage to it, either loads or raises a load error.
  const std::string original =
      KorvaneTest::readFile(KorvaneTest::fixturePath("xml/saved_game_input.xml"));
  ASSERT_FALSE(original.empty());
  std::vector<std::string> variants;
  // The cuts are 1, 4, 7 bytes long and so on, and the loop stops before the full length.
  for (std::size_t cut = 1; cut < original.size(); cut += 3)
    variants.push_back(original.substr(0, cut));
  // The seed is fixed, so each run tries the same damaged files and a failure can be repeated.
  std::mt19937 random(20240611u);
  static const char damage[] = "<>/?!-[]'\"=&#;x %\0\xff";
  // The damage bytes include a zero, so the length is given explicitly; subtracting 1 drops just
  // the terminator that the literal adds.
  const std::string alphabet(damage, sizeof(damage) - 1);
  for (int i = 0; i < 200; ++i) {
    std::string damaged = original;
    // Positions may repeat and a byte may be replaced by itself, so a variant differs in at most
    // three places and may still load.
    for (int j = 0; j < 3; ++j)
      damaged[random() % damaged.size()] = alphabet[random() % alphabet.size()];
    variants.push_back(damaged);
  }
  const std::string path = scratch("damaged.xml");
  for (const std::string &variant : variants) {
    KorvaneTest::writeFile(path, variant);
    try {
      auto tree = load(xmlEngineXerces, path);
      // Walking the whole tree makes sure that a damaged file which does load has also left nodes
      // that can be visited.
      tree->getRootNode()->getTreeString();
    } catch (const korvane_runtime_error &e) {
      EXPECT_EQ(std::string(e.what()).rfind("Error parsing XML, file: " + path, 0), 0u) << e.what();
    }
  }
}

TEST_F(XmlIoXercesTest, LoadsAndSavesFromSeveralThreads) {
  constexpr int threadCount = 4;
  constexpr int roundsPerThread = 10;
  // Sized before the threads start, and each thread writes only its own element, so no lock is
  // needed. A vector of bool would not allow this, as its elements share bytes.
  std::vector<int> good(threadCount, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t) {
    // t is copied because the loop goes on changing it. The other names are captured by reference,
    // which holds because the threads are joined before those variables go away.
    threads.emplace_back([&, t] {
      const std::string path = scratch("thread" + std::to_string(t) + ".xml");
      for (int i = 0; i < roundsPerThread; ++i) {
        XmlTree saver(xmlEngineXerces);
        saver.init("t" + std::to_string(t));
        for (int u = 0; u < 50; ++u) {
          // The ids move up by one each round: the last child has id 49 in round 0 and 58 in round
          // 9. Reading back a file left from an earlier round would therefore not count as good.
          saver.getRootNode()->addChild("u")->addAttribute("id", std::to_string(u + i));
        }
        saver.save(path);
        XmlTree loader(xmlEngineXerces);
        loader.load(path, noTags);
        const XmlNode *root = loader.getRootNode();
        if (root->getName() == "t" + std::to_string(t) && root->getChildCount() == 50 &&
            root->getChildAt(49)->getAttribute("id")->getIntValue() == 49 + i) {
          ++good[t];
        }
      }
    });
  }
  for (std::thread &thread : threads) thread.join();
  // Read only after the joins; each thread must have succeeded in all ten rounds.
  EXPECT_EQ(good, std::vector<int>(threadCount, roundsPerThread));
}

TEST_F(XmlIoXercesTest, VerboseLoadNamesTheLibraryVersion) {
  const std::string path = KorvaneTest::writeFile(scratch("verbose.xml"), "<a/>");
  Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED = true;
  testing::internal::CaptureStdout();
  // The returned tree is dropped at once, as only the printed text matters. The final true is
  // noValidation, which the trace shows as 1.
  load(xmlEngineXerces, path, noTags, true);
  const std::string printed = testing::internal::GetCapturedStdout();
  Shared::Util::SystemFlags::VERBOSE_MODE_ENABLED = false;
  // The version text comes from the Xerces headers this test is compiled with, so the expectation
  // follows a library upgrade.
  EXPECT_NE(printed.find(std::string("XERCES_FULLVERSIONDOT [") + XERCES_FULLVERSIONDOT +
                         "]\nnoValidation = 1\npath [" + path + "]\n"),
            std::string::npos)
      << printed;
}

}  // namespace
