// The registered game settings of a test program. They live for the whole process and are built
// by whichever suite comes first, so every suite that needs them builds them alike, from the same
// small files under the scratch folder's "registry/"; tests set the values they need through
// temporary overrides.
#pragma once

#include "global/config.h"

namespace KorvaneTest {

Vrell::Game::Config &registeredGameSettings();

}  // namespace KorvaneTest
