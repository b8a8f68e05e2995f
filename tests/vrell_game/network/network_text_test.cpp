// A translated format text is used only when its conversions are those of its English text.
#include "network/network_text.h"

#include <gtest/gtest.h>

namespace KorvaneTest {
namespace {

TEST(NetworkTextTest, ATranslationMustCarryTheEnglishConversionsInOrder) {
  const char *english = "Waiting for network: %lld seconds elapsed (maximum wait time: %d seconds)";
  struct Case {
    const char *translation;
    bool usable;
  };
  // Each refused row breaks one rule: a conversion missing, the two swapped, another type, one too
  // many after the right pair, or none at all. The usable rows show that the wording around them
  // does not count, and that "%%" is no conversion, since it prints a percent sign and takes no
  // argument.
  const Case cases[] = {
      {"Warte auf das Netzwerk: %lld Sekunden (höchstens %d Sekunden)", true},
      {"%lld/%d, 100%% sicher", true},
      {"nur %d", false},
      {"%d Sekunden von %lld", false},
      {"%s Sekunden (höchstens %d)", false},
      {"%lld Sekunden (höchstens %d) %n", false},
      {"%lld (%d) %s", false},
      {"ohne Zahlen", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.translation);
    EXPECT_EQ(Vrell::Game::sameConversions(c.translation, english), c.usable);
  }
  EXPECT_TRUE(Vrell::Game::sameConversions("Spieler: %s", "Waiting for players: %s"));
  EXPECT_TRUE(Vrell::Game::sameConversions("kein Format", "no format"));
}

}  // namespace
}  // namespace KorvaneTest
