// The in-game interface of a match as the renderer reads it (the selection is the match's own):
// the unit and the resource objects that clicks highlighted or selected, the world position
// under the pointer, the building being placed with its facing, the 3D cursor, the command
// panel, the rubber-band selection rectangle and whether a target position is awaited. Here the
// state is set from outside; the match's input handling fills it in. Main thread only.
#pragma once

#include "graphics/vec.h"
#include "gui/display.h"

namespace Vrell {
namespace Game {

class Object;
class Unit;
class UnitType;

// The rotating marker over the cell under the pointer.
class Mouse3d {
 public:
  bool isEnabled() const { return enabled; }
  // Degrees.
  float getRot() const { return rot; }
  // 0 to 1.
  float getFade() const { return fade; }
  void setEnabled(bool value) { enabled = value; }
  void setRot(float value) { rot = value; }
  void setFade(float value) { fade = value; }

 private:
  bool enabled = false;
  float rot = 0.0f;
  float fade = 0.0f;
};

class Gui {
 public:
  Gui() = default;
  virtual ~Gui() = default;
  Gui(const Gui &) = delete;
  Gui &operator=(const Gui &) = delete;

  // Resets the pending order and recomputes the command panel for the current selection (a unit
  // of it changed type); until the panel exists there is nothing to recompute.
  virtual void onSelectionChanged() {}

  // None when nothing is highlighted or selected.
  Unit *getHighlightedUnit() const { return highlightedUnit; }
  Object *getHighlightedResourceObject() const { return highlightedResourceObject; }
  Object *getSelectedResourceObject() const { return selectedResourceObject; }
  // The map cell under the pointer, valid only while the pointer is over the map.
  const Shared::Graphics::Vec2i &getPosObjWorld() const { return posObjWorld; }
  bool isValidPosObjWorld() const { return validPosObjWorld; }
  // A building type is chosen and the active command is a build command.
  bool isPlacingBuilding() const { return placingBuilding && building != nullptr; }
  const UnitType *getBuilding() const { return building; }
  // Quarter turns.
  int getSelectedFacing() const { return selectedFacing; }
  const Mouse3d *getMouse3d() const { return &mouse3d; }
  Mouse3d *getMouse3d() { return &mouse3d; }
  Display *getDisplay() { return &display; }
  const Display *getDisplay() const { return &display; }
  // The selection rectangle's corners in virtual pixels, while the player drags one.
  bool isSelecting() const { return selecting; }
  const Shared::Graphics::Vec2i &getSelectionPoint1() const { return selectionPoint1; }
  const Shared::Graphics::Vec2i &getSelectionPoint2() const { return selectionPoint2; }
  // An order waits for its target position.
  bool isSelectingPos() const { return selectingPos; }

  void setHighlightedUnit(Unit *value) { highlightedUnit = value; }
  void setHighlightedResourceObject(Object *value) { highlightedResourceObject = value; }
  void setSelectedResourceObject(Object *value) { selectedResourceObject = value; }
  void setPosObjWorld(const Shared::Graphics::Vec2i &pos, bool valid) {
    posObjWorld = pos;
    validPosObjWorld = valid;
  }
  // Null ends the placement.
  void setPlacingBuilding(const UnitType *type, int facing) {
    building = type;
    placingBuilding = type != nullptr;
    selectedFacing = facing;
  }
  void setSelectionBox(bool active, const Shared::Graphics::Vec2i &corner1,
                       const Shared::Graphics::Vec2i &corner2) {
    selecting = active;
    selectionPoint1 = corner1;
    selectionPoint2 = corner2;
  }
  void setSelectingPos(bool value) { selectingPos = value; }

 private:
  Unit *highlightedUnit = nullptr;
  Object *highlightedResourceObject = nullptr;
  Object *selectedResourceObject = nullptr;
  Shared::Graphics::Vec2i posObjWorld;
  bool validPosObjWorld = false;
  bool placingBuilding = false;
  const UnitType *building = nullptr;
  int selectedFacing = 0;
  Mouse3d mouse3d;
  Display display;
  bool selecting = false;
  Shared::Graphics::Vec2i selectionPoint1;
  Shared::Graphics::Vec2i selectionPoint2;
  bool selectingPos = false;
};

}  // namespace Game
}  // namespace Vrell
