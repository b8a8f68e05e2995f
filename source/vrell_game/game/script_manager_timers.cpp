// The scripts' timers: they count world frames, so they are alike on every peer and pause with
// the match; seconds are whole ones at the current update rate.
#include <algorithm>
#include <cstdint>
#include <string>

#include "game/script_manager.h"
#include "global/game_constants.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Util::SystemFlags;

namespace {

// Whole seconds from one frame to another. The frames of a saved game may lie anywhere in the
// int range: their difference is taken wide, and the seconds are held to the int range.
int secondsBetween(int from, int to) {
  const int64_t seconds = (static_cast<int64_t>(to) - from) / GameConstants::updateFps;
  return static_cast<int>(std::clamp<int64_t>(seconds, INT32_MIN, INT32_MAX));
}

int startTimer(std::map<int, TimerTriggerEvent> &timers, int id, int frame, int seconds) {
  if (timers.size() >= maxScriptTimers) {
    throw Shared::Platform::korvane_runtime_error("too many timers (at most " +
                                                  std::to_string(maxScriptTimers) + ")");
  }
  TimerTriggerEvent timer;
  timer.running = true;
  timer.startFrame = frame;
  timer.triggerSecondsElapsed = seconds;
  timers[id] = timer;
  KORVANE_TRACE(SystemFlags::debugLUA,
                " timers = %d id = %d startFrame = %d endFrame = %d seconds = %d\n",
                static_cast<int>(timers.size()), id, timer.startFrame, timer.endFrame, seconds);
  return id;
}

}  // namespace

int ScriptManager::startTimerEvent() {
  return startTimer(TimerTriggerEventList, newEventId(), world->getFrameCount(), 0);
}

int ScriptManager::startEfficientTimerEvent(int seconds) {
  return startTimer(TimerTriggerEventList, newEventId(), world->getFrameCount(), seconds);
}

int ScriptManager::timerEventSecondsElapsed(int eventId) const {
  const auto found = TimerTriggerEventList.find(eventId);
  if (found == TimerTriggerEventList.end()) return 0;
  const TimerTriggerEvent &timer = found->second;
  const int frame = timer.running ? world->getFrameCount() : timer.endFrame;
  return secondsBetween(timer.startFrame, frame);
}

int ScriptManager::stopTimerEvent(int eventId) {
  const auto found = TimerTriggerEventList.find(eventId);
  if (found == TimerTriggerEventList.end()) return 0;
  found->second.endFrame = world->getFrameCount();
  found->second.running = false;
  KORVANE_TRACE(SystemFlags::debugLUA, " timers = %d id = %d startFrame = %d endFrame = %d\n",
                static_cast<int>(TimerTriggerEventList.size()), eventId, found->second.startFrame,
                found->second.endFrame);
  return timerEventSecondsElapsed(eventId);
}

int ScriptManager::resetTimerEvent(int eventId) {
  const auto found = TimerTriggerEventList.find(eventId);
  if (found == TimerTriggerEventList.end()) return 0;
  const int elapsed = timerEventSecondsElapsed(eventId);
  found->second.startFrame = world->getFrameCount();
  found->second.endFrame = 0;
  found->second.running = true;
  KORVANE_TRACE(SystemFlags::debugLUA, " timers = %d id = %d startFrame = %d endFrame = %d\n",
                static_cast<int>(TimerTriggerEventList.size()), eventId, found->second.startFrame,
                found->second.endFrame);
  return elapsed;
}

void ScriptManager::onTimerTriggerEvent() {
  if (TimerTriggerEventList.empty() || resumeNode != nullptr || world == nullptr) return;
  // Walked by id: a handler may start timers (visited in this pass) or restart the scripts.
  int id = 0;
  for (auto entry = TimerTriggerEventList.begin(); entry != TimerTriggerEventList.end();
       entry = TimerTriggerEventList.upper_bound(id)) {
    id = entry->first;
    const TimerTriggerEvent &timer = entry->second;
    if (!timer.running) continue;
    const bool due =
        timer.triggerSecondsElapsed < 1 ||
        secondsBetween(timer.startFrame, world->getFrameCount()) >= timer.triggerSecondsElapsed;
    if (!due) continue;
    currentTimerTriggeredEventId = id;
    callScriptFunction("timerTriggerEvent");
    const auto after = TimerTriggerEventList.find(id);
    if (after != TimerTriggerEventList.end() && after->second.triggerSecondsElapsed > 0) {
      stopTimerEvent(id);
    }
  }
}

}  // namespace Game
}  // namespace Vrell
