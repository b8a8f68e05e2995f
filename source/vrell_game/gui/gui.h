// The in-game interface of a match as the renderer's 3D pass reads it (the selection is the
// match's own): the unit and the resource objects that clicks highlighted or selected, the world
// position under the pointer, the building being placed with its facing, and the 3D cursor. Here
// the state is set from outside; the match's input handling fills it in. Main thread only.
#pragma once

#include "graphics/vec.h"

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
};

}  // namespace Game
}  // namespace Vrell
