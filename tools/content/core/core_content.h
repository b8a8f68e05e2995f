// The core data of the menus and the interface: every texture, sound, piece of music and model
// under data/core, and the window icon data/korvane.bmp. The menu scene (menu.xml), the game
// setups and the language files are written by hand and are left alone.
#pragma once

#include <string>

#include "toolkit/random.h"

namespace KorvaneCore {

// The seed of all core content; each part derives its own generator from it by name.
constexpr int32_t coreSeed = 44;

// dataRoot is the repository root, or any folder (the tests write to a scratch folder); the files
// go below dataRoot + "/data/".
void writeCoreContent(const std::string &dataRoot);

// The parts, each writing below dataFolder (dataRoot + "/data/").
void writeCoreTextures(const std::string &dataFolder, const KorvaneContent::Random &root);
void writeCoreSounds(const std::string &dataFolder, const KorvaneContent::Random &root);
void writeCoreModels(const std::string &dataFolder, const KorvaneContent::Random &root);

}  // namespace KorvaneCore
