// Stand-ins for what particle systems meet in the game: a renderer that records what it is asked
// to draw, an observer in the place of the game's damage dealer, and named textures and models
// behind the save queries (the systems only hold their pointers, so any address serves).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics/game_particle.h"
#include "graphics/particle.h"
#include "graphics/particle_manager.h"
#include "graphics/particle_renderer.h"
#include "graphics/particle_resources.h"
#include "support/test_support.h"
#include "xml/xml_node.h"

namespace ParticleTest {

using namespace Shared::Graphics;

struct RenderCall {
  std::string what;  // "system", "line", "lineAlpha", "model" or "manager"
  const void *system;
  bool operator==(const RenderCall &other) const {
    return what == other.what && system == other.system;
  }
};

class RecordingParticleRenderer : public ParticleRenderer {
 public:
  void renderManager(ParticleManager *manager, ModelRenderer *modelRenderer) override {
    calls.push_back({"manager", manager});
    manager->render(this, modelRenderer);
  }
  void renderSystem(ParticleSystem *ps) override { calls.push_back({"system", ps}); }
  void renderSystemLine(ParticleSystem *ps) override { calls.push_back({"line", ps}); }
  void renderSystemLineAlpha(ParticleSystem *ps) override { calls.push_back({"lineAlpha", ps}); }
  void renderModel(GameParticleSystem *ps, ModelRenderer *) override {
    calls.push_back({"model", ps});
  }

  std::vector<RenderCall> calls;
};

// What happened to an observer; outlives it.
struct ObserverLog {
  int updates = 0;
  const ParticleSystem *told = nullptr;
  bool deleted = false;
  std::vector<std::string> events;
};

// Deletes itself when told, as the game's damage dealer does.
class RecordingObserver : public ParticleObserver {
 public:
  explicit RecordingObserver(std::shared_ptr<ObserverLog> log, std::string tag = "shot")
      : log(std::move(log)), tag(std::move(tag)) {}
  ~RecordingObserver() override { log->deleted = true; }

  void update(ParticleSystem *ps) override {
    ++log->updates;
    log->told = ps;
    log->events.push_back("update");
    if (onUpdate) onUpdate(ps);
    delete this;
  }
  void saveGame(Shared::Xml::XmlNode *rootNode) override {
    rootNode->addChild("RecordingObserver")->addAttribute("tag", tag);
  }
  void loadGame(const Shared::Xml::XmlNode *, void *) override {}

  std::function<void(ParticleSystem *)> onUpdate;

 private:
  std::shared_ptr<ObserverLog> log;
  std::string tag;
};

struct FakeTexture {
  ParticleTextureInfo info;
};
struct FakeModel {
  std::string fileName;
};

inline Texture *asTexture(FakeTexture *fake) {
  return reinterpret_cast<Texture *>(fake);
}
inline Model *asModel(FakeModel *fake) {
  return reinterpret_cast<Model *>(fake);
}

// Installs the save queries over the fakes for the life of a test.
class FakeResourceQueries {
 public:
  FakeResourceQueries() {
    ParticleResourceQueries::install(
        [](const Texture *t) { return reinterpret_cast<const FakeTexture *>(t)->info; },
        [](const Model *m) { return reinterpret_cast<const FakeModel *>(m)->fileName; });
  }
  ~FakeResourceQueries() { ParticleResourceQueries::install(nullptr, nullptr); }
};

// The day-night values are process-wide: every test that touches them puts them back.
class DayNightGuard {
 public:
  DayNightGuard() = default;
  ~DayNightGuard() {
    UnitParticleSystem::isNight = false;
    UnitParticleSystem::lightColor = Vec3f(1.0f, 1.0f, 1.0f);
  }
};

// A linear unit effect at the origin that emits exactly one particle (the accumulator starts at
// 1), with a fixed life and no random spread.
inline std::unique_ptr<UnitParticleSystem> singleParticleUnitSystem(int maxEnergy) {
  auto ps = std::make_unique<UnitParticleSystem>(10);
  ps->setEmissionRate(0.0f);
  ps->setMaxParticleEnergy(maxEnergy);
  ps->setVarParticleEnergy(0);
  ps->setRadius(0.0f);
  ps->setColor(Vec4f(1.0f, 1.0f, 1.0f, 1.0f));
  ps->setColorNoEnergy(Vec4f(0.0f, 0.0f, 0.0f, 0.0f));
  return ps;
}

// The message of the korvane_runtime_error the action raises, without its stack trace.
inline std::string errorMessage(const std::function<void()> &action) {
  const std::string text = KorvaneTest::errorOf(action);
  const std::string::size_type cut = text.find("\nStack Trace:");
  return cut == std::string::npos ? text : text.substr(0, cut);
}

inline std::vector<std::string> attributeNames(const Shared::Xml::XmlNode *node) {
  std::vector<std::string> names;
  for (unsigned int i = 0; i < node->getAttributeCount(); ++i) {
    names.push_back(node->getAttributeAt(i)->getName());
  }
  return names;
}

inline std::vector<std::string> childNames(const Shared::Xml::XmlNode *node) {
  std::vector<std::string> names;
  for (unsigned int i = 0; i < node->getChildCount(); ++i) {
    names.push_back(node->getChildAt(i)->getName());
  }
  return names;
}

}  // namespace ParticleTest
