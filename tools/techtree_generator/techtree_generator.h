// Writes a tech tree of any size that the game's loaders accept: factions of unit types that each
// carry the same eight skills (stop, move, an attack with projectile and splash particle files,
// repair, produce, upgrade, morph, die) and six commands (stop, move, attack, produce, upgrade,
// morph), and upgrades that raise them. Names are numbered with leading zeros, so that their byte
// order is their number order. Loading benchmarks and tests share it.
#pragma once

#include <string>
#include <vector>

namespace KorvaneTools {

struct TechTreeShape {
  int factionCount = 2;
  int unitTypesPerFaction = 30;
  // At least one: every unit type's upgrade command names one.
  int upgradeTypesPerFaction = 10;
};

// The names carry two digits for factions and three for types, so that byte order stays number
// order.
constexpr int maxGeneratedFactions = 100;
constexpr int maxGeneratedTypes = 1000;

// The fixed parts of every generated unit type.
constexpr int generatedSkillsPerUnitType = 8;
constexpr int generatedCommandsPerUnitType = 6;
// Each unit type's attack names a projectile and a splash particle file.
constexpr int generatedParticleFilesPerUnitType = 2;

// Writes the tree "<techsFolder>/<name>/", replacing what was there, and returns its faction
// names in byte order. Throws std::invalid_argument for a shape outside 1 to the limits above,
// and Shared::Platform::korvane_runtime_error when a file cannot be written.
std::vector<std::string> writeGeneratedTechTree(const std::string &techsFolder,
                                                const std::string &name,
                                                const TechTreeShape &shape);

// The name of the i-th faction, unit type and upgrade type.
std::string generatedFactionName(int i);
std::string generatedUnitTypeName(int i);
std::string generatedUpgradeTypeName(int i);

}  // namespace KorvaneTools
