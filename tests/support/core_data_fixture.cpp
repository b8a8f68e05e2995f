/*
 * Hands the font keys to the settings override in a single call, with every value as text, numbers
 * included.
 */
#include "support/core_data_fixture.h"

#include "support/game_settings_fixture.h"

namespace KorvaneTest {

void overrideCoreFontSettings() {
  // The small and very big sizes have no prefix or postfix here and borrow their family's: "big-"
  // + "26" + "-b" gives "big-26-b". All six base sizes differ, so a name built from the wrong key
  // shows.
  overrideGameSettings({{"FontSizeAdjustment", "0"},
                        {"FontDisplayPrefix", "display-"},
                        {"FontDisplayPostfix", "-d"},
                        {"FontDisplayBaseSize", "12"},
                        {"FontDisplaySmallBaseSize", "11"},
                        {"FontMenuNormalPrefix", "normal-"},
                        {"FontMenuNormalPostfix", "-n"},
                        {"FontMenuNormalBaseSize", "13"},
                        {"FontMenuBigPrefix", "big-"},
                        {"FontMenuBigPostfix", "-b"},
                        {"FontMenuBigBaseSize", "18"},
                        {"FontMenuVeryBigBaseSize", "26"},
                        {"FontConsolePrefix", "console-"},
                        {"FontConsolePostfix", "-c"},
                        {"FontConsoleBaseSize", "14"}});
}

}  // namespace KorvaneTest
