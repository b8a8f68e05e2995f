// The in-game interface of a match: it turns the local player's clicks and keys into selections
// and orders. It owns the selection and the command panel, fills the panel from the selection,
// maps a panel click to a command type or class and a map click to a target cell or unit, and
// hands every order to the match's commander, whose answer goes to the console. The renderer
// reads the state it draws (highlights, the building being placed, the 3D marker, the panel,
// the selection box). Screen points are virtual pixels (origin bottom left); panel points are
// relative to the panel's lower-left corner; minimap clicks come as map cells ("prepared").
// Main thread only.
#pragma once

#include <SDL/SDL.h>

#include <cstdint>
#include <vector>

#include "graphics/vec.h"
#include "gui/display.h"
#include "gui/selection.h"
#include "platform/sdl/chrono.h"
#include "types/command_type.h"
#include "util/random_gen.h"

namespace Shared {
namespace Graphics {
class Texture2D;
}  // namespace Graphics
namespace Xml {
class XmlNode;
}  // namespace Xml
}  // namespace Shared

namespace Vrell {
namespace Game {

class Commander;
class Console;
class Game;
class GameCamera;
class Object;
class Unit;
class UnitType;
class World;
struct CommandResultText;

// The rotating marker over the target of an accepted order.
class Mouse3d {
 public:
  bool isEnabled() const { return enabled; }
  // Degrees.
  float getRot() const { return static_cast<float>(rot); }
  // 0 to 1.
  float getFade() const { return fade; }
  void setEnabled(bool value) { enabled = value; }
  void setRot(int value) { rot = value; }
  void setFade(float value) { fade = value; }

 private:
  bool enabled = false;
  int rot = 0;  // whole degrees
  float fade = 0.0f;
};

// The rubber-band box while the player drags one.
struct SelectionQuad {
  Shared::Graphics::Vec2i p0;
  Shared::Graphics::Vec2i p1;
  bool enabled = false;
};

class Gui {
 public:
  // Drags shorter than this many virtual pixels are clicks.
  static constexpr int defaultMinQuadSize = 20;
  // World frames between two evaluations of a box being dragged.
  static constexpr int defaultSelectionCalculationFrameSkip = 10;
  // A double click takes same-type units closer than this many cells.
  static constexpr float doubleClickSelectionRadius = 20.0f;
  static constexpr int cancelCell = 15;
  static constexpr int meetingPointCell = 14;
  // Morph commands line up from this panel cell on.
  static constexpr int firstMorphCell = 8;
  // The degrees and the fade the marker gains per world update.
  static constexpr int mouse3dRotationStep = 3;
  static constexpr float mouse3dFadeStep = 0.02f;
  static constexpr int facingCount = 4;
  // Map cells are twice as fine as surface cells.
  static constexpr int surfaceCellScale = 2;
  static constexpr const char *defaultRecallGroupCenterCameraTimeoutMilliseconds = "1500";

  Gui();
  // The match whose world the renderer's readers look into before init.
  explicit Gui(Game *game);
  virtual ~Gui();
  Gui(const Gui &) = delete;
  Gui &operator=(const Gui &) = delete;

  // Binds the match's commander, world, camera and console and the selection's faction and team.
  void init(Game *game);
  // Clears the selection and ends the heads-up texture.
  void end();

  // Back to no pending order.
  void resetState();
  // Resets the pending order and fills the panel for the current selection; the selection calls
  // it on every change.
  virtual void onSelectionChanged();
  void computeDisplay();

  // ---- Clicks.
  int computePosDisplay(int x, int y);
  bool mouseValid(int x, int y) { return computePosDisplay(x, y) != Display::invalidPos; }
  void mouseDownLeftDisplay(int x, int y);
  void mouseDownLeftGraphics(int x, int y, bool prepared);
  void mouseDownRight(int x, int y, bool prepared);

  // ---- Pointer moves, the box, keys.
  void mouseMoveDisplay(int x, int y);
  void mouseMoveOutsideDisplay();
  void mouseMoveGraphics(int x, int y);
  void mouseUpLeftGraphics(int x, int y);
  void mouseDoubleClickLeftGraphics(int x, int y);
  // Once per world update.
  void update();
  // Control held stores the selection as the group; else the group is recalled, and a quick
  // second press of the same group centres the camera on it.
  void groupKey(int groupIndex);
  void hotKey(const SDL_KeyboardEvent &key);
  void switchToNextDisplayColor() { display.switchColor(); }
  void centerCameraOnSelection();

  void saveGame(Shared::Xml::XmlNode *rootNode) const;
  // The selection, groups, the panel's texts and the chosen building come back; a pending order
  // does not.
  void loadGame(const Shared::Xml::XmlNode *rootNode, World *world);

  // ---- What the renderer reads. None when nothing is highlighted or selected.
  Unit *getHighlightedUnit() const;
  Object *getHighlightedResourceObject() const;
  Object *getSelectedResourceObject() const;
  // The map cell under the pointer, valid only while the pointer is over the map.
  const Shared::Graphics::Vec2i &getPosObjWorld() const { return posObjWorld; }
  bool isValidPosObjWorld() const { return validPosObjWorld; }
  // A target waits for the chosen building: the active command is a build command, or the
  // building was chosen through setPlacingBuilding.
  bool isPlacingBuilding() const;
  const UnitType *getBuilding() const { return choosenBuildingType; }
  const UnitType *getChoosenBuildingType() const { return choosenBuildingType; }
  // Quarter turns.
  int getSelectedFacing() const { return selectedBuildingFacing; }
  const Mouse3d *getMouse3d() const { return &mouse3d; }
  Mouse3d *getMouse3d() { return &mouse3d; }
  Display *getDisplay() { return &display; }
  const Display *getDisplay() const { return &display; }
  Selection *getSelection() { return &selection; }
  const Selection *getSelection() const { return &selection; }
  const SelectionQuad &getSelectionQuad() const { return selectionQuad; }
  // The selection box's corners in virtual pixels, while the player drags one.
  bool isSelecting() const { return selectionQuad.enabled; }
  const Shared::Graphics::Vec2i &getSelectionPoint1() const { return selectionQuad.p0; }
  const Shared::Graphics::Vec2i &getSelectionPoint2() const { return selectionQuad.p1; }
  // An order waits for its target position.
  bool isSelectingPos() const { return selectingPos; }
  bool isSelectingBuilding() const { return selectingBuilding; }
  bool isSelectingMeetingPoint() const { return selectingMeetingPoint; }
  const CommandType *getActiveCommandType() const { return activeCommandType; }
  CommandClass getActiveCommandClass() const { return activeCommandClass; }
  int getActivePos() const { return activePos; }
  int getLastPosDisplay() const { return lastPosDisplay; }
  const Shared::Util::RandomGen &getRandom() const { return random; }
  const Shared::Graphics::Texture2D *getHudTexture() const { return hudTexture; }
  void setHudTexture(Shared::Graphics::Texture2D *value) { hudTexture = value; }

  // State that the match's handlers and the renderer's tests set directly.
  void setHighlightedUnit(const Unit *unit);
  void setHighlightedResourceObject(const Object *object);
  void setSelectedResourceObject(const Object *object);
  void setPosObjWorld(const Shared::Graphics::Vec2i &pos, bool valid) {
    posObjWorld = pos;
    validPosObjWorld = valid;
  }
  // Chooses the building and awaits its place (null ends the placement).
  void setPlacingBuilding(const UnitType *type, int facing);
  void setSelectionBox(bool active, const Shared::Graphics::Vec2i &corner1,
                       const Shared::Graphics::Vec2i &corner2) {
    selectionQuad = {corner1, corner2, active};
  }
  void setSelectingPos(bool value) { selectingPos = value; }

 protected:
  // Whether a key (an engine key code, Shift and Control included) is held now.
  virtual bool isKeyDown(int key) const;

 private:
  struct Target {
    Shared::Graphics::Vec2i cell;
    Unit *unit = nullptr;
  };

  World *currentWorld() const;
  bool isShiftDown() const;
  bool isControlDown() const;
  bool insideSurface(const Shared::Graphics::Vec2i &cell) const;
  Object *objectAtSurfaceCell(const Shared::Graphics::Vec2i &surfacePos) const;
  const Unit *firstUnitWithMoveSkill(const std::vector<Unit *> &units) const;
  bool meetsRequirements(const CommandType *commandType) const;

  void mouseDownDisplayUnitSkills(int posDisplay);
  void mouseDownDisplayUnitBuild(int posDisplay);
  void giveOneClickOrders();
  void giveDefaultOrders(const Shared::Graphics::Vec2i &cell, Unit *targetUnit, bool paintMouse3d);
  void giveTwoClickOrders(int x, int y, bool prepared);
  bool computeTarget(const Shared::Graphics::Vec2i &screenPos, Target &target);
  void mouseDownRightGraphics(int x, int y);
  void displayCommandResult(CommandClass commandClass, const CommandResultText &result);
  void playOrderSound(bool paintMouse3d);
  void playFrontUnitSound(bool commandSound);
  bool isSharedCommandClass(CommandClass commandClass) const;
  void computeSelected(bool doubleClick, bool force);
  void selectInterestingUnit(int kind);
  void clickCommonCommand(CommandClass commandClass);
  std::string computeDefaultInfoString() const;
  void computeInfoString(int posDisplay);
  float quadLength() const;  // virtual pixels
  bool quadLongerThanMinimum() const;

  // Decides whether an order or selection sound plays; apart from the simulation's generators.
  Shared::Util::RandomGen random;
  Commander *commander = nullptr;  // not owned
  World *world = nullptr;          // not owned
  Game *game = nullptr;            // not owned
  GameCamera *gameCamera = nullptr;
  Console *console = nullptr;
  Shared::Graphics::Vec2i posObjWorld{54, 14};
  bool validPosObjWorld = false;
  const UnitType *choosenBuildingType = nullptr;
  const CommandType *activeCommandType = nullptr;
  CommandClass activeCommandClass = ccStop;
  int activePos = Display::invalidPos;
  int lastPosDisplay = Display::invalidPos;
  Display display;
  Mouse3d mouse3d;
  Selection selection;
  SelectionQuad selectionQuad;
  int lastQuadCalcFrame = 0;  // world frame
  int selectionCalculationFrameSkip = defaultSelectionCalculationFrameSkip;
  int minQuadSize = defaultMinQuadSize;  // virtual pixels
  Shared::Platform::Chrono lastGroupRecallTime;
  int lastGroupRecall = -1;
  bool selectingBuilding = false;
  bool selectingPos = false;
  bool selectingMeetingPoint = false;
  int selectedBuildingFacing = 0;  // quarter turns
  // A building chosen through setPlacingBuilding rather than a build command of the panel.
  bool placingFromOutside = false;
  Shared::Graphics::Vec2i selectedResourceObjectPos{-1, -1};     // surface cell
  Shared::Graphics::Vec2i highlightedResourceObjectPos{-1, -1};  // surface cell
  int highlightedUnitId = -1;
  Shared::Graphics::Texture2D *hudTexture = nullptr;  // owned by the renderer's global scope
};

}  // namespace Game
}  // namespace Vrell
