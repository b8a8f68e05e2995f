/*
 * Advances the hour of the day once per world update and derives everything shown from it: ambient
 * sounds, the particles' night flag and the light colour. init must come first, since it supplies
 * the tileset and the step; update then moves time and compares it with lastTime to catch the
 * crossing of dawn or dusk exactly once. saveGame and loadGame carry the clock's numbers but not
 * the tileset pointer, which stays the one init was given.
 */
#include "world/time_flow.h"

#include "global/config.h"
#include "global/game_constants.h"
#include "graphics/game_particle.h"
#include "graphics/particle_attributes.h"
#include "sound/sound_renderer.h"
#include "util/diagnostics.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/tileset.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::UnitParticleSystem;
using Shared::Graphics::Vec3f;
using Shared::Util::SystemFlags;
namespace Saved = Shared::Graphics::ParticleAttributes;

namespace {

// a + (b - a) * f in single precision, component by component.
Vec3f blend(const Vec3f &a, const Vec3f &b, float f) {
  return Vec3f(a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f);
}

}  // namespace

void TimeFlow::init(Tileset *newTileset) {
  // Read first: without the setting the clock stays as it was.
  const float dayTime = Config::getInstance().getFloat("DayTime");
  tileset = newTileset;
  firstTime = true;
  time = startHour;
  lastTime = startHour;
  // With DayTime 1200 this comes to 24 / 1200 = 0.02 hours per second by day: the 12 day hours
  // take 600 s and the 12 night hours, at twice the step, 300 s.
  timeInc = 1.0f / dayTime * hoursPerDay / static_cast<float>(GameConstants::updateFps);
  // This line has always shown "Line" without its colon; log readers look for it so.
  KORVANE_TRACE_NO_COLON(SystemFlags::debugSystem, " timeInc = %f\n", static_cast<double>(timeInc));
}

void TimeFlow::update() {
  // The night steps twice as far, so a game day lasts 0.75 * DayTime seconds.
  const double step = isDay() ? static_cast<double>(timeInc) : 2.0 * static_cast<double>(timeInc);
  time = static_cast<float>(static_cast<double>(time) + step);
  // A wrap from 23.99 to 0.01 triggers neither crossing below, because lastTime is then past both
  // 6 and 18.
  if (time > hoursPerDay) time -= hoursPerDay;

  AmbientSounds *ambientSounds = tileset != nullptr ? tileset->getAmbientSounds() : nullptr;
  SoundRenderer &soundRenderer = SoundRenderer::getInstance();
  // In rain or snow the day and night loops play only if the tileset marks them to play always.
  const bool sunny = tileset != nullptr && tileset->getWeather() == wSunny;

  const bool dawn = lastTime < dawnHour && time >= dawnHour;
  if (dawn) {
    if (ambientSounds != nullptr) soundRenderer.stopAmbient(ambientSounds->getNight());
    UnitParticleSystem::isNight = false;
  }

  if (tileset != nullptr) UnitParticleSystem::lightColor = computeLightColor();

  if (dawn || firstTime) {
    if (ambientSounds != nullptr) {
      // A game that starts in the morning has not seen its day begin.
      if (ambientSounds->isEnabledDayStart() && !firstTime) {
        soundRenderer.playFx(ambientSounds->getDayStart());
      }
      if (ambientSounds->isEnabledDay() && (ambientSounds->getAlwaysPlayDay() || sunny)) {
        soundRenderer.playAmbient(ambientSounds->getDay());
      }
    }
    firstTime = false;
  }

  if (lastTime < duskHour && time >= duskHour) {
    if (ambientSounds != nullptr) soundRenderer.stopAmbient(ambientSounds->getDay());
    UnitParticleSystem::isNight = true;
    if (ambientSounds != nullptr) {
      if (ambientSounds->isEnabledNightStart()) {
        soundRenderer.playFx(ambientSounds->getNightStart());
      }
      if (ambientSounds->isEnabledNight() && (ambientSounds->getAlwaysPlayNight() || sunny)) {
        soundRenderer.playAmbient(ambientSounds->getNight());
      }
    }
  }

  // Must stay last: both crossing tests above need the hour of the previous update.
  lastTime = time;
}

Vec3f TimeFlow::computeLightColor() const {
  if (tileset == nullptr) return Vec3f(0.0f, 0.0f, 0.0f);
  const Vec3f &sun = tileset->getSunLightColor();
  const Vec3f &moon = tileset->getMoonLightColor();
  // In this order, so that 16 and 18 blend into the evening and 4 and 6 into the morning.
  if (time > dawnHour && time < eveningHour) return sun;
  if (time > duskHour || time < morningHour) return moon;
  if (time >= eveningHour && time <= duskHour) {
    // At 17 the factor is (17 - 16) * 0.5 = 0.5, an even mix; at 18 it reaches 1, so the change to
    // plain moonlight shows no jump.
    return blend(sun, moon, (time - eveningHour) * 0.5f);
  }
  // Only hours 4 to 6 get here: 5 gives an even mix, 6 the sun's colour.
  return blend(moon, sun, (time - morningHour) * 0.5f);
}

void TimeFlow::saveGame(Shared::Xml::XmlNode *rootNode) const {
  Shared::Xml::XmlNode *timeFlowNode = rootNode->addChild("TimeFlow");
  Saved::addBool(timeFlowNode, "firstTime", firstTime);
  Saved::addFloat(timeFlowNode, "time", time);
  Saved::addFloat(timeFlowNode, "lastTime", lastTime);
  Saved::addFloat(timeFlowNode, "timeInc", timeInc);
}

void TimeFlow::loadGame(const Shared::Xml::XmlNode *rootNode) {
  const Shared::Xml::XmlNode *timeFlowNode = rootNode->getChild("TimeFlow");
  // Read as a number, so anything but 0 counts as true. All four values go to locals first, which
  // keeps the clock untouched if a later read throws.
  const bool loadedFirstTime = Saved::readFloat(timeFlowNode, "firstTime") != 0.0f;
  const float loadedTime = Saved::readFloat(timeFlowNode, "time");
  const float loadedLastTime = Saved::readFloat(timeFlowNode, "lastTime");
  const float loadedTimeInc = Saved::readFloat(timeFlowNode, "timeInc");
  firstTime = loadedFirstTime;
  time = loadedTime;
  lastTime = loadedLastTime;
  // The saved step replaces the one init derived, so a loaded match keeps its own pace even if
  // DayTime has changed since.
  timeInc = loadedTimeInc;
}

}  // namespace Game
}  // namespace Vrell
