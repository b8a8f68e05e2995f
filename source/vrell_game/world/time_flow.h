// The day-night clock of a match: the hour of the day from 0 to 24, the night passing twice as
// fast as the day, the tileset's ambient sounds switched at dawn and dusk, and the light colour
// of the hour blended from the tileset's sun and moon. Its hours only show state (light,
// sounds, which particles are visible); the simulation never reads them. Main thread only.
#pragma once

#include "graphics/vec.h"

namespace Shared {
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class Tileset;

class TimeFlow {
 public:
  // The day lies strictly between these hours (h).
  static constexpr float dawnHour = 6.0f;
  static constexpr float duskHour = 18.0f;
  // The light blends from the sun to the moon over the two hours before dusk, and back over the
  // two hours before dawn (h).
  static constexpr float eveningHour = 16.0f;
  static constexpr float morningHour = 4.0f;
  static constexpr float hoursPerDay = 24.0f;
  // A new or loaded game begins in the morning, after the dawn sounds would have played (h).
  static constexpr float startHour = 7.5f;

  TimeFlow() = default;

  // Starts the clock at startHour with a step of (1 / DayTime) * 24 / updateFps hours per world
  // update; DayTime is the setting of that name (seconds per game day), which must exist.
  void init(Tileset *tileset);
  // One world update: advances the hour, switches the ambient sounds and the particles' night
  // flag at dawn and dusk (and starts the day's sound on the first update after init), and
  // publishes the light colour to the unit particle systems.
  void update();

  // Only asked after init.
  Shared::Graphics::Vec3f computeLightColor() const;
  bool isDay() const { return time > dawnHour && time < duskHour; }
  bool isNight() const { return !isDay(); }
  float getTime() const { return time; }

  // Adds "TimeFlow" with "firstTime", "time", "lastTime" and "timeInc".
  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // Reads the first "TimeFlow" child over the values of init; a missing or malformed attribute
  // throws and changes nothing.
  void loadGame(const Shared::Xml::XmlNode *rootNode);

 private:
  bool firstTime = false;
  Tileset *tileset = nullptr;  // not owned
  float time = 0.0f;
  float lastTime = 0.0f;
  float timeInc = 0.0f;
};

}  // namespace Game
}  // namespace Vrell
