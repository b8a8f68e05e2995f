// The game's own tech tree "tideforge" as the game loads it, with graphics: every file passes its
// loader, every file is used once, the loaded types are the tree's table, the models hold what
// the renderer relies on, and the content program writes the committed files again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/content_fixture.h"
#include "facilities/logger.h"
#include "global/lang.h"
#include "graphics/game_particle.h"
#include "graphics/model.h"
#include "graphics/pixmap.h"
#include "graphics/texture.h"
#include "graphics/unit_particle_type.h"
#include "sound/sound.h"
#include "support/content_pack.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "types/attack_skill_type.h"
#include "types/command_type.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/skill_type.h"
#include "types/tech_tree.h"
#include "types/unit_type.h"
#include "types/upgrade_type.h"
#include "util/checksum.h"
#include "util/properties.h"

using namespace Vrell::Game;
using KorvaneTest::readFile;

namespace {

const std::string treeName = "tideforge";

// Ends in a slash, because callers append relative paths to it directly.
std::string treeFolder() {
  return KorvaneTest::contentRoot() + "techs/" + treeName + "/";
}

// Files the validation leaves out of its unused-file list: translations and faction pictures.
bool exempt(const std::string &path) {
  // The parts are matched anywhere in the path, folder names included, so a part added here must
  // not occur in the paths of files that the unused-file check should still cover.
  for (const char *part : {"lang/", "loading_screen", "preview_screen", "hud"}) {
    if (path.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string extensionOf(const std::string &path) {
  return std::filesystem::path(path).extension().string();
}

// The tree loads once for the suite, with graphics, and keeps what it read.
class TideforgeContent : public testing::Test {
 protected:
  // Settings, log file, path cache and language are put in place before loadTech runs. The user
  // folder and the log point into the scratch directory, so loading writes nothing beside the
  // content.
  static void SetUpTestSuite() {
    KorvaneTest::registeredGameSettings().setString(
        "UserData_Root", KorvaneTest::scratchDir() + "tideforge-user/", true);
    Logger::getInstance().setFile(KorvaneTest::scratchDir() + "tideforge-loading-log.txt");
    KorvaneTest::setPathCache("data", KorvaneTest::contentRoot());
    Lang::getInstance().loadLanguage("english", false);
    // Created before the tree loads, because the loaders get their textures and models through its
    // renderer, and released after the tree in TearDownTestSuite, so the types never outlive what
    // they point to.
    graphics = std::make_unique<KorvaneTest::ContentPackGraphics>();
    tree =
        std::make_unique<TechTree>(std::vector<std::string>{KorvaneTest::contentRoot() + "techs"});
    files = std::make_unique<LoadedFileList>();
    Shared::Util::Checksum checksum;
    try {
      tree->loadTech(treeName, {"brinefolk", "emberkin"}, &checksum, *files);
    } catch (const std::exception &e) {
      // The error is kept as text instead of leaving the suite's set-up as an exception; SetUp
      // then reports it for each test.
      loadError = e.what();
    }
  }
  // The path cache and the user folder are shared by the whole test program, so both are set back
  // to empty for the suites that follow.
  static void TearDownTestSuite() {
    tree.reset();
    graphics.reset();
    KorvaneTest::setPathCache("data", "");
    KorvaneTest::registeredGameSettings().setString("UserData_Root", "", true);
  }
  // A fatal failure here keeps gtest from running the test body, so the tests may use the tree
  // without asking whether it loaded completely.
  void SetUp() override { ASSERT_EQ(loadError, ""); }

  // Finds a faction by the name its folder has, without translation, and returns null when the
  // tree has none of that name. Several tests use the result unchecked, so the names they pass
  // must be factions loaded in SetUpTestSuite.
  static const FactionType *faction(const std::string &name) {
    for (int i = 0; i < tree->getTypeCount(); ++i) {
      if (tree->getType(i)->getName(false) == name) return tree->getType(i);
    }
    return nullptr;
  }

  // Every model a skill of a unit type animates with, with the unit and skill.
  struct Animation {
    // The pointers are borrowed from the tree and hold until TearDownTestSuite releases it.
    const UnitType *unit;
    const SkillType *skill;
    const Shared::Graphics::Model *model;
  };
  // Lists factions, units, skills and animations in load order. A skill with two animations gives
  // two entries, and a model file used by two skills appears once for each.
  static std::vector<Animation> animations() {
    std::vector<Animation> list;
    for (int f = 0; f < tree->getTypeCount(); ++f) {
      const FactionType *ft = tree->getType(f);
      for (int u = 0; u < ft->getUnitTypeCount(); ++u) {
        const UnitType *ut = ft->getUnitType(u);
        for (int s = 0; s < ut->getSkillTypeCount(); ++s) {
          const SkillType *st = ut->getSkillType(s);
          for (int a = 0; a < st->getAnimationCount(); ++a) {
            // The animation number is handed over by address. Passing a copy keeps the loop
            // counter out of reach of the call.
            int index = a;
            list.push_back({ut, st, st->getAnimation(0, nullptr, &index)});
          }
        }
      }
    }
    return list;
  }

  static std::unique_ptr<KorvaneTest::ContentPackGraphics> graphics;
  static std::unique_ptr<TechTree> tree;
  static std::unique_ptr<LoadedFileList> files;
  static std::string loadError;
};

std::unique_ptr<KorvaneTest::ContentPackGraphics> TideforgeContent::graphics;
std::unique_ptr<TechTree> TideforgeContent::tree;
std::unique_ptr<LoadedFileList> TideforgeContent::files;
std::string TideforgeContent::loadError;

TEST_F(TideforgeContent, BothFactionsLoadWithEveryFileThroughItsLoader) {
  ASSERT_EQ(tree->getTypeCount(), 2);
  EXPECT_NE(faction("brinefolk"), nullptr);
  EXPECT_NE(faction("emberkin"), nullptr);
  // Neither faction's name begins the other's (the validation's folder test is by prefix).
  EXPECT_NE(std::string("emberkin").rfind("brinefolk", 0), 0u);
  // With a start of 0, rfind looks just at the beginning of the string: it gives 0 for a prefix
  // and npos otherwise.
  EXPECT_NE(std::string("brinefolk").rfind("emberkin", 0), 0u);

  // Every image the loaders asked for holds its picture.
  ASSERT_FALSE(graphics->renderer().textures.empty());
  for (const auto &texture : graphics->renderer().textures) {
    EXPECT_GT(texture->getPixmap()->getW(), 0) << texture->getPath();
    EXPECT_GT(texture->getPixmap()->getPixelByteCount(), 0u) << texture->getPath();
  }
  // Every model read its meshes, and every mesh its texture.
  ASSERT_FALSE(graphics->renderer().models.empty());
  for (const auto &model : graphics->renderer().models) {
    ASSERT_GT(model->getMeshCount(), 0u) << model->getFileName();
    // Texture 0 is the one the frame and colour test reads later without a null check, so a mesh
    // that lacks it should show up here.
    for (uint32_t m = 0; m < model->getMeshCount(); ++m) {
      EXPECT_NE(model->getMesh(static_cast<int>(m))->getTexture(0), nullptr)
          << model->getFileName();
    }
  }

  // The effects: WAV 22050 Hz 16-bit mono under 1.5 s; the music streams open.
  int sounds = 0;
  // The fatal assertion returns from this lambda, not from the test, so a null sound is reported
  // and the loops go on to the next one.
  const auto checkSound = [&sounds](const Shared::Sound::StaticSound *sound) {
    ASSERT_NE(sound, nullptr);
    const Shared::Sound::SoundInfo *info = sound->getInfo();
    EXPECT_EQ(info->getSamplesPerSecond(), 22050u) << sound->getFileName();
    EXPECT_EQ(info->getBitsPerSample(), 16u) << sound->getFileName();
    EXPECT_EQ(info->getChannels(), 1u) << sound->getFileName();
    // The size is in bytes: 22050 samples of 2 bytes for one and a half seconds are 22050 * 2 * 3
    // / 2 = 66150. The division comes last, because 3 / 2 on its own is 1 in integers.
    EXPECT_LT(info->getSize(), 22050u * 2 * 3 / 2) << sound->getFileName();
    EXPECT_NE(sound->getSamples(), nullptr);
    ++sounds;
  };
  for (int f = 0; f < tree->getTypeCount(); ++f) {
    const FactionType *ft = tree->getType(f);
    ASSERT_NE(ft->getMusic(), nullptr);
    EXPECT_EQ(ft->getMusic()->getInfo()->getSamplesPerSecond(), 22050u);
    for (int u = 0; u < ft->getUnitTypeCount(); ++u) {
      const UnitType *ut = ft->getUnitType(u);
      for (auto *sound : ut->getSelectionSounds().getSounds()) checkSound(sound);
      for (auto *sound : ut->getCommandSounds().getSounds()) checkSound(sound);
      for (int s = 0; s < ut->getSkillTypeCount(); ++s) {
        for (auto *sound : ut->getSkillType(s)->getSounds().getSounds()) checkSound(sound);
      }
    }
  }
  // Loops over empty lists would pass without checking anything; the count makes sure that sounds
  // were really found.
  EXPECT_GT(sounds, 20);
}

TEST_F(TideforgeContent, EachParticleTypeCreatesItsSystem) {
  int created = 0;
  // Takes null, since a skill without a boost effect has no type to give, and does not count it.
  // Otherwise the type's values are applied to a throwaway system, which shows that they can be
  // used and not just read.
  const auto unitEffect = [&created](const UnitParticleSystemType *type) {
    if (type == nullptr) return;
    Shared::Graphics::UnitParticleSystem system(200);
    type->setValues(&system);
    EXPECT_NE(type->getTexture(), nullptr);
    ++created;
  };
  for (int f = 0; f < tree->getTypeCount(); ++f) {
    const FactionType *ft = tree->getType(f);
    for (int u = 0; u < ft->getUnitTypeCount(); ++u) {
      const UnitType *ut = ft->getUnitType(u);
      for (const auto &type : ut->getDamageParticleSystemTypes()) unitEffect(type.get());
      for (int s = 0; s < ut->getSkillTypeCount(); ++s) {
        const SkillType *st = ut->getSkillType(s);
        for (const auto &type : st->getUnitParticleSystemTypes()) unitEffect(type.get());
        unitEffect(st->getAttackBoost()->getUnitParticleSystemTypeForSourceUnit());
        unitEffect(st->getAttackBoost()->getUnitParticleSystemTypeForAffectedUnit());
        // The cast gives null for skills that are not attacks. An attack may have a projectile, a
        // splash, both or neither, so the two are tested separately.
        if (const auto *attack = dynamic_cast<const AttackSkillType *>(st)) {
          if (attack->getProjParticleType() != nullptr) {
            EXPECT_NE(attack->getProjParticleType()->create(), nullptr);
            ++created;
          }
          if (attack->getSplashParticleType() != nullptr) {
            EXPECT_NE(attack->getSplashParticleType()->create(), nullptr);
            ++created;
          }
        }
      }
    }
  }
  // 3 projectiles, 2 splashes, smoke, dust and the aura with its glint, each used at least once.
  EXPECT_GT(created, 8);
  // The counter above rises with each use, so two units sharing an effect count twice and it
  // cannot tell which effects occurred. The set of file names does: it must hold exactly these
  // nine, and an effect file that is added or no longer used changes it.
  std::set<std::string> effectFiles;
  for (const auto &[written, refs] : *files) {
    const std::string path = KorvaneTest::normalisedPath(written);
    if (path.find("/commondata/particles/") != std::string::npos && extensionOf(path) == ".xml") {
      effectFiles.insert(std::filesystem::path(path).stem().string());
    }
  }
  EXPECT_EQ(effectFiles,
            (std::set<std::string>{"aura", "aura_glint", "dust", "ember_bolt", "ember_burst",
                                   "flame_burst", "quarrel", "smoke", "sling_stone"}));
}

TEST_F(TideforgeContent, EveryFileIsLoadedAndNoTwoLoadedFilesShareAChecksum) {
  std::set<std::string> loaded;
  // Both sides of the comparison are normalised, because the loaders and the folder walk may spell
  // the path of the same file differently.
  for (const auto &[path, refs] : *files) loaded.insert(KorvaneTest::normalisedPath(path));
  int checked = 0;
  for (const std::string &file : KorvaneTest::filesBelow(treeFolder())) {
    if (exempt(file)) continue;
    EXPECT_EQ(loaded.count(KorvaneTest::normalisedPath(file)), 1u) << "unused: " << file;
    ++checked;
  }
  // Guards against a wrong folder or too wide an exemption, with which the loop would check few
  // files or none and still pass.
  EXPECT_GT(checked, 150);
  // The faction pictures the menus look for are there.
  for (const char *faction : {"brinefolk", "emberkin"}) {
    for (const char *picture : {"loading_screen.png", "preview_screen.png", "hud.png"}) {
      EXPECT_TRUE(std::filesystem::exists(treeFolder() + "factions/" + faction + "/" + picture));
    }
  }

  // Over the bytes alone, as the validation groups duplicates: the file checksum mixes in the
  // name, which tells any two files apart.
  std::map<uint32_t, std::string> bySum;
  // Walks the loaded files, not the folder, so files that the loaders share from elsewhere are
  // compared as well. Entries that are not regular files have no bytes to sum and are skipped.
  for (const std::string &path : loaded) {
    if (!std::filesystem::is_regular_file(path)) continue;
    const std::string bytes = readFile(path);
    Shared::Util::Checksum checksum;
    checksum.addBytes(bytes.data(), bytes.size());
    // If the sum is already there, emplace changes nothing and at points to the earlier entry, so
    // the message can name both files.
    const auto [at, fresh] = bySum.emplace(checksum.getSum(), path);
    EXPECT_TRUE(fresh) << path << " has the checksum of " << at->second;
  }
}

TEST_F(TideforgeContent, TheTreeHasNoValidationFinding) {
  EXPECT_THAT(tree->validateFactionTypes(), testing::IsEmpty());
  EXPECT_THAT(tree->validateResourceTypes(), testing::IsEmpty());
}

// Every command's panel texts find their words in the interface language.
TEST_F(TideforgeContent, CommandDescriptionsFindEveryText) {
  int described = 0;
  for (int f = 0; f < tree->getTypeCount(); ++f) {
    const FactionType *ft = tree->getType(f);
    for (int u = 0; u < ft->getUnitTypeCount(); ++u) {
      const UnitType *ut = ft->getUnitType(u);
      // An upgrade total to which nothing was added, so the descriptions are built from the units'
      // base values.
      const TotalUpgrade noUpgrade;
      // The words come from the English interface texts loaded for the suite; three question marks
      // in a description mark a text that was not found.
      EXPECT_EQ(ut->getReqDesc().find("???"), std::string::npos) << ut->getName(false);
      for (int c = 0; c < ut->getCommandTypeCount(); ++c) {
        const CommandType *ct = ut->getCommandType(c);
        SCOPED_TRACE(ut->getName(false) + " " + ct->getName(false));
        // The three texts are joined so that one search covers them and a failure prints the whole
        // of what the panel would show.
        const std::string text = ct->getDesc(&noUpgrade) + ct->getReqDesc() + ct->toString();
        EXPECT_EQ(text.find("???"), std::string::npos) << text;
        ++described;
      }
    }
  }
  EXPECT_GT(described, 40);
}

// Every name the interface shows is translated by the tree in both its languages.
TEST_F(TideforgeContent, EachLoadedNameHasItsTranslation) {
  // The keys are gathered once from the loaded types and then looked up in both languages. A name
  // shared by several units, such as a command's, is listed repeatedly, which costs a second
  // lookup and nothing else.
  std::vector<std::string> keys;
  // Joins a kind and an untranslated name to the key used in the language files: "UnitTypeName_"
  // and "tinker" give UnitTypeName_tinker. Renaming a type in the tree therefore calls for new
  // keys in both files.
  const auto add = [&keys](const char *prefix, const std::string &name) {
    keys.push_back(prefix + name);
  };
  for (int i = 0; i < tree->getResourceTypeCount(); ++i) {
    add("ResourceTypeName_", tree->getResourceType(i)->getName(false));
  }
  for (int i = 0; i < tree->getAttackTypeCount(); ++i) {
    add("AttackTypeName_", tree->getAttackTypeByIndex(i)->getName(false));
  }
  for (int i = 0; i < tree->getArmorTypeCount(); ++i) {
    add("ArmorTypeName_", tree->getArmorTypeByIndex(i)->getName(false));
  }
  for (int f = 0; f < tree->getTypeCount(); ++f) {
    const FactionType *ft = tree->getType(f);
    add("FactionName_", ft->getName(false));
    for (int u = 0; u < ft->getUpgradeTypeCount(); ++u) {
      add("UpgradeTypeName_", ft->getUpgradeType(u)->getName(false));
    }
    for (int u = 0; u < ft->getUnitTypeCount(); ++u) {
      const UnitType *ut = ft->getUnitType(u);
      add("UnitTypeName_", ut->getName(false));
      for (int l = 0; l < ut->getLevelCount(); ++l) add("LevelName_", ut->getLevel(l)->getName());
      for (int c = 0; c < ut->getCommandTypeCount(); ++c) {
        add("CommandName_", ut->getCommandType(c)->getName(false));
      }
    }
  }
  for (const char *language : {"english", "deutsch"}) {
    SCOPED_TRACE(language);
    Shared::Util::Properties texts;
    // The file name repeats the tree's name, as in lang/tideforge_deutsch.lng.
    texts.load(treeFolder() + "lang/" + treeName + "_" + language + ".lng", true);
    for (const std::string &key : keys) EXPECT_TRUE(texts.hasString(key)) << key;
  }
}

// The tree's table, row by row.
struct Row {
  // The expected values of one unit type. With a null attackType the unit must have no attack
  // skill at all, and the strength, variance, range and target columns are not read.
  const char *faction;
  const char *unit;
  int hp;
  int armour;
  const char *armourType;
  const char *attackType;  // null for no attack
  int strength, variance, range;
  bool land, air;  // what the attack reaches
  int ore, timber, time;
};

// Rows come in pairs, brinefolk first, with the two units of one role side by side. The balance
// test takes rows 0 and 1, 2 and 3 and so on, so a unit has to be added together with its
// counterpart.
const Row table[] = {
    {"brinefolk", "tinker", 140, 0, "cloth", "blade", 10, 3, 1, true, false, 50, 0, 40},
    {"emberkin", "delver", 150, 1, "cloth", "blade", 11, 3, 1, true, false, 55, 0, 40},
    {"brinefolk", "halberdier", 450, 6, "mail", "blade", 40, 8, 1, true, false, 90, 40, 60},
    {"emberkin", "axeguard", 480, 4, "mail", "blade", 44, 10, 1, true, false, 100, 40, 65},
    {"brinefolk", "slinger", 220, 1, "cloth", "pierce", 28, 6, 6, true, true, 60, 70, 55},
    {"emberkin", "quarreller", 200, 2, "cloth", "pierce", 34, 4, 7, true, true, 70, 70, 60},
    {"brinefolk", "kite_rider", 280, 2, "hide", "pierce", 24, 6, 4, true, true, 120, 90, 80},
    {"emberkin", "cinder_wasp", 240, 1, "hide", "blast", 28, 6, 2, true, false, 130, 80, 85},
    {"brinefolk", "lookout", 700, 10, "stone", "pierce", 30, 5, 8, true, true, 120, 100, 80},
    {"emberkin", "brazier_post", 650, 9, "stone", "blast", 28, 6, 7, true, true, 120, 100, 80},
    {"brinefolk", "bastion", 1400, 14, "stone", "pierce", 45, 8, 9, true, true, 180, 120, 100},
    {"emberkin", "fire_spire", 1300, 13, "stone", "blast", 50, 10, 8, true, true, 180, 120, 100},
    {"brinefolk", "moot_hall", 3000, 18, "stone", nullptr, 0, 0, 0, false, false, 400, 300, 250},
    {"emberkin", "hearth_hall", 3000, 18, "stone", nullptr, 0, 0, 0, false, false, 400, 300, 250},
    {"brinefolk", "drill_yard", 1600, 14, "stone", nullptr, 0, 0, 0, false, false, 150, 200, 150},
    {"emberkin", "forge_hall", 1600, 14, "stone", nullptr, 0, 0, 0, false, false, 150, 200, 150},
    {"brinefolk", "depot", 900, 8, "stone", nullptr, 0, 0, 0, false, false, 60, 120, 60},
    {"emberkin", "ore_cellar", 900, 8, "stone", nullptr, 0, 0, 0, false, false, 60, 120, 60},
    {"brinefolk", "terrace_farm", 600, 4, "stone", nullptr, 0, 0, 0, false, false, 40, 80, 50},
    {"emberkin", "mushroom_grotto", 600, 4, "stone", nullptr, 0, 0, 0, false, false, 40, 80, 50},
    {"brinefolk", "stilt_house", 500, 3, "stone", nullptr, 0, 0, 0, false, false, 30, 70, 40},
    {"emberkin", "burrow", 500, 3, "stone", nullptr, 0, 0, 0, false, false, 30, 70, 40},
};

// Returns the first attack skill in the unit's order, or null if it has none. A second attack
// would not be compared with the table.
const AttackSkillType *attackOf(const UnitType *ut) {
  for (int s = 0; s < ut->getSkillTypeCount(); ++s) {
    if (const auto *attack = dynamic_cast<const AttackSkillType *>(ut->getSkillType(s))) {
      return attack;
    }
  }
  return nullptr;
}

// A resource that the unit does not list counts as 0, which is how the table writes it. The amount
// can be negative, for units that provide the resource.
int costOf(const TechTree &tree, const UnitType *ut, const char *resource) {
  const Resource *cost = ut->getCost(tree.getResourceType(resource));
  return cost != nullptr ? cost->getAmount() : 0;
}

TEST_F(TideforgeContent, TheLoadedTypesAreTheTreesTable) {
  for (const Row &row : table) {
    SCOPED_TRACE(row.unit);
    const FactionType *ft = faction(row.faction);
    ASSERT_NE(ft, nullptr);
    const UnitType *ut = ft->getUnitType(row.unit);
    EXPECT_EQ(ut->getMaxHp(), row.hp);
    EXPECT_EQ(ut->getArmor(), row.armour);
    EXPECT_EQ(ut->getArmorType()->getName(false), row.armourType);
    EXPECT_EQ(costOf(*tree, ut, "ore"), row.ore);
    EXPECT_EQ(costOf(*tree, ut, "timber"), row.timber);
    EXPECT_EQ(ut->getProductionTime(), row.time);
    const AttackSkillType *attack = attackOf(ut);
    if (row.attackType == nullptr) {
      EXPECT_EQ(attack, nullptr);
      // The remaining columns describe an attack, and here the pointer is null.
      continue;
    }
    ASSERT_NE(attack, nullptr);
    EXPECT_EQ(attack->getAttackType()->getName(false), row.attackType);
    EXPECT_EQ(attack->getAttackStrength(), row.strength);
    EXPECT_EQ(attack->getAttackVar(), row.variance);
    EXPECT_EQ(attack->getAttackRange(), row.range);
    EXPECT_EQ(attack->getAttackField(fLand), row.land);
    EXPECT_EQ(attack->getAttackField(fAir), row.air);
  }

  // The splashes and the aura.
  EXPECT_EQ(attackOf(faction("emberkin")->getUnitType("cinder_wasp"))->getSplashRadius(), 1);
  EXPECT_EQ(attackOf(faction("emberkin")->getUnitType("fire_spire"))->getSplashRadius(), 2);
  const AttackBoost *aura =
      attackOf(faction("brinefolk")->getUnitType("bastion"))->getAttackBoost();
  EXPECT_TRUE(aura->isEnabled());
  EXPECT_EQ(aura->getRadius(), 5);
  EXPECT_EQ(aura->getBoostUpgrade().getArmor(), 2);

  // Fliers fly; every unit takes quarters (fliers two) and eats a grain; farms give five.
  for (const char *flier : {"kite_rider", "cinder_wasp"}) {
    // The first letter chooses the faction: k stands for kite_rider, anything else goes to
    // emberkin. A further brinefolk flier would need another way to choose.
    const UnitType *ut = faction(flier[0] == 'k' ? "brinefolk" : "emberkin")->getUnitType(flier);
    EXPECT_TRUE(ut->getField(fAir));
    EXPECT_EQ(costOf(*tree, ut, "quarters"), 2);
  }
  EXPECT_EQ(costOf(*tree, faction("brinefolk")->getUnitType("tinker"), "quarters"), 1);
  EXPECT_EQ(costOf(*tree, faction("emberkin")->getUnitType("axeguard"), "grain"), 1);
  // What a building provides is stored as a negative cost: -5 grain for the farm is five supplied,
  // -6 quarters for the burrow makes room for six.
  EXPECT_EQ(costOf(*tree, faction("brinefolk")->getUnitType("terrace_farm"), "grain"), -5);
  EXPECT_EQ(costOf(*tree, faction("emberkin")->getUnitType("burrow"), "quarters"), -6);
  EXPECT_EQ(costOf(*tree, faction("brinefolk")->getUnitType("moot_hall"), "quarters"), -8);

  // The damage multipliers; a pair the tree does not name stays 1.
  const auto multiplier = [](const char *attack, const char *armour) {
    return tree->getDamageMultiplier(tree->getAttackType(attack), tree->getArmorType(armour));
  };
  EXPECT_FLOAT_EQ(multiplier("pierce", "hide"), 1.5f);
  EXPECT_FLOAT_EQ(multiplier("pierce", "stone"), 0.3f);
  EXPECT_FLOAT_EQ(multiplier("blast", "stone"), 1.5f);
  EXPECT_FLOAT_EQ(multiplier("blast", "hide"), 0.5f);
  EXPECT_FLOAT_EQ(multiplier("blade", "stone"), 0.4f);
  EXPECT_FLOAT_EQ(multiplier("blade", "mail"), 1.0f);

  // Resources, starts and levels.
  const ResourceType *ore = tree->getResourceType("ore");
  EXPECT_EQ(ore->getClass(), rcTech);
  EXPECT_EQ(ore->getResourceNumber(), 1);
  EXPECT_EQ(tree->getResourceType("timber")->getClass(), rcTileset);
  EXPECT_EQ(tree->getResourceType("timber")->getTilesetObject(), 1);
  EXPECT_EQ(tree->getResourceType("quarters")->getClass(), rcStatic);
  EXPECT_EQ(tree->getResourceType("grain")->getClass(), rcConsumable);
  EXPECT_EQ(tree->getResourceType("grain")->getInterval(), 20);
  for (const char *name : {"brinefolk", "emberkin"}) {
    const FactionType *ft = faction(name);
    EXPECT_EQ(ft->getStartingResourceAmount(ore), 500);
    EXPECT_EQ(ft->getStartingResourceAmount(tree->getResourceType("timber")), 300);
    EXPECT_EQ(ft->getStartingResourceAmount(tree->getResourceType("grain")), 150);
    ASSERT_EQ(ft->getStartingUnitCount(), 2);
    // The order of the starting units matters: the first entry must be the worker, of which there
    // are three, because the level checks below read the unit at index 0.
    EXPECT_EQ(ft->getStartingUnitAmount(0), 3);
    EXPECT_EQ(ft->getStartingUnitAmount(1), 1);
    const UnitType *worker = ft->getStartingUnit(0);
    ASSERT_EQ(worker->getLevelCount(), 2);
    // Levels are stored from the lowest up: index 0 is reached with 3 kills, index 1 with 8.
    EXPECT_EQ(worker->getLevel(0)->getKills(), 3);
    EXPECT_EQ(worker->getLevel(1)->getKills(), 8);
  }
}

// A death runs its skill to the end and then waits a while before the world takes the corpse
// away: a die skill without a speed never ends, and the corpse would stay on its cells for good.
TEST_F(TideforgeContent, EveryDeathEndsSoThatTheCorpseIsTakenAway) {
  for (const char *name : {"brinefolk", "emberkin"}) {
    const FactionType *ft = faction(name);
    ASSERT_NE(ft, nullptr);
    for (int i = 0; i < ft->getUnitTypeCount(); ++i) {
      const UnitType *ut = ft->getUnitType(i);
      const SkillType *die = ut->getFirstSkillTypeOfClass(scDie);
      ASSERT_NE(die, nullptr) << ut->getName(false);
      EXPECT_GT(die->getSpeed(), 0) << ut->getName(false);
    }
  }
}

// Per role, hp × strength ÷ (ore + timber) of the two factions differ by at most a fifth of
// the smaller.
TEST_F(TideforgeContent, EachRoleIsBalancedBetweenTheFactions) {
  // Steps through the table in pairs; the condition i + 1 keeps the second row inside the table.
  for (std::size_t i = 0; i + 1 < std::size(table); i += 2) {
    const Row &a = table[i];
    const Row &b = table[i + 1];
    // Looking at the first row is enough, since both units of a role either attack or do not.
    // Without an attack there is no strength to compare.
    if (a.attackType == nullptr) continue;
    SCOPED_TRACE(std::string(a.unit) + " against " + b.unit);
    // Reads the loaded unit rather than the row. For the tinker it is 140 * 10 / 50 = 28, for the
    // delver 150 * 11 / 55 = 30, a ratio of about 1.07. The cast to double keeps the fraction that
    // an integer division would drop, and the cost must not be 0.
    const auto worth = [](const Row &row) {
      const UnitType *ut = faction(row.faction)->getUnitType(row.unit);
      return static_cast<double>(ut->getMaxHp()) * attackOf(ut)->getAttackStrength() /
             (costOf(*tree, ut, "ore") + costOf(*tree, ut, "timber"));
    };
    const double first = worth(a);
    const double second = worth(b);
    // Dividing the larger by the smaller gives at least 1 whichever faction is ahead. The closest
    // pair to the limit is lookout against brazier_post: about 95.5 to 82.7, a ratio of 1.15, so a
    // small change to either can fail here.
    EXPECT_LE(std::max(first, second) / std::min(first, second), 1.2);
  }
}

TEST_F(TideforgeContent, UpgradesUnlockAndRaiseWhatTheyName) {
  // The numbers are what the upgrade adds, and 0 means that it must leave that value alone. A null
  // unlocked stands for an upgrade that is not tied to a single unit.
  const struct {
    const char *faction, *upgrade, *unlocked;
    int attack, sight, armour, speed;
  } cases[] = {
      {"brinefolk", "tempered_blades", nullptr, 8, 0, 0, 0},
      {"brinefolk", "kite_rigging", "kite_rider", 0, 2, 0, 0},
      {"emberkin", "riveted_mail", nullptr, 0, 0, 3, 0},
      {"emberkin", "wasp_hatching", "cinder_wasp", 0, 0, 0, 20},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.upgrade);
    const UpgradeType *upgrade = faction(c.faction)->getUpgradeType(c.upgrade);
    EXPECT_EQ(upgrade->getAttackStrength(), c.attack);
    EXPECT_EQ(upgrade->getSight(), c.sight);
    EXPECT_EQ(upgrade->getArmor(), c.armour);
    EXPECT_EQ(upgrade->getMoveSpeed(), c.speed);
    if (c.unlocked != nullptr) {
      const UnitType *ut = faction(c.faction)->getUnitType(c.unlocked);
      ASSERT_EQ(ut->getUpgradeReqCount(), 1);
      // Compares addresses: the unit must require the very upgrade object that the faction holds,
      // not another one of the same name.
      EXPECT_EQ(ut->getUpgradeReq(0), upgrade);
      EXPECT_TRUE(upgrade->isAffected(ut));
    }
  }
}

// The number of frames a model must have for the class of the skill that uses it. Classes not
// named here, such as standing still, fall to 4, so a new class with another length needs its own
// case.
int declaredFrames(SkillClass skillClass) {
  switch (skillClass) {
    case scMove:
      return 8;
    case scAttack:
    case scHarvest:
    case scBuild:
    case scRepair:
    case scDie:
      return 6;
    case scBeBuilt:
      return 5;
    default:
      return 4;
  }
}

TEST_F(TideforgeContent, ModelsHoldTheirIndicesFramesAndTeamColour) {
  const std::vector<Animation> list = animations();
  // Four fliers and fighters of four skills, two workers of eight, buildings of three to five.
  ASSERT_EQ(list.size(), 92u);
  for (const Animation &animation : list) {
    SCOPED_TRACE(animation.model->getFileName());
    ASSERT_EQ(animation.model->getMeshCount(), 1u);
    const Shared::Graphics::Mesh *mesh = animation.model->getMesh(0);
    EXPECT_EQ(static_cast<int>(mesh->getFrameCount()), declaredFrames(animation.skill->getClass()));
    // An index equal to the vertex count already points past the last vertex. The assertion is
    // fatal, so a broken model gives one message instead of one per index.
    for (uint32_t i = 0; i < mesh->getIndexCount(); ++i) {
      ASSERT_LT(mesh->getIndices()[i], mesh->getVertexCount());
    }
    // Team-colour meshes show the colour where their texture is clear.
    EXPECT_TRUE(mesh->getCustomColor());
    const Shared::Graphics::Pixmap2D *pixmap = mesh->getTexture(0)->getPixmap();
    // The search below steps by whole pixels of four bytes, which would read colour as alpha in an
    // image with three components.
    ASSERT_EQ(pixmap->getComponents(), 4);
    bool clear = false;
    // Byte 3 is the alpha of the first pixel, 7 that of the second, 11 that of the third. The loop
    // ends at the first pixel that is fully transparent.
    for (uint64_t at = 3; at < pixmap->getPixelByteCount() && !clear; at += 4) {
      clear = pixmap->getPixels()[at] == 0;
    }
    EXPECT_TRUE(clear);
  }
  // The building's rise is bound to its progress.
  const SkillType *rise = faction("emberkin")->getUnitType("forge_hall")->getSkillType(0);
  // Fatal, because the static_cast in the next statement checks nothing and is valid just for a
  // skill of this class. It also fixes being built as the building's first skill.
  ASSERT_EQ(rise->getClass(), scBeBuilt);
  EXPECT_TRUE(static_cast<const BeBuiltSkillType *>(rise)->getAnimProgressBound());
}

TEST_F(TideforgeContent, SavingALoadedModelRewritesItsBytes) {
  const std::string folder = KorvaneTest::scratchDir() + "tideforge-resave/";
  std::filesystem::create_directories(folder);
  int saved = 0;
  for (const Animation &animation : animations()) {
    // One of each look keeps the test quick; the files share one writer.
    if (animation.skill->getClass() != scDie) continue;
    const std::string original = animation.model->getFileName();
    // The copies go into one folder under their bare file names. Each is compared right after it
    // is saved, so a later model of the same name may overwrite it.
    const std::string copy = folder + std::filesystem::path(original).filename().string();
    // The tree hands its models out as const, while saving is called on a model that is not. The
    // file goes to the scratch folder, so the content itself stays untouched.
    const_cast<Shared::Graphics::Model *>(animation.model)->save(copy);
    EXPECT_EQ(readFile(copy), readFile(original)) << original;
    ++saved;
  }
  // One death animation for each of the 22 units in the table.
  EXPECT_EQ(saved, 22);
}

#ifdef KORVANE_MAKE_TECHTREE
// Runs the content program into a fresh root and returns that root's tree folder.
std::string generate(const std::string &name) {
  return ContentTest::runContentProgram(KORVANE_MAKE_TECHTREE, name) + "techs/" + treeName + "/";
}

// Expects path to begin with folder, including its final slash, and does not check it: the part
// after ".../techs/tideforge/" might be "lang/tideforge_english.lng".
std::string relativeTo(const std::string &folder, const std::string &path) {
  return path.substr(folder.size());
}

// The themes are sampled at 22050 Hz.
constexpr double themeSamplesPerSecond = 22050.0;

TEST(TideforgeGenerator, TwoRunsAgreeAndWriteTheCommittedFiles) {
  // The runs get separate roots, so the second cannot pick up files of the first.
  const std::string first = generate("tideforge-run1");
  const std::string second = generate("tideforge-run2");
  const std::vector<std::string> written = KorvaneTest::filesBelow(first);
  ASSERT_GT(written.size(), 150u);
  int oggs = 0;
  for (const std::string &path : written) {
    const std::string relative = relativeTo(first, path);
    SCOPED_TRACE(relative);
    const std::string bytes = readFile(path);
    // Holds for the music too: both runs use the same encoder, so even its output must agree byte
    // for byte.
    EXPECT_EQ(bytes, readFile(second + relative));
    const std::string committed = treeFolder() + relative;
    ASSERT_TRUE(std::filesystem::exists(committed)) << "not committed";
    const std::string extension = extensionOf(path);
    if (extension == ".v3d" || extension == ".tga" || extension == ".wav") {
      EXPECT_EQ(bytes, readFile(committed));
    } else if (extension == ".png") {
      // The same picture can be compressed to different bytes, so the pixels are compared instead.
      ContentTest::expectSamePixels(committed, path);
    } else if (extension == ".ogg") {
      // Another libvorbis may pick other bits: the headers and the length must agree.
      const std::string kept = readFile(committed);
      ASSERT_EQ(kept.rfind("OggS", 0), 0u);
      // The byte 1 and the word vorbis open the identification header. The escape ends before the
      // v, which is no hexadecimal digit.
      EXPECT_NE(kept.find("\x01vorbis"), std::string::npos);
      const double seconds = ContentTest::oggSeconds(kept, themeSamplesPerSecond);
      EXPECT_NEAR(seconds, ContentTest::oggSeconds(bytes, themeSamplesPerSecond), 0.01);
      EXPECT_GE(seconds, 30.0);
      EXPECT_LE(seconds, 45.0);
      // The average bit rate, from bytes times 8 over seconds, is at most 96000 bits per second: a
      // theme of 30 seconds may take up to 360000 bytes.
      EXPECT_LE(static_cast<double>(kept.size()) * 8 / seconds, 96000.0);
      ++oggs;
    } else {
      // A new kind of output lands here until it gets a branch that says how it is compared.
      ADD_FAILURE() << "the program writes no such file";
    }
  }
  EXPECT_EQ(oggs, 2);
}
#endif

TEST(TideforgeSize, TheTreeAndThePackStayUnderTheirLimits) {
  // The sizes that keep the repository and the game's download small.
  constexpr uint64_t treeLimit = 8u << 20;   // bytes
  // Shifting by 20 multiplies by 1048576, so the limits are 8388608 and 20971520 bytes, and a size
  // exactly at the limit already fails.
  constexpr uint64_t packLimit = 20u << 20;  // bytes: every content folder of the game
  EXPECT_LT(KorvaneTest::folderBytes(treeFolder()), treeLimit);
  uint64_t pack = 0;
  // The techs folder contains this tree, so its bytes count towards the pack as well as towards
  // its own limit.
  for (const char *folder : {"data", "techs", "tilesets", "maps", "scenarios", "tutorials"}) {
    pack += KorvaneTest::folderBytes(KorvaneTest::contentRoot() + folder + "/");
  }
  EXPECT_LT(pack, packLimit);
}

}  // namespace
