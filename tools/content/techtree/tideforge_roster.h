// What make_techtree draws for the tech tree "tideforge": each unit's look and the skills that
// need a model, and the sounds. The XML files that use these files are written by hand; the
// names here are the file names they name.
#pragma once

#include <string>
#include <vector>

#include "toolkit/image.h"

namespace Tideforge {

// The shape a unit's models are built from.
enum class Look {
  // Figures: a body, a head, two arms and two legs, with what they hold.
  worker,
  swordsman,  // a long blade or an axe held high
  thrower,    // a sling or a crossbow
  kite,       // a rider below a kite
  wasp,       // an insect body with wings and a sting
  // Buildings.
  tower,
  greatTower,
  hall,
  workshop,
  store,
  farm,
  house,
};

// The skill kinds that have an animation, each with its fixed number of key frames.
enum class Motion {
  stop,
  walk,
  haul,
  attack,
  harvest,
  build,
  repair,
  die,
  beBuilt,
  produce,
  upgrade,
  morph
};

int frameCountOf(Motion motion);

struct SkillArt {
  // The skill's name in the unit's XML file and the stem of its model file.
  std::string name;
  Motion motion;
};

struct UnitArt {
  std::string faction;
  std::string name;
  Look look;
  // The texture's fixed parts; the team colour shows where the texture is transparent.
  KorvaneContent::Rgba main;
  KorvaneContent::Rgba trim;
  std::vector<SkillArt> skills;
  // The files under sounds/ (stem only, ".wav"), each a short sound of its own.
  std::vector<std::string> sounds;
  // Extra command pictures under images/ (stem only, ".png") beside the unit's own picture.
  std::vector<std::string> commandImages;
};

const std::vector<UnitArt> &units();

struct UpgradeArt {
  std::string faction;
  std::string name;
  KorvaneContent::Rgba colour;
};

const std::vector<UpgradeArt> &upgrades();

// Both factions, in the tree's order.
const std::vector<std::string> &factions();

}  // namespace Tideforge
