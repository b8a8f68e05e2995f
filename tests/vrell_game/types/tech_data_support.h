// The data folders of the tech-tree tests: each test works on its own copy of the fixture tech
// trees under "techs/", beside the project's language files, with the game settings pointing
// at it and English as the language; a tree loads from such a copy with what it records.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "facilities/logger.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "platform/sdl/runtime_flags.h"
#include "support/game_settings_fixture.h"
#include "support/test_support.h"
#include "types/tech_tree.h"
#include "util/checksum.h"

namespace TechDataTest {

// One edit of a data file: the first from becomes to; an empty from makes to the whole file, a
// null one removes the path.
inline void editFile(const std::string &path, const char *from, const char *to) {
  if (from == nullptr) {
    std::filesystem::remove_all(path);
    return;
  }
  if (*from == '\0') {
    KorvaneTest::writeFile(path, to);
    return;
  }
  std::string text = KorvaneTest::readFile(path);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << path << ": " << from;
  text.replace(at, std::string(from).size(), to);
  KorvaneTest::writeFile(path, text);
}

// A fresh copy under the scratch folder, with a trailing "/".
inline std::string freshDataRoot(const std::string &name) {
  namespace fs = std::filesystem;
  const std::string root = KorvaneTest::scratchDir() + "techroots/" + name + "/";
  fs::remove_all(root);
  fs::create_directories(root + "data/lang");
  fs::copy(KorvaneTest::fixturePath("techtree/techs"), root + "techs", fs::copy_options::recursive);
  for (const char *language : {"english.lng", "deutsch.lng"}) {
    fs::copy_file(std::string(KORVANE_SOURCE_DIR) + "/data/lang/" + language,
                  root + "data/lang/" + language);
  }
  return root;
}

// A renderer that makes no textures or models, as on a dedicated server.
class NoGraphicsRenderer : public Vrell::Game::Renderer {
 public:
  NoGraphicsRenderer() : Renderer(StandIn{}) {}
};

class TechDataFixture : public testing::Test {
 protected:
  // The loads see no graphics; a test that wants some installs a renderer of its own.
  void SetUp() override {
    Vrell::Game::Renderer::replaceInstance(&noGraphics);
    KorvaneTest::registeredGameSettings().setString(
        "UserData_Root", KorvaneTest::scratchDir() + "techtree-user/", true);
    Vrell::Game::Logger::getInstance().setFile(KorvaneTest::scratchDir() + "loading-log.txt");
  }
  void TearDown() override {
    Vrell::Game::Renderer::replaceInstance(nullptr);
    Shared::Platform::RuntimeFlags::headless = false;
    KorvaneTest::setPathCache("data", "");
    KorvaneTest::registeredGameSettings().setString("UserData_Root", "", true);
  }

  // Makes a fresh copy the data folder; returns its path.
  std::string useFreshRoot(const std::string &name, const std::string &language = "english") {
    const std::string root = freshDataRoot(name);
    KorvaneTest::setPathCache("data", root);
    Vrell::Game::Lang::getInstance().loadLanguage(language, false);
    return root;
  }

  NoGraphicsRenderer noGraphics;
};

// Loads trees from a data root's "techs/" and keeps what the last load recorded.
class TreeLoadFixture : public TechDataFixture {
 protected:
  void load(const std::string &root, const std::string &techName = "brightmoor",
            const std::set<std::string> &factions = {}) {
    tree = std::make_unique<Vrell::Game::TechTree>(std::vector<std::string>{root + "techs"});
    files.clear();
    gameChecksum = Shared::Util::Checksum();
    treeChecksum = tree->loadTech(techName, factions, &gameChecksum, files);
  }

  std::unique_ptr<Vrell::Game::TechTree> tree;
  Vrell::Game::LoadedFileList files;
  Shared::Util::Checksum gameChecksum;
  Shared::Util::Checksum treeChecksum;
};

}  // namespace TechDataTest
