// make_techtree <data root>: writes the models, textures, pictures, sounds and music of the tech
// tree "tideforge" under <data root>/techs/tideforge/. Its XML and language files are written by
// hand and stay as they are.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/common/korvane_runtime_error.h"
#include "tideforge_media.h"
#include "tideforge_models.h"
#include "tideforge_roster.h"
#include "toolkit/ogg_writer.h"
#include "toolkit/v3d_writer.h"
#include "toolkit/wav_writer.h"

namespace {

using KorvaneContent::Random;
using KorvaneContent::Rgba;
using Tideforge::Glyph;
using Tideforge::Look;

// The one seed of the tree; every file draws from a generator derived from it by the file's
// path, so that each file stays as it is when another changes.
constexpr int32_t treeSeed = 3217;

// Music quality for libvorbis: about 50 kbit/s for these themes, well under the 96 kbit/s the
// game's music may have.
constexpr float themeQuality = 0.2f;

// Shared by the command, resource and upgrade pictures; a unit's own picture and its command
// images take their colours from the roster instead.
const Rgba iconBackground{52, 60, 70};
const Rgba iconForeground{230, 220, 190};

// Groups the looks into the few silhouettes that icon() can draw. A look not listed here falls
// through to the hut without an error, so a new one needs a case of its own if it should read
// differently.
Glyph glyphOf(Look look) {
  switch (look) {
    case Look::worker:
    case Look::swordsman:
    case Look::thrower:
      return Glyph::figure;
    case Look::kite:
    case Look::wasp:
      return Glyph::flier;
    case Look::tower:
    case Look::greatTower:
      return Glyph::tower;
    case Look::hall:
    case Look::workshop:
      return Glyph::hall;
    default:
      return Glyph::hut;
  }
}

// Linear search over the units of both factions together, so a name used twice yields the first
// entry. The returned pointer aims into the roster itself, which means units() has to hand out a
// reference to lasting storage. A null result is normal: writeCommandImage uses it to move on to
// the next prefix.
const Tideforge::UnitArt *findUnit(const std::string &name) {
  for (const Tideforge::UnitArt &unit : Tideforge::units()) {
    if (unit.name == name) return &unit;
  }
  return nullptr;
}

const Tideforge::UpgradeArt *findUpgrade(const std::string &name) {
  for (const Tideforge::UpgradeArt &upgrade : Tideforge::upgrades()) {
    if (upgrade.name == name) return &upgrade;
  }
  return nullptr;
}

// Keeps two things for the whole run: the folder to write below and the seed. A file's path below
// the tree serves both as its place on disk and as the key of its random draws, so the data root
// has no influence on the content, while renaming a file changes its noise.
class TreeWriter {
 public:
  explicit TreeWriter(const std::string &dataRoot)
      : root(dataRoot + "/techs/tideforge/"), seed(treeSeed) {}

  // The order of the steps does not affect the content, as no file draws from a generator that
  // another has advanced. An exception ends the run at once and leaves the files written so far in
  // place.
  void writeAll() {
    writeCommonData();
    writeResources();
    for (const std::string &faction : Tideforge::factions()) writeFaction(faction);
    for (const Tideforge::UnitArt &unit : Tideforge::units()) writeUnit(unit);
    for (const Tideforge::UpgradeArt &upgrade : Tideforge::upgrades()) writeUpgrade(upgrade);
  }

 private:
  // A generator of the file's own, from its path below the tree.
  Random randomFor(const std::string &relative) const { return seed.derive(relative); }

  // Uses one path for both the generator and the target, so that the two cannot drift apart.
  void picture(const std::string &relative, Glyph glyph, const Rgba &background,
               const Rgba &foreground) {
    Tideforge::icon(glyph, background, foreground, randomFor(relative)).save(root + relative);
  }

  void writeCommonData() {
    // The name becomes the file name: "halt" ends up as commondata/icons/halt.png. The
    // hand-written XML has to use the same names.
    const struct {
      const char *name;
      Glyph glyph;
    } commands[] = {{"halt", Glyph::halt},    {"move", Glyph::arrow},   {"attack", Glyph::sword},
                    {"build", Glyph::hammer}, {"harvest", Glyph::pick}, {"repair", Glyph::wrench},
                    {"cancel", Glyph::cross}, {"rally", Glyph::flag}};
    for (const auto &command : commands) {
      picture(std::string("commondata/icons/") + command.name + ".png", command.glyph,
              iconBackground, iconForeground);
    }
    // The particle textures take no generator, so neither the seed nor their paths affect them.
    Tideforge::particleTexture(Tideforge::Blob::spark)
        .save(root + "commondata/particles/spark.png");
    Tideforge::particleTexture(Tideforge::Blob::puff).save(root + "commondata/particles/puff.png");
    Tideforge::particleTexture(Tideforge::Blob::glow).save(root + "commondata/particles/glow.png");
  }

  void writeResources() {
    const struct {
      const char *name;
      Glyph glyph;
      Rgba colour;
    } resources[] = {{"ore", Glyph::nugget, Rgba{200, 140, 80}},
                     {"timber", Glyph::log, Rgba{170, 120, 70}},
                     {"quarters", Glyph::roof, Rgba{190, 80, 60}},
                     {"grain", Glyph::sheaf, Rgba{220, 190, 90}}};
    // The name appears as folder and as file, so ore gives resources/ore/images/ore.png.
    for (const auto &resource : resources) {
      const std::string name = resource.name;
      picture("resources/" + name + "/images/" + name + ".png", resource.glyph, iconBackground,
              resource.colour);
    }
    // Texture and model go into the same folder, and the model is given the bare file name. The
    // name must stay the same in the path, the generator's key and the call to oreVeinModel.
    Tideforge::oreTexture(randomFor("resources/ore/models/ore_vein.tga"))
        .save(root + "resources/ore/models/ore_vein.tga");
    KorvaneContent::writeV3d(root + "resources/ore/models/ore.v3d",
                             Tideforge::oreVeinModel("ore_vein.tga"));
  }

  void writeFaction(const std::string &faction) {
    const std::string folder = "factions/" + faction + "/";
    // Both sizes are 4:3. The preview is not a reduced loading screen: its own path gives it its
    // own draws, so the mounds on its horizon lie elsewhere.
    const struct {
      const char *name;
      int width, height;
    } pictures[] = {{"loading_screen", 512, 384}, {"preview_screen", 256, 192}};
    for (const auto &p : pictures) {
      const std::string relative = folder + p.name + ".png";
      Tideforge::factionPicture(faction, p.width, p.height, randomFor(relative))
          .save(root + relative);
    }
    Tideforge::factionHud(faction, 256, 192).save(root + folder + "hud.png");
    const std::string theme = folder + "music/" + faction + "_theme.ogg";
    KorvaneContent::OggSettings settings;
    settings.quality = themeQuality;
    KorvaneContent::writeOgg(root + theme, Tideforge::factionTheme(faction, randomFor(theme)),
                             settings);
  }

  void writeUnit(const Tideforge::UnitArt &unit) {
    const std::string folder = "factions/" + unit.faction + "/units/" + unit.name + "/";
    const std::string texture = unit.name + ".tga";
    // One texture serves all the skill models of the unit; they receive its bare name because they
    // lie in the same models folder.
    Tideforge::unitTexture(unit, randomFor(folder + "models/" + texture))
        .save(root + folder + "models/" + texture);
    for (const Tideforge::SkillArt &skill : unit.skills) {
      // One model file per skill, named after unit and skill; the geometry differs through
      // skill.motion.
      KorvaneContent::writeV3d(root + folder + "models/" + unit.name + "_" + skill.name + ".v3d",
                               Tideforge::unitModel(unit, skill.motion, texture));
    }
    picture(folder + "images/" + unit.name + ".png", glyphOf(unit.look), unit.main, unit.trim);
    for (const std::string &command : unit.commandImages) writeCommandImage(unit, folder, command);
    for (const std::string &sound : unit.sounds) {
      // The sound's name is also the kind that effectSound chooses by. A name it does not know
      // produces the hammer clang rather than an error.
      const std::string relative = folder + "sounds/" + sound + ".wav";
      KorvaneContent::writeWav(root + relative, Tideforge::effectSound(sound, randomFor(relative)));
    }
  }

  // "train_<unit>" shows the unit on its producer's colours, "research_<upgrade>" an arrow in
  // the upgrade's colour, "to_<unit>" the tower it becomes.
  void writeCommandImage(const Tideforge::UnitArt &unit, const std::string &folder,
                         const std::string &command) {
    const std::string relative = folder + "images/" + command + ".png";
    // Returns what follows the prefix, provided the command starts with it: rfind from position 0
    // can match nowhere else. For "train_" it cuts six characters, so "train_x" gives "x".
    const auto target = [&](const char *prefix) -> std::string {
      return command.rfind(prefix, 0) == 0 ? command.substr(std::string(prefix).size()) : "";
    };
    // The prefixes are tried in turn, and a branch is taken when the roster knows the name as
    // well. "train_" with an unknown unit therefore runs through to the exception below instead of
    // producing a wrong picture.
    if (const Tideforge::UnitArt *produced = findUnit(target("train_"))) {
      picture(relative, glyphOf(produced->look), unit.trim, produced->main);
    } else if (const Tideforge::UpgradeArt *upgrade = findUpgrade(target("research_"))) {
      picture(relative, Glyph::up, unit.main, upgrade->colour);
    } else if (const Tideforge::UnitArt *morphed = findUnit(target("to_"))) {
      // Draws the tower glyph whatever the look of the target unit; glyphOf is not asked here.
      picture(relative, Glyph::tower, unit.trim, morphed->main);
    } else {
      throw Shared::Platform::korvane_runtime_error(
          "no picture is known for the command " + command, true);
    }
  }

  // Same arrow and colour as the "research_" command image, but on the neutral background instead
  // of the researching unit's main colour.
  void writeUpgrade(const Tideforge::UpgradeArt &upgrade) {
    picture("factions/" + upgrade.faction + "/upgrades/" + upgrade.name + "/images/" +
                upgrade.name + ".png",
            Glyph::up, iconBackground, upgrade.colour);
  }

  std::string root;
  Random seed;
};

}  // namespace

// Exit codes: 0 on success, 1 when writing failed with an exception, 2 for a wrong number of
// arguments.
int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_techtree <data root>\n");
    return 2;
  }
  try {
    TreeWriter(argv[1]).writeAll();
  } catch (const std::exception &e) {
    std::fprintf(stderr, "make_techtree: %s\n", e.what());
    return 1;
  }
  std::printf("make_techtree: wrote techs/tideforge under %s\n", argv[1]);
  return 0;
}
