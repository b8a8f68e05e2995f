// The models of the core data: the menu's island scene, the intro's three models and the five
// figures of the about screen. All untextured, coloured by their materials, y up.
#include <string>
#include <utility>
#include <vector>

#include "core/core_content.h"
#include "toolkit/maths.h"
#include "toolkit/primitives.h"
#include "toolkit/v3d_writer.h"
#include "util/deterministic_math.h"

using namespace KorvaneContent;
namespace DetMath = Shared::Util::DetMath;

namespace KorvaneCore {

namespace {

// Frames of every animated core model: the menu scene, the intro models and the figures loop
// through them, so each motion below completes whole cycles in this many frames.
constexpr std::size_t loopFrames = 8;

float wave(std::size_t frame, float phase = 0) {
  return DetMath::sin(2.0f * pi * (static_cast<float>(frame) / loopFrames + phase));
}

Mesh coloured(Mesh mesh, const std::string &name, const Vec3f &diffuse) {
  mesh.name = name;
  mesh.material.diffuse = diffuse;
  mesh.material.specular = Vec3f(0.1f, 0.1f, 0.1f);
  mesh.material.specularPower = 8;
  return mesh;
}

Mesh placed(Mesh mesh, const Vec3f &at) {
  mesh.transform(Transform::translation(at));
  return mesh;
}

// A turn about an axis through point.
Transform about(const Vec3f &point, const Transform &turn) {
  return Transform::translation(point) * turn * Transform::translation(Vec3f(0, 0, 0) - point);
}

// Every mesh of a model takes the loop's frames, so that the model animates as one.
Model looped(std::vector<Mesh> meshes) {
  for (Mesh &mesh : meshes) {
    if (mesh.getFrameCount() == 1) mesh.setFrameCount(loopFrames);
  }
  return Model{std::move(meshes)};
}

// Four sails about a hub in the plane facing +z, turning a quarter of a turn over the loop (the
// sails look the same after a quarter, so the loop joins up).
Mesh sails(const Vec3f &hub, float length) {
  Mesh all;
  for (int arm = 0; arm < 4; ++arm) {
    Mesh sail = box(Vec3f(0.35f, length, 0.05f));
    sail.transform(Transform::rotationZ(90.0f * static_cast<float>(arm)) *
                   Transform::translation(Vec3f(0.12f, length / 2.0f + 0.15f, 0)));
    all.join(sail);
  }
  all.transform(Transform::translation(hub));
  all.animate(loopFrames, [&](std::size_t frame) {
    return about(hub, Transform::rotationZ(-90.0f * static_cast<float>(frame) / loopFrames));
  });
  return coloured(std::move(all), "sails", Vec3f(0.85f, 0.8f, 0.7f));
}

// A mill of a tapering white tower with a dark cap and turning sails, standing on y = 0.
std::vector<Mesh> mill(const Vec3f &at, float height) {
  std::vector<Mesh> parts;
  parts.push_back(coloured(
      placed(frustum(0.3f * height, 0.2f * height, height, 12), at + Vec3f(0, height / 2.0f, 0)),
      "mill_tower", Vec3f(0.9f, 0.88f, 0.82f)));
  parts.push_back(
      coloured(placed(cone(0.26f * height, 0.3f * height, 12), at + Vec3f(0, height * 1.15f, 0)),
               "mill_cap", Vec3f(0.35f, 0.22f, 0.16f)));
  parts.push_back(sails(at + Vec3f(0, height * 0.95f, 0.24f * height), height * 0.75f));
  return parts;
}

// The island of the menu scene: a sphere of islandRadius flattened to islandFlattening of its
// height, its centre islandDrop below the water line.
constexpr float islandRadius = 8.0f;
constexpr float islandFlattening = 0.25f;
constexpr float islandDrop = -0.6f;

float islandHeight(float x, float z) {
  const float across = islandRadius * islandRadius - x * x - z * z;
  return islandDrop + islandFlattening * DetMath::sqrt(across > 0 ? across : 0);
}

// Conifers standing on the island within radius of centre (x, z).
Mesh trees(Random &random, int count, float centreX, float centreZ, float radius) {
  Mesh all;
  for (int i = 0; i < count; ++i) {
    const float angle = random.uniform(0.0f, 360.0f);
    const float distance = random.uniform(0.3f, 1.0f) * radius;
    const float scale = random.uniform(0.7f, 1.2f);
    const float x = centreX + distance * DetMath::cos(radians(angle));
    const float z = centreZ + distance * DetMath::sin(radians(angle));
    // The cone's centre lies half its height above its base.
    Mesh crown = cone(0.7f * scale, 2.0f * scale, 8);
    crown.transform(Transform::translation(Vec3f(x, islandHeight(x, z) + 1.0f * scale, z)));
    all.join(crown);
  }
  return coloured(std::move(all), "trees", Vec3f(0.18f, 0.42f, 0.2f));
}

// The main menu's scene: a grassy island with a sandy shore, trees and a mill, and a ring of
// waves rolling around it.
void writeMenuScene(const std::string &folder, const Random &root) {
  Random random = root.derive("menu_main");
  std::vector<Mesh> meshes;
  Mesh island = sphere(islandRadius, 8, 16);
  island.transform(Transform::translation(Vec3f(0, islandDrop, 0)) *
                   Transform::scaling(Vec3f(1, islandFlattening, 1)));
  meshes.push_back(coloured(std::move(island), "island", Vec3f(0.36f, 0.56f, 0.26f)));
  meshes.push_back(coloured(placed(frustum(9.2f, 8.0f, 0.8f, 24), Vec3f(0, -0.3f, 0)), "shore",
                            Vec3f(0.86f, 0.78f, 0.55f)));
  meshes.push_back(trees(random, 9, -1.5f, 0.5f, 4.5f));
  for (Mesh &part : mill(Vec3f(2.0f, islandHeight(2.0f, -1.0f), -1.0f), 3.6f)) {
    meshes.push_back(std::move(part));
  }

  constexpr int waveCount = 16;
  Mesh waves;
  for (int i = 0; i < waveCount; ++i) {
    const float angle = 360.0f * static_cast<float>(i) / waveCount;
    Mesh crest = box(Vec3f(3.0f, 0.18f, 0.45f));
    // Along the shore: turned across the radius, out to it, round to its place.
    crest.transform(Transform::rotationY(angle) * Transform::translation(Vec3f(10.5f, 0, 0)) *
                    Transform::rotationY(90.0f));
    const float phase = static_cast<float>(i) / waveCount * 2.0f;
    crest.animate(loopFrames, [phase](std::size_t frame) {
      return Transform::translation(Vec3f(0, 0.15f * wave(frame, phase), 0));
    });
    waves.join(crest);
  }
  meshes.push_back(coloured(std::move(waves), "waves", Vec3f(0.75f, 0.86f, 0.92f)));
  writeV3d(folder + "main_model/menu_main.v3d", looped(std::move(meshes)));
}

// The intro: a lighthouse whose lamp turns, a sailing boat rocking on the swell and the mill.
void writeIntroModels(const std::string &folder) {
  {
    std::vector<Mesh> meshes;
    meshes.push_back(coloured(placed(frustum(1.0f, 0.6f, 5.0f, 12), Vec3f(0, 2.5f, 0)), "tower",
                              Vec3f(0.92f, 0.9f, 0.86f)));
    meshes.push_back(coloured(placed(frustum(1.02f, 0.9f, 0.8f, 12), Vec3f(0, 1.4f, 0)), "stripe",
                              Vec3f(0.75f, 0.15f, 0.12f)));
    meshes.push_back(coloured(placed(cone(0.8f, 0.8f, 12), Vec3f(0, 6.0f, 0)), "roof",
                              Vec3f(0.25f, 0.25f, 0.3f)));
    Mesh lamp = box(Vec3f(2.6f, 0.3f, 0.3f));
    lamp.transform(Transform::translation(Vec3f(0, 5.35f, 0)));
    lamp.animate(loopFrames, [](std::size_t frame) {
      return Transform::rotationY(180.0f * static_cast<float>(frame) / loopFrames);
    });
    lamp.material.opacity = 0.8f;
    meshes.push_back(coloured(std::move(lamp), "lamp", Vec3f(1.0f, 0.92f, 0.5f)));
    writeV3d(folder + "intro1.v3d", looped(std::move(meshes)));
  }
  {
    std::vector<Mesh> meshes;
    meshes.push_back(coloured(placed(box(Vec3f(1.2f, 0.6f, 3.6f)), Vec3f(0, 0.3f, 0)), "hull",
                              Vec3f(0.45f, 0.3f, 0.18f)));
    meshes.push_back(coloured(placed(cylinder(0.07f, 3.2f, 6), Vec3f(0, 2.2f, 0.2f)), "mast",
                              Vec3f(0.35f, 0.25f, 0.15f)));
    Mesh sail = box(Vec3f(0.04f, 2.2f, 1.6f));
    sail.transform(Transform::translation(Vec3f(0, 2.3f, -0.7f)));
    meshes.push_back(coloured(std::move(sail), "sail", Vec3f(0.92f, 0.9f, 0.8f)));
    for (Mesh &mesh : meshes) {
      mesh.animate(loopFrames, [](std::size_t frame) {
        return Transform::rotationZ(8.0f * wave(frame)) *
               Transform::rotationX(3.0f * wave(frame, 0.25f));
      });
    }
    writeV3d(folder + "intro2.v3d", Model{std::move(meshes)});
  }
  writeV3d(folder + "intro3.v3d", looped(mill(Vec3f(0, 0, 0), 4.0f)));
}

// What a figure carries in its right hand (the hand at the origin, the arm hanging along -y).
Mesh tool(int kind) {
  Mesh held;
  switch (kind) {
    case 0: {  // a worker's hammer
      held.join(placed(cylinder(0.03f, 0.6f, 6), Vec3f(0, -0.15f, 0)));
      held.join(placed(box(Vec3f(0.1f, 0.12f, 0.25f)), Vec3f(0, -0.45f, 0)));
      break;
    }
    case 1: {  // a halberd, taller than its bearer
      held.join(placed(cylinder(0.025f, 2.2f, 6), Vec3f(0, 0.4f, 0)));
      held.join(placed(box(Vec3f(0.04f, 0.3f, 0.3f)), Vec3f(0, 1.35f, 0.1f)));
      break;
    }
    case 2: {  // a sling with its stone
      held.join(placed(cylinder(0.01f, 0.4f, 4), Vec3f(0, -0.2f, 0)));
      held.join(placed(sphere(0.06f, 3, 6), Vec3f(0, -0.42f, 0)));
      break;
    }
    case 3: {  // a broad axe
      held.join(placed(cylinder(0.03f, 0.9f, 6), Vec3f(0, 0.1f, 0)));
      held.join(placed(box(Vec3f(0.04f, 0.3f, 0.22f)), Vec3f(0, 0.45f, 0.14f)));
      break;
    }
    default: {  // a crossbow
      held.join(placed(box(Vec3f(0.06f, 0.06f, 0.6f)), Vec3f(0, 0, 0.2f)));
      held.join(placed(box(Vec3f(0.6f, 0.04f, 0.04f)), Vec3f(0, 0, 0.45f)));
      break;
    }
  }
  return held;
}

// A standing figure about 1.7 units tall, facing +z, breathing and swaying its arms.
Model figure(int kind, const Vec3f &tunic) {
  const Vec3f skin(0.85f, 0.68f, 0.52f), trousers(0.3f, 0.26f, 0.22f);
  const auto breathe = [](float lift) {
    return [lift](std::size_t frame) {
      return Transform::translation(Vec3f(0, lift * (1.0f + wave(frame)), 0));
    };
  };
  std::vector<Mesh> meshes;
  Mesh legs;
  for (const float side : {-0.12f, 0.12f})
    legs.join(placed(box(Vec3f(0.16f, 0.8f, 0.18f)), Vec3f(side, 0.4f, 0)));
  meshes.push_back(coloured(std::move(legs), "legs", trousers));
  Mesh body = placed(frustum(0.22f, 0.3f, 0.6f, 10), Vec3f(0, 1.1f, 0));
  body.animate(loopFrames, breathe(0.012f));
  meshes.push_back(coloured(std::move(body), "body", tunic));
  Mesh head = placed(sphere(0.14f, 5, 10), Vec3f(0, 1.56f, 0));
  head.animate(loopFrames, breathe(0.015f));
  meshes.push_back(coloured(std::move(head), "head", skin));

  const Vec3f rightShoulder(0.34f, 1.36f, 0), leftShoulder(-0.34f, 1.36f, 0);
  const auto arm = [&](const Vec3f &shoulder, float phase, Mesh extra, const std::string &name,
                       const Vec3f &colour) {
    Mesh limb = placed(box(Vec3f(0.11f, 0.55f, 0.12f)), Vec3f(0, -0.27f, 0));
    limb.join(extra);
    limb.transform(Transform::translation(shoulder));
    limb.animate(loopFrames, [shoulder, phase](std::size_t frame) {
      return Transform::translation(Vec3f(0, 0.012f * (1.0f + wave(frame)), 0)) *
             about(shoulder, Transform::rotationX(4.0f * wave(frame, phase)));
    });
    return coloured(std::move(limb), name, colour);
  };
  meshes.push_back(arm(leftShoulder, 0.5f, Mesh(), "left_arm", tunic));
  Mesh held = tool(kind);
  held.transform(Transform::translation(Vec3f(0, -0.55f, 0.05f)));
  meshes.push_back(arm(rightShoulder, 0.0f, std::move(held), "right_arm", tunic));
  return Model{std::move(meshes)};
}

void writeFigures(const std::string &folder) {
  const Vec3f tunics[5] = {{0.55f, 0.4f, 0.22f},
                           {0.25f, 0.35f, 0.6f},
                           {0.3f, 0.5f, 0.3f},
                           {0.6f, 0.22f, 0.18f},
                           {0.45f, 0.3f, 0.5f}};
  for (int i = 0; i < 5; ++i) {
    writeV3d(folder + "character" + std::to_string(i) + ".v3d", figure(i, tunics[i]));
  }
}

}  // namespace

void writeCoreModels(const std::string &dataFolder, const Random &root) {
  const std::string menu = dataFolder + "core/menu/";
  writeMenuScene(menu, root);
  writeIntroModels(menu + "main_model/");
  writeFigures(menu + "about_models/");
}

}  // namespace KorvaneCore
