// Particle-system types read from particle files written here, one edit of a base file per case:
// their values and checks, the referring element's overlay, nested files, copies, the saved
// record and the systems they configure.
#include "graphics/particle_type.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "global/game_constants.h"
#include "graphics/game_particle.h"
#include "graphics/particle_manager.h"
#include "graphics/pixmap.h"
#include "graphics/unit_particle_type.h"
#include "platform/sdl/runtime_flags.h"
#include "support/fake_renderer.h"
#include "support/test_support.h"
#include "xml/xml_node.h"
#include "xml/xml_parser.h"

using namespace Vrell::Game;
using KorvaneTest::errorOf;
using KorvaneTest::FakeRenderer;
using KorvaneTest::scratchDir;
using KorvaneTest::writeFile;
using Shared::Graphics::ParticleManager;
using Shared::Graphics::ParticleSystem;
using Shared::Graphics::ProjectileParticleSystem;
using Shared::Graphics::SplashParticleSystem;
using Shared::Graphics::Texture;
using Shared::Graphics::UnitParticleSystem;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using Shared::Xml::XmlNode;
using Shared::Xml::XmlTree;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

// Given to the loads as the file that refers to the effect. It comes back in the recorded file
// lists and as a model's source loader, so the expectations compare against this same constant.
const std::string parentLoader = "units/knight/knight.xml";
// The load calls require a tech tree path, but no expectation here depends on its value.
const std::string techTreePath = "techs/none";

// One element per line, so that an edit can name the element it replaces.
const std::vector<std::string> baseElements = {
    "<texture value=\"false\"/>",
    "<primitive value=\"quad\"/>",
    "<offset x=\"1\" y=\"2\" z=\"3\"/>",
    "<color red=\"1\" green=\"0.5\" blue=\"0.25\" alpha=\"1\"/>",
    "<color-no-energy red=\"0\" green=\"0\" blue=\"0\" alpha=\"0\"/>",
    "<size value=\"1.5\"/>",
    "<size-no-energy value=\"0.5\"/>",
    "<speed value=\"2\"/>",
    "<gravity value=\"4\"/>",
    "<emission-rate value=\"5\"/>",
    "<energy-max value=\"60\"/>",
    "<energy-var value=\"6\"/>",
    "<direction x=\"0\" y=\"1\" z=\"0\"/>",
    "<radius value=\"2\"/>",
    "<relative value=\"true\"/>",
    "<fixed value=\"false\"/>",
};

// The base file with each edit applied (KorvaneTest::withElementEdits).
std::string particleFile(const std::vector<std::string> &edits,
                         const std::vector<std::string> &base = baseElements) {
  // An edit finds its element by tag name: a new size element stands in for the base size,
  // "-radius" leaves the radius out, and an element the base lacks, such as delay, is added.
  const std::vector<std::string> elements = KorvaneTest::withElementEdits(base, edits);
  std::string text = "<?xml version=\"1.0\" standalone=\"yes\"?>\n<particle-system>\n";
  for (const std::string &element : elements) {
    // An empty entry is an element that was taken out, so it writes no line at all.
    if (!element.empty()) text += "\t" + element + "\n";
  }
  return text + "</particle-system>\n";
}

// The trailing slash matters, because callers append file names directly. Two calls with the same
// case name share a folder, so the later effect file replaces the earlier one.
std::string folderFor(const std::string &caseName) {
  return scratchDir() + "particles/" + caseName + "/";
}

// A loaded type together with the files its load recorded. The type sits behind a pointer, so a
// Loaded can be returned and moved without copying the type, whose copying has a test of its own.
struct Loaded {
  std::unique_ptr<UnitParticleSystemType> type;
  LoadedFileList files;
};

// Writes the content as effect.xml in the case's folder and loads it with no referring element.
// Without a renderer, texture and model paths are recorded but nothing is created for them. An
// error from the load passes through to the caller, which is what loadCause relies on.
Loaded loadUnitType(const std::string &caseName, const std::string &content,
                    Shared::Graphics::RendererInterface *renderer = nullptr) {
  const std::string dir = folderFor(caseName);
  const std::string path = writeFile(dir + "effect.xml", content);
  // A fresh type and an empty list for each call, so the recorded files belong to this one load.
  Loaded loaded{std::make_unique<UnitParticleSystemType>(), {}};
  loaded.type->load(nullptr, dir, path, renderer, loaded.files, parentLoader, techTreePath);
  return loaded;
}

// The load's error text after the file loader's own line.
std::string loadCause(const std::string &caseName, const std::string &content) {
  // This has to be the path that loadUnitType builds for the same case name, since the prefix cut
  // off below contains it.
  const std::string path = folderFor(caseName) + "effect.xml";
  const std::string error = errorOf([&] { loadUnitType(caseName, content); });
  const std::string prefix = "Error loading ParticleSystem: " + path + "\n";
  // The marker keeps a wrong text from passing by accident. A load that succeeds makes errorOf
  // return "(no error)", which comes out as "(no prefix) (no error)" and matches no expected
  // cause.
  if (error.rfind(prefix, 0) != 0) return "(no prefix) " + error;
  return error.substr(prefix.size());
}

TEST(ParticleSystemTypeLoad, ReadsEveryValueAndTheDefaultsOfAbsentElements) {
  // A type that was only constructed differs from one that was loaded from a file without the
  // optional elements: the relative direction and the radius based start energy are false here but
  // true after the load below, and the lifetime is 0 here but -1 there.
  const UnitParticleSystemType constructed;
  EXPECT_FALSE(constructed.getRelativeDirection());
  EXPECT_FALSE(constructed.getRadiusBasedStartenergy());
  EXPECT_EQ(constructed.getLifetime(), 0);
  EXPECT_EQ(constructed.getEndTime(), 1.0f);

  const Loaded loaded = loadUnitType("base", particleFile({}));
  const UnitParticleSystemType &type = *loaded.type;
  EXPECT_FALSE(type.hasTexture());
  EXPECT_FALSE(type.hasModel());
  EXPECT_EQ(type.getPrimitive(), "quad");
  EXPECT_EQ(type.getOffset(), Vec3f(1, 2, 3));
  EXPECT_EQ(type.getColor(), Vec4f(1, 0.5f, 0.25f, 1));
  EXPECT_EQ(type.getColorNoEnergy(), Vec4f(0, 0, 0, 0));
  EXPECT_EQ(type.getSize(), 1.5f);
  EXPECT_EQ(type.getSizeNoEnergy(), 0.5f);
  // Per second in the file, per world update in the template.
  ASSERT_EQ(GameConstants::updateFps, 40);
  // The file's speed 2 and gravity 4 are divided by the 40 updates per second, giving 0.05 and
  // 0.1. The emission rate of 5 is taken over undivided.
  EXPECT_EQ(type.getSpeed(), 0.05f);
  EXPECT_EQ(type.getGravity(), 0.1f);
  EXPECT_EQ(type.getEmissionRate(), 5.0f);
  EXPECT_EQ(type.getEnergyMax(), 60);
  EXPECT_EQ(type.getEnergyVar(), 6);
  EXPECT_EQ(type.getMode(), "normal");
  EXPECT_FALSE(type.getTeamcolorEnergy());
  EXPECT_FALSE(type.getTeamcolorNoEnergy());
  // From here on, several expectations concern elements that the base file lacks, so they pin the
  // loader's defaults rather than values that were read.
  EXPECT_EQ(type.getAlternations(), 0);
  EXPECT_EQ(type.getParticleSystemStartDelay(), 0);
  EXPECT_EQ(type.getChildCount(), 0);
  EXPECT_EQ(type.getShape(), UnitParticleSystem::shapeLinear);
  EXPECT_EQ(type.getAngle(), 0.0f);
  EXPECT_EQ(type.getDirection(), Vec3f(0, 1, 0));
  EXPECT_EQ(type.getRadius(), 2.0f);
  EXPECT_EQ(type.getMinRadius(), 0.0f);
  EXPECT_EQ(type.getEmissionRateFade(), 0.0f);
  EXPECT_TRUE(type.getRelative());
  EXPECT_TRUE(type.getRelativeDirection());
  EXPECT_FALSE(type.getFixed());
  EXPECT_EQ(type.getStaticParticleCount(), 0);
  EXPECT_TRUE(type.getIsVisibleAtNight());
  EXPECT_TRUE(type.getIsVisibleAtDay());
  EXPECT_FALSE(type.getIsDaylightAffected());
  EXPECT_TRUE(type.getRadiusBasedStartenergy());
  EXPECT_EQ(type.getDelay(), 0);
  // The default for an absent lifetime is a plain -1. An explicit -1 in the file is multiplied
  // like any other lifetime and gives -40, so both negative values occur.
  EXPECT_EQ(type.getLifetime(), -1);

  const std::string path = folderFor("base") + "effect.xml";
  // The effect file itself is listed under its full path, with the parent loader in both halves of
  // the entry.
  const LoadedFileList expected = {{path, {{parentLoader, parentLoader}}}};
  EXPECT_EQ(loaded.files, expected) << "a texture of value false records nothing";
}

// One edit of the base file and what it must lead to. The name doubles as the folder name, so it
// has to be unique in the table and usable as a path.
struct ValueCase {
  const char *name;
  std::vector<std::string> edits;
  std::function<void(const UnitParticleSystemType &)> check;
};

TEST(ParticleSystemTypeLoad, EditsOfTheFileGiveTheseValues) {
  // Delays and lifetimes are cut to whole seconds before they become world updates: a delay of 1.9
  // gives 1 * 40 = 40, and a lifetime of 2.7 gives 2 * 40 = 80. Multiplying first would give 76
  // and 108.
  const ValueCase cases[] = {
      {"delay_whole_seconds",
       {"<delay value=\"1.9\"/>"},
       [](const UnitParticleSystemType &t) { EXPECT_EQ(t.getDelay(), 40); }},
      {"delay_zero",
       {"<delay value=\"0\"/>"},
       [](const UnitParticleSystemType &t) { EXPECT_EQ(t.getDelay(), 0); }},
      {"lifetime_inherited",
       {"<lifetime value=\"-1\"/>"},
       [](const UnitParticleSystemType &t) { EXPECT_EQ(t.getLifetime(), -40); }},
      {"lifetime_seconds",
       {"<lifetime value=\"2.7\"/>"},
       [](const UnitParticleSystemType &t) { EXPECT_EQ(t.getLifetime(), 80); }},
      {"cone_radius_zero",
       {"<shape value=\"conical\"/>", "<angle value=\"30\"/>", "<radius value=\"0\"/>"},
       [](const UnitParticleSystemType &t) {
         EXPECT_EQ(t.getShape(), UnitParticleSystem::shapeConical);
         EXPECT_EQ(t.getAngle(), 30.0f);
         // A cone may not have a radius of zero. The absent minimum radius is raised from 0 to
         // 0.001, and the radius of 0 from the file is raised with it, so the minimum does not end
         // up above the radius.
         EXPECT_EQ(t.getMinRadius(), 0.001f);
         EXPECT_EQ(t.getRadius(), 0.001f);
       }},
      {"cone_radius_two",
       {"<shape value=\"conical\"/>", "<angle value=\"30\"/>"},
       [](const UnitParticleSystemType &t) {
         // The raised minimum applies to any cone that gives none, while a radius that is already
         // larger stays as it was read.
         EXPECT_EQ(t.getMinRadius(), 0.001f);
         EXPECT_EQ(t.getRadius(), 2.0f);
       }},
      {"min_radius_equal",
       {"<min-radius value=\"2\"/>"},
       [](const UnitParticleSystemType &t) { EXPECT_EQ(t.getMinRadius(), 2.0f); }},
      {"linear_zero_direction",
       {"<direction x=\"0\" y=\"0\" z=\"0\"/>"},
       [](const UnitParticleSystemType &t) { EXPECT_EQ(t.getDirection(), Vec3f(0, 0, 0)); }},
      {"linear_ignores_angle",
       {"<angle value=\"30\"/>"},
       [](const UnitParticleSystemType &t) { EXPECT_EQ(t.getAngle(), 0.0f); }},
      {"spherical_ignores_direction",
       {"<shape value=\"spherical\"/>", "<direction x=\"4\" y=\"5\" z=\"6\"/>"},
       [](const UnitParticleSystemType &t) {
         // A sphere has no direction of its own: the 4, 5, 6 in the file is dropped and zero is
         // stored. The next case shows that the element may even be absent, which is an error for
         // the linear base file.
         EXPECT_EQ(t.getShape(), UnitParticleSystem::shapeSpherical);
         EXPECT_EQ(t.getDirection(), Vec3f(0, 0, 0));
       }},
      {"spherical_without_direction",
       {"<shape value=\"spherical\"/>", "-direction"},
       [](const UnitParticleSystemType &t) { EXPECT_EQ(t.getDirection(), Vec3f(0, 0, 0)); }},
      {"optional_values",
       {"<mode value=\"black\"/>", "<alternations value=\"3\"/>",
        "<particleSystemStartDelay value=\"7\"/>", "<teamcolorEnergy value=\"true\"/>",
        "<relativeDirection value=\"false\"/>", "<radiusBasedStartenergy value=\"false\"/>",
        "<isDaylightAffected value=\"true\"/>", "<static-particle-count value=\"50\"/>",
        "<emission-rate-fade value=\"0.25\"/>"},
       [](const UnitParticleSystemType &t) {
         // Each edit moves a value away from its default; setting a flag to the value it has
         // anyway would not show that the element is read. The second team colour flag is left out
         // and must stay false, which shows that the two are read separately.
         EXPECT_EQ(t.getMode(), "black");
         EXPECT_EQ(t.getAlternations(), 3);
         EXPECT_EQ(t.getParticleSystemStartDelay(), 7);
         EXPECT_TRUE(t.getTeamcolorEnergy());
         EXPECT_FALSE(t.getTeamcolorNoEnergy());
         EXPECT_FALSE(t.getRelativeDirection());
         EXPECT_FALSE(t.getRadiusBasedStartenergy());
         EXPECT_TRUE(t.getIsDaylightAffected());
         EXPECT_EQ(t.getStaticParticleCount(), 50);
         EXPECT_EQ(t.getEmissionRateFade(), 0.25f);
       }},
      {"cycles_zero_headless",
       {"<model value=\"true\" path=\"m.v3d\"><cycles value=\"0\"/></model>"},
       [](const UnitParticleSystemType &t) {
         // Zero is the smallest cycle value allowed; the error table below has -0.5 fail. This
         // load has no renderer, so the model is not created although the element switches it on.
         EXPECT_FALSE(t.hasModel());
         EXPECT_EQ(t.getModelCycle(), 0.0f);
       }},
      {"children_switched_off",
       {"<child-particles value=\"false\"><particle-file path=\"missing.xml\"/>"
        "</child-particles>"},
       [](const UnitParticleSystemType &t) { EXPECT_EQ(t.getChildCount(), 0); }},
      {"unknown_primitive_loads",
       {"<primitive value=\"triangle\"/>", "<mode value=\"additive\"/>"},
       [](const UnitParticleSystemType &t) {
         // Primitive and mode names are not checked while loading, only kept as text. An unknown
         // name fails later, when a particle system is configured from the type, as the creation
         // tests at the end show.
         EXPECT_EQ(t.getPrimitive(), "triangle");
         EXPECT_EQ(t.getMode(), "additive");
       }},
  };
  for (const ValueCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The loaded type must stay alive while the check reads it, so it is held in a local instead
    // of being passed on as a temporary.
    const Loaded loaded = loadUnitType(c.name, particleFile(c.edits));
    c.check(*loaded.type);
  }
}

// One edit that must make the load fail, with the start of the text expected after the line that
// names the file.
struct ErrorCase {
  const char *name;
  std::vector<std::string> edits;
  const char *cause;
};

TEST(ParticleSystemTypeLoad, BadValuesFailWithTheirCauseAfterThePath) {
  // Several rows sit just outside a limit. A lifetime of -0.5 fails although cutting it to whole
  // seconds would give 0, so the sign is checked before the fraction is dropped. For the energy
  // variation, 1000001 is already too much, far below the end of int. An upper case letter in a
  // primitive name fails here, unlike an unknown name in lower case.
  const ErrorCase cases[] = {
      {"cycles_negative",
       {"<model value=\"true\" path=\"m.v3d\"><cycles value=\"-0.5\"/></model>"},
       "negative model cycle value is bad"},
      {"colour_above_one",
       {"<color red=\"1.5\" green=\"0.5\" blue=\"0.25\" alpha=\"1\"/>"},
       "Xml attribute float out of range: "},
      {"end_colour_below_zero",
       {"<color-no-energy red=\"0\" green=\"-0.1\" blue=\"0\" alpha=\"0\"/>"},
       "Xml attribute float out of range: "},
      {"cone_zero_direction",
       {"<shape value=\"conical\"/>", "<angle value=\"30\"/>",
        "<direction x=\"0\" y=\"0\" z=\"0\"/>"},
       "direction cannot be zero"},
      {"cone_without_angle",
       {"<shape value=\"conical\"/>"},
       "Node \"particle-system\" doesn't have 1 children named  \"angle\""},
      {"unknown_shape", {"<shape value=\"cone\"/>"}, "Unknown particle shape: cone"},
      {"min_radius_above_radius",
       {"<min-radius value=\"3\"/>"},
       "min-radius cannot be bigger than radius"},
      {"delay_negative", {"<delay value=\"-0.5\"/>"}, "particle effect delay cannot be negative"},
      {"delay_beyond_integers",
       {"<delay value=\"1e30\"/>"},
       "particle effect delay is out of range"},
      {"lifetime_minus_two",
       {"<lifetime value=\"-2\"/>"},
       "particle effect lifetime cannot be negative (-1 means inherited from parent particle)"},
      {"lifetime_minus_half",
       {"<lifetime value=\"-0.5\"/>"},
       "particle effect lifetime cannot be negative (-1 means inherited from parent particle)"},
      {"upper_case_primitive",
       {"<primitive value=\"Quad\"/>"},
       "The string \"Quad\" contains a character that is not allowed"},
      {"missing_radius",
       {"-radius"},
       "Node \"particle-system\" doesn't have 1 children named  \"radius\""},
      {"missing_direction",
       {"-direction"},
       "Node \"particle-system\" doesn't have 1 children named  \"direction\""},
      {"bad_bool", {"<relative value=\"yes\"/>"}, "Not a valid bool value (true or false): "},
      {"bad_integer",
       {"<energy-max value=\"6.5\"/>"},
       "Error converting from string to int, found: [6.5]"},
      {"energy_at_the_end_of_int",
       {"<energy-max value=\"2147483647\"/>"},
       "Xml Attribute int out of range: energy-max: 2147483647"},
      {"negative_energy",
       {"<energy-max value=\"-1\"/>"},
       "Xml Attribute int out of range: energy-max: -1"},
      {"energy_variation_at_the_end_of_int",
       {"<energy-var value=\"-2147483648\"/>"},
       "Xml Attribute int out of range: energy-var: -2147483648"},
      {"energy_variation_past_a_million",
       {"<energy-var value=\"1000001\"/>"},
       "Xml Attribute int out of range: energy-var: 1000001"},
      {"texture_without_path",
       {"<texture value=\"true\"/>"},
       "\"texture\" node doesn't have a attribute named \"path\""},
      {"foreign_child_element",
       {"<child-particles value=\"true\"><particle-file path=\"a.xml\"/><note/>"
        "</child-particles>"},
       "Error loading ParticleSystem: "},
  };
  for (const ErrorCase &c : cases) {
    // Only the start is compared, because the error text can go on after the cause, for instance
    // with a stack trace.
    EXPECT_THAT(loadCause(c.name, particleFile(c.edits)), StartsWith(c.cause)) << c.name;
  }
  // The reason of the foreign-child case is the missing second "particle-file", not the child
  // file (which the first entry names and which does not exist either).
  writeFile(folderFor("foreign_child_element") + "a.xml", particleFile({}));
  // Now that a.xml can be read, what remains is the count: the element has two children, so two
  // "particle-file" elements are asked for and only one is found.
  EXPECT_THAT(loadCause("foreign_child_element",
                        particleFile({"<child-particles value=\"true\"><particle-file "
                                      "path=\"a.xml\"/><note/></child-particles>"})),
              HasSubstr("doesn't have 2 children named  \"particle-file\""));
}

TEST(ParticleSystemTypeLoad, AFileThatIsItsOwnChildUnderAnotherSpellingIsARecursiveInclude) {
  // The three spellings lead to the same file, so comparing the paths as written would miss the
  // last two and the file would go on including itself.
  for (const char *spelling : {"effect.xml", "./effect.xml", "sub/../effect.xml"}) {
    SCOPED_TRACE(spelling);
    // The folder has to exist, or the third spelling could not be resolved by the file system on
    // platforms that look up each path component.
    std::filesystem::create_directories(folderFor("loop") + "sub");
    // The text is searched rather than compared from its start, because the error may carry one
    // more file prefix for each level that was entered before the loop was noticed.
    EXPECT_THAT(loadCause("loop", particleFile({std::string("<child-particles value=\"true\">"
                                                            "<particle-file path=\"") +
                                                spelling + "\"/></child-particles>"})),
                HasSubstr("recursively included"));
  }
}

TEST(ParticleSystemTypeLoad, WithoutGraphicsThePathsAreStillReadAndRecorded) {
  // The texture element leaves out its luminance attribute on purpose. That is accepted here and
  // fails in the next test, where a renderer exists.
  const Loaded loaded =
      loadUnitType("headless", particleFile({"<texture value=\"true\" path=\"img/fire.bmp\"/>",
                                             "<model value=\"true\" path=\"mdl/flame.v3d\"/>"}));
  EXPECT_FALSE(loaded.type->hasTexture()) << "luminance is not read either";
  EXPECT_FALSE(loaded.type->hasModel());
  const std::string dir = folderFor("headless");
  // Each key is the full path. The entry beside it pairs the parent loader with the path as it is
  // written in the effect file, except for the effect file itself.
  const LoadedFileList expected = {
      {dir + "effect.xml", {{parentLoader, parentLoader}}},
      {dir + "img/fire.bmp", {{parentLoader, "img/fire.bmp"}}},
      {dir + "mdl/flame.v3d", {{parentLoader, "mdl/flame.v3d"}}},
  };
  EXPECT_EQ(loaded.files, expected);
}

TEST(ParticleSystemTypeLoad, WithGraphicsTexturesAndModelsComeFromTheGameScope) {
  // A small image for the textures to read; models are not read in a headless program.
  Shared::Graphics::Pixmap2D image;
  // Three components per pixel, which differs from both results expected below, so the component
  // counts show what the loader asked for and not what the image happens to hold.
  image.init(2, 2, 3);
  const std::string dir = folderFor("graphics");
  // Writing an empty file first brings the img folder into being; saving the image then replaces
  // that file.
  writeFile(dir + "img/fire.tga", "");
  image.save(dir + "img/fire.tga");
  // The flag is global to the program, so its old value is kept and put back after the three
  // loads.
  const bool headless = Shared::Platform::RuntimeFlags::headless;
  Shared::Platform::RuntimeFlags::headless = true;

  // The renderer owns the textures and models that the types point to, so it is declared before
  // the loaded types and outlives them.
  FakeRenderer renderer;
  const Loaded alpha = loadUnitType(
      "graphics",
      particleFile({"<texture value=\"true\" luminance=\"true\" path=\"img/fire.tga\"/>",
                    "<model value=\"true\" path=\"mdl/flame.v3d\"/>"}),
      &renderer);
  const Loaded colour = loadUnitType(
      "graphics",
      particleFile({"<texture value=\"true\" luminance=\"false\" path=\"img/fire.tga\"/>"}),
      &renderer);
  // The error is caught inside errorOf, so the test goes on to restore the flag and can compare
  // the text further down.
  const std::string noLuminance = errorOf([&] {
    loadUnitType("graphics", particleFile({"<texture value=\"true\" path=\"img/fire.tga\"/>"}),
                 &renderer);
  });
  Shared::Platform::RuntimeFlags::headless = headless;

  // The failed load had asked for its texture too: the renderer keeps it, as its manager would.
  ASSERT_EQ(renderer.textures.size(), 3u);
  // Only the first of the three loads names a model, so there is one model beside three textures.
  ASSERT_EQ(renderer.models.size(), 1u);
  EXPECT_EQ(alpha.type->getTexture(), renderer.textures[0].get());
  // Luminance decides the texture's form: true gives an alpha texture with one component, false
  // leaves the format automatic with four components. Both read the same image file.
  EXPECT_EQ(renderer.textures[0]->getFormat(), Texture::formatAlpha);
  EXPECT_EQ(renderer.textures[0]->getPixmap()->getComponents(), 1);
  EXPECT_EQ(renderer.textures[0]->getPath(), dir + "img/fire.tga");
  EXPECT_EQ(colour.type->getTexture(), renderer.textures[1].get());
  EXPECT_EQ(renderer.textures[1]->getFormat(), Texture::formatAuto);
  EXPECT_EQ(renderer.textures[1]->getPixmap()->getComponents(), 4);
  // The type must point to the very object the renderer made, not to one of its own.
  EXPECT_EQ(alpha.type->getModel(), renderer.models[0].get());
  EXPECT_EQ(renderer.models[0]->getFileName(), dir + "mdl/flame.v3d");
  EXPECT_EQ(renderer.models[0]->getSourceLoader(), parentLoader);
  for (auto scope : renderer.textureScopes) EXPECT_EQ(scope, Shared::Graphics::rsGame);
  for (auto scope : renderer.modelScopes) EXPECT_EQ(scope, Shared::Graphics::rsGame);
  EXPECT_THAT(noLuminance, StartsWith("Error loading ParticleSystem: " + dir +
                                      "effect.xml\n\"texture\" node doesn't have a attribute "
                                      "named \"luminance\""))
      << "luminance is required once a texture exists";
}

// A projectile file: the base elements and a trajectory.
std::string projectileFile(const std::string &trajectory,
                           const std::vector<std::string> &edits = {}) {
  // The trajectory is just one more edit. The base has no such element, so it is added to the
  // file.
  std::vector<std::string> elements = edits;
  elements.push_back(trajectory);
  return particleFile(elements);
}

TEST(ParticleSystemTypeProjectileLoad, EachTrajectoryReadsOnlyItsOwnValues) {
  struct Case {
    const char *type;
    float scale;
    float frequency;
  };
  // All four files hold scale 3 and frequency 5. Parabolic takes only the scale, spiral takes
  // both, and linear and zigzag take neither and keep 1. The name zigzag is unknown, yet it loads,
  // since names are checked when a system is created.
  const Case cases[] = {{"linear", 1, 1}, {"parabolic", 3, 1}, {"spiral", 3, 5}, {"zigzag", 1, 1}};
  for (const Case &c : cases) {
    const std::string dir = folderFor(std::string("projectile_") + c.type);
    const std::string path = writeFile(
        dir + "bolt.xml",
        projectileFile(std::string("<trajectory type=\"") + c.type +
                       "\"><speed value=\"20\"/><scale value=\"3\"/><frequency value=\"5\"/>"
                       "</trajectory>"));
    ParticleSystemTypeProjectile projectile;
    LoadedFileList files;
    projectile.load(nullptr, dir, path, nullptr, files, parentLoader, techTreePath);
    EXPECT_EQ(projectile.getTrajectory(), c.type);
    // The trajectory speed is per second in the file as well: 20 / 40 = 0.5.
    EXPECT_EQ(projectile.getTrajectorySpeed(), 0.5f);
    EXPECT_EQ(projectile.getTrajectoryScale(), c.scale) << c.type;
    EXPECT_EQ(projectile.getTrajectoryFrequency(), c.frequency) << c.type;
  }
  // A linear trajectory needs neither element.
  const std::string dir = folderFor("projectile_bare");
  const std::string path =
      writeFile(dir + "bolt.xml",
                projectileFile("<trajectory type=\"linear\"><speed value=\"4\"/></trajectory>"));
  ParticleSystemTypeProjectile projectile;
  LoadedFileList files;
  projectile.load(nullptr, dir, path, nullptr, files, parentLoader, techTreePath);
  EXPECT_EQ(projectile.getTrajectoryScale(), 1.0f);
  // The same path is written again, this time with a spiral that has a scale but no frequency. A
  // value that a trajectory uses is required, not defaulted.
  const std::string spiral = errorOf([&] {
    writeFile(path, projectileFile("<trajectory type=\"spiral\"><speed value=\"4\"/>"
                                   "<scale value=\"1\"/></trajectory>"));
    ParticleSystemTypeProjectile failing;
    failing.load(nullptr, dir, path, nullptr, files, parentLoader, techTreePath);
  });
  EXPECT_THAT(spiral, StartsWith("Error loading ParticleSystem: " + path + "\n"));
  EXPECT_THAT(spiral, HasSubstr("children named  \"frequency\""));
}

TEST(ParticleSystemTypeSplashLoad, SpreadsAreCheckedAgainstTheirRanges) {
  struct Case {
    const char *vertical;
    const char *horizontal;
    const char *error;
  };
  // The first row sits on the limits and must pass; each other row breaks one. An "a" value may
  // run from 0 to 1 and a "b" value from -1 to 1, so -0.1 fails as "a" while -1 is fine as "b".
  const Case cases[] = {
      {"a=\"0\" b=\"-1\"", "a=\"1\" b=\"1\"", nullptr},
      {"a=\"-0.1\" b=\"0\"", "a=\"1\" b=\"0\"", "Xml attribute float out of range: "},
      {"a=\"0.5\" b=\"1.5\"", "a=\"1\" b=\"0\"", "Xml attribute float out of range: "},
      {"a=\"0.5\" b=\"0\"", "a=\"1.1\" b=\"0\"", "Xml attribute float out of range: "},
      {"a=\"0.5\" b=\"0\"", "a=\"1\" b=\"-2\"", "Xml attribute float out of range: "},
  };
  int row = 0;
  for (const Case &c : cases) {
    // The row number gives each case its own folder, so no case reads the file of another.
    const std::string dir = folderFor("splash_" + std::to_string(row++));
    const std::string path =
        writeFile(dir + "burst.xml",
                  particleFile({"<emission-rate-fade value=\"0.75\"/>",
                                std::string("<vertical-spread ") + c.vertical + "/>",
                                std::string("<horizontal-spread ") + c.horizontal + "/>"}));
    ParticleSystemTypeSplash splash;
    LoadedFileList files;
    const std::string error = errorOf(
        [&] { splash.load(nullptr, dir, path, nullptr, files, parentLoader, techTreePath); });
    if (c.error == nullptr) {
      // errorOf returns this text when nothing was thrown. Checking it first makes the value
      // checks below meaningful.
      EXPECT_EQ(error, "(no error)");
      EXPECT_EQ(splash.getEmissionRateFade(), 0.75f);
      EXPECT_EQ(splash.getVerticalSpreadA(), 0.0f);
      EXPECT_EQ(splash.getVerticalSpreadB(), -1.0f);
      EXPECT_EQ(splash.getHorizontalSpreadA(), 1.0f);
      EXPECT_EQ(splash.getHorizontalSpreadB(), 1.0f);
    } else {
      EXPECT_THAT(error, StartsWith("Error loading ParticleSystem: " + path + "\n" + c.error))
          << c.vertical << " " << c.horizontal;
    }
  }
}

TEST(ParticleSystemTypeLoad, AReferringElementReplacesWholeElementsOfTheFile) {
  const std::string dir = folderFor("overlay");
  const std::string path = writeFile(dir + "effect.xml", particleFile({}));
  // The tree owns the referring element, so it has to live until the last load that uses it.
  XmlTree referring(Shared::Xml::xmlEngineRapidXml);
  referring.init("particle-file");
  XmlNode *element = referring.getRootNode();
  element->addAttribute("path", "effect.xml");
  // This is the only element laid over the file: its size of 9 must win over the file's 1.5.
  element->addChild("size")->addAttribute("value", "9");

  UnitParticleSystemType type;
  LoadedFileList files;
  // The element goes in as the first argument, which is null in the other loads here.
  type.load(element, dir, path, nullptr, files, parentLoader, techTreePath);
  EXPECT_EQ(type.getSize(), 9.0f);
  EXPECT_EQ(type.getSizeNoEnergy(), 0.5f) << "the rest comes from the file";
  // During the load the element is linked to the file's root as its super node. That link must be
  // cut at the end, or it would point into a tree that no longer exists.
  EXPECT_EQ(element->getSuper(), nullptr) << "the file's tree is gone after the load";

  // The overlay takes the whole element: a colour without its other channels fails.
  element->addChild("color")->addAttribute("red", "0.5");
  // The overlay still holds the size from before and now also a color with red alone. Green is not
  // looked up in the file's own color element, so the load fails.
  UnitParticleSystemType partial;
  const std::string error = errorOf(
      [&] { partial.load(element, dir, path, nullptr, files, parentLoader, techTreePath); });
  EXPECT_THAT(error, HasSubstr("\"color\" node doesn't have a attribute named \"green\""));
  // The link must be cut on the way out of a failed load too.
  EXPECT_EQ(element->getSuper(), nullptr);
}

// A projectile with two child effects (the second one spherical, with its own child) written
// into dir.
std::string writeProjectileWithChildren(const std::string &dir,
                                        const std::string &firstChildContent) {
  // The caller supplies the first child's content, so a test can vary or break that child while
  // the rest of the tree stays the same.
  writeFile(dir + "fx/trail.xml", firstChildContent);
  writeFile(dir + "fx/halo.xml",
            particleFile({"<shape value=\"spherical\"/>", "<primitive value=\"line\"/>",
                          "<child-particles value=\"true\"><particle-file path=\"spark.xml\"/>"
                          "</child-particles>"}));
  // The halo names this file as plain "spark.xml", so it is looked up in the halo's folder fx and
  // not in the folder of the projectile.
  writeFile(dir + "fx/spark.xml", particleFile({"<size value=\"0.25\"/>"}));
  return writeFile(
      dir + "bolt.xml",
      projectileFile("<trajectory type=\"spiral\"><speed value=\"40\"/><scale value=\"2\"/>"
                     "<frequency value=\"3\"/></trajectory>",
                     {"<mode value=\"black\"/>", "<primitive value=\"line\"/>",
                      "<child-particles value=\"true\"><particle-file path=\"fx/trail.xml\"/>"
                      "<particle-file path=\"fx/halo.xml\"/></child-particles>"}));
}

TEST(ParticleSystemTypeLoad, ChildFilesAreReadFromTheirOwnFolderAndRecorded) {
  const std::string dir = folderFor("children");
  const std::string path = writeProjectileWithChildren(dir, particleFile({}));
  ParticleSystemTypeProjectile projectile;
  LoadedFileList files;
  projectile.load(nullptr, dir, path, nullptr, files, parentLoader, techTreePath);
  ASSERT_EQ(projectile.getChildCount(), 2);
  // The children keep the order of the file: index 0 is the trail and index 1 is the halo.
  EXPECT_EQ(projectile.getChild(1)->getShape(), UnitParticleSystem::shapeSpherical);
  ASSERT_EQ(projectile.getChild(1)->getChildCount(), 1);
  EXPECT_EQ(projectile.getChild(1)->getChild(0)->getSize(), 0.25f);
  // A child file has two entries: one from its own load, like any root file, and one from the
  // reference, with the path as the referring file writes it. The spark therefore appears as
  // "spark.xml", without the folder.
  const LoadedFileList expected = {
      {path, {{parentLoader, parentLoader}}},
      {dir + "fx/trail.xml", {{parentLoader, parentLoader}, {parentLoader, "fx/trail.xml"}}},
      {dir + "fx/halo.xml", {{parentLoader, parentLoader}, {parentLoader, "fx/halo.xml"}}},
      {dir + "fx/spark.xml", {{parentLoader, parentLoader}, {parentLoader, "spark.xml"}}},
  };
  EXPECT_EQ(files, expected);

  // A broken child gives one prefix per file.
  const std::string brokenDir = folderFor("broken_child");
  // Without its radius the trail fails to load, one level below the projectile.
  const std::string brokenPath = writeProjectileWithChildren(brokenDir, particleFile({"-radius"}));
  ParticleSystemTypeProjectile broken;
  const std::string error = errorOf([&] {
    broken.load(nullptr, brokenDir, brokenPath, nullptr, files, parentLoader, techTreePath);
  });
  EXPECT_THAT(error, StartsWith("Error loading ParticleSystem: " + brokenPath +
                                "\nError loading ParticleSystem: " + brokenDir +
                                "fx/trail.xml\nNode \"particle-system\" doesn't have 1 children "
                                "named  \"radius\""));
  // The first and the last occurrence are at the same position, so passing the error up through
  // the projectile's load adds no second trace.
  EXPECT_EQ(error.find("Stack Trace:"), error.rfind("Stack Trace:")) << "one stack trace";
}

// Turns everything a type saves into one text, so that two types can be compared without listing
// their fields. Each call overwrites the same scratch file, which is harmless because the text has
// already been read back by the time the next call writes.
std::string savedText(const ParticleSystemType &type) {
  XmlTree tree(Shared::Xml::xmlEngineRapidXml);
  tree.init("saved");
  type.saveGame(tree.getRootNode());
  const std::string path = scratchDir() + "particle-type-saved.xml";
  tree.save(path);
  return KorvaneTest::readFile(path);
}

TEST(ParticleSystemTypeLoad, ACopyOwnsNewChildrenEqualToTheSource) {
  const std::string dir = folderFor("copy");
  const std::string path = writeProjectileWithChildren(dir, particleFile({}));
  ParticleSystemTypeProjectile projectile;
  LoadedFileList files;
  projectile.load(nullptr, dir, path, nullptr, files, parentLoader, techTreePath);

  // Copy construction and assignment are separate paths in the class, so both are run against the
  // same source and put through the same checks.
  ParticleSystemTypeProjectile copy(projectile);
  ParticleSystemTypeProjectile assigned;
  assigned = projectile;
  for (const ParticleSystemTypeProjectile *target : {&copy, &assigned}) {
    ASSERT_EQ(target->getChildCount(), 2);
    // The pointers must differ at both levels, for the direct child and for the child of the halo.
    // If a level were shared, two types would refer to the same child object.
    EXPECT_NE(target->getChild(0), projectile.getChild(0));
    EXPECT_NE(target->getChild(1)->getChild(0), projectile.getChild(1)->getChild(0));
    // Different objects with equal content: the saved record covers the values of the whole type.
    EXPECT_EQ(savedText(*target), savedText(projectile));
  }
}

// Set to rewrite the golden file from this build instead of comparing with it.
bool regenerateGolden() {
  // An unset variable and an empty one both mean comparing; any other value, even "0", means
  // rewriting.
  const char *value = std::getenv("KORVANE_REGENERATE_GOLDEN");
  return value != nullptr && *value != '\0';
}

TEST(ParticleSystemTypeSave, TheRecordMatchesTheGoldenFile) {
  const std::string dir = folderFor("golden");
  // The trail gets values unlike the base file's, among them a cone and an uneven color, so that
  // mixed up or dropped fields show in the record.
  const std::string path = writeProjectileWithChildren(
      dir, particleFile({"<delay value=\"1\"/>", "<lifetime value=\"3\"/>",
                         "<shape value=\"conical\"/>", "<angle value=\"15\"/>",
                         "<color red=\"0.1\" green=\"0.2\" blue=\"0.3\" alpha=\"0.4\"/>"}));
  ParticleSystemTypeProjectile projectile;
  LoadedFileList files;
  projectile.load(nullptr, dir, path, nullptr, files, parentLoader, techTreePath);
  // These values are not in the effect files written here, so the setters provide them for the
  // record.
  projectile.setMinmaxEnabled(true);
  projectile.setMinHp(10);
  projectile.setMaxHp(50);
  projectile.setMinmaxIsPercent(true);

  XmlTree tree(Shared::Xml::xmlEngineRapidXml);
  tree.init("saved");
  projectile.saveGame(tree.getRootNode());
  const std::string dirSplash = folderFor("golden_splash");
  const std::string splashPath = writeFile(
      dirSplash + "burst.xml", particleFile({"<emission-rate-fade value=\"0.3\"/>",
                                             "<vertical-spread a=\"0.5\" b=\"-0.25\"/>",
                                             "<horizontal-spread a=\"0.125\" b=\"0.75\"/>"}));
  ParticleSystemTypeSplash splash;
  splash.load(nullptr, dirSplash, splashPath, nullptr, files, parentLoader, techTreePath);
  // Both records go under the same root, the projectile first. The golden file depends on that
  // order.
  splash.saveGame(tree.getRootNode());

  const std::string golden = KorvaneTest::fixturePath("graphics/particle_type_save_golden.xml");
  // When rewriting, the golden file is replaced before the comparison, which then compares this
  // run's output with itself. A changed golden file therefore has to be checked by reading its
  // differences.
  if (regenerateGolden()) tree.save(golden);
  const std::string saved = scratchDir() + "particle-type-golden.xml";
  tree.save(saved);
  EXPECT_EQ(KorvaneTest::readFile(saved), KorvaneTest::readFile(golden));
}

TEST(ParticleSystemTypeCreate, AProjectileSystemCarriesTheTemplateAndItsChildSystems) {
  const std::string dir = folderFor("create");
  // Only the trail gets a static count, a delay and an explicit lifetime; the expectations for it
  // below rest on these three edits.
  const std::string path = writeProjectileWithChildren(
      dir, particleFile({"<static-particle-count value=\"50\"/>", "<delay value=\"2\"/>",
                         "<lifetime value=\"-1\"/>"}));
  ParticleSystemTypeProjectile projectile;
  LoadedFileList files;
  projectile.load(nullptr, dir, path, nullptr, files, parentLoader, techTreePath);

  // The manager has to live to the end of the test, because the plain pointers below refer to
  // systems it owns.
  ParticleManager manager;
  std::unique_ptr<ProjectileParticleSystem> system = projectile.create();
  ProjectileParticleSystem *ps = system.get();
  // Ownership passes to the manager here; the plain pointer was taken before the release and is
  // used only for looking.
  manager.manage(system.release());
  // A projectile system holds 1000 particles, while the unit system made for a child holds 2000.
  EXPECT_EQ(ps->getParticleCount(), 1000);
  EXPECT_EQ(ps->getPrimitive(), Shared::Graphics::GameParticleSystem::pLine);
  EXPECT_EQ(ps->getBlendMode(), ParticleSystem::bmBlack);
  EXPECT_EQ(ps->getTrajectory(), ProjectileParticleSystem::trajectorySpiral);
  // The file's trajectory speed of 40 per second is 40 / 40 = 1 per update.
  EXPECT_EQ(ps->getTrajectorySpeed(), 1.0f);
  EXPECT_EQ(ps->getTrajectoryScale(), 2.0f);
  EXPECT_EQ(ps->getTrajectoryFrequency(), 3.0f);
  EXPECT_EQ(ps->getOffset(), Vec3f(1, 2, 3));
  EXPECT_EQ(ps->getColor(), Vec4f(1, 0.5f, 0.25f, 1));
  EXPECT_EQ(ps->getSpeed(), 0.05f);
  EXPECT_EQ(ps->getGravity(), 0.1f);
  EXPECT_EQ(ps->getParticleSize(), 1.5f);
  EXPECT_EQ(ps->getSizeNoEnergy(), 0.5f);
  EXPECT_EQ(ps->getEmissionRate(), 5.0f);
  EXPECT_EQ(ps->getMaxParticleEnergy(), 60);
  EXPECT_EQ(ps->getVarParticleEnergy(), 6);
  EXPECT_EQ(ps->getTexture(), nullptr);

  ASSERT_EQ(ps->getChildCount(), 2);
  const UnitParticleSystem *trail = ps->getChildren()[0];
  // The child systems are linked both ways: the projectile lists them, and each one knows its
  // parent.
  EXPECT_EQ(trail->getParent(), ps);
  EXPECT_EQ(trail->getParticleCount(), 2000);
  EXPECT_EQ(trail->getState(), ParticleSystem::sPlay);
  // A static system neither emits nor moves, whatever its file says.
  EXPECT_EQ(trail->getStaticParticleCount(), 50);
  // The trail's file still gives an emission rate of 5, a speed of 2 and an upward direction. The
  // static count of 50 overrides all three with zero.
  EXPECT_EQ(trail->getEmissionRate(), 0.0f);
  EXPECT_EQ(trail->getSpeed(), 0.0f);
  EXPECT_EQ(trail->getDirection(), Vec3f(0, 0, 0));
  // Two seconds of delay are 2 * 40 = 80 updates. The explicit lifetime of -1 reaches the system
  // as -40, so code that looks for an inherited lifetime cannot test for -1 alone.
  EXPECT_EQ(trail->getDelay(), 80);
  EXPECT_EQ(trail->getLifetime(), -40);
  EXPECT_EQ(trail->getRadius(), 2.0f);
  EXPECT_TRUE(trail->getRelative());
  EXPECT_TRUE(trail->getRadiusBasedStartenergy());
  EXPECT_EQ(trail->getStartTime(), 0.0f);
  EXPECT_EQ(trail->getEndTime(), 1.0f);
  const UnitParticleSystem *halo = ps->getChildren()[1];
  EXPECT_EQ(halo->getShape(), UnitParticleSystem::shapeSpherical);
  EXPECT_EQ(halo->getPrimitive(), Shared::Graphics::GameParticleSystem::pLine);
  // The nesting of the files carries over to the systems: the spark hangs below the halo, not
  // directly below the projectile.
  ASSERT_EQ(halo->getChildCount(), 1);
  EXPECT_EQ(halo->getChildren()[0]->getParticleSize(), 0.25f);
  EXPECT_EQ(halo->getChildren()[0]->getParent(), halo);
  // Only the projectile was handed over, yet the count is 4: projectile, trail, halo and spark.
  EXPECT_EQ(manager.getParticleSystemCount(), 4) << "the manager owns the whole tree";
}

TEST(ParticleSystemTypeCreate, ASplashKeepsItsStartingEmissionRate) {
  const std::string dir = folderFor("create_splash");
  const std::string path =
      writeFile(dir + "burst.xml", particleFile({"<emission-rate-fade value=\"0.3\"/>",
                                                 "<vertical-spread a=\"0.5\" b=\"-0.25\"/>",
                                                 "<horizontal-spread a=\"0.125\" b=\"0.75\"/>"}));
  ParticleSystemTypeSplash splash;
  LoadedFileList files;
  splash.load(nullptr, dir, path, nullptr, files, parentLoader, techTreePath);
  // This system is not given to a manager, so the unique pointer deletes it at the end of the
  // test.
  std::unique_ptr<SplashParticleSystem> system = splash.create();
  EXPECT_EQ(system->getParticleCount(), 1000);
  EXPECT_EQ(system->getEmissionRateFade(), 0.3f);
  EXPECT_EQ(system->getVerticalSpreadA(), 0.5f);
  EXPECT_EQ(system->getVerticalSpreadB(), -0.25f);
  EXPECT_EQ(system->getHorizontalSpreadA(), 0.125f);
  EXPECT_EQ(system->getHorizontalSpreadB(), 0.75f);
  // The starting rate is the file's emission rate of 5, kept apart from the fade of 0.3.
  EXPECT_EQ(system->getStartEmissionRate(), 5.0f);
}

TEST(ParticleSystemTypeCreate, UnknownNamesFailWithTheEngineTextsAndLeaveNoChildSystems) {
  // The projectile and its second child get separate edits, so an unknown name can be placed at
  // either level.
  struct Case {
    const char *name;
    std::vector<std::string> projectileEdits;
    std::vector<std::string> childEdits;
    const char *trajectory;
    const char *error;
  };
  const Case cases[] = {
      {"primitive",
       {"<primitive value=\"triangle\"/>"},
       {},
       "linear",
       "Unknown particle primitive: triangle"},
      {"mode", {"<mode value=\"additive\"/>"}, {}, "linear", "Unknown particle mode: additive"},
      {"trajectory", {}, {}, "zigzag", "Unknown particle system trajectory: zigzag"},
      {"child_primitive",
       {},
       {"<primitive value=\"dot\"/>"},
       "linear",
       "Unknown particle primitive: dot"},
      {"child_mode", {}, {"<mode value=\"glow\"/>"}, "linear", "Unknown particle mode: glow"},
  };
  for (const Case &c : cases) {
    const std::string dir = folderFor(std::string("create_") + c.name);
    // A child without faults comes first, so in the child cases one system has already been built
    // when the second child fails. That is the one which must be cleaned up.
    writeFile(dir + "good.xml", particleFile({}));
    writeFile(dir + "child.xml", particleFile(c.childEdits));
    std::vector<std::string> edits = c.projectileEdits;
    edits.push_back(
        "<child-particles value=\"true\"><particle-file path=\"good.xml\"/>"
        "<particle-file path=\"child.xml\"/></child-particles>");
    const std::string path = writeFile(
        dir + "bolt.xml", projectileFile(std::string("<trajectory type=\"") + c.trajectory +
                                             "\"><speed value=\"1\"/></trajectory>",
                                         edits));
    ParticleSystemTypeProjectile projectile;
    LoadedFileList files;
    // The load itself must succeed with the unknown name in place; an error here would escape and
    // fail the test.
    projectile.load(nullptr, dir, path, nullptr, files, parentLoader, techTreePath);
    // The sanitizer's leak check shows child systems that nobody deleted.
    EXPECT_THAT(errorOf([&] { projectile.create(); }), StartsWith(c.error)) << c.name;

    // Only the projectile type reads a trajectory, so a unit effect made from this file would not
    // fail.
    if (std::string(c.name) == "trajectory") continue;
    // A unit effect configured from the same file fails alike, and takes back only the child
    // systems of the failed call.
    UnitParticleSystemType unitType;
    // The projectile's file also serves as a unit effect file: the trajectory element it contains
    // does not disturb the load.
    unitType.load(nullptr, dir, path, nullptr, files, parentLoader, techTreePath);
    UnitParticleSystem target(10);
    UnitParticleSystem keptChild(10);
    // This child was there before the failing call and must survive it, so the cleanup cannot
    // simply empty the list of children.
    target.addChild(&keptChild);
    EXPECT_THAT(errorOf([&] { unitType.setValues(&target); }), StartsWith(c.error)) << c.name;
    // This is a hard assertion because the next line reads the first child.
    ASSERT_EQ(target.getChildCount(), 1) << c.name;
    EXPECT_EQ(target.getChildren()[0], &keptChild);
    // Both systems are locals and the child is destroyed first. Unlinking it keeps the target from
    // holding a pointer to a dead object when its own turn comes.
    target.removeChild(&keptChild);
  }
}

TEST(ObjectParticleSystemType, VerboseCreationAndDeletionAreAnnounced) {
  // The flag is global and is switched off again before the expectation, so a mismatch does not
  // leave later tests printing.
  Shared::Platform::RuntimeFlags::verbose = true;
  testing::internal::CaptureStdout();
  auto type = std::make_unique<ObjectParticleSystemType>();
  // Deleting the object while output is still captured puts the destructor's line into the same
  // text as the constructor's.
  type.reset();
  const std::string output = testing::internal::GetCapturedStdout();
  Shared::Platform::RuntimeFlags::verbose = false;
  // Line numbers and object addresses change between builds and runs, so they are matched as
  // patterns. The rest of both lines, with the order of creation before deletion, is fixed.
  EXPECT_THAT(output, testing::MatchesRegex(
                          "In \\[Vrell::Game::ObjectParticleSystemType::ObjectParticleSystemType "
                          "Line: [0-9]+\\] NEW \\[0x[0-9a-f]+\\]\n"
                          "In \\[Vrell::Game::ObjectParticleSystemType::~ObjectParticleSystemType "
                          "Line: [0-9]+\\] NEW \\[0x[0-9a-f]+\\]\n"));

  testing::internal::CaptureStdout();
  { ObjectParticleSystemType quiet; }
  // With the flag off, the same creation and deletion print nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
