/*
 * Builds the animated meshes of the units and of the ore vein out of simple solids. unitModel
 * picks a builder by the unit's look; the builder collects a list of parts, each modelled around
 * its own pivot and tagged with a role, and assemble poses them frame by frame through a Rig and
 * joins them into one mesh. A Rig has two halves, a movement per role and a placement of the whole
 * model, both driven by a phase that assemble derives from the frame number. Transforms compose
 * from right to left, so the rightmost factor acts on the mesh first. Angles are in degrees, y
 * points up and the models face +z.
 */
#include "tideforge_models.h"

#include <functional>
#include <utility>
#include <vector>

#include "toolkit/maths.h"
#include "toolkit/primitives.h"
#include "util/deterministic_math.h"

namespace Tideforge {

using KorvaneContent::box;
using KorvaneContent::cone;
using KorvaneContent::cylinder;
using KorvaneContent::frustum;
using KorvaneContent::Mesh;
using KorvaneContent::Model;
using KorvaneContent::plane;
using KorvaneContent::sphere;
using KorvaneContent::Transform;
using KorvaneContent::Vec2f;
using KorvaneContent::Vec3f;

namespace {

// What a part does in an animation: its own turn about its pivot, chosen by the motion.
enum class Role {
  fixed,
  leftLeg,
  rightLeg,
  leftArm,
  rightArm,
  // The kite gives this role to its sail and long spar, so there it means a roll of the whole sail
  // and not the beat of one wing.
  leftWing,
  rightWing,
  // The roof or fire basket of a tower; it moves only while the tower attacks.
  top,
  flag,
  // Parts of a building that move while it trains, researches or morphs; in the other motions
  // buildingLocal leaves them at rest.
  pulse,
  // The trailing part of a flier: the kite's tail, or the wasp's abdomen and sting. The load of a
  // hauling worker is not one of these; figure adds it as a fixed part.
  cargo
};

// One rigid piece of a model. Because the mesh is drawn around the origin and moved to its pivot
// only after the role's turn, it swings about its joint; a mesh drawn at its final place would
// swing about the model's origin instead.
struct Part {
  // Built around its pivot (the origin), as it hangs at rest.
  Mesh mesh;
  // Where the joint sits in the resting model. Pieces that must swing as one need the same pivot
  // as well as the same role, like an arm and the tool in its hand.
  Vec3f pivot;
  Role role = Role::fixed;
};

// Takes degrees, like the rotations of Transform, so the motion formulas below can use one unit
// throughout.
float sinDeg(float degrees) {
  return Shared::Util::DetMath::sin(KorvaneContent::radians(degrees));
}

// A quarter of the texture with a margin, so that sampling never bleeds into the next area.
Mesh &paint(Mesh &mesh, Area area) {
  // Trim sits at (0.5, 0.5), team at (0.5, 0), main at (0, 0.5) and skin at (0, 0). For team the
  // coordinates run from 0.56 to 0.94 across and from 0.06 to 0.44 down: 0.06 + 0.38 + 0.06 fills
  // the half exactly, so a larger extent must come out of the margin.
  const float x = (area == Area::team || area == Area::trim) ? 0.5f : 0.0f;
  const float y = (area == Area::main || area == Area::trim) ? 0.5f : 0.0f;
  return mesh.mapTexCoords(Vec2f(x + 0.06f, y + 0.06f), Vec2f(0.38f, 0.38f));
}

// Works on its own copy, so the caller's mesh keeps its coordinates; paint changes the mesh it is
// given.
Mesh painted(Mesh mesh, Area area) {
  paint(mesh, area);
  return mesh;
}

// In a product A * B the mesh passes through B first. The halberd's spike shows it: the
// translation lifts it to y = 1.7, then rotationX(180) turns it over to y = -1.7 with its point
// down. Swapping the factors would leave it above the shoulder.
Mesh moved(Mesh mesh, const Transform &t) {
  mesh.transform(t);
  return mesh;
}

Transform at(float x, float y, float z) {
  return Transform::translation(Vec3f(x, y, z));
}

// Per frame: each role's turn about its pivot and the whole model's placement.
struct Rig {
  // The movement of a role around the part's own pivot, applied before the part is put in place.
  // Roles that a rig does not handle get the identity and stay still.
  std::function<Transform(Role, float phase)> local;
  // Moves the assembled model about its origin on the ground, after the parts are in place.
  std::function<Transform(float phase)> whole;
};

// Poses every part for all frames of the motion and joins them. Each part is animated with the
// same frame count before the join, so the frames of the joined mesh line up part by part.
Mesh assemble(const std::vector<Part> &parts, Motion motion, const Rig &rig) {
  const std::size_t frames = static_cast<std::size_t>(frameCountOf(motion));
  // Cycles run over their frames without repeating the first; one-way motions (dying, being
  // built) end on their last pose.
  const bool oneWay = motion == Motion::die || motion == Motion::beBuilt;
  const auto phaseOf = [&](std::size_t frame) {
    // A walk of 8 frames gets the phases 0, 1/8 up to 7/8, and the next loop supplies the pose of
    // phase 1. A death of 6 frames divides by 5 and gets 0, 0.2 up to 1. A one-way motion
    // therefore needs at least two frames, or the divisor is zero.
    const float span = static_cast<float>(oneWay ? frames - 1 : frames);
    return static_cast<float>(frame) / span;
  };
  Mesh joined;
  for (const Part &part : parts) {
    Mesh mesh = part.mesh;
    mesh.animate(frames, [&](std::size_t frame) {
      const float phase = phaseOf(frame);
      // Read from the right: turn about the joint, move to the pivot, then place the whole model.
      // Any other order would turn the part about the wrong point.
      return rig.whole(phase) * Transform::translation(part.pivot) * rig.local(part.role, phase);
    });
    // A mesh without frames means nothing has been joined yet, so the first part is taken over as
    // it is instead of being joined to an empty mesh.
    if (joined.getFrameCount() == 0) {
      joined = std::move(mesh);
    } else {
      joined.join(mesh);
    }
  }
  return joined;
}

// Figures

// A person about 1.6 high standing on the origin, facing +z. scale shrinks riders.
std::vector<Part> figureBody(float scale, bool helmet) {
  // Every size and every pivot is multiplied by the scale; a length left out would pull the limbs
  // off a small rider.
  const float s = scale;
  std::vector<Part> parts;
  // The box hangs from the hip: 0.7 long and lowered by half of that, with its pivot at y = 0.7,
  // so the foot just reaches the ground. The arms hang from the shoulder at y = 1.27 in the same
  // way.
  parts.push_back(
      {painted(moved(box(Vec3f(0.16f, 0.7f, 0.18f) * s), at(0, -0.35f * s, 0)), Area::trim),
       Vec3f(-0.11f * s, 0.7f * s, 0), Role::leftLeg});
  parts.push_back(
      {painted(moved(box(Vec3f(0.16f, 0.7f, 0.18f) * s), at(0, -0.35f * s, 0)), Area::trim),
       Vec3f(0.11f * s, 0.7f * s, 0), Role::rightLeg});
  // The tabard shows the team colour.
  parts.push_back({painted(box(Vec3f(0.42f, 0.6f, 0.26f) * s), Area::team), Vec3f(0, 1.0f * s, 0),
                   Role::fixed});
  parts.push_back(
      {painted(sphere(0.17f * s, 3, 6), Area::skin), Vec3f(0, 1.47f * s, 0), Role::fixed});
  if (helmet) {
    parts.push_back(
        {painted(cone(0.2f * s, 0.22f * s, 6), Area::main), Vec3f(0, 1.66f * s, 0), Role::fixed});
  }
  parts.push_back(
      {painted(moved(box(Vec3f(0.12f, 0.55f, 0.12f) * s), at(0, -0.27f * s, 0)), Area::skin),
       Vec3f(-0.28f * s, 1.27f * s, 0), Role::leftArm});
  parts.push_back(
      {painted(moved(box(Vec3f(0.12f, 0.55f, 0.12f) * s), at(0, -0.27f * s, 0)), Area::skin),
       Vec3f(0.28f * s, 1.27f * s, 0), Role::rightArm});
  return parts;
}

// What the right hand holds, built from the shoulder down the arm and out of the hand (-y).
Mesh heldItem(const UnitArt &unit) {
  // Anything but this exact name gets the emberkin's shapes, here and in the building parts below.
  const bool brine = unit.faction == "brinefolk";
  Mesh item;
  switch (unit.look) {
    case Look::worker: {
      // A pick for the delvers, a mallet for the tinkers.
      item = painted(moved(box(Vec3f(0.05f, 0.6f, 0.05f)), at(0, -0.7f, 0)), Area::skin);
      Mesh head = brine ? box(Vec3f(0.12f, 0.12f, 0.26f)) : box(Vec3f(0.06f, 0.06f, 0.42f));
      item.join(painted(moved(head, at(0, -0.98f, 0.02f)), Area::main));
      break;
    }
    case Look::swordsman:
      if (brine) {
        // A halberd: a long shaft with an axe blade and a spike.
        item = painted(moved(box(Vec3f(0.05f, 1.7f, 0.05f)), at(0, -0.75f, 0)), Area::skin);
        item.join(painted(moved(box(Vec3f(0.03f, 0.3f, 0.28f)), at(0, -1.45f, 0.14f)), Area::main));
        item.join(
            painted(moved(cone(0.05f, 0.2f, 4),
                          Transform::rotationX(180) * Transform::translation(Vec3f(0, 1.7f, 0))),
                    Area::main));
      } else {
        // A broad axe.
        item = painted(moved(box(Vec3f(0.06f, 0.8f, 0.06f)), at(0, -0.6f, 0)), Area::skin);
        item.join(painted(moved(box(Vec3f(0.04f, 0.36f, 0.34f)), at(0, -0.9f, 0.18f)), Area::main));
      }
      break;
    case Look::thrower:
      if (brine) {
        // A sling: two cords and the pouch.
        item = painted(moved(box(Vec3f(0.02f, 0.5f, 0.02f)), at(0, -0.7f, 0)), Area::trim);
        item.join(painted(moved(sphere(0.06f, 2, 5), at(0, -0.97f, 0)), Area::main));
      } else {
        // A crossbow held out along the arm.
        item = painted(moved(box(Vec3f(0.07f, 0.07f, 0.6f)), at(0, -0.55f, 0.2f)), Area::skin);
        item.join(painted(moved(box(Vec3f(0.7f, 0.04f, 0.05f)), at(0, -0.55f, 0.45f)), Area::main));
      }
      break;
    // Other looks hold nothing and get an empty mesh; unitModel sends only the three looks above
    // to figure.
    default:
      break;
  }
  return item;
}

// A full sine wave over the phase, starting and ending at zero so that a cycle closes without a
// jump. Four frames give 0, 1, 0, -1.
float cycle(float phase) {
  return sinDeg(360.0f * phase);
}

// The figure's turns for each motion; phase runs 0..1 over the animation.
Transform figureLocal(Motion motion, Role role, float phase) {
  const float s = cycle(phase);
  float angle = 0;
  switch (motion) {
    case Motion::stop:
      if (role == Role::leftArm || role == Role::rightArm) angle = 3 * s;
      break;
    case Motion::walk:
      // Opposite signs make the legs alternate, and each arm swings against the leg of its own
      // side. A negative angle brings a hanging limb forward.
      if (role == Role::leftLeg) angle = 28 * s;
      if (role == Role::rightLeg) angle = -28 * s;
      if (role == Role::leftArm) angle = -20 * s;
      if (role == Role::rightArm) angle = 20 * s;
      break;
    case Motion::haul:
      if (role == Role::leftLeg) angle = 22 * s;
      if (role == Role::rightLeg) angle = -22 * s;
      // Both arms stay up and forward to hold the load that figure adds in front of the head.
      if (role == Role::leftArm || role == Role::rightArm) angle = -150;
      break;
    case Motion::attack:
      // From raised overhead, down and through. The last of the 6 frames has phase 5/6 and reaches
      // about -8 degrees, not the +20 of phase 1; the next loop starts again from -150.
      if (role == Role::rightArm) angle = -150 + 170 * phase;
      if (role == Role::leftArm) angle = -20;
      if (role == Role::leftLeg) angle = -15;
      break;
    case Motion::harvest:
      if (role == Role::leftArm || role == Role::rightArm) angle = -140 + 120 * phase;
      break;
    case Motion::build: {
      // Half a wave, so the hammer arm comes back by the same path: -110 at the start, -20 at
      // phase 0.5 and -65 in the last frame.
      const float beat = cycle(phase * 0.5f);
      if (role == Role::rightArm) angle = -110 + 90 * beat;
      if (role == Role::leftArm) angle = -35;
      break;
    }
    case Motion::repair:
      if (role == Role::rightArm) angle = -70 + 30 * sinDeg(720.0f * phase);
      if (role == Role::leftArm) angle = -50;
      if (role == Role::leftLeg) angle = -60;
      break;
    case Motion::die:
      if (role == Role::leftArm) angle = -40 * phase;
      if (role == Role::rightArm) angle = -70 * phase;
      break;
    default:
      break;
  }
  return Transform::rotationX(angle);
}

Transform figureWhole(Motion motion, float phase) {
  // Squared below for walking and hauling, this gives two rises a cycle, one for each step, and
  // never a value under zero that would push the feet into the ground.
  const float s = cycle(phase);
  switch (motion) {
    case Motion::stop:
      return at(0, 0.01f * s, 0);
    case Motion::walk:
      return at(0, 0.03f * s * s, 0);
    case Motion::haul:
      return at(0, 0.02f * s * s, 0) * Transform::rotationX(6);
    case Motion::attack:
      return Transform::rotationX(10 * phase);
    case Motion::harvest:
      return Transform::rotationX(18 * phase);
    case Motion::build:
      return Transform::rotationX(12);
    case Motion::repair:
      return at(0, -0.12f, 0) * Transform::rotationX(20);
    case Motion::die:
      // Falls backwards, flat on the ground by the last frame.
      return at(0, 0.1f * phase, -0.1f * phase) * Transform::rotationX(-88 * phase);
    default:
      return Transform();
  }
}

Mesh figure(const UnitArt &unit, Motion motion) {
  std::vector<Part> parts = figureBody(1, unit.look == Look::swordsman);
  // The pivot repeats the right shoulder of figureBody at scale 1. If the shoulder moves there, it
  // must move here too, or the tool leaves the hand during a swing.
  parts.push_back({heldItem(unit), Vec3f(0.28f, 1.27f, 0), Role::rightArm});
  if (motion == Motion::haul) {
    parts.push_back(
        {painted(box(Vec3f(0.4f, 0.3f, 0.3f)), Area::trim), Vec3f(0, 1.5f, 0.35f), Role::fixed});
  }
  return assemble(parts, motion,
                  Rig{[motion](Role role, float phase) { return figureLocal(motion, role, phase); },
                      [motion](float phase) { return figureWhole(motion, phase); }});
}

// Fliers: the whole craft bobs in the air and the wings beat; they dive to attack and spin down
// when they die.
Transform flierWhole(Motion motion, float phase) {
  const float s = cycle(phase);
  switch (motion) {
    case Motion::stop:
      return at(0, 0.05f * s, 0);
    case Motion::walk:
      return at(0, 0.08f * s, 0) * Transform::rotationX(8);
    case Motion::attack:
      // Half a wave: level at the start, 25 degrees nose down at phase 0.5, then level again. The
      // turn is about the origin on the ground and not about the craft, so a point 1.2 above it
      // also moves about 0.5 forward and sinks to about 1.09.
      return Transform::rotationX(25 * sinDeg(180.0f * phase));
    case Motion::die:
      // The roll acts first, then the spin about the vertical axis, then the fall, so the craft
      // sinks straight down while it tumbles.
      return at(0, -1.2f * phase, 0) * Transform::rotationY(300 * phase) *
             Transform::rotationZ(50 * phase);
    default:
      return Transform();
  }
}

Mesh kite(const UnitArt &unit, Motion motion) {
  std::vector<Part> parts;
  // The sail, a flat diamond in the team colour, tipped up at the front.
  Mesh sail =
      moved(box(Vec3f(1.1f, 0.04f, 1.1f)), Transform::rotationX(-15) * Transform::rotationY(45));
  parts.push_back({painted(sail, Area::team), Vec3f(0, 1.4f, 0), Role::leftWing});
  // The spars and the tail.
  parts.push_back(
      {painted(box(Vec3f(0.05f, 0.05f, 1.6f)), Area::skin), Vec3f(0, 1.42f, 0), Role::leftWing});
  parts.push_back({painted(moved(box(Vec3f(0.04f, 0.04f, 0.9f)), at(0, 0, -0.45f)), Area::main),
                   Vec3f(0, 1.3f, -0.7f), Role::cargo});
  // The rider hangs below on a harness.
  for (Part part : figureBody(0.55f, false)) {
    // Lifts the rider's joints without touching the meshes. The scaled shoulder lands at about
    // (0.15, 0.95, 0), since 1.27 * 0.55 + 0.25 is 0.95, and the darts below use that point as
    // their pivot to follow the throwing arm.
    part.pivot = part.pivot + Vec3f(0, 0.25f, 0);
    if (part.role == Role::leftLeg || part.role == Role::rightLeg) part.role = Role::fixed;
    parts.push_back(std::move(part));
  }
  parts.push_back({painted(moved(box(Vec3f(0.03f, 0.5f, 0.03f)), at(0, -0.25f, 0)), Area::trim),
                   Vec3f(0, 1.4f, 0), Role::fixed});
  // The rider's darts.
  parts.push_back({painted(moved(box(Vec3f(0.02f, 0.35f, 0.02f)), at(0, -0.4f, 0)), Area::main),
                   Vec3f(0.15f, 0.95f, 0), Role::rightArm});
  const Rig rig{[motion](Role role, float phase) {
                  const float s = cycle(phase);
                  // The sail and the spar share this role and nearly the same pivot, so they roll
                  // together.
                  if (role == Role::leftWing) return Transform::rotationZ(4 * s);
                  if (role == Role::cargo) return Transform::rotationY(15 * s);
                  if (role == Role::rightArm && motion == Motion::attack) {
                    return Transform::rotationX(-160 + 180 * phase);
                  }
                  return Transform();
                },
                [motion](float phase) { return flierWhole(motion, phase); }};
  (void)unit;
  return assemble(parts, motion, rig);
}

Mesh wasp(const UnitArt &unit, Motion motion) {
  std::vector<Part> parts;
  parts.push_back(
      {painted(moved(sphere(0.22f, 4, 7), Transform::scaling(Vec3f(1, 0.9f, 1.2f))), Area::main),
       Vec3f(0, 1.2f, 0.1f), Role::fixed});
  parts.push_back({painted(sphere(0.16f, 3, 6), Area::main), Vec3f(0, 1.25f, 0.42f), Role::fixed});
  // The striped abdomen (the stripes are the team colour) with its sting, curling under to
  // strike.
  Mesh abdomen =
      moved(sphere(0.25f, 4, 7), Transform::scaling(Vec3f(0.9f, 0.85f, 1.6f)) * at(0, 0, -0.25f));
  Mesh sting = moved(cone(0.06f, 0.25f, 5), at(0, 0, -0.75f) * Transform::rotationX(-90));
  // The abdomen was shifted back by 0.25 and then stretched by 1.6, which puts its centre at z =
  // -0.4 with a half length of 0.4. Its front end thus lies on the pivot, where it meets the body,
  // and the sting uses the same pivot and role to stay attached.
  parts.push_back({painted(abdomen, Area::team), Vec3f(0, 1.2f, -0.15f), Role::cargo});
  parts.push_back({painted(sting, Area::trim), Vec3f(0, 1.2f, -0.15f), Role::cargo});
  // Two pairs of thin wings.
  for (const float side : {-1.0f, 1.0f}) {
    // Each pass adds the wing and the two legs of one side. The wing is 0.7 wide and shifted
    // outwards by half of that, so its inner edge lies on the pivot and acts as the hinge.
    Mesh wing = painted(moved(box(Vec3f(0.7f, 0.02f, 0.28f)), at(0.35f * side, 0, 0)), Area::skin);
    parts.push_back(
        {wing, Vec3f(0.12f * side, 1.38f, 0.1f), side < 0 ? Role::leftWing : Role::rightWing});
    // Legs hanging below.
    for (const float z : {0.0f, 0.2f}) {
      parts.push_back({painted(moved(box(Vec3f(0.03f, 0.3f, 0.03f)), at(0, -0.15f, 0)), Area::trim),
                       Vec3f(0.12f * side, 1.05f, z), Role::fixed});
    }
  }
  const Rig rig{[motion](Role role, float phase) {
                  // Wings beat twice a cycle; they fold when the wasp dies.
                  const float beat =
                      motion == Motion::die ? 10 * (1 - phase) : 35 * sinDeg(720.0f * phase);
                  if (role == Role::leftWing) return Transform::rotationZ(beat);
                  // The opposite sign mirrors the left wing, so both tips go up and down together.
                  if (role == Role::rightWing) return Transform::rotationZ(-beat);
                  if (role == Role::cargo && motion == Motion::attack) {
                    return Transform::rotationX(60 * sinDeg(180.0f * phase));
                  }
                  return Transform();
                },
                [motion](float phase) { return flierWhole(motion, phase); }};
  (void)unit;
  return assemble(parts, motion, rig);
}

// Buildings

std::vector<Part> towerParts(const UnitArt &unit, float height, float radius) {
  const bool brine = unit.faction == "brinefolk";
  std::vector<Part> parts;
  // Height and radius set the whole tower: whatever sits on top is placed relative to height, so
  // the small and the great tower share this code.
  parts.push_back(
      {painted(moved(frustum(radius, radius * 0.8f, height, 8), at(0, height / 2, 0)), Area::main),
       Vec3f(0, 0, 0), Role::fixed});
  if (brine) {
    // A timber lookout platform under a pointed roof in the team colour.
    parts.push_back(
        {painted(cylinder(radius * 1.1f, 0.2f, 8), Area::trim), Vec3f(0, height, 0), Role::fixed});
    parts.push_back({painted(moved(cone(radius * 1.15f, 0.9f, 8), at(0, 0.45f, 0)), Area::team),
                     Vec3f(0, height + 0.1f, 0), Role::top});
  } else {
    // A fire basket on top: a bowl and its glowing coals.
    parts.push_back(
        {painted(moved(frustum(radius * 0.6f, radius * 1.1f, 0.4f, 8), at(0, 0.2f, 0)), Area::team),
         Vec3f(0, height, 0), Role::top});
    parts.push_back({painted(sphere(radius * 0.55f, 3, 7), Area::trim), Vec3f(0, height + 0.45f, 0),
                     Role::pulse});
  }
  // Shifted by half its width, so that the flag swings about the edge at the pole and not about
  // its middle. The hall's and the store's flags are built alike.
  parts.push_back({painted(moved(box(Vec3f(0.5f, 0.3f, 0.02f)), at(0.25f, 0, 0)), Area::team),
                   Vec3f(0.05f, height + 0.9f, 0), Role::flag});
  parts.push_back({painted(moved(box(Vec3f(0.03f, 0.6f, 0.03f)), at(0, 0.3f, 0)), Area::skin),
                   Vec3f(0, height + 0.6f, 0), Role::fixed});
  return parts;
}

std::vector<Part> hallParts(const UnitArt &unit) {
  const bool brine = unit.faction == "brinefolk";
  std::vector<Part> parts;
  parts.push_back({painted(moved(box(Vec3f(2.6f, 1.4f, 2.2f)), at(0, 0.7f, 0)), Area::main),
                   Vec3f(0, 0, 0), Role::fixed});
  // The roof: a long pitched one for the moot hall, a low dome for the hearth hall.
  Mesh roof = brine ? moved(cone(1.9f, 1.2f, 4), Transform::scaling(Vec3f(1, 1, 0.8f)) *
                                                     Transform::rotationY(45) * at(0, 0.6f, 0))
                    : moved(sphere(1.45f, 4, 8), Transform::scaling(Vec3f(1, 0.55f, 0.95f)));
  // The four-sided roof is turned by 45 degrees before it is squashed along z, so the squash
  // follows the walls and not a diagonal. The lower half of the dome is hidden inside the walls.
  parts.push_back({painted(roof, Area::team), Vec3f(0, 1.4f, 0), Role::fixed});
  // The wall ends at z = 1.1 and the door is 0.05 thick around 1.11, so it stands out by 0.035
  // instead of sharing a plane with the wall.
  parts.push_back(
      {painted(box(Vec3f(0.6f, 0.9f, 0.05f)), Area::trim), Vec3f(0, 0.45f, 1.11f), Role::pulse});
  parts.push_back({painted(moved(cylinder(0.16f, 1.0f, 6), at(0, 0.5f, 0)), Area::skin),
                   Vec3f(0.8f, 1.6f, -0.5f), Role::pulse});
  parts.push_back({painted(moved(box(Vec3f(0.6f, 0.35f, 0.02f)), at(0.3f, 0, 0)), Area::team),
                   Vec3f(-0.9f, 2.9f, 0), Role::flag});
  parts.push_back({painted(moved(box(Vec3f(0.04f, 1.6f, 0.04f)), at(0, 0.8f, 0)), Area::skin),
                   Vec3f(-0.95f, 1.4f, 0), Role::fixed});
  return parts;
}

std::vector<Part> workshopParts(const UnitArt &unit) {
  const bool brine = unit.faction == "brinefolk";
  std::vector<Part> parts;
  parts.push_back({painted(moved(box(Vec3f(2.4f, 1.1f, 1.8f)), at(0, 0.55f, 0)), Area::main),
                   Vec3f(0, 0, 0), Role::fixed});
  parts.push_back({painted(moved(box(Vec3f(2.6f, 0.15f, 2.0f)), at(0, 0.07f, 0)), Area::team),
                   Vec3f(0, 1.1f, 0), Role::fixed});
  if (brine) {
    // The drill yard's fence of posts and its training dummy.
    for (int i = 0; i < 4; ++i) {
      // Posts at -1.05, -0.35, 0.35 and 1.05, even on both sides of the middle.
      const float x = -1.05f + 0.7f * static_cast<float>(i);
      parts.push_back({painted(moved(box(Vec3f(0.1f, 0.6f, 0.1f)), at(0, 0.3f, 0)), Area::skin),
                       Vec3f(x, 0, 1.3f), Role::fixed});
    }
    parts.push_back({painted(moved(cylinder(0.12f, 0.9f, 6), at(0, 0.45f, 0)), Area::trim),
                     Vec3f(0.7f, 0, 1.05f), Role::pulse});
  } else {
    // The forge's chimney and anvil.
    parts.push_back({painted(moved(frustum(0.3f, 0.2f, 1.2f, 6), at(0, 0.6f, 0)), Area::skin),
                     Vec3f(0.7f, 1.2f, -0.4f), Role::pulse});
    parts.push_back({painted(box(Vec3f(0.4f, 0.3f, 0.25f)), Area::trim), Vec3f(-0.6f, 0.15f, 1.2f),
                     Role::pulse});
  }
  return parts;
}

std::vector<Part> storeParts(const UnitArt &unit) {
  const bool brine = unit.faction == "brinefolk";
  std::vector<Part> parts;
  if (brine) {
    parts.push_back({painted(moved(box(Vec3f(1.6f, 1.0f, 1.4f)), at(0, 0.5f, 0)), Area::main),
                     Vec3f(0, 0, 0), Role::fixed});
    parts.push_back(
        {painted(moved(cone(1.2f, 0.6f, 4), Transform::rotationY(45) * at(0, 0.3f, 0)), Area::team),
         Vec3f(0, 1.0f, 0), Role::fixed});
    // Barrels by the door.
    for (const float x : {-0.5f, 0.0f}) {
      parts.push_back({painted(moved(cylinder(0.18f, 0.4f, 6), at(0, 0.2f, 0)), Area::trim),
                       Vec3f(x, 0, 0.95f), Role::fixed});
    }
  } else {
    // A cellar: a low mound with a stone doorway.
    parts.push_back(
        {painted(moved(sphere(1.0f, 4, 8), Transform::scaling(Vec3f(1, 0.5f, 1))), Area::main),
         Vec3f(0, 0, 0), Role::fixed});
    parts.push_back(
        {painted(box(Vec3f(0.7f, 0.6f, 0.3f)), Area::team), Vec3f(0, 0.3f, 0.85f), Role::fixed});
  }
  parts.push_back({painted(moved(box(Vec3f(0.4f, 0.25f, 0.02f)), at(0.2f, 0, 0)), Area::team),
                   Vec3f(0.6f, 1.5f, 0.5f), Role::flag});
  return parts;
}

std::vector<Part> farmParts(const UnitArt &unit) {
  const bool brine = unit.faction == "brinefolk";
  std::vector<Part> parts;
  // Rows of crops (grain on the terraces, caps in the grotto) on their beds.
  for (int row = 0; row < 3; ++row) {
    const float z = -0.7f + 0.7f * static_cast<float>(row);
    // Each row lies 0.12 higher than the one in front or behind with the lower number, which makes
    // the terraces: the bed tops are at 0.12, 0.24 and 0.36.
    parts.push_back({painted(moved(box(Vec3f(1.8f, 0.12f, 0.5f)), at(0, 0.06f, 0)), Area::main),
                     Vec3f(0, 0.12f * static_cast<float>(row), z), Role::fixed});
    for (int i = 0; i < 3; ++i) {
      const float x = -0.6f + 0.6f * static_cast<float>(i);
      Mesh crop = brine ? moved(cone(0.12f, 0.4f, 4), at(0, 0.2f, 0))
                        : moved(sphere(0.16f, 2, 5),
                                Transform::scaling(Vec3f(1, 0.6f, 1)) * at(0, 0.25f, 0));
      // The pivot is the top of this row's bed, so the heights here and in the bed above must
      // change together. The cap's own lift of 0.25 is scaled along with it and comes out as 0.15.
      parts.push_back({painted(crop, Area::trim),
                       Vec3f(x, 0.12f + 0.12f * static_cast<float>(row), z), Role::pulse});
    }
  }
  parts.push_back({painted(moved(box(Vec3f(0.5f, 0.5f, 0.5f)), at(0, 0.25f, 0)), Area::team),
                   Vec3f(0.95f, 0, 0.95f), Role::fixed});
  return parts;
}

std::vector<Part> houseParts(const UnitArt &unit) {
  const bool brine = unit.faction == "brinefolk";
  std::vector<Part> parts;
  if (brine) {
    // A hut on four stilts above the tide line.
    for (const float x : {-0.5f, 0.5f}) {
      for (const float z : {-0.45f, 0.45f}) {
        parts.push_back({painted(moved(cylinder(0.07f, 0.7f, 5), at(0, 0.35f, 0)), Area::skin),
                         Vec3f(x, 0, z), Role::fixed});
      }
    }
    parts.push_back({painted(moved(box(Vec3f(1.3f, 0.7f, 1.1f)), at(0, 0.35f, 0)), Area::main),
                     Vec3f(0, 0.7f, 0), Role::fixed});
    parts.push_back(
        {painted(moved(cone(1.0f, 0.6f, 4), Transform::rotationY(45) * at(0, 0.3f, 0)), Area::team),
         Vec3f(0, 1.4f, 0), Role::fixed});
  } else {
    // A burrow: a grassy hump with a round door and a chimney pipe.
    parts.push_back(
        {painted(moved(sphere(0.9f, 4, 8), Transform::scaling(Vec3f(1.1f, 0.6f, 1))), Area::main),
         Vec3f(0, 0, 0), Role::fixed});
    parts.push_back({painted(moved(cylinder(0.3f, 0.1f, 8), Transform::rotationX(90)), Area::team),
                     Vec3f(0, 0.3f, 0.95f), Role::fixed});
    parts.push_back({painted(moved(cylinder(0.08f, 0.4f, 5), at(0, 0.2f, 0)), Area::skin),
                     Vec3f(0.3f, 0.45f, -0.2f), Role::pulse});
  }
  return parts;
}

// Chosen by role first and then by motion, unlike figureLocal: flags wave in every motion, while
// the other roles react to a few.
Transform buildingLocal(Motion motion, Role role, float phase) {
  const float s = cycle(phase);
  switch (role) {
    case Role::flag:
      return Transform::rotationY(12 * s);
    case Role::pulse:
      // Research bobs where training swells: a producer's two animations must tell apart.
      if (motion == Motion::upgrade) return at(0, 0.15f * s * s, 0);
      if (motion == Motion::produce || motion == Motion::morph) {
        // Swells about the part's pivot, so a chimney with its pivot at the base grows upwards
        // from there. The four frames give the scales 1, 1.12, 1 and 1.12.
        return Transform::scaling(1.0f + 0.12f * s * s);
      }
      return Transform();
    case Role::top:
      // A short recoil: the top dips by 0.12 at phase 0.5, the fourth of six frames, and rises
      // again.
      if (motion == Motion::attack) return at(0, -0.12f * sinDeg(180.0f * phase), 0);
      return Transform();
    default:
      return Transform();
  }
}

Transform buildingWhole(Motion motion, float phase) {
  switch (motion) {
    case Motion::beBuilt:
      // Rises from its footing; the first frame is a fifth of its height.
      return Transform::scaling(Vec3f(1, 0.2f + 0.8f * phase, 1));
    case Motion::die:
      // Halves the height first, then leans, then sinks by 0.8. Scaling after the lean would skew
      // the walls.
      return at(0, -0.8f * phase, 0) * Transform::rotationZ(12 * phase) *
             Transform::scaling(Vec3f(1, 1 - 0.5f * phase, 1));
    // Not a one-way motion, so its four frames stop at phase 0.75 and a height of 1.225, short of
    // the full 1.3.
    case Motion::morph:
      return Transform::scaling(Vec3f(1, 1 + 0.3f * phase, 1));
    default:
      return Transform();
  }
}

Mesh building(const UnitArt &unit, Motion motion) {
  std::vector<Part> parts;
  switch (unit.look) {
    case Look::tower:
      parts = towerParts(unit, 2.2f, 0.7f);
      break;
    case Look::greatTower:
      parts = towerParts(unit, 3.2f, 1.0f);
      // Four buttresses.
      for (const float angle : {0.0f, 90.0f, 180.0f, 270.0f}) {
        // Moved outwards first and then turned around the tower's axis; the other order would turn
        // each box on the spot and stack all four on one side.
        parts.push_back({painted(moved(box(Vec3f(0.35f, 1.4f, 0.35f)),
                                       Transform::rotationY(angle) * at(0, 0.7f, 1.0f)),
                                 Area::trim),
                         Vec3f(0, 0, 0), Role::fixed});
      }
      break;
    case Look::hall:
      parts = hallParts(unit);
      break;
    case Look::workshop:
      parts = workshopParts(unit);
      break;
    case Look::store:
      parts = storeParts(unit);
      break;
    case Look::farm:
      parts = farmParts(unit);
      break;
    // Houses land here, and so would any look without a case of its own.
    default:
      parts = houseParts(unit);
      break;
  }
  return assemble(
      parts, motion,
      Rig{[motion](Role role, float phase) { return buildingLocal(motion, role, phase); },
          [motion](float phase) { return buildingWhole(motion, phase); }});
}

}  // namespace

// Name, material and texture are set after the parts are joined, once for the whole mesh. Only the
// texture's name is stored; the image is not touched here.
Model unitModel(const UnitArt &unit, Motion motion, const std::string &textureName) {
  Mesh mesh;
  switch (unit.look) {
    case Look::worker:
    case Look::swordsman:
    case Look::thrower:
      mesh = figure(unit, motion);
      break;
    case Look::kite:
      mesh = kite(unit, motion);
      break;
    case Look::wasp:
      mesh = wasp(unit, motion);
      break;
    // Every look that is neither a figure nor a flier counts as a building, so a new mobile look
    // needs its own case above.
    default:
      mesh = building(unit, motion);
      break;
  }
  mesh.name = unit.name;
  mesh.material.diffuse = Vec3f(1, 1, 1);
  mesh.material.specular = Vec3f(0.2f, 0.2f, 0.2f);
  mesh.material.specularPower = 8;
  // Goes with the clear quarter of the texture: the parts painted with Area::team are the ones
  // that show the team colour.
  mesh.material.customColor = true;
  mesh.textures[0] = textureName;
  return Model{{std::move(mesh)}};
}

// Joins still meshes without a Rig. The stones are not painted, so they keep the sphere's own
// texture coordinates and are not confined to a quarter of the picture.
Model oreVeinModel(const std::string &textureName) {
  // Stones placed by hand so that the deposit reads as one heap.
  const struct {
    float x, z, radius, squash;
  } stones[] = {{0, 0, 0.55f, 0.7f},
                {0.5f, 0.3f, 0.35f, 0.8f},
                {-0.45f, 0.25f, 0.4f, 0.6f},
                {0.1f, -0.5f, 0.3f, 0.9f}};
  Mesh heap;
  for (const auto &stone : stones) {
    // Squashed first, then lifted by 0.6 of its half height, which leaves the foot of each stone
    // in the ground. The first has a half height of 0.55 * 0.7 = 0.385 and its centre at 0.231, so
    // it reaches 0.154 below the surface.
    Mesh piece =
        moved(sphere(stone.radius, 3, 6), at(stone.x, stone.radius * stone.squash * 0.6f, stone.z) *
                                              Transform::scaling(Vec3f(1, stone.squash, 1)));
    if (heap.getFrameCount() == 0) {
      heap = std::move(piece);
    } else {
      heap.join(piece);
    }
  }
  heap.name = "ore_vein";
  heap.material.specular = Vec3f(0.5f, 0.5f, 0.5f);
  heap.material.specularPower = 24;
  heap.textures[0] = textureName;
  return Model{{std::move(heap)}};
}

}  // namespace Tideforge
