// What the host and the client lobby draw alike: where the previews stand and a slot's player
// colour. Both lobbies show the same layout, so a setting changed here moves both.
#pragma once

#include "graphics/vec.h"

namespace Vrell {
namespace Game {

// In virtual pixels (y upwards).
constexpr int factionPreviewX = 800;
constexpr int factionPreviewY = 600;
constexpr int factionPreviewW = 200;
constexpr int factionPreviewH = 150;
constexpr int mapPreviewX = 5;
constexpr int mapPreviewY = 185;
constexpr int mapPreviewSize = 150;
// Where the map preview is drawn before it lands in its texture.
constexpr int mapPreviewRenderX = 10;
constexpr int mapPreviewRenderY = 350;
// Between the widest slot caption and the names.
constexpr int nameColumnGap = 2;

// The colour of player i's texture, when the cache holds one.
bool playerColor(int playerIndex, Shared::Graphics::Vec3f &color);

}  // namespace Game
}  // namespace Vrell
