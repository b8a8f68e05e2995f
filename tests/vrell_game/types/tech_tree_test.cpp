// The fixture tech tree "brightmoor" loaded headless: one resource of every class, three attack
// and two armour types with some multipliers, a language file; then one edit of it per case.
#include "types/tech_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "facilities/logger.h"
#include "global/lang.h"
#include "graphics/unit_particle_type.h"
#include "platform/sdl/runtime_flags.h"
#include "support/test_support.h"
#include "tech_data_support.h"
#include "util/checksum.h"
#include "xml/xml_node.h"

using namespace Vrell::Game;
using KorvaneTest::errorOf;
using KorvaneTest::readFile;
using KorvaneTest::writeFile;
using Shared::Util::Checksum;
using testing::HasSubstr;
using testing::StartsWith;

namespace fs = std::filesystem;

namespace {

using TechTreeTest = TechDataTest::TreeLoadFixture;

// No factions are passed to load() here, so this covers the resource, attack and armour part of a
// tree alone. The renderer that makes no textures or models is in place, which is why every image
// and model pointer below is null.
TEST_F(TechTreeTest, TheFixtureLoadsWithEveryClassAndItsDefaults) {
  const std::string root = useFreshRoot("classes");
  load(root);
  EXPECT_EQ(tree->getName(), "brightmoor");
  EXPECT_EQ(tree->getPath(), root + "techs/brightmoor/");

  // In byte order of the folder names.
  ASSERT_EQ(tree->getResourceTypeCount(), 5);
  const char *order[] = {"crystal", "food", "housing", "ore", "timber"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(tree->getResourceType(i)->getName(), order[i]);

  struct Expected {
    const char *name;
    ResourceClass resourceClass;
    int resourceNumber;
    int defaultAmount;
    int tilesetObject;
    int interval;
    bool recoup;
    bool display;
    std::size_t particleTypes;
  };
  // Values of another class than the resource's own are not read: timber's resource number,
  // ore's interval and food's default amount stay 0.
  const Expected expected[] = {
      {"crystal", rcTech, 2, 400, 0, 0, true, true, 0},
      {"food", rcConsumable, 0, 0, 0, 10, true, true, 0},
      {"housing", rcStatic, 0, 0, 0, 0, true, false, 0},
      {"ore", rcTech, 1, 1500, 0, 0, true, true, 1},
      {"timber", rcTileset, 0, 300, 1, 0, true, true, 0},
  };
  // Types are looked up by name, so a row is checked against its own resource even if the folder
  // order asserted above changes.
  for (const Expected &e : expected) {
    SCOPED_TRACE(e.name);
    const ResourceType *type = tree->getResourceType(e.name);
    EXPECT_EQ(type->getClass(), e.resourceClass);
    EXPECT_EQ(type->getResourceNumber(), e.resourceNumber);
    EXPECT_EQ(type->getDefResPerPatch(), e.defaultAmount);
    EXPECT_EQ(type->getTilesetObject(), e.tilesetObject);
    EXPECT_EQ(type->getInterval(), e.interval);
    EXPECT_EQ(type->getRecoup_cost(), e.recoup);
    EXPECT_EQ(type->getDisplayInHud(), e.display);
    EXPECT_EQ(type->getObjectParticleSystemTypes().size(), e.particleTypes);
    EXPECT_EQ(type->getImage(), nullptr) << "headless";
    EXPECT_EQ(type->getModel(), nullptr);
  }
  const ObjectParticleSystemType *glint =
      tree->getResourceType("ore")->getObjectParticleSystemTypes()[0];
  EXPECT_EQ(glint->getShape(), 1);
  EXPECT_FALSE(glint->getIsVisibleAtDay());
  // An ASSERT, because the lines below read child 0 and must not run when there is none.
  ASSERT_EQ(glint->getChildCount(), 1);
  EXPECT_EQ(glint->getChild(0)->getMode(), "black");
  EXPECT_EQ(glint->getChild(0)->getDelay(), 0) << "half a second keeps no whole second";
  EXPECT_EQ(glint->getChild(0)->getLifetime(), 80);

  // Tech resources are found by resource number, not list position: crystal stands first in the
  // list, yet number 1 is ore. A number no tech resource has, such as 3 or 7, falls back to the
  // first tech resource, which is again ore with its number 1.
  EXPECT_EQ(tree->getTechResourceType(1)->getName(), "ore");
  EXPECT_EQ(tree->getTechResourceType(2)->getName(), "crystal");
  EXPECT_EQ(tree->getTechResourceType(3)->getName(), "ore") << "timber is no tech resource";
  EXPECT_EQ(tree->getTechResourceType(7)->getName(), "ore");
  EXPECT_EQ(tree->getFirstTechResourceType()->getName(), "ore");

  // Only the start of each message is compared, leaving open whatever follows the line break.
  // Names are matched with their case, so "Sword" does not find "sword".
  EXPECT_THAT(errorOf([&] { tree->getResourceType("gold"); }),
              StartsWith("Resource Type not found: gold\n"));
  EXPECT_THAT(errorOf([&] { tree->getAttackType("Sword"); }),
              StartsWith("Attack Type not found: Sword\n"));
  EXPECT_THAT(errorOf([&] { tree->getArmorType("mail"); }),
              StartsWith("Armor Type not found: mail\n"));
  EXPECT_THAT(errorOf([&] { tree->getTypeByName("knights"); }),
              StartsWith("Faction not found: knights\n"));
  // The empty faction set of load() leaves the tree without faction types, so the lookup of
  // "knights" above had nothing to search.
  EXPECT_EQ(tree->getTypeCount(), 0);
}

TEST_F(TechTreeTest, AttackAndArmourTypesAndTheirMultiplierCells) {
  load(useFreshRoot("multipliers"));
  ASSERT_EQ(tree->getAttackTypeCount(), 3);
  ASSERT_EQ(tree->getArmorTypeCount(), 2);
  const char *attacks[] = {"sword", "arrow", "magic"};
  // An id equals the type's place in the list, and the multiplier table is indexed by these ids.
  // The lookup by name must return the very same object, as the pointers are compared.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tree->getAttackTypeByIndex(i)->getName(), attacks[i]);
    EXPECT_EQ(tree->getAttackTypeByIndex(i)->getId(), i);
    EXPECT_EQ(tree->getAttackType(attacks[i]), tree->getAttackTypeByIndex(i));
  }
  EXPECT_EQ(tree->getArmorType("leather")->getId(), 0);
  EXPECT_EQ(tree->getArmorType("plate")->getId(), 1);

  // attack id + 3 x armour id: arrow on leather is cell 1, sword on plate cell 3.
  const float expected[2][3] = {{1.0f, 1.5f, 1.0f}, {0.5f, 1.0f, 1.25f}};
  // The table is indexed by armour first, then attack, like the cells: magic on plate is 2 + 3 x 1
  // = cell 5, which holds 1.25. Exact comparison works because 0.5, 1.25 and 1.5 have exact binary
  // values.
  for (int armor = 0; armor < 2; ++armor) {
    for (int attack = 0; attack < 3; ++attack) {
      EXPECT_EQ(tree->getDamageMultiplier(tree->getAttackTypeByIndex(attack),
                                          tree->getArmorTypeByIndex(armor)),
                expected[armor][attack])
          << attacks[attack] << " on armour " << armor;
    }
  }
}

// The root ends with "/" and so does the result; callers append names such as "resources/" without
// a separator of their own.
std::string brightmoorPath(const std::string &root) {
  return root + "techs/brightmoor/";
}

// Builds the full list by hand: the key is a file's path, and each pair holds who referred to it
// and the path as the referrer wrote it. All keys start with the root, so a list only matches a
// load from that same root.
LoadedFileList expectedFiles(const std::string &root) {
  const std::string tree = brightmoorPath(root);
  const std::string res = tree + "resources/";
  LoadedFileList expected;
  for (const char *name : {"crystal", "food", "housing", "ore", "timber"}) {
    const std::string folder = res + name + "/";
    const std::string xml = folder + name + ".xml";
    // A resource's own file is reached through its folder and not named by another file, so the
    // folder stands for both the referrer and the written path.
    expected[xml] = {{folder, folder}};
    expected[folder + "images/" + name + ".bmp"] = {{xml, std::string("images/") + name + ".bmp"}};
  }
  const std::string crystalXml = res + "crystal/crystal.xml";
  expected[res + "crystal/models/crystal.v3d"] = {{crystalXml, "models/crystal.v3d"}};
  const std::string oreXml = res + "ore/ore.xml";
  expected[res + "ore/models/ore.v3d"] = {{oreXml, "models/ore.v3d"}};
  // The particle file has two entries: one with ore.xml as both parts, one with the path as
  // ore.xml writes it. Both must be kept for the lists to compare equal.
  expected[res + "ore/particles/glint.xml"] = {{oreXml, oreXml}, {oreXml, "particles/glint.xml"}};
  // The tree's path ends with "/", so the common-data folder comes with doubled slashes.
  const std::string glow = tree + "/commondata//glow.bmp";
  expected[glow] = {{oreXml, glow}};
  // It is glint.xml that loads spark.xml, yet the referrer stays ore.xml, the resource file from
  // which the whole chain began.
  expected[res + "ore/particles/spark.xml"] = {{oreXml, oreXml}, {oreXml, "particles/spark.xml"}};
  // The written name has no folder while the key lies in "particles/", so such a path counts from
  // the particle file's folder, not from the resource's.
  expected[res + "ore/particles/spark.bmp"] = {{oreXml, "spark.bmp"}};
  expected[res + "ore/particles/spark.v3d"] = {{oreXml, "spark.v3d"}};
  expected[tree + "brightmoor.xml"] = {{tree, tree}};
  return expected;
}

TEST_F(TechTreeTest, EveryFileReadOrNamedIsRecordedWithItsReferrers) {
  const std::string root = useFreshRoot("files");
  load(root);
  // The whole lists are compared, so a file too many fails as well as a missing one. Images and
  // models must appear although the renderer makes nothing of them.
  EXPECT_EQ(files, expectedFiles(root));
}

// Writes the tree into a fresh node and returns name and checksum as one text, such as "brightmoor
// 123", so that the saved form of two loads can be compared in one step.
std::string savedTree(TechTree &tree) {
  Shared::Xml::XmlNode saved("game");
  tree.saveGame(&saved);
  const Shared::Xml::XmlNode *node = saved.getChild("TechTree");
  return node->getAttribute("name")->getValue() + " " +
         node->getAttribute("checksumValue")->getValue();
}

// Makes the German locale current, built in the scratch folder when the system lacks it;
// false when this machine cannot make it.
bool useGermanLocale() {
  // A failed setlocale returns null and leaves the current locale as it was, so trying first costs
  // nothing. LOCPATH has to be set before the second try, since the C library looks there for
  // locale data; an empty folder name leaves it alone and the second try decides.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) return true;
  const std::string localeDir = KorvaneTest::germanLocaleFolder();
  if (!localeDir.empty()) setenv("LOCPATH", localeDir.c_str(), 1);
  return std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
}

// The fixture's factions with the observer, as a match asks for them.
const std::set<std::string> matchFactions = {"*Observer*", "blue", "red"};

// The unit type ids of a faction type in id order.
std::vector<std::string> unitNames(const FactionType *factionType) {
  std::vector<std::string> names;
  for (int i = 0; i < factionType->getUnitTypeCount(); ++i) {
    // Ids are checked against the position as well as the names, because a different sort order
    // would give the same unit another id.
    EXPECT_EQ(factionType->getUnitType(i)->getId(), i);
    names.push_back(factionType->getUnitType(i)->getName());
  }
  return names;
}

TEST_F(TechTreeTest, ChecksumAndFileListAreTheSameInEveryLocaleAndLoad) {
  // Factions are loaded in this test, and headless mode lets their sounds and images be named
  // without being read. TearDown switches the flag off again.
  Shared::Platform::RuntimeFlags::headless = true;
  const std::string root = useFreshRoot("locale");
  // Names whose byte order differs from the German collation ("apple" before "Bronze"), as
  // resource folders and as unit folders.
  const std::string res = brightmoorPath(root) + "resources/";
  const std::string units = brightmoorPath(root) + "factions/red/units/";
  // In bytes "B" (0x42) comes before "a" (0x61), so "Bronze" sorts first; a German collation puts
  // "apple" first. A load that sorted by the current locale would therefore swap the two.
  for (const std::string name : {"Bronze", "apple"}) {
    writeFile(res + name + "/" + name + ".xml",
              "<resource><image path=\"i.bmp\"/><type value=\"static\"/></resource>");
    // The tower's file is reused under both names, so the added units are complete and load
    // without further fixture files.
    writeFile(units + name + "/" + name + ".xml", readFile(units + "tower/tower.xml"));
  }

  load(root, "brightmoor", matchFactions);
  // Copies are taken because the next load() clears the file list and replaces the tree and both
  // checksums.
  const LoadedFileList firstFiles = files;
  const uint32_t firstSum = treeChecksum.getSum();
  const std::string firstSaved = savedTree(*tree);
  // Every resource file, the tech file, red's file, units and upgrades, blue's file and unit.
  EXPECT_EQ(gameChecksum.getFileCount(), 7u + 1u + 1u + 6u + 2u + 1u + 1u);
  // That makes 19 files: the seven resources and six units include the two of each added above,
  // and the observer contributes none. The checksum filled through the pointer and the returned
  // one must cover the same files.
  EXPECT_EQ(treeChecksum.getFileCount(), gameChecksum.getFileCount());
  EXPECT_EQ(gameChecksum.getSum(), firstSum);
  EXPECT_EQ(tree->getChecksumValue()->getSum(), firstSum);
  EXPECT_EQ(firstSaved, "brightmoor " + std::to_string(firstSum));
  // Rules out that the sums agree merely because nothing was added to them.
  EXPECT_NE(firstSum, 0u);
  const char *order[] = {"Bronze", "apple", "crystal", "food", "housing", "ore", "timber"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(tree->getResourceType(i)->getName(), order[i]);
  const std::vector<std::string> unitOrder = {"Bronze",  "apple", "hall",
                                              "soldier", "tower", "worker"};
  EXPECT_EQ(unitNames(tree->getTypeByName("red")), unitOrder);

  // The same root is loaded again, as the recorded paths contain it; another copy would give a
  // different list.
  load(root, "brightmoor", matchFactions);
  EXPECT_EQ(files, firstFiles) << "a second load";
  EXPECT_EQ(treeChecksum.getSum(), firstSum);

  if (!useGermanLocale()) {
    // GTEST_SKIP returns from the test at once, so the locale is set back before it.
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no de_DE.UTF-8 locale here (package locales)";
  }
  // The comparison has to run while the German locale is current. Its result is stored and
  // asserted later, once the locale is back.
  const bool collationDiffers = std::strcoll("apple", "Bronze") < 0;
  // errorOf turns a throw into text, so the reset on the next line is reached even when the load
  // fails.
  const std::string error = errorOf([&] { load(root, "brightmoor", matchFactions); });
  // The locale belongs to the whole process. It is reset before the ASSERTs, because a failing one
  // leaves the test and later tests would run in German.
  std::setlocale(LC_ALL, "C");
  ASSERT_TRUE(collationDiffers) << "the German collation must differ from bytes";
  ASSERT_EQ(error, "(no error)");
  EXPECT_EQ(files, firstFiles) << "under de_DE.UTF-8";
  EXPECT_EQ(treeChecksum.getSum(), firstSum);
  EXPECT_EQ(savedTree(*tree), firstSaved);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(tree->getResourceType(i)->getName(), order[i]);
  EXPECT_EQ(unitNames(tree->getTypeByName("red")), unitOrder);
  // German writes 1,5, so a number parser that followed the locale would stop at the point of
  // "1.5" and give 1.
  EXPECT_EQ(tree->getDamageMultiplier(tree->getAttackType("arrow"), tree->getArmorType("leather")),
            1.5f)
      << "numbers keep their decimal point";
}

// The tree is loaded once and only the language changes afterwards, which shows that getName(true)
// asks the current language each time instead of keeping a text from the load.
TEST_F(TechTreeTest, NamesAreTranslatedFromTheTreesLanguageFiles) {
  load(useFreshRoot("names"));
  struct Case {
    const char *language;
    const char *ore;
    const char *timber;
    const char *housing;
    const char *arrow;
    const char *magic;
    const char *plate;
  };
  const Case cases[] = {
      {"english", "Iron Ore", "Timber", "housing", "Arrow", "Arcana", "Plate Armour"},
      // German has its own file: English names are not taken, the default file's are.
      {"deutsch", "Eisenerz", "Timber", "housing", "arrow", "Arcana", "plate"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.language);
    // The language comes first, since the tree's strings are then loaded for the language that is
    // current.
    Lang::getInstance().loadLanguage(c.language, false);
    Lang::getInstance().loadTechTreeStrings("brightmoor");
    EXPECT_EQ(tree->getResourceType("ore")->getName(true), c.ore);
    // With false the name stays the raw one in every language; code that looks types up depends on
    // that.
    EXPECT_EQ(tree->getResourceType("ore")->getName(false), "ore");
    EXPECT_EQ(tree->getResourceType("timber")->getName(true), c.timber);
    EXPECT_EQ(tree->getResourceType("housing")->getName(true), c.housing);
    EXPECT_EQ(tree->getAttackType("arrow")->getName(true), c.arrow);
    EXPECT_EQ(tree->getAttackType("magic")->getName(true), c.magic);
    EXPECT_EQ(tree->getArmorType("plate")->getName(true), c.plate);
    // Leather has no text in either language, so its raw name is returned rather than an error or
    // an empty string.
    EXPECT_EQ(tree->getArmorType("leather")->getName(true), "leather");
  }
  // Lang is one shared instance, so English is put back for the tests that follow.
  Lang::getInstance().loadLanguage("english", false);
}

TEST_F(TechTreeTest, TheLoadingScreenHearsOfEveryStep) {
  const std::string log = KorvaneTest::scratchDir() + "loading-log.txt";
  // SetUp points the logger at this same path in every test, so lines of earlier tests are removed
  // before the load.
  std::remove(log.c_str());
  load(useFreshRoot("announce"));
  // Destroying the tree writes the "Unloading" line, so it must happen before the log is read.
  tree.reset();
  // The texts show the type's own name with a capital, not its translation: ore appears as "Ore"
  // although the English file calls it "Iron Ore".
  EXPECT_EQ(readFile(log),
            "Loading tech tree Brightmoor\n"
            "Loading resource type Crystal\n"
            "Loading resource type Food\n"
            "Loading resource type Housing\n"
            "Loading resource type Ore\n"
            "Loading resource type Timber\n"
            "Unloading tech tree\n");
}

TEST_F(TechTreeTest, ALanguageFileCannotTurnTheLoadingTextsIntoFormats) {
  const std::string root = useFreshRoot("hostile_language");
  const std::string lang = root + "data/lang/english.lng";
  std::string text = readFile(lang);
  // In the first text the first %s takes "Brightmoor" and "%s%n%d" stays as written. In the
  // second, "%%" becomes one "%" and the following %s takes the name, giving "%Crystal". Handed to
  // printf, the extra places would read arguments that were never passed.
  text += "LogScreenGameLoadingTechtree=%s%s%n%d tree\nLogScreenGameLoadingResourceType=%%%s\n";
  writeFile(lang, text);
  // useFreshRoot already loaded the language before the file was changed, so it is loaded again.
  Lang::getInstance().loadLanguage("english", false);
  const std::string log = KorvaneTest::scratchDir() + "loading-log.txt";
  std::remove(log.c_str());
  load(root);
  EXPECT_THAT(readFile(log), StartsWith("Brightmoor%s%n%d tree\n%Crystal\n%Food\n"));
}

// One edit of the fixture: a file whose text changes, or a path that is removed.
struct Mutation {
  // Also part of the data folder's name for the case, so it must be unique and fit for a path.
  const char *name;
  const char *file;  // below the tech folder
  const char *from;  // nullptr: remove the file or folder
  const char *to;
  // A function, because the messages contain the tree's path, which is known only once the case
  // has its own copy.
  std::function<std::string(const std::string &tree)> chain;  // the error's text up to its cause
  const char *cause = nullptr;  // a text further in, where the chain ends in another layer's
};

// A from text that the file does not contain is reported as a failure, so a case cannot pass on an
// unchanged fixture.
void apply(const std::string &tree, const Mutation &m) {
  TechDataTest::editFile(tree + m.file, m.from, m.to);
}

TEST_F(TechTreeTest, EachFaultReachesTheCallerAsOneChainOfMessages) {
  // The two outer lines that any fault inside a resource gets: one from loading all resources, one
  // from loading that resource. A case appends the innermost message to them.
  const auto resources = [](const std::string &tree, const char *name) {
    return "Error loading Resource Types in: [" + tree + "]\nError loading resource type: " + tree +
           "resources/" + name + "/" + name + ".xml\n";
  };
  const Mutation mutations[] = {
      {"class_in_capitals", "resources/ore/ore.xml", "value=\"tech\"", "value=\"Tech\"",
       [&](const std::string &t) {
         return resources(t, "ore") +
                "Error converting from string ro resourceClass, found: Tech\n";
       }},
      {"missing_type", "resources/housing/housing.xml", "<type value=\"static\"/>",
       "<kind value=\"static\"/>",
       [&](const std::string &t) {
         return resources(t, "housing") +
                "Node \"resource\" doesn't have 1 children named  \"type\"";
       }},
      {"bad_integer", "resources/crystal/crystal.xml", "<resource-number value=\"2\"/>",
       "<resource-number value=\"two\"/>",
       [&](const std::string &t) {
         return resources(t, "crystal") + "Error converting from string to int, found: [two]";
       }},
      {"bad_bool", "resources/housing/housing.xml", "<display value=\"false\"/>",
       "<display value=\"no\"/>",
       [&](const std::string &t) {
         return resources(t, "housing") + "Not a valid bool value (true or false): value: no";
       }},
      {"foreign_child_under_particles", "resources/ore/ore.xml",
       "<particle-file path=\"particles/glint.xml\"/>",
       "<particle-file path=\"particles/glint.xml\"/><note/>",
       [&](const std::string &t) {
         // The expected count is that of all children: glint and the added note make 2, of which
         // only one is a particle-file.
         return resources(t, "ore") +
                "Node \"particles\" doesn't have 2 children named  \"particle-file\"";
       }},
      {"broken_particle_file", "resources/ore/particles/spark.xml", "<radius value=\"0.1\"/>", "",
       [&](const std::string &t) {
         // Each level puts its own file in front of the message it passes on, so the text reads
         // from the resource through glint.xml to spark.xml, where the radius is missing.
         return resources(t, "ore") + "Error loading ParticleSystem: " + t +
                "resources/ore/particles/glint.xml\nError loading ParticleSystem: " + t +
                "resources/ore/particles/spark.xml\nNode \"unit-particle-system\" doesn't have 1 "
                "children named  \"radius\"";
       }},
      {"upper_case_restricted_value", "brightmoor.xml", "<attack-type name=\"sword\"/>",
       "<attack-type name=\"Sword\"/>",
       [](const std::string &t) {
         // Faults in the tech file itself carry this one outer line and no resource lines.
         return "Error loading Tech Tree: " + t +
                "\nThe string \"Sword\" contains a character that is not allowed: \"S\"";
       }},
      {"unknown_attack_type", "brightmoor.xml", "attack=\"arrow\"", "attack=\"laser\"",
       [](const std::string &t) {
         return "Error loading Tech Tree: " + t + "\nAttack Type not found: laser\n";
       }},
      {"unknown_armour_type", "brightmoor.xml", "armor=\"leather\"", "armor=\"mail\"",
       [](const std::string &t) {
         return "Error loading Tech Tree: " + t + "\nArmor Type not found: mail\n";
       }},
      {"bad_multiplier", "brightmoor.xml", "value=\"1.5\"", "value=\"1,5\"",
       [](const std::string &t) {
         return "Error loading Tech Tree: " + t +
                "\nError converting from string to float, found: [1,5]";
       }},
      {"missing_armour_list", "brightmoor.xml", "<armor-types>", "<armour-types>",
       [](const std::string &t) {
         return "Error loading Tech Tree: " + t +
                "\nNode \"tech-tree\" doesn't have 1 children named  \"armor-types\"";
       }},
      {"no_resource_folders", "resources/", nullptr, nullptr,
       [](const std::string &t) {
         return "Error loading Resource Types in: [" + t + "]\nNo files found in: " + t +
                "resources/*\n";
       }},
      {"missing_tech_file", "brightmoor.xml", nullptr, nullptr,
       [](const std::string &t) { return "Error loading Tech Tree: " + t + "\nIn ["; },
       "Can not open file: ["},
  };
  for (const Mutation &m : mutations) {
    SCOPED_TRACE(m.name);
    // Each case edits a copy of its own, so no edit is carried over to the next one.
    const std::string root = useFreshRoot(std::string("mutation_") + m.name);
    const std::string tree = brightmoorPath(root);
    apply(tree, m);
    const std::string error = errorOf([&] { load(root); });
    EXPECT_THAT(error, StartsWith(m.chain(tree)));
    if (m.cause != nullptr) {
      EXPECT_THAT(error, HasSubstr(m.cause));
    }
    // Equal first and last positions mean at most one trace. They are also equal when there is
    // none, which the next check excludes.
    EXPECT_EQ(error.find("Stack Trace:"), error.rfind("Stack Trace:")) << "one stack trace";
    EXPECT_NE(error.find("Stack Trace:"), std::string::npos);
  }
}

TEST_F(TechTreeTest, AnUnknownOrUnsafeNameLoadsNothing) {
  const std::string root = useFreshRoot("unknown");
  // Each of these but the first names a folder that exists: from the path list's folder,
  // "../techs/brightmoor" is the fixture itself.
  const std::string names[] = {
      "nowhere", "../techs/brightmoor",          "brightmoor/../brightmoor", "techs\\brightmoor",
      "",        std::string("bright\0moor", 11)};
  // The last name is built with its length, 6 + 1 + 4 = 11, since a plain literal would end at the
  // null character. Nothing is thrown for these names: the load returns and leaves an empty tree.
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    testing::internal::CaptureStdout();
    load(root, name);
    const std::string printed = testing::internal::GetCapturedStdout();
    // c_str() cuts the name at its null character, so the last case expects "[bright]" in the
    // message.
    EXPECT_EQ(printed, ">>> techtree [" + std::string(name.c_str()) + "] path not found.\n");
    EXPECT_EQ(tree->getName(), "");
    EXPECT_EQ(tree->getResourceTypeCount(), 0);
    EXPECT_EQ(tree->getAttackTypeCount(), 0);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(gameChecksum.getFileCount(), 0u);
    EXPECT_EQ(treeChecksum.getFileCount(), 0u);
    // An empty tree reports the missing resource only when one is asked for; the brackets are
    // empty because its name is.
    EXPECT_THAT(errorOf([&] { tree->getFirstTechResourceType(); }),
                StartsWith("The referenced tech tree [] is either missing or has no resources "
                           "defined but at least one resource is required."));
  }
  // Shows that the spelling with ".." does reach the folder on disk, so it is the name that was
  // refused and not a missing folder.
  EXPECT_TRUE(fs::is_directory(root + "techs/../techs/brightmoor"));
}

TEST_F(TechTreeTest, TheFirstDataFolderHoldingTheTreeIsTheOneLoaded) {
  const std::string first = TechDataTest::freshDataRoot("first");
  const std::string second = TechDataTest::freshDataRoot("second");
  // The tree's folder is emptied but kept: its presence alone decides, not a tech file inside it.
  fs::remove_all(first + "techs/brightmoor");
  fs::create_directories(first + "techs/brightmoor");
  EXPECT_EQ(TechTree::findPath("brightmoor", {second + "techs", first + "techs"}),
            second + "techs/brightmoor");
  // A trailing "/" on a list entry does not double the separator, and the result has none at its
  // end.
  EXPECT_EQ(TechTree::findPath("brightmoor", {first + "techs/", second + "techs"}),
            first + "techs/brightmoor");
  EXPECT_EQ(TechTree::findPath("nowhere", {first + "techs", second + "techs"}), "");
}

TEST_F(TechTreeTest, FactionsLoadInTheSetsOrderAndShareTheProgress) {
  Shared::Platform::RuntimeFlags::headless = true;
  const std::string root = useFreshRoot("factions");
  const std::string log = KorvaneTest::scratchDir() + "loading-log.txt";
  std::remove(log.c_str());
  // The names are given out of order on purpose; std::set sorts them by bytes, "*" before "b"
  // before "r".
  load(root, "brightmoor", {"red", "blue", "*Observer*"});
  ASSERT_EQ(tree->getTypeCount(), 3);
  // By the bytes of the names, whatever the order of the match's slots.
  const char *order[] = {"*Observer*", "blue", "red"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tree->getType(i)->getName(), order[i]);
    EXPECT_EQ(tree->getTypeByName(order[i]), tree->getType(i));
  }
  EXPECT_THAT(errorOf([&] { tree->getTypeByName("green"); }),
              StartsWith("Faction not found: green\n"));
  EXPECT_THAT(errorOf([&] { tree->getTypeByName("Red"); }), StartsWith("Faction not found: Red\n"));

  // The state left after the load is that of the last faction, so its position equals the total.
  EXPECT_EQ(Logger::getInstance().getState(), "Loading Faction [3 / 3] - red");
  // red starts at 2 / 3 = 66 and adds a third of 100 over its four unit types, truncated at
  // each: 66 + 8, + 16, + 25, + 33.
  EXPECT_EQ(Logger::getInstance().getProgress(), 99);
  tree.reset();
  // Within a faction the units come before the upgrades, in name order, each followed by its
  // skills line. The observer has neither, and its name starts with "*", so it shows unchanged.
  EXPECT_EQ(readFile(log),
            "Loading tech tree Brightmoor\n"
            "Loading resource type Crystal\n"
            "Loading resource type Food\n"
            "Loading resource type Housing\n"
            "Loading resource type Ore\n"
            "Loading resource type Timber\n"
            "Loading faction type *Observer*\n"
            "Loading faction type Blue\n"
            "Loading unit type Scout\n"
            "Loading the skills of Scout (3)\n"
            "Loading faction type Red\n"
            "Loading unit type Hall\n"
            "Loading the skills of Hall (6)\n"
            "Loading unit type Soldier\n"
            "Loading the skills of Soldier (5)\n"
            "Loading unit type Tower\n"
            "Loading the skills of Tower (3)\n"
            "Loading unit type Worker\n"
            "Loading the skills of Worker (7)\n"
            "Loading upgrade type Iron Tools\n"
            "Loading upgrade type Sharp Blades\n"
            "Unloading tech tree\n");
}

}  // namespace
