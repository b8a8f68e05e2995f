/*
 * Holds the fixed tables of the tech tree: the units with their looks, colours, skills, sounds and
 * command names, then the upgrades and the factions. Small helpers put together the skill lists
 * that many units share, and makeUnits combines them with the colours into one list. The accessors
 * build their table on the first call and hand out the same one afterwards. The tables refer to
 * each other by plain strings, so a renamed unit or upgrade must be renamed wherever its name is
 * part of a command.
 */
#include "tideforge_roster.h"

namespace Tideforge {

using KorvaneContent::Rgba;

// The counts fit the motion formulas of the models. With 4 or 8 frames a full wave is sampled at
// its peaks; with 6 a looping motion has a frame at phase 0.5, where the half waves peak. Dying
// and being built need at least two frames, because their phase is divided by the count less one.
int frameCountOf(Motion motion) {
  switch (motion) {
    case Motion::walk:
    case Motion::haul:
      return 8;
    case Motion::attack:
    case Motion::harvest:
    case Motion::build:
    case Motion::repair:
    case Motion::die:
      return 6;
    case Motion::beBuilt:
      return 5;
    case Motion::stop:
    case Motion::produce:
    case Motion::upgrade:
    case Motion::morph:
      return 4;
  }
  // Reached only by a value without a case. The switch has no default, so a compiler that warns
  // about unhandled enumerators can point out a new motion.
  return 1;
}

namespace {

// The two peoples' colours: the brinefolk's sea blues and driftwood, the emberkin's rust and
// flame.
const Rgba brineMain{64, 104, 136};
// Also the second colour of several buildings, so a change here reaches more than the worker.
const Rgba brineTrim{196, 176, 120};
const Rgba emberMain{120, 62, 40};
const Rgba emberTrim{228, 150, 52};

// The attack's name differs by unit ("strike", "shoot", "sting"), but the motion behind it is the
// same.
std::vector<SkillArt> mobile(const std::string &attackName) {
  return {{"idle", Motion::stop},
          {"walk", Motion::walk},
          {attackName, Motion::attack},
          {"die", Motion::die}};
}

std::vector<SkillArt> worker() {
  return {{"idle", Motion::stop},     {"walk", Motion::walk},      {"haul", Motion::haul},
          {"strike", Motion::attack}, {"gather", Motion::harvest}, {"build", Motion::build},
          {"repair", Motion::repair}, {"die", Motion::die}};
}

// Puts the extra skills between idle and die: a hall with "train" gets be_built, idle, train, die.
// The great towers write out their lists instead, without be_built; the smaller towers have the
// "fortify" skill and a command named after them.
std::vector<SkillArt> building(std::vector<SkillArt> extra = {}) {
  std::vector<SkillArt> skills{{"be_built", Motion::beBuilt}, {"idle", Motion::stop}};
  skills.insert(skills.end(), extra.begin(), extra.end());
  skills.push_back({"die", Motion::die});
  return skills;
}

// Each entry gives faction, name, look, two colours, skills, sounds and commands, in that order.
// The faction must be spelled as in factions(), since the models choose their shapes by comparing
// it. What follows "train_" or "to_" is a unit's name in this list, and what follows "research_"
// is a name in upgrades().
std::vector<UnitArt> makeUnits() {
  const std::vector<std::string> mobileSounds{"select", "command", "attack"};
  std::vector<UnitArt> list{
      // brinefolk
      {"brinefolk",
       "tinker",
       Look::worker,
       brineMain,
       brineTrim,
       worker(),
       {"select", "command", "attack", "hammer"},
       {}},
      {"brinefolk",
       "halberdier",
       Look::swordsman,
       Rgba{150, 156, 164},
       brineMain,
       mobile("strike"),
       mobileSounds,
       {}},
      {"brinefolk",
       "slinger",
       Look::thrower,
       Rgba{140, 120, 90},
       brineMain,
       mobile("shoot"),
       mobileSounds,
       {}},
      {"brinefolk",
       "kite_rider",
       Look::kite,
       Rgba{220, 214, 190},
       brineMain,
       mobile("shoot"),
       mobileSounds,
       {}},
      {"brinefolk",
       "lookout",
       Look::tower,
       Rgba{150, 140, 120},
       brineTrim,
       building({{"shoot", Motion::attack}, {"fortify", Motion::morph}}),
       {"attack"},
       {"to_bastion"}},
      {"brinefolk",
       "bastion",
       Look::greatTower,
       Rgba{130, 130, 128},
       brineTrim,
       {{"idle", Motion::stop}, {"shoot", Motion::attack}, {"die", Motion::die}},
       {"attack"},
       {}},
      {"brinefolk",
       "moot_hall",
       Look::hall,
       Rgba{150, 120, 84},
       brineMain,
       building({{"train", Motion::produce}}),
       {},
       {"train_tinker"}},
      {"brinefolk",
       "drill_yard",
       Look::workshop,
       Rgba{136, 112, 80},
       brineMain,
       building({{"train", Motion::produce}, {"research", Motion::upgrade}}),
       {},
       {"train_halberdier", "train_slinger", "train_kite_rider", "research_tempered_blades",
        "research_kite_rigging"}},
      {"brinefolk", "depot", Look::store, Rgba{120, 100, 70}, brineMain, building(), {}, {}},
      {"brinefolk", "terrace_farm", Look::farm, Rgba{96, 140, 60}, brineTrim, building(), {}, {}},
      {"brinefolk", "stilt_house", Look::house, Rgba{140, 116, 86}, brineMain, building(), {}, {}},
      // emberkin
      {"emberkin",
       "delver",
       Look::worker,
       emberMain,
       emberTrim,
       worker(),
       {"select", "command", "attack", "hammer"},
       {}},
      {"emberkin",
       "axeguard",
       Look::swordsman,
       Rgba{110, 106, 100},
       emberMain,
       mobile("strike"),
       mobileSounds,
       {}},
      {"emberkin",
       "quarreller",
       Look::thrower,
       Rgba{110, 80, 56},
       emberMain,
       mobile("shoot"),
       mobileSounds,
       {}},
      {"emberkin",
       "cinder_wasp",
       Look::wasp,
       Rgba{60, 44, 36},
       emberTrim,
       mobile("sting"),
       mobileSounds,
       {}},
      {"emberkin",
       "brazier_post",
       Look::tower,
       Rgba{96, 84, 76},
       emberTrim,
       building({{"shoot", Motion::attack}, {"fortify", Motion::morph}}),
       {"attack"},
       {"to_fire_spire"}},
      {"emberkin",
       "fire_spire",
       Look::greatTower,
       Rgba{80, 70, 66},
       emberTrim,
       {{"idle", Motion::stop}, {"shoot", Motion::attack}, {"die", Motion::die}},
       {"attack"},
       {}},
      {"emberkin",
       "hearth_hall",
       Look::hall,
       Rgba{112, 90, 74},
       emberMain,
       building({{"train", Motion::produce}}),
       {},
       {"train_delver"}},
      {"emberkin",
       "forge_hall",
       Look::workshop,
       Rgba{90, 80, 76},
       emberMain,
       building({{"train", Motion::produce}, {"research", Motion::upgrade}}),
       {},
       {"train_axeguard", "train_quarreller", "train_cinder_wasp", "research_riveted_mail",
        "research_wasp_hatching"}},
      {"emberkin", "ore_cellar", Look::store, Rgba{84, 72, 64}, emberMain, building(), {}, {}},
      {"emberkin",
       "mushroom_grotto",
       Look::farm,
       Rgba{150, 110, 140},
       emberTrim,
       building(),
       {},
       {}},
      {"emberkin", "burrow", Look::house, Rgba{110, 84, 60}, emberMain, building(), {}, {}},
  };
  return list;
}

}  // namespace

// The list is built once and lives until the program ends, so references to its entries stay
// valid.
const std::vector<UnitArt> &units() {
  static const std::vector<UnitArt> list = makeUnits();
  return list;
}

// Faction, name and colour of each upgrade. Kite rigging repeats the kite rider's first colour;
// the two are separate values and must be changed together to keep matching.
const std::vector<UpgradeArt> &upgrades() {
  static const std::vector<UpgradeArt> list{
      {"brinefolk", "tempered_blades", Rgba{180, 190, 200}},
      {"brinefolk", "kite_rigging", Rgba{220, 214, 190}},
      {"emberkin", "riveted_mail", Rgba{130, 126, 120}},
      {"emberkin", "wasp_hatching", Rgba{230, 160, 40}},
  };
  return list;
}

// The same spelling is used in the entries of both tables above.
const std::vector<std::string> &factions() {
  static const std::vector<std::string> list{"brinefolk", "emberkin"};
  return list;
}

}  // namespace Tideforge
