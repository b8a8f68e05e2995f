// The models of the tech tree "tideforge": figures with their tools and weapons, a kite and a
// wasp, halls, towers and small buildings, and the ore vein, each animated for one skill.
#pragma once

#include <string>

#include "tideforge_roster.h"
#include "toolkit/v3d_writer.h"

namespace Tideforge {

// One skill's model of the unit: frameCountOf(motion) key frames, one mesh whose texture is
// textureName (beside the model) and which shows the team colour where that texture is clear.
KorvaneContent::Model unitModel(const UnitArt &unit, Motion motion, const std::string &textureName);

// The ore deposit: a few rough stones with bright veins, one frame.
KorvaneContent::Model oreVeinModel(const std::string &textureName);

// The four areas of every unit texture, as texture-coordinate rectangles: skin (or bare wood
// and stone), the team colour, the unit's main colour and its trim. The team-colour area is the
// clear one.
enum class Area { skin, team, main, trim };

}  // namespace Tideforge
