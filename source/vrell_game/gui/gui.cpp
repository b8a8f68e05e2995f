/*
 * Turns mouse and key events of a match into selection changes, orders for the commander and the
 * contents of the command panel. A press on a panel cell picks a command, which is either given at
 * once or leaves a mode flag set (selectingBuilding, selectingPos, selectingMeetingPoint) that
 * decides what the next click means. computeTarget resolves a click on the map into a cell or
 * unit, and resetState ends the mode. computeDisplay rebuilds the panel from the selection and
 * these flags, so it has to run after either changes; hit tests read the panel it last built. init
 * must come before any order.
 */
#include "gui/gui.h"

#include <cmath>
#include <string>

#include "game/commander.h"
#include "game/console.h"
#include "game/game.h"
#include "game/game_camera.h"
#include "global/config.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "platform/common/video_mode.h"
#include "platform/sdl/window.h"
#include "sound/sound_renderer.h"
#include "type_instances/faction.h"
#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "types/faction_type.h"
#include "types/resource_type.h"
#include "types/unit_type.h"
#include "types/upgrade_type.h"
#include "util/system_flags.h"
#include "world/map.h"
#include "world/world.h"
#include "xml/xml_node.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;

namespace {

// The engine's codes of the modifier keys (either key of each pair).
constexpr int keyCodeShift = -5;
constexpr int keyCodeControl = -4;

// The hot keys in the order a key event is tested against them.
enum HotKeyAction : int {
  hkCenterCamera,
  hkIdleHarvester,
  hkBuiltBuilding,
  hkDumpWorld,
  hkRotate,
  hkDamaged,
  hkStore,
  hkAttack,
  hkStop,
};
struct HotKeyBinding {
  const char *name;
  HotKeyAction action;
};
// hotKey runs the first row whose key matches and then stops, so when two actions share a key the
// upper row wins.
constexpr HotKeyBinding hotKeyBindings[] = {
    {"HotKeyCenterCameraOnSelection", hkCenterCamera},
    {"HotKeySelectIdleHarvesterUnit", hkIdleHarvester},
    {"HotKeySelectBuiltBuilding", hkBuiltBuilding},
    {"HotKeyDumpWorldToLog", hkDumpWorld},
    {"HotKeyRotateUnitDuringPlacement", hkRotate},
    {"HotKeySelectDamagedUnit", hkDamaged},
    {"HotKeySelectStoreUnit", hkStore},
    {"HotKeySelectedUnitsAttack", hkAttack},
    {"HotKeySelectedUnitsStop", hkStop},
};

std::string translated(const std::string &key) {
  return Lang::getInstance().get(key);
}

const char *boolText(bool value) {
  return value ? "1" : "0";
}

}  // namespace

Gui::Gui() = default;

Gui::Gui(Game *game) : game(game) {}

Gui::~Gui() = default;

void Gui::init(Game *gameValue) {
  game = gameValue;
  commander = game->getCommander();
  world = game->getWorld();
  gameCamera = game->getGameCamera();
  console = game->getConsole();
  selection.init(this, world->getThisFactionIndex(), world->getThisTeamIndex());
}

void Gui::end() {
  selection.clear();
  if (hudTexture != nullptr) {
    // The match takes it from the renderer's file-name cache, which keeps it in the global scope.
    Renderer::getInstance().endTexture(Shared::Graphics::rsGlobal, hudTexture);
    hudTexture = nullptr;
  }
}

// Until init() has stored a world, the world of the game passed to the constructor is used;
// without a game the result is null.
World *Gui::currentWorld() const {
  if (world != nullptr) return world;
  return game != nullptr ? game->getWorld() : nullptr;
}

bool Gui::isKeyDown(int key) const {
  return Shared::PlatformCommon::isKeyDown(key);
}

bool Gui::isShiftDown() const {
  return isKeyDown(keyCodeShift);
}

bool Gui::isControlDown() const {
  return isKeyDown(keyCodeControl);
}

// Takes map cells and divides them down to surface cells, while objectAtSurfaceCell expects that
// division to be done already. Click targets and posObjWorld are map cells; the highlighted and
// selected resource positions are surface cells.
bool Gui::insideSurface(const Vec2i &cell) const {
  const World *w = currentWorld();
  return w != nullptr &&
         w->getMap()->isInsideSurface(cell.x / surfaceCellScale, cell.y / surfaceCellScale);
}

Object *Gui::objectAtSurfaceCell(const Vec2i &surfacePos) const {
  const World *w = currentWorld();
  if (w == nullptr || !w->getMap()->isInsideSurface(surfacePos)) return nullptr;
  return w->getMap()->getSurfaceCell(surfacePos)->getObject();
}

// Falls back to the last unit of the list, so the list must not be empty; both callers test that
// first.
const Unit *Gui::firstUnitWithMoveSkill(const std::vector<Unit *> &units) const {
  for (const Unit *unit : units) {
    if (unit->getType()->hasSkillClass(scMove)) return unit;
  }
  return units.back();
}

bool Gui::meetsRequirements(const CommandType *commandType) const {
  const World *w = currentWorld();
  const Faction *faction = w != nullptr ? w->getFaction(w->getThisFactionIndex()) : nullptr;
  return faction != nullptr && faction->reqsOk(commandType);
}

// The highlight is kept as an id and looked up on each call, so no unit pointer is held between
// frames; -1 stands for none. The resource getters below do the same with a surface cell, where an
// x of -1 means none, and return null when the map has no object there.
Unit *Gui::getHighlightedUnit() const {
  const World *w = currentWorld();
  if (highlightedUnitId == -1 || w == nullptr) return nullptr;
  return w->findUnitById(highlightedUnitId);
}

Object *Gui::getHighlightedResourceObject() const {
  if (highlightedResourceObjectPos.x == -1) return nullptr;
  return objectAtSurfaceCell(highlightedResourceObjectPos);
}

Object *Gui::getSelectedResourceObject() const {
  if (selectedResourceObjectPos.x == -1) return nullptr;
  return objectAtSurfaceCell(selectedResourceObjectPos);
}

void Gui::setHighlightedUnit(const Unit *unit) {
  highlightedUnitId = unit != nullptr ? unit->getId() : -1;
}

void Gui::setHighlightedResourceObject(const Object *object) {
  highlightedResourceObjectPos =
      object != nullptr ? object->getMapPos() / surfaceCellScale : Vec2i(-1, -1);
}

void Gui::setSelectedResourceObject(const Object *object) {
  selectedResourceObjectPos =
      object != nullptr ? object->getMapPos() / surfaceCellScale : Vec2i(-1, -1);
}

// Starts a placement without a build command: activeCommandType is left alone, and
// placingFromOutside is what makes isPlacingBuilding() accept the state. A null type ends the
// placement.
void Gui::setPlacingBuilding(const UnitType *type, int facing) {
  choosenBuildingType = type;
  selectingPos = type != nullptr;
  placingFromOutside = type != nullptr;
  selectedBuildingFacing = facing;
}

bool Gui::isPlacingBuilding() const {
  if (!selectingPos || choosenBuildingType == nullptr) return false;
  return placingFromOutside ||
         (activeCommandType != nullptr && activeCommandType->getClass() == ccBuild);
}

// Returns to the idle state, in which a left press on the map selects; ccStop with a null command
// type is the idle pair. choosenBuildingType keeps its value, which isPlacingBuilding() ignores
// while selectingPos is false.
void Gui::resetState() {
  placingFromOutside = false;
  selectedBuildingFacing = 0;
  selectingBuilding = false;
  selectingPos = false;
  selectingMeetingPoint = false;
  activePos = Display::invalidPos;
  activeCommandClass = ccStop;
  activeCommandType = nullptr;
}

// The reset comes first because the active command belongs to the old selection; computeDisplay
// could otherwise list its buildings for the new one.
void Gui::onSelectionChanged() {
  resetState();
  computeDisplay();
}

// Each selected unit needs a command of this class, and only the first one of its type is tested
// against the requirements of the unit's own faction. An empty selection yields true.
bool Gui::isSharedCommandClass(CommandClass commandClass) const {
  for (int i = 0; i < selection.getCount(); ++i) {
    const Unit *unit = selection.getUnit(i);
    const CommandType *ct = unit->getType()->getFirstCommandTypeOfClass(commandClass);
    if (ct == nullptr || !unit->getFaction()->reqsOk(ct)) return false;
  }
  return true;
}

// Builds the panel from nothing: a selected resource when no unit is selected, otherwise
// portraits, plus command cells if the selection can be commanded. Those cells hold command types
// with their classes for a uniform selection, classes alone for a mixed one, and only images while
// the buildings are listed. computePosDisplay and clickCommonCommand rely on these differences.
void Gui::computeDisplay() {
  display.clear();
  if (selection.isEmpty()) {
    const Object *object = getSelectedResourceObject();
    const Resource *resource = object != nullptr ? object->getResource() : nullptr;
    if (resource != nullptr) {
      const ResourceType *type = resource->getType();
      display.setTitle(type->getName(true));
      display.setText(translated("Amount") + ": " + std::to_string(resource->getAmount()) + " / " +
                      std::to_string(type->getDefResPerPatch()));
      display.setUpImage(0, type->getImage());
    }
  } else {
    if (selection.getCount() == 1) {
      const Unit *unit = selection.getFrontUnit();
      display.setTitle(unit->getFullName());
      display.setText(unit->getDesc());
      display.setProgressBar(unit->getProductionPercent());
    }
    for (int i = 0; i < selection.getCount() && i < Display::upCellCount; ++i) {
      display.setUpImage(i, selection.getUnit(i)->getType()->getImage());
    }
    if (selectingPos || selectingMeetingPoint) display.setDownSelectedPos(activePos);

    if (selection.isCommandable()) {
      const Unit *front = selection.getFrontUnit();
      const UnitType *ut = front->getType();
      if (!selectingBuilding) {
        if (selection.isCancelable()) {
          display.setDownImage(cancelCell, ut->getCancelImage());
          display.setDownLighted(cancelCell, true);
        }
        if (selection.isMeetable()) {
          display.setDownImage(meetingPointCell, ut->getMeetingPointImage());
          display.setDownLighted(meetingPointCell, true);
        }
        // Shared classes are packed from cell 0 upward in enum order. ccBuild is left out, since
        // the building list needs one particular command type. The front unit's command of the
        // class exists here, because isSharedCommandClass has tested every selected unit.
        if (!selection.isUniform()) {
          int k = 0;
          for (int c = 0; c < ccCount; ++c) {
            const CommandClass cc = static_cast<CommandClass>(c);
            if (cc == ccBuild || !isSharedCommandClass(cc)) continue;
            if (k >= Display::downCellCount) break;
            display.setDownImage(k, ut->getFirstCommandTypeOfClass(cc)->getImage());
            display.setDownLighted(k, true);
            display.setCommandClass(k, cc);
            ++k;
          }
        } else if (front->isBuilt()) {
          // A command sits in the cell of its index in the unit type, except that morphs run on
          // from firstMorphCell. Move, attack, morph, morph, stop take the cells 0, 1,
          // firstMorphCell, firstMorphCell + 1 and 4, so commands after a morph do not move up.
          // Cells past the grid are skipped, as the display's setters would throw.
          int morphCell = firstMorphCell;
          for (int i = 0; i < ut->getCommandTypeCount(); ++i) {
            const CommandType *ct = ut->getCommandType(i);
            const int cell = ct->getClass() == ccMorph ? morphCell++ : i;
            if (cell >= Display::downCellCount) continue;
            display.setDownImage(cell, ct->getImage());
            display.setCommandType(cell, ct);
            display.setCommandClass(cell, ct->getClass());
            display.setDownLighted(cell, front->getFaction()->reqsOk(ct));
          }
        }
      } else if (activeCommandType != nullptr && activeCommandType->getClass() == ccBuild) {
        const auto *bct = static_cast<const BuildCommandType *>(activeCommandType);
        for (int i = 0; i < bct->getBuildingCount() && i < Display::downCellCount; ++i) {
          const UnitType *building = bct->getBuilding(i);
          display.setDownImage(i, building->getImage());
          display.setDownLighted(i, front->getFaction()->reqsOk(building));
        }
        // Set after the buildings, so that this cell shows the return button even if the list
        // reached it.
        display.setDownImage(cancelCell, ut->getCancelImage());
        display.setDownLighted(cancelCell, true);
      }
    }
  }
  // display.clear() keeps the info text, so the default one is refreshed here, but only while no
  // box is dragged, no position is awaited and the pointer was last on no cell. Otherwise it would
  // replace the hovered cell's text.
  if (!selectionQuad.enabled && !selectingPos && lastPosDisplay == Display::invalidPos) {
    computeInfoString(Display::invalidPos);
  }
}

// Returns the cell under the point only if a press there would mean something. computeDownIndex
// has already dropped cells without an image, so the answer depends on the last computeDisplay().
// The cancel and meeting point buttons are decided first, because they are set up without a
// command type or class and would fail the last test.
int Gui::computePosDisplay(int x, int y) {
  const int cell = display.computeDownIndex(x, y);
  if (cell < 0 || cell >= Display::downCellCount) return Display::invalidPos;
  if (!selection.isCommandable()) return Display::invalidPos;
  // While the buildings are listed, cell 15 is their return button, shown for every selection.
  if (cell == cancelCell) {
    return selection.isCancelable() || selectingBuilding ? cell : Display::invalidPos;
  }
  if (cell == meetingPointCell) return selection.isMeetable() ? cell : Display::invalidPos;
  if (selectingBuilding) {
    if (activeCommandType == nullptr || activeCommandType->getClass() != ccBuild) return cell;
    const auto *bct = static_cast<const BuildCommandType *>(activeCommandType);
    return cell < bct->getBuildingCount() ? cell : Display::invalidPos;
  }
  if (display.getCommandClass(cell) != ccNone || display.getCommandType(cell) != nullptr) {
    return cell;
  }
  return Display::invalidPos;
}

// While a target is awaited the panel ignores presses, so the mouse cannot swap the pending
// command. Hot keys come in through clickCommonCommand and do not pass this test.
void Gui::mouseDownLeftDisplay(int x, int y) {
  if (selectingPos || selectingMeetingPoint) return;
  const int posDisplay = computePosDisplay(x, y);
  if (posDisplay != Display::invalidPos) {
    if (selection.isCommandable()) {
      if (selectingBuilding) {
        mouseDownDisplayUnitBuild(posDisplay);
      } else {
        mouseDownDisplayUnitSkills(posDisplay);
      }
    } else {
      resetState();
    }
  }
  computeDisplay();
}

// Makes the command of a pressed cell the active one and then goes one of three ways: the building
// list opens, the order is given at once, or selectingPos waits for a click on the map.
void Gui::mouseDownDisplayUnitSkills(int posDisplay) {
  if (selection.isEmpty()) return;
  if (posDisplay == cancelCell) {
    commander->tryCancelCommand(&selection);
    return;
  }
  if (posDisplay == meetingPointCell) {
    activePos = meetingPointCell;
    selectingMeetingPoint = true;
    return;
  }
  const UnitType *ut = selection.getFrontUnit()->getType();
  int targetPos = posDisplay;
  if (selection.isUniform()) {
    const CommandType *ct = display.getCommandType(posDisplay);
    if (activeCommandClass == ccAttack && activeCommandType != nullptr) {
      // A second press on attack steps to the unit type's next usable attack command.
      const int count = ut->getCommandTypeCount();
      const int activeId = activeCommandType->getId();
      // Walks the command ids as a ring, from the one after the active id round to the one before
      // it. With 4 commands, active id 1 and usable attacks at 1 and 3, j takes 2, which is
      // skipped, then 3. A candidate counts only if a panel cell shows it; without one, targetPos
      // stays on the pressed cell.
      for (int j = (activeId + 1) % count; j != activeId; j = (j + 1) % count) {
        const CommandType *candidate = ut->getCommandTypeById(j);
        if (candidate == nullptr || candidate->getClass() != ccAttack ||
            !meetsRequirements(candidate)) {
          continue;
        }
        bool found = false;
        for (int cell = 0; cell < Display::downCellCount; ++cell) {
          if (display.getCommandType(cell) == candidate) {
            targetPos = cell;
            found = true;
            break;
          }
        }
        if (found) break;
      }
    }
    if (ct == nullptr || !meetsRequirements(ct)) {
      activeCommandType = nullptr;
      activeCommandClass = ccStop;
      return;
    }
    activeCommandType = display.getCommandType(targetPos);
    activeCommandClass = activeCommandType->getClass();
  } else {
    activeCommandType = nullptr;
    activeCommandClass = display.getCommandClass(posDisplay);
  }

  // The click count is read from the front unit type's first command of the class, even when
  // another command of that class is active. If a target is needed, activePos remembers the cell
  // so that computeDisplay can mark it.
  const CommandType *first = ut->getFirstCommandTypeOfClass(activeCommandClass);
  if (activeCommandType != nullptr && activeCommandType->getClass() == ccBuild) {
    selectingBuilding = true;
  } else if (first != nullptr && first->getClickCount() == cOne) {
    validPosObjWorld = false;
    giveOneClickOrders();
  } else {
    activePos = targetPos;
    selectingPos = true;
  }
}

// Runs while the buildings are listed, so the cell number is an index into the active build
// command's list. The return button drops the build command altogether, and the next
// computeDisplay() shows the command cells again. A building whose requirements are not met
// changes nothing.
void Gui::mouseDownDisplayUnitBuild(int posDisplay) {
  if (posDisplay == cancelCell) {
    resetState();
    return;
  }
  if (activeCommandType == nullptr || activeCommandType->getClass() != ccBuild) return;
  const auto *bct = static_cast<const BuildCommandType *>(activeCommandType);
  if (posDisplay >= bct->getBuildingCount()) return;
  const UnitType *building = bct->getBuilding(posDisplay);
  const World *w = currentWorld();
  const Faction *faction = w->getFaction(w->getThisFactionIndex());
  if (!faction->reqsOk(building)) return;
  choosenBuildingType = building;
  selectingPos = true;
  selectedBuildingFacing = 0;
  activePos = posDisplay;
}

// There is no target here, so (0, 0) and a null unit fill the parameters. The active command is
// cleared last, because displayCommandResult chooses its message by the class.
void Gui::giveOneClickOrders() {
  const bool queue = isShiftDown();
  const CommandResultText result =
      selection.isUniform()
          ? commander->tryGiveCommand(&selection, activeCommandType, Vec2i(0, 0),
                                      static_cast<Unit *>(nullptr), queue)
          : commander->tryGiveCommand(&selection, activeCommandClass, Vec2i(0, 0), nullptr, queue);
  displayCommandResult(activeCommandClass, result);
  activeCommandType = nullptr;
  activeCommandClass = ccStop;
}

void Gui::playOrderSound(bool paintMouse3d) {
  if (paintMouse3d) {
    mouse3d.setEnabled(true);
    mouse3d.setFade(0.0f);
  }
  playFrontUnitSound(true);
}

// Needs a selected unit, as the front unit is used unchecked. The sound is placed at that unit and
// heard from the camera; without a camera the unit's own position serves as the listener.
void Gui::playFrontUnitSound(bool commandSound) {
  // Every other time on average, drawn from the interface's own generator.
  if (random.randRange(0, 1) != 0) return;
  const Unit *front = selection.getFrontUnit();
  const UnitType *type = front->getType();
  Shared::Sound::StaticSound *sound =
      commandSound ? type->getCommandSound() : type->getSelectionSound();
  if (sound == nullptr) return;
  const Shared::Graphics::Vec3f listener =
      gameCamera != nullptr ? gameCamera->getPos() : front->getCurrVector();
  SoundRenderer::getInstance().playFx(sound, front->getCurrVector(), listener);
}

// Hands the commander a cell and a unit but no command, unlike the other order methods. The sound
// also plays for crSomeFailed, and the mode is reset whatever the result.
void Gui::giveDefaultOrders(const Vec2i &cell, Unit *targetUnit, bool paintMouse3d) {
  const bool queue = isShiftDown();
  const CommandResultText result =
      commander->tryGiveCommand(&selection, cell, targetUnit, queue, -1);
  displayCommandResult(activeCommandClass, result);
  if (result.result == crSuccess || result.result == crSomeFailed) playOrderSound(paintMouse3d);
  resetState();
}

// With prepared set, x and y are already a map cell and no unit is looked up; otherwise they are
// screen pixels for computeTarget. The caller has checked that the point lies on the map and
// resets the mode afterwards.
void Gui::giveTwoClickOrders(int x, int y, bool prepared) {
  Target target;
  if (prepared) {
    target.cell = Vec2i(x, y);
  } else if (!computeTarget(Vec2i(x, y), target)) {
    console->addStdMessage("InvalidPosition");
    return;
  }
  const bool queue = isShiftDown();
  CommandResultText result;
  // computeTarget has just updated posObjWorld if the click hit the ground. If it hit a unit,
  // posObjWorld still holds the cell of the last mouse move, and the building goes there instead
  // of to the unit's cell.
  if (selectingBuilding) {
    // The building goes where the pointer last was over the map.
    result = commander->tryGiveCommand(&selection, activeCommandType, posObjWorld,
                                       choosenBuildingType, selectedBuildingFacing, queue, nullptr);
  } else if (selection.isUniform()) {
    result =
        commander->tryGiveCommand(&selection, activeCommandType, target.cell, target.unit, queue);
  } else {
    result =
        commander->tryGiveCommand(&selection, activeCommandClass, target.cell, target.unit, queue);
  }
  displayCommandResult(activeCommandClass, result);
  if (result.result == crSuccess || result.result == crSomeFailed) playOrderSound(!prepared);
}

// Resolves a screen point in a fixed order: a unit, then a map object, then the ground. Units and
// objects hit are also highlighted, and posObjWorld is marked valid only for a ground hit. The
// result is false when the object's cell no longer holds one or the point has no ground position.
bool Gui::computeTarget(const Vec2i &screenPos, Target &target) {
  std::vector<Unit *> units;
  const Object *object = nullptr;
  Renderer &renderer = Renderer::getInstance();
  renderer.computeSelected(units, object, true, screenPos, screenPos);
  validPosObjWorld = false;

  if (!units.empty()) {
    Unit *unit = const_cast<Unit *>(firstUnitWithMoveSkill(units));
    target.unit = unit;
    target.cell = unit->getPos();
    highlightedUnitId = unit->getId();
    unit->resetHighlight();
    return true;
  }
  if (object != nullptr) {
    const Vec2i objectCell = object->getMapPos();
    highlightedResourceObjectPos = objectCell / surfaceCellScale;
    Object *held = objectAtSurfaceCell(highlightedResourceObjectPos);
    if (held == nullptr) return false;
    held->resetHighlight();
    Vec2i cell;
    renderer.computePosition(screenPos, cell);
    const Resource *picked = held->getResource();
    const ResourceType *wanted = picked != nullptr ? picked->getType() : nullptr;
    auto resourceTypeAt = [&](const Vec2i &c) -> const ResourceType * {
      const Object *o = objectAtSurfaceCell(c / surfaceCellScale);
      return o != nullptr && o->getResource() != nullptr ? o->getResource()->getType() : nullptr;
    };
    // The ground cell at the pointer need not belong to the object drawn there, since a tall
    // object also covers the ground behind it. If that cell holds another resource type or none, a
    // cell beside the object's own position is looked for instead.
    if (resourceTypeAt(cell) != wanted) {
      // The object's cell one step toward the pointer on both axes, then on y, then on x.
      const Vec2i step(cell.x > objectCell.x ? 1 : (cell.x < objectCell.x ? -1 : 0),
                       cell.y > objectCell.y ? 1 : (cell.y < objectCell.y ? -1 : 0));
      // For an object at (20, 10) and a ground cell (25, 7) the step is (1, -1), so (21, 9), (20,
      // 9) and (21, 10) are tried in that order. The first whose surface cell holds the wanted
      // type is taken; failing all three, the object's own cell is used.
      const Vec2i candidates[] = {objectCell + step, Vec2i(objectCell.x, objectCell.y + step.y),
                                  Vec2i(objectCell.x + step.x, objectCell.y)};
      bool found = false;
      for (const Vec2i &candidate : candidates) {
        if (resourceTypeAt(candidate) == wanted) {
          cell = candidate;
          found = true;
          break;
        }
      }
      if (!found) {
        cell = objectCell;
        posObjWorld = objectCell;
      }
    }
    target.cell = cell;
    return true;
  }
  Vec2i cell;
  if (!renderer.computePosition(screenPos, cell)) return false;
  target.cell = cell;
  posObjWorld = cell;
  validPosObjWorld = true;
  Object *o = objectAtSurfaceCell(cell / surfaceCellScale);
  if (o != nullptr && o->getResource() != nullptr) {
    highlightedResourceObjectPos = cell / surfaceCellScale;
    o->resetHighlight();
  }
  return true;
}

// The key stays null for success, and for missing resources or requirements in a class not listed,
// such as ccAttack; then nothing is printed. crFailRes with ccProduce, for example, prints the
// UnitNoRes message with the result's text.
void Gui::displayCommandResult(CommandClass commandClass, const CommandResultText &result) {
  const char *key = nullptr;
  switch (result.result) {
    case crFailRes:
    case crFailReqs: {
      const bool res = result.result == crFailRes;
      switch (commandClass) {
        case ccBuild:
          key = res ? "BuildingNoRes" : "BuildingNoReqs";
          break;
        case ccProduce:
          key = res ? "UnitNoRes" : "UnitNoReqs";
          break;
        case ccUpgrade:
          key = res ? "UpgradeNoRes" : "UpgradeNoReqs";
          break;
        case ccMorph:
          key = res ? "MorphNoRes" : "MorphNoReqs";
          break;
        default:
          break;
      }
      break;
    }
    case crInvalid:
      key = "InvalidOrder";
      break;
    case crSomeFailed:
      key = "SomeOrdersFailed";
      break;
    default:
      break;
  }
  if (key != nullptr && console != nullptr) console->addStdMessage(key, result.text);
}

// A left press means one of three things. With a position awaited, it gives the order if the point
// is on the map, and the mode ends either way, so a press beside the map cancels the command. A
// meeting point works alike but goes to the front unit alone. Otherwise a selection box opens with
// both corners at the pointer and stays enabled until mouseUpLeftGraphics.
void Gui::mouseDownLeftGraphics(int x, int y, bool prepared) {
  if (selectingPos) {
    bool onMap = false;
    if (prepared) {
      onMap = insideSurface(Vec2i(x, y));
    } else {
      Vec2i cell;
      onMap = Renderer::getInstance().computePosition(Vec2i(x, y), cell) && insideSurface(cell);
    }
    if (onMap) giveTwoClickOrders(x, y, prepared);
    resetState();
    computeDisplay();
  } else if (selectingMeetingPoint) {
    Vec2i cell;
    if (selection.isCommandable() && Renderer::getInstance().computePosition(Vec2i(x, y), cell) &&
        insideSurface(cell)) {
      commander->trySetMeetingPoint(selection.getFrontUnit(), cell);
    }
    resetState();
    computeDisplay();
  } else {
    selectionQuad = {Vec2i(x, y), Vec2i(x, y), true};
    computeSelected(false, false);
    computeDisplay();
  }
}

// While a target is awaited, a right press only cancels it and gives no order. Prepared points are
// map cells and are sent without a unit or marker; others are tested against the map here and then
// resolved by mouseDownRightGraphics.
void Gui::mouseDownRight(int x, int y, bool prepared) {
  if (selectingPos || selectingMeetingPoint) {
    resetState();
  } else if (selection.isCommandable()) {
    if (prepared) {
      if (insideSurface(Vec2i(x, y))) giveDefaultOrders(Vec2i(x, y), nullptr, false);
    } else {
      Vec2i cell;
      if (Renderer::getInstance().computePosition(Vec2i(x, y), cell) && insideSurface(cell)) {
        mouseDownRightGraphics(x, y);
      }
    }
  }
  computeDisplay();
}

void Gui::mouseDownRightGraphics(int x, int y) {
  Target target;
  if (computeTarget(Vec2i(x, y), target)) {
    giveDefaultOrders(target.cell, target.unit, true);
  } else {
    console->addStdMessage("InvalidPosition");
  }
}

// ---- Box selection, moves and keys.

float Gui::quadLength() const {
  const float dx = static_cast<float>(selectionQuad.p0.x - selectionQuad.p1.x);
  const float dy = static_cast<float>(selectionQuad.p0.y - selectionQuad.p1.y);
  return std::sqrt(dx * dx + dy * dy);
}

bool Gui::quadLongerThanMinimum() const {
  return quadLength() > static_cast<float>(minQuadSize);
}

// Selects what lies at the click or in the box. Without force, a call does its work only after the
// frame skip: with the last run at frame 100 and a skip of 10, calls up to frame 110 return early
// and 111 runs. Such a run also forgets the selected resource, while a forced one keeps it unless
// a click finds another.
void Gui::computeSelected(bool doubleClick, bool force) {
  World *w = currentWorld();
  if (!force) {
    const int frameCount = w != nullptr ? w->getFrameCount() : 0;
    if (lastQuadCalcFrame + selectionCalculationFrameSkip >= frameCount) return;
    lastQuadCalcFrame = frameCount;
    selectedResourceObjectPos = Vec2i(-1, -1);
  }
  std::vector<Unit *> units;
  const Object *object = nullptr;
  Renderer &renderer = Renderer::getInstance();
  // A short quad counts as a click: its first corner is passed twice, and only in this case can a
  // map object become selected.
  if (selectionQuad.enabled && quadLength() < static_cast<float>(minQuadSize)) {
    renderer.computeSelected(units, object, true, selectionQuad.p0, selectionQuad.p0);
    if (object != nullptr) selectedResourceObjectPos = object->getMapPos() / surfaceCellScale;
  } else {
    renderer.computeSelected(units, object, false, selectionQuad.p0, selectionQuad.p1);
  }
  selectingBuilding = false;
  activeCommandType = nullptr;

  if (doubleClick && !units.empty()) {
    const Unit *reference = firstUnitWithMoveSkill(units);
    const Faction *faction = reference->getFaction();
    const Shared::Graphics::Vec2f referenceCell(static_cast<float>(reference->getPos().x),
                                                static_cast<float>(reference->getPos().y));
    // Adds the units of the reference's own faction and type that are nearer than the radius,
    // measured in cells. Units found by the click pass this test too, so the list can name a unit
    // twice when it reaches the selection.
    for (int i = 0; i < faction->getUnitCount(); ++i) {
      Unit *unit = faction->getUnit(i);
      const Shared::Graphics::Vec2f cell(static_cast<float>(unit->getPos().x),
                                         static_cast<float>(unit->getPos().y));
      if (unit->getType() == reference->getType() &&
          cell.dist(referenceCell) < doubleClickSelectionRadius) {
        units.push_back(unit);
      }
    }
  }

  const bool shift = isShiftDown();
  const bool control = isControlDown();
  // Control wins over Shift: it removes the units found, Shift adds them, and without either they
  // replace the selection, so a click on nothing empties it.
  if (control) {
    selection.unSelect(units);
  } else if (shift) {
    selection.selectUnits(units);
  } else {
    selection.clear();
    selection.selectUnits(units);
  }
}

void Gui::mouseMoveDisplay(int x, int y) {
  computeInfoString(computePosDisplay(x, y));
}

void Gui::mouseMoveOutsideDisplay() {
  computeInfoString(Display::invalidPos);
}

// When the pointer leaves the map, posObjWorld keeps the last cell on it, and validPosObjWorld
// tells whether that cell is current. The info text is emptied because the pointer is no longer
// over a command cell.
void Gui::mouseMoveGraphics(int x, int y) {
  if (selectionQuad.enabled) {
    selectionQuad.p1 = Vec2i(x, y);
    computeSelected(false, false);
  }
  if (isPlacingBuilding()) {
    Vec2i cell;
    validPosObjWorld = Renderer::getInstance().computePosition(Vec2i(x, y), cell);
    if (validPosObjWorld) posObjWorld = cell;
  }
  display.setInfoText("");
}

// The frame skip may have swallowed the last moves of the drag, so the final box is computed with
// force. A quad too short for a box keeps what the press selected.
void Gui::mouseUpLeftGraphics(int x, int y) {
  if (selectingPos || selectingMeetingPoint || !selectionQuad.enabled) return;
  selectionQuad.p1 = Vec2i(x, y);
  if (quadLongerThanMinimum()) computeSelected(false, true);
  if (selection.isCommandable()) playFrontUnitSound(false);
  selectionQuad.enabled = false;
}

// Forced, since the first press of the pair may just have started the frame skip.
void Gui::mouseDoubleClickLeftGraphics(int x, int y) {
  if (selectingPos || selectingMeetingPoint) return;
  selectionQuad = {Vec2i(x, y), Vec2i(x, y), true};
  computeSelected(true, true);
  computeDisplay();
}

// Repeats the box selection even with the mouse at rest, because units move in and out of the box;
// computeSelected itself limits how often that does work. The marker started by playOrderSound
// turns by a fixed step, and its fade rises from 0 to at most 1.
void Gui::update() {
  if (selectionQuad.enabled && quadLongerThanMinimum()) computeSelected(false, false);
  if (mouse3d.isEnabled()) {
    mouse3d.setRot((static_cast<int>(mouse3d.getRot()) + mouse3dRotationStep) % 360);
    float fade = mouse3d.getFade() + mouse3dFadeStep;
    if (fade > 1.0f) fade = 1.0f;
    mouse3d.setFade(fade);
  }
}

// Recalls first and centres afterwards, so the camera goes to the group just recalled. A repeated
// press centres only if more than 0 ms and at most the timeout have passed since the last recall,
// which restarts the timer. isStarted() covers a lastGroupRecall read from a saved game, as
// loading does not start the timer.
void Gui::groupKey(int groupIndex) {
  if (isControlDown()) {
    selection.assignGroup(groupIndex);
    return;
  }
  const int64_t timeout =
      Config::getInstance().getInt("RecallGroupCenterCameraTimeoutMilliseconds",
                                   defaultRecallGroupCenterCameraTimeoutMilliseconds);
  selection.recallGroup(groupIndex);
  if (groupIndex == lastGroupRecall && lastGroupRecallTime.isStarted()) {
    const int64_t elapsed = lastGroupRecallTime.getMillis();
    if (elapsed > 0 && elapsed <= timeout) centerCameraOnSelection();
  }
  lastGroupRecallTime.reset();
  lastGroupRecallTime.start();
  lastGroupRecall = groupIndex;
}

void Gui::centerCameraOnSelection() {
  if (selection.isEmpty() || gameCamera == nullptr) return;
  const Shared::Graphics::Vec3f refPos = selection.getRefPos();
  gameCamera->centerOnXZ(refPos.x, refPos.z);
}

void Gui::hotKey(const SDL_KeyboardEvent &key) {
  Config &keys =
      Config::getInstance({cfgMainKeys, cfgUserKeys}, {"vrellkeys.ini", "vrelluserkeys.ini"});
  for (const HotKeyBinding &binding : hotKeyBindings) {
    if (!Shared::Platform::isKeyPressed(keys.getSDLKey(binding.name), key, false)) continue;
    switch (binding.action) {
      case hkCenterCamera:
        centerCameraOnSelection();
        break;
      case hkIdleHarvester:
        selectInterestingUnit(iutIdleHarvester);
        break;
      case hkBuiltBuilding:
        selectInterestingUnit(iutBuiltBuilding);
        break;
      case hkDumpWorld:
        if (World *w = currentWorld()) w->dumpWorldToLog(false);
        break;
      // isPlacingBuilding() also ensures that choosenBuildingType is not null, so it has to be
      // tested first.
      case hkRotate:
        if (isPlacingBuilding() && choosenBuildingType->getRotationAllowed()) {
          selectedBuildingFacing = (selectedBuildingFacing + 1) % facingCount;
        }
        break;
      case hkDamaged:
        selectInterestingUnit(iutDamaged);
        break;
      case hkStore:
        selectInterestingUnit(iutStore);
        break;
      case hkAttack:
        clickCommonCommand(ccAttack);
        break;
      case hkStop:
        clickCommonCommand(ccStop);
        break;
    }
    return;
  }
}

// Steps through the faction's units of one kind, one per call. Take units A, B, C, D, with B and D
// of the kind: from B, the first loop skips to B and finds D; from D it finds nothing, and the
// second loop starts over and finds B. previous has to be read before the selection is cleared. If
// no unit qualifies, the selection stays empty.
void Gui::selectInterestingUnit(int kind) {
  const auto interesting = static_cast<InterestingUnitType>(kind);
  const Unit *previous = nullptr;
  if (selection.getCount() == 1 && selection.getFrontUnit()->isInteresting(interesting)) {
    previous = selection.getFrontUnit();
  }
  selection.clear();
  World *w = currentWorld();
  const Faction *faction = w != nullptr ? w->getFaction(w->getThisFactionIndex()) : nullptr;
  if (faction == nullptr) return;
  bool passedPrevious = previous == nullptr;
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    Unit *unit = faction->getUnit(i);
    if (!passedPrevious) {
      passedPrevious = unit == previous;
      continue;
    }
    if (unit->isInteresting(interesting)) {
      selection.select(unit);
      return;
    }
  }
  if (previous == nullptr) return;
  for (int i = 0; i < faction->getUnitCount(); ++i) {
    Unit *unit = faction->getUnit(i);
    if (unit->isInteresting(interesting)) {
      selection.select(unit);
      return;
    }
  }
}

// Presses the first panel cell that carries the class, so a hot key reaches just what the panel
// offers; while the buildings are listed, no cell has a command. Calling
// mouseDownDisplayUnitSkills directly lets a repeated attack key step through the attack commands
// while a target is awaited.
void Gui::clickCommonCommand(CommandClass commandClass) {
  for (int cell = 0; cell < Display::downCellCount; ++cell) {
    const CommandType *ct = display.getCommandType(cell);
    if ((ct != nullptr && ct->getClass() == commandClass) ||
        display.getCommandClass(cell) == commandClass) {
      mouseDownDisplayUnitSkills(cell);
      break;
    }
  }
  computeDisplay();
}

std::string Gui::computeDefaultInfoString() const {
  if (selection.isUniform() && (selection.isObserver() || selection.isCommandable()) &&
      !selection.isEmpty()) {
    return selection.getFrontUnit()->getQueuedOrdersDesc();
  }
  return "";
}

// Starts from the default text and replaces it where the cell has its own. lastPosDisplay is noted
// even for an invalid cell, since computeDisplay uses it to decide whether it may write the
// default text.
void Gui::computeInfoString(int posDisplay) {
  lastPosDisplay = posDisplay;
  display.setInfoText(computeDefaultInfoString());
  if (posDisplay == Display::invalidPos || !selection.isCommandable()) return;

  if (selectingBuilding) {
    if (posDisplay == cancelCell) {
      display.setInfoText(translated("Return"));
    } else if (activeCommandType != nullptr && activeCommandType->getClass() == ccBuild) {
      const auto *bct = static_cast<const BuildCommandType *>(activeCommandType);
      if (posDisplay < bct->getBuildingCount()) {
        display.setInfoText(bct->getBuilding(posDisplay)->getReqDesc());
      }
    }
    return;
  }
  if (posDisplay == cancelCell) {
    display.setInfoText(translated("Cancel"));
    return;
  }
  if (posDisplay == meetingPointCell) {
    display.setInfoText(translated("MeetingPoint"));
    return;
  }
  const Unit *front = selection.getFrontUnit();
  // Cells of a mixed selection have a class but no command type, so the front unit's first command
  // of that class supplies the name.
  if (!selection.isUniform()) {
    const CommandClass cc = display.getCommandClass(posDisplay);
    if (cc == ccNone) return;
    const CommandType *first = front->getType()->getFirstCommandTypeOfClass(cc);
    if (first == nullptr) return;
    display.setInfoText(translated("CommonCommand") + ": " + first->getName(true));
    return;
  }
  const CommandType *ct = display.getCommandType(posDisplay);
  if (ct == nullptr) return;
  const Faction *faction = front->getFaction();
  if (faction->reqsOk(ct)) {
    display.setInfoText(ct->getDesc(front->getTotalUpgrade()));
    return;
  }
  if (ct->getClass() == ccUpgrade) {
    const auto *uct = static_cast<const UpgradeCommandType *>(ct);
    std::string text;
    const UpgradeType *upgrade = uct->getProducedUpgrade();
    if (faction->getUpgradeManager()->isUpgrading(upgrade)) {
      text = translated("Upgrading") + "\n\n";
    } else if (faction->getUpgradeManager()->isUpgraded(upgrade)) {
      text = translated("AlreadyUpgraded") + "\n\n";
    }
    display.setInfoText(text + ct->getReqDesc());
    return;
  }
  display.setInfoText(ct->getReqDesc());
}

// ---- Saved games.

void Gui::saveGame(Shared::Xml::XmlNode *rootNode) const {
  // Types are written by name, because a pointer means nothing in another run. The building also
  // gets a faction index, which tells loadGame whose unit types to search for that name.
  Shared::Xml::XmlNode *node = rootNode->addChild("Gui");
  node->addAttribute("random", std::to_string(random.getLastNumber()));
  node->addAttribute("posObjWorld", posObjWorld.toString());
  node->addAttribute("validPosObjWorld", boolText(validPosObjWorld));
  if (choosenBuildingType != nullptr) {
    node->addAttribute("choosenBuildingType", choosenBuildingType->getName(false));
    node->addAttribute(
        "choosenBuildingTypeFactionIndex",
        std::to_string(currentWorld() != nullptr ? currentWorld()->getThisFactionIndex() : 0));
  }
  if (activeCommandType != nullptr) {
    node->addAttribute("activeCommandType", activeCommandType->getName(false));
  }
  node->addAttribute("activeCommandClass", std::to_string(activeCommandClass));
  node->addAttribute("activePos", std::to_string(activePos));
  node->addAttribute("lastPosDisplay", std::to_string(lastPosDisplay));
  display.saveGame(node);
  selection.saveGame(node);
  node->addAttribute("lastQuadCalcFrame", std::to_string(lastQuadCalcFrame));
  node->addAttribute("selectionCalculationFrameSkip",
                     std::to_string(selectionCalculationFrameSkip));
  node->addAttribute("minQuadSize", std::to_string(minQuadSize));
  node->addAttribute("lastGroupRecall", std::to_string(lastGroupRecall));
  node->addAttribute("selectingBuilding", boolText(selectingBuilding));
  node->addAttribute("selectingPos", boolText(selectingPos));
  node->addAttribute("selectingMeetingPoint", boolText(selectingMeetingPoint));
  node->addAttribute("selectedBuildingFacing", std::to_string(selectedBuildingFacing));
}

// The world must be loaded first, as its factions and frame count are used here. The active
// command and the mode flags are not read and keep their present values.
void Gui::loadGame(const Shared::Xml::XmlNode *rootNode, World *worldValue) {
  const Shared::Xml::XmlNode *node = rootNode->getChild("Gui");
  random.setLastNumber(node->getAttribute("random")->getIntValue());
  posObjWorld = Vec2i::fromString(node->getAttribute("posObjWorld")->getValue());
  validPosObjWorld = node->getAttribute("validPosObjWorld")->getIntValue() != 0;
  choosenBuildingType = nullptr;
  if (node->hasAttribute("choosenBuildingType")) {
    // Saved matches travel to joining players: a building or faction this world does not have
    // leaves no building chosen.
    const std::string name = node->getAttribute("choosenBuildingType")->getValue();
    const int factionIndex = node->getAttribute("choosenBuildingTypeFactionIndex")->getIntValue();
    const Faction *faction = factionIndex >= 0 && factionIndex < worldValue->getFactionCount()
                                 ? worldValue->getFaction(factionIndex)
                                 : nullptr;
    const FactionType *factionType = faction != nullptr ? faction->getType() : nullptr;
    for (int i = 0; factionType != nullptr && i < factionType->getUnitTypeCount(); ++i) {
      if (factionType->getUnitType(i)->getName(false) == name) {
        choosenBuildingType = factionType->getUnitType(i);
        break;
      }
    }
    if (choosenBuildingType == nullptr) {
      using Shared::Util::SystemFlags;
      if (SystemFlags::isEnabled(SystemFlags::debugError)) {
        SystemFlags::handleDebug(SystemFlags::debugError,
                                 "Saved interface names building type [%s] of faction %d, which "
                                 "this world does not have: no building chosen\n",
                                 name.c_str(), factionIndex);
      }
    }
  }
  activePos = node->getAttribute("activePos")->getIntValue();
  lastPosDisplay = node->getAttribute("lastPosDisplay")->getIntValue();
  display.loadGame(node);
  selection.loadGame(node, worldValue);
  // Taken from the world instead of the saved value, so the frame skip counts from the moment of
  // loading: an unforced selection first runs selectionCalculationFrameSkip + 1 frames later.
  lastQuadCalcFrame = worldValue->getFrameCount();
  selectionCalculationFrameSkip =
      node->getAttribute("selectionCalculationFrameSkip")->getIntValue();
  minQuadSize = node->getAttribute("minQuadSize")->getIntValue();
  lastGroupRecall = node->getAttribute("lastGroupRecall")->getIntValue();
}

}  // namespace Game
}  // namespace Vrell
