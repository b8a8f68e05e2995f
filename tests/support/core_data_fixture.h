// What the tests of the core data share: an instance of their own, and the font settings that the
// shipped settings file holds and the tests' registered settings do not.
#pragma once

#include "global/core_data.h"

namespace KorvaneTest {

class TestCoreData : public Vrell::Game::CoreData {
 public:
  TestCoreData() = default;
};

// Temporary overrides of every font key without a default, with no size adjustment; the screen
// height stays the window's (legacy fonts scale with it). The names are prefix + size + postfix,
// "display-12-d" (small: 11), "normal-13-n", "big-18-b" (very big: 26) and "console-14-c".
void overrideCoreFontSettings();

}  // namespace KorvaneTest
