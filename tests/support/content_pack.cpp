/*
 * Puts fake graphics in place of the program's global ones while an object lives, and finds,
 * measures and normalises data file paths for the content tests. The headless flag is saved and
 * put back, but the factory and renderer hooks are simply given null at the end, so two such
 * objects must not overlap.
 */
#include "support/content_pack.h"

#include <algorithm>
#include <filesystem>

#include "graphics/graphics_interface.h"
#include "graphics/renderer.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"

namespace KorvaneTest {

using Shared::Platform::RuntimeFlags;

ContentPackGraphics::ContentPackGraphics() : wasHeadless(RuntimeFlags::headless) {
  RuntimeFlags::headless = false;
  Shared::Graphics::GraphicsInterface::getInstance().setFactory(&factory);
  // Set before the renderer is installed, so no model a loader asks for lacks a texture manager.
  fakeRenderer.modelTextureManager = &modelTextures;
  Vrell::Game::Renderer::replaceInstance(&fakeRenderer);
}

ContentPackGraphics::~ContentPackGraphics() {
  Vrell::Game::Renderer::replaceInstance(nullptr);
  Shared::Graphics::GraphicsInterface::getInstance().setFactory(nullptr);
  RuntimeFlags::headless = wasHeadless;
}

std::string contentRoot() {
  return std::string(KORVANE_SOURCE_DIR) + "/";
}

std::vector<std::string> filesBelow(const std::string &folder) {
  std::vector<std::string> files;
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  // Directory iteration has no specified order; sorting makes the result repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

std::string normalisedPath(std::string path) {
  // Drops one slash per pass, so longer runs shrink too: "a///b" becomes "a//b", then "a/b".
  for (std::size_t at; (at = path.find("//")) != std::string::npos;) path.erase(at, 1);
  Shared::PlatformCommon::collapseDotSegments(path);
  return path;
}

uint64_t folderBytes(const std::string &folder) {
  uint64_t total = 0;
  for (const std::string &file : filesBelow(folder)) total += std::filesystem::file_size(file);
  return total;
}

}  // namespace KorvaneTest
