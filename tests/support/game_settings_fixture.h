// The registered game settings of a test program. They live for the whole process and are built
// by whichever suite comes first, so every suite that needs them builds them alike, from the same
// small files under the scratch folder's "registry/"; tests set the values they need through
// temporary overrides.
#pragma once

#include <initializer_list>
#include <string>
#include <utility>

#include "global/config.h"

namespace KorvaneTest {

// The renderer's and the console's settings without a built-in default, as lines of a settings
// file.
std::string rendererSettings();

Vrell::Game::Config &registeredGameSettings();
// The key bindings beside them: the shipped vrellkeys.ini and "Key=a".
Vrell::Game::Config &registeredKeyBindings();

// Temporary overrides of the registered settings, each key with its value.
void overrideGameSettings(std::initializer_list<std::pair<const char *, const char *>> values);
// Temporary overrides for a window of width × height pixels with 32-bit colour, a 24-bit depth
// and an 8-bit stencil buffer.
void overrideWindowSettings(const char *width, const char *height);

}  // namespace KorvaneTest
