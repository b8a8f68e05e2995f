// The marks of the 3D pass over the ground: rings around the selected and highlighted units and
// resources, arrows to the single selected unit's target and meeting point, and the 3D cursor
// (the rotating marker over the cell under the pointer, or the ghost of the building placed).
// The setting "RecordMode" keeps all of them out of recorded pictures.
#include <GL/glew.h>
#include <GL/glu.h>

#include <cmath>

#include "game/game.h"
#include "global/config.h"
#include "graphics/ground_marks.h"
#include "graphics/model_renderer.h"
#include "graphics/renderer.h"
#include "gui/gui.h"
#include "gui/selection.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/runtime_flags.h"
#include "type_instances/command.h"
#include "type_instances/faction.h"
#include "type_instances/object.h"
#include "type_instances/resource.h"
#include "type_instances/unit.h"
#include "types/command_type.h"
#include "types/resource_type.h"
#include "types/skill_type.h"
#include "types/unit_type.h"
#include "util/conversion.h"
#include "util/deterministic_math.h"
#include "util/diagnostics.h"
#include "util/format.h"
#include "util/source_file.h"
#include "world/map.h"
#include "world/world.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;
using Shared::Platform::korvane_runtime_error;
using Shared::Platform::RuntimeFlags;

namespace {

// Marks sit this far above the ground (world units) so that they do not fight with it.
constexpr float markLift = 0.3f;
constexpr float ringAlpha = 0.3f;
constexpr float ringRadius = 0.7f;
// Larger than ringRadius, so that the energy ring of an own unit does not coincide with its health
// ring around the same position.
constexpr float energyRingRadius = 1.0f;
constexpr float ringThickness = 0.2f;
constexpr float energyRingAlpha = 0.5f;
constexpr float resourceRingAlpha = 0.4f;
// Resources are not measured by a unit type, so this fixed value goes where a unit's own size goes
// in drawGroundRing.
constexpr float resourceRingSize = 2.0f;
constexpr float arrowWidth = 0.3f;
// Arrows longer than this are not drawn; they fade in over the last arrowFadeLength of it.
constexpr float arrowMaxLength = 25.0f;
constexpr float arrowFadeLength = 5.0f;
// Half-widths of the shaft are width + and - this at its two ends.
constexpr float arrowTaper = 0.05f;
// A share of the arrow's width, not a length: with width 0.3 the shaft ends 0.12 short of the
// target point.
constexpr float arrowBackFactor = 0.4f;
constexpr float arrowHeadSize = 0.3f;
constexpr float arrowMaxAlpha = 0.25f;
// Counts the cross-sections of the shaft, not its quads: 4 give 3 quads. It must stay at least 2,
// since drawArrow divides by arrowSegments - 1.
constexpr int arrowSegments = 4;
// The 3D cursor: degrees, world units.
constexpr float cursorLift = 2.0f;
constexpr float cursorRadius = 0.5f;
// Equal to cursorLift, which puts the tip of the long cone exactly at the cell's height. Change
// the two together.
constexpr float cursorHeight = 2.0f;
constexpr float cursorTopRadius = 0.7f;
constexpr float cursorTopHeight = 1.0f;
// Four sides turn GLU's round cylinders into square pyramids, which makes the marker's rotation
// visible.
constexpr int cursorSides = 4;
// The marker's two cones and their caps, each a one-stack GLU cylinder of cursorSides quads.
constexpr int cursorCylinders = 4;
// The debug display's level of unit details, as a bit of its levels.
constexpr int debugUnitDetailLevel = 2;
constexpr float boostRingColor[4] = {1.0f, 0.0f, 1.0f, 1.0f};
constexpr float boostedRingRadius = 1.0f;

bool recordMode() {
  return Config::getInstance().getBool("RecordMode", "false");
}

float truncatedHeight(float height) {
  return Shared::Util::truncateToDecimals(height, heightDecimals);
}

// A map position clamped into the map, at its cell's height.
Vec3f groundPoint(const Map &map, Vec2i pos) {
  // pos is a by-value copy, so the caller's position stays as it was. The clamp has to precede
  // getCell, because a command's or meeting position may lie off the map.
  map.clampPos(pos);
  return Vec3f(static_cast<float>(pos.x), truncatedHeight(map.getCell(pos)->getHeight()),
               static_cast<float>(pos.y));
}

Vec3f lifted(Vec3f pos) {
  pos.y += markLift;
  return pos;
}

}  // namespace

// Draws a flat, tapering arrow that grows more opaque towards its head. It sets colour and
// vertices only; blending and the other state come from the caller.
void Renderer::drawArrow(const Vec3f &from, const Vec3f &to, const Vec3f &color, float width) {
  if (recordMode()) return;
  const Vec3f d = to - from;
  const float length = d.length();
  if (length > arrowMaxLength) return;
  // Full strength up to length 20, then a linear fall to nothing at 25. A length of 22 gives 3 / 5
  // = 0.6, so the head is drawn with alpha 0.25 * 0.6 = 0.15.
  const float fade = Shared::Util::clamp((arrowMaxLength - length) / arrowFadeLength, 0.0f, 1.0f);
  // When both ends coincide, the zero direction avoids a division by zero; every vertex then falls
  // on one point and nothing shows.
  const Vec3f u = length > 0.0f ? d / length : Vec3f(0.0f, 0.0f, 0.0f);
  // The direction turned a quarter in the ground plane and left without a height, so both edges of
  // the arrow are level with each other.
  const Vec3f n(-u.z, 0.0f, u.x);
  const Vec3f back = u * (arrowBackFactor * width);
  // With width 0.3 the half-width is 0.25 at this end and 0.35 at the start.
  const Vec3f a1 = to + n * (width - arrowTaper) - back;
  const Vec3f a2 = to - n * (width - arrowTaper) - back;
  const Vec3f b1 = from + n * (width + arrowTaper);
  const Vec3f b2 = from - n * (width + arrowTaper);

  glBegin(GL_TRIANGLE_STRIP);
  for (int s = 0; s < arrowSegments; ++s) {
    // Runs 0, 1/3, 2/3, 1 from start to target and drives both position and alpha, so the tail is
    // fully transparent.
    const float f = static_cast<float>(s) / static_cast<float>(arrowSegments - 1);
    glColor4f(color.x, color.y, color.z, f * arrowMaxAlpha * fade);
    const Vec3f v1 = b1 + (a1 - b1) * f;
    const Vec3f v2 = b2 + (a2 - b2) * f;
    glVertex3fv(&v1.x);
    glVertex3fv(&v2.x);
  }
  glEnd();
  // The head sets no colour and keeps that of the last cross-section, the most opaque one. Its
  // base is the shaft's end widened by 0.3 on each side, and its tip passes the target by 0.3.
  const Vec3f h1 = a1 + n * arrowHeadSize;
  const Vec3f h2 = a2 - n * arrowHeadSize;
  const Vec3f tip = to + u * arrowHeadSize;
  glBegin(GL_TRIANGLES);
  glVertex3fv(&h1.x);
  glVertex3fv(&h2.x);
  glVertex3fv(&tip.x);
  glEnd();
  // The shaft's strip and the head.
  triangleCount += 2 * (arrowSegments - 1) + 1;
  pointCount += 2 * arrowSegments + 3;
}

// Expects pos already lifted, as renderSelectionEffects passes it; the boosted units' positions
// are lifted here.
void Renderer::renderBoostRings(const World &world, const Unit &unit, const Vec3f &pos,
                                float size) {
  const UnitAttackBoostEffectOriginator &origin = unit.getAttackBoostOriginator();
  if (origin.skillType == nullptr || !origin.skillType->isAttackBoostEnabled()) return;
  // Set once for the originator's ring and for those of all the boosted units below.
  glColor4fv(boostRingColor);
  drawGroundRing(pos, size, static_cast<float>(origin.skillType->getAttackBoost()->getRadius()),
                 ringThickness);
  for (const int id : origin.currentAttackBoostUnits) {
    const Unit *boosted = world.findUnitById(id);
    // The effect stores ids rather than pointers, so an id that no longer finds a unit is skipped.
    if (boosted == nullptr) continue;
    drawGroundRing(lifted(boosted->getCurrVectorFlat()),
                   static_cast<float>(boosted->getType()->getSize()), boostedRingRadius,
                   ringThickness);
  }
}

void Renderer::renderSelectionEffects() {
  if (RuntimeFlags::headless || game == nullptr || recordMode()) return;
  const World *world = game->getWorld();
  const Map &map = *world->getMap();
  const Gui *gui = game->getGui();
  const Selection *selection = game->getSelection();
  const int ownFaction = world->getThisFactionIndex();
  const int ownTeam = world->getThisTeamIndex();

  // Every early return stands above this call. A return added between here and the closing
  // glPopAttrib would leave the attribute stack unbalanced.
  beginGroundMarks();

  // A missing selection counts as zero, which is also what lets the single-unit part below use
  // selection without testing it again.
  const int selected = selection != nullptr ? selection->getCount() : 0;
  for (int i = 0; i < selected; ++i) {
    const Unit *unit = selection->getUnit(i);
    if (unit == nullptr) continue;
    const Vec3f pos = lifted(unit->getCurrVectorFlat());
    // Scales the ring's colour, so it darkens with damage: an own unit at half health gets green
    // 0.5, and one near zero is almost black.
    const float k = unit->getHpRatio();
    const bool own = unit->getFaction()->getIndex() == ownFaction;
    const Command *command = unit->getCommandSize() > 0 ? unit->getCurrentCommand() : nullptr;
    const bool building = command != nullptr && command->getCommandType() != nullptr &&
                          command->getCommandType()->getClass() == ccBuild;
    // Ownership is tested before the team, because own units belong to the own team too and would
    // otherwise turn yellow like allies. The debug case comes first as the narrower one: levels 3
    // contain bit 2 and pass, levels 1 do not.
    if (own && debugDisplayOn && (debugDisplayLevels & debugUnitDetailLevel) != 0 && building) {
      glColor4f(k, k, k, ringAlpha);
    } else if (own) {
      glColor4f(0.0f, k, 0.0f, ringAlpha);
    } else if (unit->getFaction()->getTeam() == ownTeam) {
      glColor4f(k, k, 0.0f, ringAlpha);
    } else {
      glColor4f(k, 0.0f, 0.0f, ringAlpha);
    }
    const float size = static_cast<float>(unit->getType()->getSize());
    drawGroundRing(pos, size, ringRadius, ringThickness);
    // Energy is shown for own units only, and only for types that have any. At half energy the
    // colour is (0.25, 0.5, 0.5).
    if (own && unit->getType()->getMaxEp() > 0) {
      const float e = unit->getEpRatio();
      glColor4f(0.5f * e, e, e, energyRingAlpha);
      drawGroundRing(pos, size, energyRingRadius, ringThickness);
    }
    if (debugDisplayOn) renderBoostRings(*world, *unit, pos, size);
  }

  const Object *resourceObject = gui != nullptr ? gui->getSelectedResourceObject() : nullptr;
  // Selected units take precedence: the resource ring appears only when none is selected.
  if (selected == 0 && resourceObject != nullptr && resourceObject->getResource() != nullptr) {
    const Resource *resource = resourceObject->getResource();
    const int full = resource->getType()->getDefResPerPatch();
    // Blue follows what is left of the patch, 250 of 1000 giving 0.25. A type with no default
    // amount gets 0 instead of a division by zero.
    const float b =
        full > 0 ? static_cast<float>(resource->getAmount()) / static_cast<float>(full) : 0.0f;
    glColor4f(0.1f, 0.1f, b, resourceRingAlpha);
    drawGroundRing(resourceObject->getPos(), resourceRingSize, ringRadius, ringThickness);
  }

  if (selected == 1 && selection->getUnit(0) != nullptr) {
    const Unit *unit = selection->getUnit(0);
    const Vec3f from = unit->getCurrVectorFlat();
    const Command *command = unit->getCommandSize() > 0 ? unit->getCurrentCommand() : nullptr;
    // Only commands whose type takes two clicks get an arrow. Yellow stays for the classes that
    // are neither move nor attack.
    if (focusArrows && command != nullptr && command->getCommandType() != nullptr &&
        command->getCommandType()->getClickCount() == cTwo) {
      const CommandClass kind = command->getCommandType()->getClass();
      Vec3f color(1.0f, 1.0f, 0.0f);
      if (kind == ccMove) color = Vec3f(0.0f, 1.0f, 0.0f);
      if (kind == ccAttack || kind == ccAttackStopped) color = Vec3f(1.0f, 0.0f, 0.0f);
      // A target unit wins over the command's position, and its current place is read on each
      // call, so the arrow follows a moving target.
      const Unit *target = command->getUnit();
      drawArrow(
          from,
          target != nullptr ? target->getCurrVectorFlat() : groundPoint(map, command->getPos()),
          color, arrowWidth);
    }
    // Independent of focusArrows and of the current command: an idle unit shows its meeting point
    // too.
    if (unit->getType()->getMeetingPoint()) {
      drawArrow(from, groundPoint(map, unit->getMeetingPos()), Vec3f(0.0f, 0.0f, 1.0f), arrowWidth);
    }
  }

  const Unit *highlighted = gui != nullptr ? gui->getHighlightedUnit() : nullptr;
  if (highlighted != nullptr && highlighted->getHighlight() > 0.0f) {
    // Serves as both alpha and radius, so the ring shrinks as it fades: 1 gives radius 0.9, 0.5
    // gives 0.7. Unlike the selection rings, allies are not told apart here.
    const float v = highlighted->getHighlight();
    if (highlighted->getFaction()->getIndex() == ownFaction) {
      glColor4f(0.0f, 1.0f, 0.0f, v);
    } else {
      glColor4f(1.0f, 0.0f, 0.0f, v);
    }
    drawGroundRing(lifted(highlighted->getCurrVectorFlat()),
                   static_cast<float>(highlighted->getType()->getSize()), 0.4f * v + 0.5f,
                   ringThickness);
  }
  const Object *highlightedObject = gui != nullptr ? gui->getHighlightedResourceObject() : nullptr;
  if (highlightedObject != nullptr && highlightedObject->getHighlight() > 0.0f) {
    const float v = highlightedObject->getHighlight();
    glColor4f(0.1f, 0.1f, 1.0f, v);
    drawGroundRing(lifted(highlightedObject->getPos()), resourceRingSize, 0.4f * v + 0.4f,
                   ringThickness);
  }
  // This method pushes no attributes itself; the pop pairs with beginGroundMarks.
  glPopAttrib();
}

// Headless and record mode return quietly, but a missing game, gui, cursor or map throws. All of
// these checks run before any GL state is pushed, so neither way out leaves a stack unbalanced.
void Renderer::renderMouse3d() {
  if (RuntimeFlags::headless || recordMode()) return;
  if (game == nullptr) {
    throw korvane_runtime_error(Shared::Util::formatText(
        KORVANE_LOCATION_LINE_AFTER_FORMAT " game == NULL", KORVANE_LOCATION_ARGS));
  }
  const Gui *gui = game->getGui();
  if (gui == nullptr) {
    throw korvane_runtime_error(Shared::Util::formatText(
        KORVANE_LOCATION_LINE_AFTER_FORMAT " game->getGui() == NULL", KORVANE_LOCATION_ARGS));
  }
  const Mouse3d *mouse3d = gui->getMouse3d();
  if (mouse3d == nullptr) {
    throw korvane_runtime_error(Shared::Util::formatText(KORVANE_LOCATION_LINE_AFTER_FORMAT
                                                         " game->getGui()->getMouse3d() == NULL",
                                                         KORVANE_LOCATION_ARGS));
  }
  // A missing world ends up as a null map and is reported by the same exception.
  const Map *map = game->getWorld() != nullptr ? game->getWorld()->getMap() : nullptr;
  if (map == nullptr) {
    throw korvane_runtime_error(Shared::Util::formatText(
        KORVANE_LOCATION_LINE_AFTER_FORMAT " map == NULL", KORVANE_LOCATION_ARGS));
  }
  // The position must be valid before going on, because the marker below reads its cell without
  // clamping.
  if (!(mouse3d->isEnabled() || gui->isPlacingBuilding()) || !gui->isValidPosObjWorld()) return;

  glMatrixMode(GL_MODELVIEW);
  // These groups cover the switches, depth function and mask, material and colour changed below.
  // The blend function is neither set nor saved here, so the one already current applies.
  glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_LIGHTING_BIT | GL_CURRENT_BIT);
  glEnable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_COLOR_MATERIAL);
  // The cursor is still tested against the scene's depth but writes none, so its translucent faces
  // cannot hide what is drawn later.
  glDepthMask(GL_FALSE);
  const Vec2i &pos = gui->getPosObjWorld();

  // This branch returns before glPushMatrix, so it pops the attributes only.
  if (gui->isPlacingBuilding()) {
    modelRenderer->begin(true, true, false, false, nullptr);
    renderGhostModel(gui->getBuilding(), pos, gui->getSelectedFacing());
    modelRenderer->end();
    glDisable(GL_COLOR_MATERIAL);
    glPopAttrib();
    return;
  }

  glPushMatrix();
  const float h = truncatedHeight(map->getCell(pos)->getHeight());
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  const Vec4f color(1.0f, 0.0f, 0.0f, 1.0f - mouse3d->getFade());
  glColor4fv(&color.x);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &color.x);
  // For a cell at height 5 the marker's origin is at 7. After the quarter turn about x, local z
  // points straight down, so the spin that follows is about the vertical.
  glTranslatef(static_cast<float>(pos.x), h + cursorLift, static_cast<float>(pos.y));
  // The marker points down at the cell.
  glRotatef(90.0f, 1.0f, 0.0f, 0.0f);
  glRotatef(mouse3d->getRot(), 0.0f, 0.0f, 1.0f);
  GLUquadricObj *quadric = gluNewQuadric();
  gluQuadricDrawStyle(quadric, GLU_FILL);
  // Each cone is a cylinder narrowing to radius 0, and the zero-height cylinder after it is the
  // flat cap closing its wide end.
  gluCylinder(quadric, cursorRadius, 0.0f, cursorHeight, cursorSides, 1);
  gluCylinder(quadric, cursorRadius, 0.0f, 0.0f, cursorSides, 1);
  // One unit further down. The second cone is 1 high and starts 1 above the ground, so its tip
  // meets the first one's at the cell.
  glTranslatef(0.0f, 0.0f, 1.0f);
  gluCylinder(quadric, cursorTopRadius, 0.0f, cursorTopHeight, cursorSides, 1);
  gluCylinder(quadric, cursorTopRadius, 0.0f, 0.0f, cursorSides, 1);
  gluDeleteQuadric(quadric);
  // Four cylinders of 4 quads make 32 triangles; each has two rings of 5 points, the first
  // repeated to close it, which makes 40.
  triangleCount += cursorCylinders * 2 * cursorSides;
  pointCount += cursorCylinders * 2 * (cursorSides + 1);
  glPopAttrib();
  // Relies on the matrix mode still being modelview; the attribute pop does not restore it, as the
  // transform group was not pushed.
  glPopMatrix();
}

}  // namespace Game
}  // namespace Vrell
