// The day-night clock over the fixture tileset "meadow" with its ambient sounds and weather
// edited per case, and a sound output that records what the clock asks of it.
#include "world/time_flow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "global/game_constants.h"
#include "graphics/game_particle.h"
#include "platform/sdl/runtime_flags.h"
#include "sound/sound.h"
#include "sound/sound_factory.h"
#include "sound/sound_player.h"
#include "sound/sound_renderer.h"
#include "support/game_settings_fixture.h"
#include "support/saved_xml.h"
#include "support/test_support.h"
#include "support/tileset_fixture.h"
#include "util/checksum.h"
#include "util/conversion.h"
#include "world/tileset.h"
#include "xml/xml_node.h"

using namespace Vrell::Game;
using Shared::Graphics::UnitParticleSystem;
using Shared::Graphics::Vec3f;
using Shared::Platform::RuntimeFlags;
using Shared::Sound::SoundFactory;
using Shared::Sound::SoundPlayer;
using Shared::Sound::SoundPlayerParams;
using Shared::Sound::StaticSound;
using Shared::Sound::StrSound;
using Shared::Xml::XmlNode;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace {

// One request made to the sound output. The sound is kept as an untyped address, so streamed and
// static sounds fit in one list and a test can tell exactly which sound object was passed, not
// just which kind of call was made.
struct SoundCall {
  std::string what;
  const void *sound;
  // Comparing member by member lets whole vectors of calls be checked with EXPECT_EQ, order
  // included.
  bool operator==(const SoundCall &) const = default;
};

class RecordingPlayer : public SoundPlayer {
 public:
  // The player writes into a vector owned by the factory, so the factory must outlive it.
  explicit RecordingPlayer(std::vector<SoundCall> &calls) : calls(calls) {}
  // The assignment is also the return value: the parameters are ignored and initialisation always
  // reports success.
  bool init(const SoundPlayerParams *) override { return initOk = true; }
  void end() override {}
  void play(StrSound *sound, int64_t) override { calls.push_back({"ambient", sound}); }
  void play(StaticSound *sound) override { calls.push_back({"fx", sound}); }
  void stop(StrSound *sound, int64_t) override { calls.push_back({"stop", sound}); }
  void stopAllSounds(int64_t) override {}
  void updateStreams() override {}

 private:
  std::vector<SoundCall> &calls;
};

class RecordingFactory : public SoundFactory {
 public:
  // Each player gets the same list, so the calls outlast the player that recorded them. The caller
  // receives a raw pointer made with new.
  SoundPlayer *newSoundPlayer() override { return new RecordingPlayer(calls); }
  std::vector<SoundCall> calls;
};

class RecordingSoundRenderer : public SoundRenderer {
 public:
  explicit RecordingSoundRenderer(RecordingFactory &factory) : factory(factory) {}
  // The requested name is ignored, so the recording factory is used whatever the settings hold.
  SoundFactory *chooseSoundFactory(const std::string &) override { return &factory; }

 private:
  RecordingFactory &factory;
};

// The sounds of the fixture with every one enabled; play-always as given.
std::string ambientSounds(bool alwaysDay, bool alwaysNight) {
  const auto flag = [](bool value) { return value ? "true" : "false"; };
  // The leading std::string is required: the pieces that follow are plain character pointers,
  // which cannot be added to each other.
  return std::string("<ambient-sounds>\n") +
         "<day-sound enabled=\"true\" path=\"sounds/day.wav\" play-always=\"" + flag(alwaysDay) +
         "\"/>\n" + "<night-sound enabled=\"true\" path=\"sounds/night.wav\" play-always=\"" +
         flag(alwaysNight) + "\"/>\n" +
         "<rain-sound enabled=\"true\" path=\"sounds/rain.wav\"/>\n"
         "<snow-sound enabled=\"true\" path=\"sounds/snow.wav\"/>\n"
         "<day-start-sound enabled=\"true\" path=\"sounds/day_start.wav\"/>\n"
         "<night-start-sound enabled=\"true\" path=\"sounds/night_start.wav\"/>\n"
         "</ambient-sounds>";
}

class TimeFlowTest : public testing::Test {
 protected:
  void SetUp() override {
    RuntimeFlags::headless = true;
    KorvaneTest::overrideGameSettings({{"DayTime", "1000"}, {"FactorySound", "Recording"}});
    // The folder carries the running test's name, so a tileset edited by one test is not seen by
    // another.
    root = KorvaneTest::scratchDir() + "time_flow/" +
           testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    folder = KorvaneTest::writeMeadowTileset(root);
    // The unedited text is kept because loadTileset overwrites the file, and its search for the
    // fixture's weather line would find nothing in a copy edited earlier.
    original = KorvaneTest::readFile(folder + "/meadow.xml");
    sounds = std::make_unique<RecordingSoundRenderer>(factory);
    sounds->init(nullptr);
    SoundRenderer::replaceInstance(sounds.get());
    // This flag is static and outlives a test, so each one starts from the day state.
    UnitParticleSystem::isNight = false;
  }
  void TearDown() override {
    // This runs before the fixture's members are destroyed, so the global instance does not keep
    // pointing at a dead renderer.
    SoundRenderer::replaceInstance(nullptr);
    // The test of the hour step changes this global rate, and later tests count on the default.
    GameConstants::updateFps = GameConstants::defaultUpdateFps;
    RuntimeFlags::headless = false;
  }

  // The fixture's tileset with every sound enabled and the weather always sunny, or rainy.
  void loadTileset(bool alwaysDay, bool alwaysNight, bool sunny) {
    const std::string xmlPath = folder + "/meadow.xml";
    std::string text = original;
    const std::size_t from = text.find("<ambient-sounds>");
    const std::string end = "</ambient-sounds>";
    // The end position lies past the closing tag, so the whole element is replaced and no second
    // closing tag is left behind.
    const std::size_t to = text.find(end) + end.size();
    text.replace(from, to - from, ambientSounds(alwaysDay, alwaysNight));
    // This must match the fixture's text exactly, as the replacement looks it up literally.
    const std::string weather = "<weather sun=\"0.6\" rain=\"0.3\"/>";
    text.replace(text.find(weather), weather.size(),
                 sunny ? "<weather sun=\"1\" rain=\"0\"/>" : "<weather sun=\"0\" rain=\"1\"/>");
    KorvaneTest::writeFile(xmlPath, text);
    // The previous tileset is destroyed here. Call this before initialising a clock or taking
    // sound pointers, since those obtained from the old tileset no longer hold.
    tileset = std::make_unique<Tileset>();
    tileset->load(folder, &checksum, &tilesetChecksum, files);
    ASSERT_EQ(tileset->getWeather(), sunny ? wSunny : wRainy);
  }

  // The clock as a saved game would leave it.
  static void loadClock(TimeFlow &clock, float time, float lastTime, float timeInc,
                        bool firstTime = false) {
    XmlNode node("root");
    XmlNode *timeFlowNode = node.addChild("TimeFlow");
    timeFlowNode->addAttribute("firstTime", firstTime ? "1" : "0");
    // Sixteen decimals are enough for these floats to come back from text unchanged, even a step
    // as small as 0.0006.
    timeFlowNode->addAttribute("time", Shared::Util::formatFloat(time, 16));
    timeFlowNode->addAttribute("lastTime", Shared::Util::formatFloat(lastTime, 16));
    timeFlowNode->addAttribute("timeInc", Shared::Util::formatFloat(timeInc, 16));
    clock.loadGame(&node);
  }

  // Updates until the hour has crossed the given one (at most a day's worth).
  static void runPast(TimeFlow &clock, float hour) {
    // At a step of 0.0006 a full day takes about 30000 updates, so the limit leaves ample room
    // while still ending the loop if the clock stands still.
    for (int i = 0; i < 100000; ++i) {
      const float before = clock.getTime();
      clock.update();
      // Both sides are tested, so the wrap at midnight does not count as reaching an earlier hour.
      // A clock already at or past the hour runs on until the next day's crossing.
      if (before < hour && clock.getTime() >= hour) return;
    }
    FAIL() << "the clock never reached " << hour;
  }

  // Returns the calls since the last take and leaves the list empty. The vector object itself
  // stays in place, so the players' references to it remain valid.
  std::vector<SoundCall> takeCalls() { return std::exchange(factory.calls, {}); }

  AmbientSounds &ambient() { return *tileset->getAmbientSounds(); }

  std::string root;
  std::string folder;
  Shared::Util::Checksum checksum;
  Shared::Util::Checksum tilesetChecksum;
  LoadedFileList files;
  std::string original;
  // An empty tileset is enough for tests that look only at the time; those needing sounds, weather
  // or light colours call loadTileset.
  std::unique_ptr<Tileset> tileset = std::make_unique<Tileset>();
  // Declared before the renderer that refers to it, and therefore destroyed after it.
  RecordingFactory factory;
  std::unique_ptr<RecordingSoundRenderer> sounds;
};

TEST_F(TimeFlowTest, InitStartsInTheMorningWithTheHourStepOfTheDayLength) {
  // The step is 24 hours divided by the updates in a day: 24 / (1000 * 40) = 0.0006. Halving
  // either the day length or the update rate doubles it to 0.0012.
  const struct {
    const char *dayTime;
    int updateFps;
    float timeInc;
  } cases[] = {
      {"1000", 40, 0.0006f},
      {"500", 40, 0.0012f},
      {"1000", 20, 0.0012f},
  };
  for (const auto &c : cases) {
    KorvaneTest::overrideGameSettings({{"DayTime", c.dayTime}});
    // The rate has to be set before init, which derives the step from it.
    GameConstants::updateFps = c.updateFps;
    TimeFlow clock;
    clock.init(tileset.get());
    EXPECT_EQ(clock.getTime(), 7.5f);
    EXPECT_TRUE(clock.isDay());
    clock.update();
    // The sum is formed in double precision.
    EXPECT_EQ(clock.getTime(), static_cast<float>(7.5 + static_cast<double>(c.timeInc)))
        << c.dayTime << " " << c.updateFps;
    // Floats near 7.5 lie about 4.8e-7 apart, so the difference can miss the step slightly through
    // rounding alone.
    EXPECT_NEAR(clock.getTime() - 7.5f, c.timeInc, 1e-6f);
  }
}

TEST_F(TimeFlowTest, ANightStepIsTwiceADayStepSoADayLastsThreeQuartersOfDayTime) {
  TimeFlow clock;
  clock.init(tileset.get());
  loadClock(clock, 20.0f, 20.0f, 0.0006f);
  clock.update();
  // At 20.0 it is night, so one update adds 0.0012 rather than 0.0006.
  EXPECT_EQ(clock.getTime(), static_cast<float>(20.0 + 2.0 * static_cast<double>(0.0006f)));

  // From one dawn to the next: 0.75 * 1000 s at 40 updates a second.
  clock.init(tileset.get());
  // Passing dusk first and then dawn puts the clock just after a dawn, where the count begins.
  runPast(clock, TimeFlow::duskHour);
  runPast(clock, TimeFlow::dawnHour);
  int updates = 0;
  float before = 0.0f;
  // The clock starts past dawn, so the loop can end only after midnight has wrapped the hour to a
  // small value and dawn comes round again.
  do {
    before = clock.getTime();
    clock.update();
    ++updates;
  } while (!(before < TimeFlow::dawnHour && clock.getTime() >= TimeFlow::dawnHour));
  // Twelve day hours at 0.0006 take 20000 updates and twelve night hours at 0.0012 take 10000. The
  // margin absorbs rounding built up over the additions.
  EXPECT_NEAR(updates, 30000, 60);
}

TEST_F(TimeFlowTest, OnlyHoursAbove24Wrap) {
  TimeFlow clock;
  clock.init(tileset.get());
  loadClock(clock, 23.9995f, 23.9995f, 0.0006f);
  clock.update();
  // The night step gives 23.9995 + 0.0012 = 24.0007, and the wrap keeps the excess of 0.0007
  // instead of restarting at zero.
  EXPECT_NEAR(clock.getTime(), 0.0007f, 1e-5f);
  EXPECT_TRUE(clock.isNight());

  // With a zero step the clock stays at exactly 24.0, which shows that the comparison with 24 is
  // strict.
  loadClock(clock, 24.0f, 24.0f, 0.0f);
  clock.update();
  EXPECT_EQ(clock.getTime(), 24.0f);
}

TEST_F(TimeFlowTest, DayAndNightSoundsFollowTheWeatherAndPlayAlways) {
  // Sunny weather plays both loops without play-always. In rain a loop plays only if its own
  // play-always is set, and one flag does not affect the other.
  const struct {
    bool sunny;
    bool alwaysDay;
    bool alwaysNight;
    bool dayPlays;
    bool nightPlays;
  } cases[] = {
      {true, false, false, true, true},
      {false, false, false, false, false},
      {false, true, false, true, false},
      {false, false, true, false, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.sunny << c.alwaysDay << c.alwaysNight);
    loadTileset(c.alwaysDay, c.alwaysNight, c.sunny);
    TimeFlow clock;
    clock.init(tileset.get());
    // Drops whatever was recorded during set-up, so the first comparison sees only the update's
    // calls.
    takeCalls();

    // The expected calls are built anew for each case because loadTileset has just replaced the
    // tileset that holds these sounds.
    const SoundCall day{"ambient", ambient().getDay()};
    const SoundCall night{"ambient", ambient().getNight()};
    const SoundCall dayStart{"fx", ambient().getDayStart()};
    const SoundCall nightStart{"fx", ambient().getNightStart()};
    const SoundCall stopDay{"stop", ambient().getDay()};
    const SoundCall stopNight{"stop", ambient().getNight()};

    // The first update starts the day's loop but not the day-start sound.
    clock.update();
    std::vector<SoundCall> expected;
    if (c.dayPlays) expected.push_back(day);
    EXPECT_EQ(takeCalls(), expected);

    runPast(clock, TimeFlow::duskHour);
    // The stop is expected even in cases where the day loop never started, and the night-start
    // sound does not depend on the weather. The order is fixed: stop the old loop, play the start
    // sound, then begin the new loop.
    expected = {stopDay, nightStart};
    if (c.nightPlays) expected.push_back(night);
    EXPECT_EQ(takeCalls(), expected);
    EXPECT_TRUE(UnitParticleSystem::isNight);

    runPast(clock, TimeFlow::dawnHour);
    expected = {stopNight, dayStart};
    if (c.dayPlays) expected.push_back(day);
    EXPECT_EQ(takeCalls(), expected);
    EXPECT_FALSE(UnitParticleSystem::isNight);
  }
}

TEST_F(TimeFlowTest, AGameLoadedAtNightChangesNothingUntilTheNextCrossing) {
  // Sunny weather with both play-always flags set means the silence checked below cannot be put
  // down to the weather.
  loadTileset(true, true, true);
  TimeFlow clock;
  clock.init(tileset.get());
  loadClock(clock, 20.0f, 20.0f, 0.0006f);
  takeCalls();
  UnitParticleSystem::isNight = false;
  // A hundred night steps add only 0.12 hours, so the clock reaches about 20.12 and crosses
  // nothing.
  for (int i = 0; i < 100; ++i) clock.update();
  EXPECT_THAT(takeCalls(), IsEmpty());
  // It is night by the clock, yet the flag stays false: it is set at a crossing, not worked out
  // from the hour on each update.
  EXPECT_FALSE(UnitParticleSystem::isNight);

  runPast(clock, TimeFlow::dawnHour);
  EXPECT_THAT(takeCalls(), ElementsAre(SoundCall{"stop", ambient().getNight()},
                                       SoundCall{"fx", ambient().getDayStart()},
                                       SoundCall{"ambient", ambient().getDay()}));
}

TEST_F(TimeFlowTest, TheLightFollowsTheHourBetweenSunAndMoon) {
  loadTileset(true, true, true);
  const Vec3f sun = tileset->getSunLightColor();
  const Vec3f moon = tileset->getMoonLightColor();
  const Vec3f halfway((sun.x + moon.x) / 2, (sun.y + moon.y) / 2, (sun.z + moon.z) / 2);
  // Full sun holds from 6 to 16 and full moon from 18 through midnight to 4, with a two-hour blend
  // between them. Hours 5 and 17 are the midpoints, so each channel is the average of both
  // colours.
  const struct {
    float hour;
    Vec3f color;
  } cases[] = {
      {10.0f, sun},  {6.5f, sun},  {15.9f, sun}, {16.0f, sun},    {17.0f, halfway}, {18.0f, moon},
      {20.0f, moon}, {2.0f, moon}, {4.0f, moon}, {5.0f, halfway}, {6.0f, sun},
  };
  TimeFlow clock;
  clock.init(tileset.get());
  for (const auto &c : cases) {
    // The colour is computed from the loaded hour directly, with no update in between.
    loadClock(clock, c.hour, c.hour, 0.0f);
    const Vec3f color = clock.computeLightColor();
    EXPECT_NEAR(color.x, c.color.x, 1e-6f) << c.hour;
    EXPECT_NEAR(color.y, c.color.y, 1e-6f) << c.hour;
    EXPECT_NEAR(color.z, c.color.z, 1e-6f) << c.hour;
  }
  // Each update hands the colour to the unit particles.
  loadClock(clock, 17.0f, 17.0f, 0.0f);
  // The zero step keeps the hour at 17.0, so the colour handed over is still the halfway one.
  clock.update();
  EXPECT_NEAR(UnitParticleSystem::lightColor.x, halfway.x, 1e-6f);
}

TEST_F(TimeFlowTest, TheSavedNodeHoldsTheFourValuesAndLoadsBack) {
  TimeFlow clock;
  clock.init(tileset.get());
  XmlNode root("root");
  clock.saveGame(&root);
  const XmlNode *node = root.getChild("TimeFlow");
  // Saved before any update, the clock still counts as being at its first one.
  EXPECT_EQ(node->getAttribute("firstTime")->getValue(), "1");
  EXPECT_EQ(node->getAttribute("time")->getValue(), "7.5000000000000000");
  EXPECT_EQ(node->getAttribute("lastTime")->getValue(), "7.5000000000000000");
  EXPECT_EQ(node->getAttribute("timeInc")->getValue(), Shared::Util::formatFloat(0.0006f, 16));

  // This moves the clock to about 8.24, a value with no short decimal form, and so a real test of
  // the text round trip.
  for (int i = 0; i < 1234; ++i) clock.update();
  XmlNode later("root");
  clock.saveGame(&later);
  TimeFlow restored;
  // The restored clock gets its tileset from init, as the saved node carries only the four values.
  restored.init(tileset.get());
  restored.loadGame(&later);
  EXPECT_EQ(restored.getTime(), clock.getTime());
  // Comparing the saved form also covers lastTime, timeInc and firstTime, which getTime does not
  // show.
  EXPECT_EQ(KorvaneTest::savedXml([&](XmlNode *n) { restored.saveGame(n); }),
            KorvaneTest::savedXml([&](XmlNode *n) { clock.saveGame(n); }));
  EXPECT_EQ(later.getChild("TimeFlow")->getAttribute("firstTime")->getValue(), "0");
}

TEST_F(TimeFlowTest, AMissingOrBadValueFailsAndChangesNothing) {
  TimeFlow clock;
  clock.init(tileset.get());
  for (const char *attribute : {"firstTime", "time", "lastTime", "timeInc"}) {
    // Each attribute is tried twice: left out, then present but not a number.
    for (const bool remove : {true, false}) {
      XmlNode root("root");
      XmlNode *node = root.addChild("TimeFlow");
      for (const char *name : {"firstTime", "time", "lastTime", "timeInc"}) {
        if (std::string(name) == attribute && remove) continue;
        node->addAttribute(name, std::string(name) == attribute ? "x" : "20.0");
      }
      const std::string error = KorvaneTest::errorMessageOf([&] { clock.loadGame(&root); });
      EXPECT_NE(error, "(no error)") << attribute;
      // The good values say 20.0, so a time still at 7.5 shows that a failed load did not apply
      // part of the node.
      EXPECT_EQ(clock.getTime(), 7.5f) << attribute;
    }
  }
  // Without the day's length the settings store's lookup fails, and init changes nothing.
  loadClock(clock, 20.0f, 20.0f, 0.0f);
  KorvaneTest::overrideGameSettings({{"DayTime", ""}});
  try {
    clock.init(tileset.get());
    ADD_FAILURE() << "init without DayTime";
  } catch (const std::exception &e) {
    EXPECT_THAT(e.what(), HasSubstr("Value not found in propertyMap: DayTime"));
  }
  // The clock was put at 20.0 beforehand because init would set 7.5, so a partly completed init
  // would show here.
  EXPECT_EQ(clock.getTime(), 20.0f);
}

}  // namespace
