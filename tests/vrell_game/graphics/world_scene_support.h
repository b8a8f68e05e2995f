// A small running world for the tests of the renderer's 3D pass: a flat map of surface cells,
// each with its terrain texture, a fog-of-war texture, the meadow tileset's light and fog, factions
// with team textures, unit types whose skills show cube models written by the content toolkit,
// units and map objects placed by the test, and the camera's pose and quad. Models, textures and
// the fog texture exist only when the renderer has a display; headless the same scene holds
// their places with nothing.
#pragma once

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "game/game_3d_pass.h"
#include "game/game_camera.h"
#include "graphics/model.h"
#include "graphics/particle_attributes.h"
#include "graphics/pixmap.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/texture_manager.h"
#include "match_kit/map_builder.h"
#include "match_kit/tech_type_builder.h"
#include "support/game_context_fakes.h"
#include "support/test_support.h"
#include "support/tileset_fixture.h"
#include "toolkit/primitives.h"
#include "toolkit/transform.h"
#include "toolkit/v3d_writer.h"
#include "type_instances/faction.h"
#include "type_instances/object.h"
#include "type_instances/unit.h"
#include "type_instances/unit_path.h"
#include "types/faction_type.h"
#include "types/unit_type.h"
#include "util/checksum.h"
#include "world/map.h"
#include "world/minimap.h"
#include "world/object_type.h"
#include "world/world.h"
#include "xml/xml_node.h"

namespace WorldSceneTest {

using Shared::Graphics::Vec2i;
using Shared::Graphics::Vec3f;
using Shared::Graphics::Vec4f;

// The pixels of a texture image: w x h RGBA, one colour with one alpha.
struct Swatch {
  std::array<uint8_t, 4> rgba;
  int size = 4;
};

// A cube of edge edge on the ground (its base at y 0), textured with the swatch; customColor
// lets the team colour show where the swatch's alpha is below 1.
inline std::string writeCubeModel(const std::string &folder, const std::string &name, float edge,
                                  const Swatch &swatch, bool customColor = false) {
  Shared::Graphics::Pixmap2D image(swatch.size, swatch.size, 4);
  for (int y = 0; y < swatch.size; ++y) {
    for (int x = 0; x < swatch.size; ++x) image.setPixel(x, y, swatch.rgba.data());
  }
  KorvaneTest::writeFile(folder + name + ".txt", name);
  image.save(folder + name + ".tga");
  KorvaneContent::Mesh cube = KorvaneContent::box(Vec3f(edge, edge, edge));
  cube.transform(KorvaneContent::Transform::translation(Vec3f(0.0f, edge * 0.5f, 0.0f)));
  cube.name = name;
  cube.textures[0] = name + ".tga";
  cube.material.customColor = customColor;
  KorvaneContent::Model model;
  model.meshes.push_back(cube);
  const std::string path = folder + name + ".v3d";
  KorvaneContent::writeV3d(path, model);
  return path;
}

class WorldScene {
 public:
  static constexpr int teamCount = 4;

  // surfaceW x surfaceH surface cells, all of one terrain texture unless the test paints them;
  // the local player is faction 0 of team 0 and sees every cell.
  // gameTextures: the renderer's texture manager of the game scope (none headless); the files of
  // the scene go below folder, which ends with "/".
  WorldScene(Vrell::Game::Renderer &renderer, Shared::Graphics::TextureManager *gameTextures,
             const std::string &folder, int surfaceW, int surfaceH)
      : renderer(renderer),
        gameTextures(gameTextures),
        folder(folder),
        graphics(!Shared::Platform::RuntimeFlags::headless) {
    game = std::make_unique<KorvaneTest::FakeGame>();
    world = game->fakeWorld;
    KorvaneTest::MapBuilder(*world->getMap()).surface(surfaceW, surfaceH).water(-1.0f, 1.0f);
    loadTileset();
    setTime(12.0f);
    Vrell::Game::Map &map = *world->getMap();
    int potW = 1;
    while (potW < surfaceW) potW *= 2;
    int potH = 1;
    while (potH < surfaceH) potH *= 2;
    for (int y = 0; y < surfaceH; ++y) {
      for (int x = 0; x < surfaceW; ++x) {
        Vrell::Game::SurfaceCell *sc = map.getSurfaceCell(x, y);
        sc->setVertex(Vec3f(static_cast<float>(x * Vrell::Game::cellsPerSurfaceCell), 0.0f,
                            static_cast<float>(y * Vrell::Game::cellsPerSurfaceCell)));
        sc->setFogTexCoord(
            Shared::Graphics::Vec2f((static_cast<float>(x) + 0.5f) / static_cast<float>(potW),
                                    (static_cast<float>(y) + 0.5f) / static_cast<float>(potH)));
        sc->setSurfaceType(0);
        for (int team = 0; team < Vrell::Game::teamFlagCount; ++team) {
          sc->setVisible(team, true);
          sc->setExplored(team, true);
        }
      }
    }
    if (graphics) {
      plainTerrain = terrainTexture({200, 200, 200, 255});
      paintTerrain([this](int, int) { return plainTerrain; });
      world->getMinimap()->init(map.getW(), map.getH(), world, true);
      fowTexture()->getPixmap()->setComponents(0, static_cast<uint8_t>(255));
      renderer.initTexture(Shared::Graphics::rsGame, world->getMinimap()->getFowTexture());
    }
    Vrell::Game::GameCamera *camera = game->getGameCamera();
    const float centreX = static_cast<float>(map.getW()) * 0.5f;
    const float centreZ = static_cast<float>(map.getH()) * 0.5f;
    camera->setPos(Vec3f(centreX, 40.0f, centreZ));
    camera->setVAng(-90.0f);
    camera->setHAng(0.0f);
    setQuad(-2, -2, map.getW() + 2, map.getH() + 2);
  }
  ~WorldScene() {
    world->clearFactions();
    factions.clear();
    game.reset();
  }
  WorldScene(const WorldScene &) = delete;
  WorldScene &operator=(const WorldScene &) = delete;

  Vrell::Game::Map &map() { return *world->getMap(); }

  // The quad of map cells from (x0, y0) to (x1, y1).
  void setQuad(int x0, int y0, int x1, int y1) {
    game->placedQuadCamera->place(
        Vrell::Game::ViewQuad{{Vec2i(x0, y0), Vec2i(x0, y1), Vec2i(x1, y0), Vec2i(x1, y1)}});
  }

  // The hour of the day.
  void setTime(float hours) {
    Shared::Xml::XmlNode root("root");
    Shared::Xml::XmlNode *node = root.addChild("TimeFlow");
    Shared::Graphics::ParticleAttributes::addBool(node, "firstTime", false);
    Shared::Graphics::ParticleAttributes::addFloat(node, "time", hours);
    Shared::Graphics::ParticleAttributes::addFloat(node, "lastTime", hours);
    Shared::Graphics::ParticleAttributes::addFloat(node, "timeInc", 0.0f);
    world->getTimeFlow()->loadGame(&root);
  }

  // A texture of the game scope in one colour; null headless.
  Shared::Graphics::Texture2D *terrainTexture(const std::array<uint8_t, 4> &rgba) {
    Shared::Graphics::Texture2D *texture = renderer.newTexture2D(Shared::Graphics::rsGame);
    if (texture == nullptr) return nullptr;
    texture->setMipmap(false);
    texture->getPixmap()->init(4, 4, 4);
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) texture->getPixmap()->setPixel(x, y, rgba.data());
    }
    renderer.initTexture(Shared::Graphics::rsGame, texture);
    return texture;
  }
  template <typename Choose>
  void paintTerrain(Choose choose) {
    for (int y = 0; y < map().getSurfaceH(); ++y) {
      for (int x = 0; x < map().getSurfaceW(); ++x) {
        map().getSurfaceCell(x, y)->setSurfaceTexture(choose(x, y));
      }
    }
  }
  Shared::Graphics::Texture2D *fowTexture() { return world->getMinimap()->getFowTexture(); }

  // Faction i of team i, in the team colour given.
  Vrell::Game::Faction &addFaction(const std::array<uint8_t, 4> &teamRgba) {
    const int index = static_cast<int>(factions.size());
    factions.push_back(
        KorvaneTest::TechTypeBuilder::ownedFaction(index, index, terrainTexture(teamRgba)));
    world->addFaction(factions.back().get());
    return *factions.back();
  }

  // A unit type of that size whose skills are the elements given ("stand" of class stop and
  // "fall" of class die at least), with a move skill when mobile.
  Vrell::Game::UnitType &addType(int size, const std::string &skills, bool mobile = false) {
    auto factionType = std::make_unique<Vrell::Game::FactionType>();
    const std::string name = "type" + std::to_string(factionTypes.size());
    KorvaneTest::TechTypeBuilder::nameFaction(*factionType, name, {name});
    Vrell::Game::UnitType &type = KorvaneTest::TechTypeBuilder::unitType(*factionType, 0);
    KorvaneTest::TechTypeBuilder::setValues(type, {.maxHp = 100, .sight = 4, .size = size});
    const std::string file = KorvaneTest::writeFile(
        folder + name + ".xml",
        "<?xml version=\"1.0\" standalone=\"yes\"?>\n<unit><skills>" + skills +
            (mobile ? "<skill><type value=\"move\"/><name value=\"walk\"/>"
                      "<speed value=\"100\"/><anim-speed value=\"100\"/></skill>"
                    : "") +
            "</skills></unit>\n");
    Vrell::Game::LoadedFileList files;
    KorvaneTest::TechTypeBuilder::addSkills(
        type, KorvaneTest::loadSkills(file, nullptr, factionType.get(), files));
    factionTypes.push_back(std::move(factionType));
    initNewGraphics();
    return type;
  }
  // The stop and die skills showing the model of the scene's file (none for "").
  static std::string skillsWithModel(const std::string &path, bool fadingDie = false) {
    const std::string animation = path.empty() ? "" : "<animation path=\"" + path + "\"/>";
    return "<skill><type value=\"stop\"/><name value=\"stand\"/>" + animation +
           "</skill><skill><type value=\"die\"/><name value=\"fall\"/><fade value=\"" +
           (fadingDie ? "true" : "false") + "\"/>" + animation + "</skill>";
  }
  // The model's file name in the scene's folder, where the unit files name their animations
  // (skill files take lower-case relative paths only).
  std::string cube(const std::string &name, float edge, const Swatch &swatch,
                   bool customColor = false) {
    writeCubeModel(folder, name, edge, swatch, customColor);
    return name + ".v3d";
  }

  // A unit of the faction at the cell, on the map and in the faction's list.
  Vrell::Game::Unit *addUnit(Vrell::Game::Faction &faction, const Vrell::Game::UnitType &type,
                             const Vec2i &pos) {
    auto *unit = new Vrell::Game::Unit(nextUnitId++, new Vrell::Game::UnitPathBasic(), pos, &type,
                                       &faction, world->getMap(), 0);
    unit->create(false);
    unit->setRotations(0.0f, 0.0f);
    return unit;
  }

  // A map object of a class whose model is the scene's file of that name (none for ""), on the
  // surface cell of the cell.
  Vrell::Game::Object *addObject(const std::string &modelFile, const Vec2i &cell,
                                 int animSpeed = 0) {
    auto type = std::make_unique<Vrell::Game::ObjectType>();
    type->init(1, 0, false, 1);
    Vrell::Game::ObjectType::ModelEntry *entry =
        type->loadModel(modelFile.empty() ? "" : folder + modelFile, nullptr, nullptr);
    entry->setAnimSpeed(animSpeed);
    Vrell::Game::SurfaceCell *sc = map().getSurfaceCell(Vrell::Game::Map::toSurfaceCoords(cell));
    auto *object = new Vrell::Game::Object(type.get(), sc->getVertex(), cell);
    object->setPos(Vec3f(static_cast<float>(cell.x), 0.0f, static_cast<float>(cell.y)));
    object->setRotation(0.0f);
    sc->setObject(object);
    objectTypes.push_back(std::move(type));
    initNewGraphics();
    return object;
  }

  // The match's 3D pass over the scene, as the scene's match hands it over, but for the frame
  // rate of the last second, which is lastRenderFps rather than the match's (none yet).
  void renderPass() {
    Vrell::Game::Game3dPass pass = game->get3dPass();
    pass.lastRenderFps = lastRenderFps;
    pass.render3d(renderer);
  }

  // Makes the OpenGL objects of what was loaded since.
  void initNewGraphics() {
    if (!graphics) return;
    if (gameTextures != nullptr) gameTextures->init();
  }

  Vrell::Game::Renderer &renderer;
  Shared::Graphics::TextureManager *gameTextures;
  std::string folder;
  bool graphics;
  std::unique_ptr<KorvaneTest::FakeGame> game;
  KorvaneTest::FakeWorld *world = nullptr;
  Shared::Graphics::Texture2D *plainTerrain = nullptr;
  std::vector<std::unique_ptr<Vrell::Game::FactionType>> factionTypes;
  std::vector<std::unique_ptr<Vrell::Game::ObjectType>> objectTypes;
  std::vector<std::unique_ptr<Vrell::Game::Faction>> factions;
  int nextUnitId = 1;
  // The last whole second's frames, which the pass hands the renderer: its shadows go off when
  // the rate falls low.
  int lastRenderFps = 60;

 private:
  void loadTileset() {
    const bool wasHeadless = Shared::Platform::RuntimeFlags::headless;
    Shared::Platform::RuntimeFlags::headless = true;
    Shared::Util::Checksum checksum;
    Shared::Util::Checksum tilesetChecksum;
    Vrell::Game::LoadedFileList files;
    world->getTileset()->load(KorvaneTest::writeMeadowTileset(folder), &checksum, &tilesetChecksum,
                              files);
    Shared::Platform::RuntimeFlags::headless = wasHeadless;
    world->getTimeFlow()->init(world->getTileset());
  }
};

}  // namespace WorldSceneTest
