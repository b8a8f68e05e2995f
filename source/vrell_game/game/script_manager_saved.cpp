// The script's state in a saved game: the node "ScriptManager". Saved games come from other
// players (a joiner loads the host's), so a node is read whole into a copy and applied only once
// every value passed.
#include <algorithm>
#include <iterator>
#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/script_manager.h"
#include "platform/common/korvane_runtime_error.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;
using Shared::Xml::XmlNode;

namespace {

// Written as a number because isSet reads it back as one.
std::string flag(bool value) {
  return value ? "1" : "0";
}

// The attribute found is used at once, so this is for values that every save holds. One that may
// be absent needs optionalNumber or a hasAttribute test first.
std::string text(const XmlNode *node, const char *name) {
  return node->getAttribute(name)->getValue();
}

int number(const XmlNode *node, const char *name) {
  return node->getAttribute(name)->getIntValue();
}

// Saves of older versions lack these: absent, the value is the fallback.
int optionalNumber(const XmlNode *node, const char *name, int fallback) {
  return node->hasAttribute(name) ? number(node, name) : fallback;
}

// The vector layer reports a coordinate that is no number as a plain runtime error; in a saved
// game it is a damaged node like any other, which the restore must report, not pass on.
Vec2i position(const XmlNode *node, const char *name) {
  const std::string value = text(node, name);
  try {
    return Vec2i::fromString(value);
  } catch (const std::runtime_error &e) {
    throw korvane_runtime_error("\"" + node->getName() + "\" attribute \"" + name +
                                "\": " + e.what());
  }
}

// Any number but 0 counts as true, not only the 1 that flag writes.
bool isSet(const XmlNode *node, const char *name) {
  return number(node, name) != 0;
}

// The node's only child of that name; throws naming what is missing.
const XmlNode *onlyChild(const XmlNode *node, const char *name) {
  const std::vector<XmlNode *> children = node->getChildList(name);
  if (children.empty()) {
    throw korvane_runtime_error("\"" + node->getName() + "\" node doesn't have a child named \"" +
                                name + "\"");
  }
  // If there are several children of that name, the first one is taken.
  return children.front();
}

// The saved box text was wrapped already: each of its lines is wrapped on its own, so that a
// wrapped text comes back as it was instead of breaking again after every short line.
std::string rewrap(const std::string &saved) {
  std::string out;
  std::size_t from = 0;
  while (true) {
    // In "ab\ncd" the first break is at 2, which gives "ab", and the search goes on from 3. There
    // it finds none, and substr cuts the huge length to the end of the text, which gives "cd".
    // After a final line break the last piece is empty, so that break is kept too.
    const std::size_t end = saved.find('\n', from);
    out +=
        ScriptManager::wrapString(saved.substr(from, end - from), ScriptManager::messageWrapBytes);
    if (end == std::string::npos) return out;
    out += '\n';
    from = end + 1;
  }
}

}  // namespace

// Writes the timer into a node of its own below listNode. Its id is not part of it:
// ScriptManager::saveGame puts that on listNode as "key".
void TimerTriggerEvent::saveGame(XmlNode *listNode) const {
  XmlNode *node = listNode->addChild("TimerTriggerEvent");
  node->addAttribute("running", flag(running));
  node->addAttribute("startFrame", std::to_string(startFrame));
  node->addAttribute("endFrame", std::to_string(endFrame));
  node->addAttribute("triggerSecondsElapsed", std::to_string(triggerSecondsElapsed));
}

// Builds a new timer and returns it, so a damaged node throws before any list of the manager is
// touched. The attribute names must match those in saveGame.
TimerTriggerEvent TimerTriggerEvent::loadGame(const XmlNode *listNode) {
  const XmlNode *node = onlyChild(listNode, "TimerTriggerEvent");
  TimerTriggerEvent timer;
  timer.running = isSet(node, "running");
  timer.startFrame = number(node, "startFrame");
  timer.endFrame = number(node, "endFrame");
  // A save without this value gives a timer with 0 seconds elapsed.
  timer.triggerSecondsElapsed = optionalNumber(node, "triggerSecondsElapsed", 0);
  return timer;
}

// Like the timer, the event leaves its id to the list node. The units inside the area become child
// nodes, one for each, with the unit's id and its cell text.
void CellTriggerEvent::saveGame(XmlNode *listNode) const {
  XmlNode *node = listNode->addChild("CellTriggerEvent");
  node->addAttribute("type", std::to_string(type));
  node->addAttribute("sourceId", std::to_string(sourceId));
  node->addAttribute("destId", std::to_string(destId));
  // Written with toString because loadGame reads it back through Vec2i::fromString.
  node->addAttribute("destPos", destPos.toString());
  node->addAttribute("triggerCount", std::to_string(triggerCount));
  node->addAttribute("destPosEnd", destPosEnd.toString());
  // Without the units inside, a joiner's area would see false entries: a desync with the host.
  for (const auto &[unitId, cell] : unitsInArea) {
    XmlNode *inside = node->addChild("unitInArea");
    inside->addAttribute("unitId", std::to_string(unitId));
    inside->addAttribute("cell", cell);
  }
}

CellTriggerEvent CellTriggerEvent::loadGame(const XmlNode *listNode) {
  const XmlNode *node = onlyChild(listNode, "CellTriggerEvent");
  CellTriggerEvent event;
  event.type = number(node, "type");
  event.sourceId = number(node, "sourceId");
  event.destId = number(node, "destId");
  event.destPos = position(node, "destPos");
  event.triggerCount = number(node, "triggerCount");
  // A save without an end position leaves the one a new event starts with.
  if (node->hasAttribute("destPosEnd")) {
    event.destPosEnd = position(node, "destPosEnd");
  }
  // The units inside are read for this type alone; for the others such nodes are passed over. If a
  // unit id appears twice, the later cell replaces the earlier one.
  if (event.type == anyUnitArea) {
    for (const XmlNode *inside : node->getChildList("unitInArea")) {
      event.unitsInArea[number(inside, "unitId")] = text(inside, "cell");
    }
  }
  return event;
}

// Single values become attributes of the node and lists become child nodes, one for each entry.
// loadGame must know every name written here. A value added later has to be read there with a
// fallback, or saves made before it can no longer be loaded.
void ScriptManager::saveGame(XmlNode *rootNode) const {
  XmlNode *node = rootNode->addChild("ScriptManager");
  node->addAttribute("code", code);
  // The queue holds the script's keys, not translated texts, so each player sees the waiting
  // messages in their own language. The order of the nodes is the order of the queue.
  for (const ScriptManagerMessage &message : messageQueue) {
    XmlNode *child = node->addChild("ScriptManagerMessage");
    child->addAttribute("text", message.text);
    child->addAttribute("header", message.header);
    child->addAttribute("factionIndex", std::to_string(message.factionIndex));
    child->addAttribute("teamIndex", std::to_string(message.teamIndex));
  }
  // The box is saved beside the queue because its text was translated and wrapped when it was
  // shown; loadGame restores it without looking up any key.
  node->addAttribute("messageBox_enabled", flag(messageBox.getEnabled()));
  node->addAttribute("messageBox_text", messageBox.getText());
  node->addAttribute("messageBox_header", messageBox.getHeader());
  node->addAttribute("displayText", displayText);

  node->addAttribute("lastCreatedUnitName", lastCreatedUnitName);
  node->addAttribute("lastCreatedUnitId", std::to_string(lastCreatedUnitId));
  node->addAttribute("lastDeadUnitName", lastDeadUnitName);
  node->addAttribute("lastDeadUnitId", std::to_string(lastDeadUnitId));
  node->addAttribute("lastDeadUnitCauseOfDeath", std::to_string(lastDeadUnitCauseOfDeath));
  node->addAttribute("lastDeadUnitKillerName", lastDeadUnitKillerName);
  node->addAttribute("lastDeadUnitKillerId", std::to_string(lastDeadUnitKillerId));
  node->addAttribute("lastAttackedUnitName", lastAttackedUnitName);
  node->addAttribute("lastAttackedUnitId", std::to_string(lastAttackedUnitId));
  node->addAttribute("lastAttackingUnitName", lastAttackingUnitName);
  node->addAttribute("lastAttackingUnitId", std::to_string(lastAttackingUnitId));
  node->addAttribute("gameOver", flag(gameOver));
  node->addAttribute("gameWon", flag(gameWon));

  // The nodes carry no slot number: the first belongs to slot 0, the second to slot 1, and so on.
  // Leaving out a slot would shift all those after it.
  for (const PlayerModifiers &modifiers : playerModifiers) {
    XmlNode *child = node->addChild("PlayerModifiers");
    child->addAttribute("winner", flag(modifiers.getWinner()));
    child->addAttribute("aiEnabled", flag(modifiers.getAiEnabled()));
    child->addAttribute("consumeEnabled", flag(modifiers.getConsumeEnabled()));
  }

  node->addAttribute("currentTimerTriggeredEventId", std::to_string(currentTimerTriggeredEventId));
  node->addAttribute("currentCellTriggeredEventId", std::to_string(currentCellTriggeredEventId));
  node->addAttribute("currentEventId", std::to_string(currentEventId));
  // The outer node holds the id as "key" and the event adds its own node inside, the shape that
  // CellTriggerEvent::loadGame expects.
  for (const auto &[id, event] : CellTriggerEventList) {
    XmlNode *child = node->addChild("CellTriggerEventList");
    child->addAttribute("key", std::to_string(id));
    event.saveGame(child);
  }
  for (const auto &[id, timer] : TimerTriggerEventList) {
    XmlNode *child = node->addChild("TimerTriggerEventList");
    child->addAttribute("key", std::to_string(id));
    timer.saveGame(child);
  }
  node->addAttribute("inCellTriggerEvent", flag(inCellTriggerEvent));
  // These removals were put off and are still to be done, so they are saved together with
  // inCellTriggerEvent.
  for (const int id : unRegisterCellTriggerEventList) {
    node->addChild("unRegisterCellTriggerEventList")->addAttribute("eventId", std::to_string(id));
  }
  node->addAttribute("registeredDayNightEvent", flag(registeredDayNightEvent));
  node->addAttribute("lastDayNightTriggerStatus", std::to_string(lastDayNightTriggerStatus));
  for (const auto &[unitId, eventType] : UnitTriggerEventList) {
    XmlNode *child = node->addChild("UnitTriggerEventList");
    child->addAttribute("unitId", std::to_string(unitId));
    child->addAttribute("eventType", std::to_string(eventType));
  }
  node->addAttribute("lastUnitTriggerEventUnitId", std::to_string(lastUnitTriggerEventUnitId));
  node->addAttribute("lastUnitTriggerEventType", std::to_string(lastUnitTriggerEventType));
  // A joiner that restarted the generator would draw other numbers than the host.
  node->addAttribute("randomState", std::to_string(random.getLastNumber()));
  // The script writes its own state into the same node, and loadGame hands it that node again.
  luaScript->saveGame(node);
}

// Works in three steps: read every value into locals, let the script check and load its part, then
// assign the members. If anything throws in the first two steps, the manager's members are as they
// were before. A new value must keep to this: read above luaScript->loadGame, assign below it.
void ScriptManager::loadGame(const XmlNode *gameNode) {
  const XmlNode *node = onlyChild(gameNode, "ScriptManager");
  KORVANE_TRACE(SystemFlags::debugLUA, "\n");

  // Everything is read into copies first; the members change only at the end.
  const std::string savedCode = text(node, "code");
  std::list<ScriptManagerMessage> messages;
  // Each node becomes one message, appended in the order of the nodes, so the front of the queue
  // is again the message that was in front when the game was saved.
  for (const XmlNode *child : node->getChildList("ScriptManagerMessage")) {
    messages.emplace_back(text(child, "text"), text(child, "header"), number(child, "factionIndex"),
                          number(child, "teamIndex"));
  }
  const bool boxEnabled = isSet(node, "messageBox_enabled");
  // Only the text is wrapped again; the header is taken as saved, just as onMessageBoxOk sets it
  // without wrapping.
  const std::string boxText = rewrap(text(node, "messageBox_text"));
  const std::string boxHeader = text(node, "messageBox_header");
  const std::string savedDisplayText = text(node, "displayText");

  const std::string createdName = text(node, "lastCreatedUnitName");
  const int createdId = number(node, "lastCreatedUnitId");
  const std::string deadName = text(node, "lastDeadUnitName");
  const int deadId = number(node, "lastDeadUnitId");
  const int causeOfDeath = number(node, "lastDeadUnitCauseOfDeath");
  const std::string killerName = text(node, "lastDeadUnitKillerName");
  const int killerId = number(node, "lastDeadUnitKillerId");
  const std::string attackedName = text(node, "lastAttackedUnitName");
  const int attackedId = number(node, "lastAttackedUnitId");
  const std::string attackingName = text(node, "lastAttackingUnitName");
  const int attackingId = number(node, "lastAttackingUnitId");
  const bool savedGameOver = isSet(node, "gameOver");
  const bool savedGameWon = isSet(node, "gameWon");

  PlayerModifiers modifiers[GameSettings::maxSlots];
  // Starts from the present modifiers, so a slot for which the save has no node keeps its values.
  std::copy(std::begin(playerModifiers), std::end(playerModifiers), std::begin(modifiers));
  const std::vector<XmlNode *> modifierNodes = node->getChildList("PlayerModifiers");
  // The second test guards the array: a save with more nodes than maxSlots would otherwise write
  // past its end. The surplus nodes are ignored.
  for (std::size_t slot = 0; slot < modifierNodes.size() && slot < GameSettings::maxSlots; ++slot) {
    modifiers[slot].setWinner(isSet(modifierNodes[slot], "winner"));
    modifiers[slot].setAiEnabled(isSet(modifierNodes[slot], "aiEnabled"));
    modifiers[slot].setConsumeEnabled(isSet(modifierNodes[slot], "consumeEnabled"));
  }

  const int timerTriggeredId = number(node, "currentTimerTriggeredEventId");
  const int cellTriggeredId = number(node, "currentCellTriggeredEventId");
  const int nextEventId = number(node, "currentEventId");
  // The saved events are added to a copy of the present list. An entry that is there already stays
  // unless the save holds the same key, in which case the saved event replaces it.
  std::map<int, CellTriggerEvent> cells = CellTriggerEventList;
  for (const XmlNode *child : node->getChildList("CellTriggerEventList")) {
    CellTriggerEvent event = CellTriggerEvent::loadGame(child);
    cells[number(child, "key")] = std::move(event);
  }
  // Handled as the cell events are: present timers stay, and equal keys are replaced by the saved
  // ones.
  std::map<int, TimerTriggerEvent> timers = TimerTriggerEventList;
  for (const XmlNode *child : node->getChildList("TimerTriggerEventList")) {
    const TimerTriggerEvent timer = TimerTriggerEvent::loadGame(child);
    timers[number(child, "key")] = timer;
  }
  // Ids are given from 1 on, each below the next to give: a save claiming otherwise would let a
  // new timer or trigger take over a restored one's id, or a restored one answer to -1, the id
  // the cell pass clears deferred removals with.
  const auto checkId = [&](int id) {
    // With a "currentEventId" of 4, the ids 1, 2 and 3 pass, while 0, -1 and 4 throw. With 1, no
    // event may be present at all.
    if (id < 1 || id >= nextEventId) {
      throw korvane_runtime_error("\"" + node->getName() + "\" holds the event id " +
                                  std::to_string(id) + ", not below \"currentEventId\" " +
                                  std::to_string(nextEventId));
    }
  };
  // The merged lists are checked, not just the saved nodes, so an event that was there before the
  // load must also have an id below the saved "currentEventId".
  for (const auto &entry : cells) checkId(entry.first);
  for (const auto &entry : timers) checkId(entry.first);
  const bool inPass = isSet(node, "inCellTriggerEvent");
  // The saved ids are appended to those already waiting. They are not checked like the keys above.
  std::vector<int> deferred = unRegisterCellTriggerEventList;
  for (const XmlNode *child : node->getChildList("unRegisterCellTriggerEventList")) {
    deferred.push_back(number(child, "eventId"));
  }
  // For an attribute the save lacks, the fallback is the present value of the member, so the load
  // leaves it unchanged; the same holds for the status and the last unit event below.
  const bool dayNight =
      optionalNumber(node, "registeredDayNightEvent", registeredDayNightEvent ? 1 : 0) != 0;
  const int dayNightStatus =
      optionalNumber(node, "lastDayNightTriggerStatus", lastDayNightTriggerStatus);
  // Merged by unit id: a unit in both lists gets the saved event type.
  std::map<int, int> unitTriggers = UnitTriggerEventList;
  for (const XmlNode *child : node->getChildList("UnitTriggerEventList")) {
    unitTriggers[number(child, "unitId")] = number(child, "eventType");
  }
  const int unitEventUnitId =
      optionalNumber(node, "lastUnitTriggerEventUnitId", lastUnitTriggerEventUnitId);
  const int unitEventType =
      optionalNumber(node, "lastUnitTriggerEventType", lastUnitTriggerEventType);
  // The saved state is set on a copy, so a failure in the script's part below leaves the real
  // generator where it was. Without a saved state the copy gets its own last number back and goes
  // on from there.
  Shared::Util::RandomGen savedRandom = random;
  savedRandom.setLastNumber(optionalNumber(node, "randomState", random.getLastNumber()));

  // Checks the whole node before any global changes, and is the last step that may fail.
  luaScript->loadGame(node);

  // From here on the node is no longer read, and the locals, complete and checked, replace the
  // members. Nothing that can reject the save belongs below this line, or a failed load would
  // leave the state half old and half new.
  code = savedCode;
  messageQueue = std::move(messages);
  messageBox.setEnabled(boxEnabled);
  messageBox.setText(boxText);
  messageBox.setHeader(boxHeader);
  displayText = savedDisplayText;
  lastCreatedUnitName = createdName;
  lastCreatedUnitId = createdId;
  lastDeadUnitName = deadName;
  lastDeadUnitId = deadId;
  lastDeadUnitCauseOfDeath = causeOfDeath;
  lastDeadUnitKillerName = killerName;
  lastDeadUnitKillerId = killerId;
  lastAttackedUnitName = attackedName;
  lastAttackedUnitId = attackedId;
  lastAttackingUnitName = attackingName;
  lastAttackingUnitId = attackingId;
  gameOver = savedGameOver;
  gameWon = savedGameWon;
  // Copies all slots, including those the save did not mention, which still hold their former
  // values.
  std::copy(std::begin(modifiers), std::end(modifiers), std::begin(playerModifiers));
  currentTimerTriggeredEventId = timerTriggeredId;
  currentCellTriggeredEventId = cellTriggeredId;
  currentEventId = nextEventId;
  CellTriggerEventList = std::move(cells);
  TimerTriggerEventList = std::move(timers);
  inCellTriggerEvent = inPass;
  unRegisterCellTriggerEventList = std::move(deferred);
  registeredDayNightEvent = dayNight;
  lastDayNightTriggerStatus = dayNightStatus;
  UnitTriggerEventList = std::move(unitTriggers);
  lastUnitTriggerEventUnitId = unitEventUnitId;
  lastUnitTriggerEventType = unitEventType;
  // The next number a script draws now follows from the saved state, as it does for the host that
  // wrote the save.
  random = savedRandom;
}

}  // namespace Game
}  // namespace Vrell
