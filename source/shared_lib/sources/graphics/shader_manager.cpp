/*
 * Creates shaders and programs through the current graphics factory, owns them, and compiles and
 * links them in one pass. Callers get raw pointers that stay valid until end, and set the objects
 * up between creation and init.
 */
#include "graphics/shader_manager.h"

#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "platform/common/korvane_runtime_error.h"

namespace Shared {
namespace Graphics {

namespace {

GraphicsFactory &currentFactory() {
  return GraphicsInterface::getInstance().requireFactory("shaders");
}

// Takes ownership but returns the concrete type. A null from the factory is passed back and not
// stored, so the loops below need no null check.
template <typename Kind, typename Base>
Kind *adopt(std::vector<std::unique_ptr<Base>> &list, Kind *object) {
  if (object != nullptr) list.emplace_back(object);
  return object;
}

}  // namespace

ShaderProgram *ShaderManager::newShaderProgram() {
  return adopt(programs, currentFactory().newShaderProgram());
}

VertexShader *ShaderManager::newVertexShader() {
  return adopt(shaders, currentFactory().newVertexShader());
}

FragmentShader *ShaderManager::newFragmentShader() {
  return adopt(shaders, currentFactory().newFragmentShader());
}

void ShaderManager::init() {
  // All shaders are compiled before the first program is linked, since linking needs compiled
  // shaders. The first failure stops the pass with an exception.
  for (const auto &shader : shaders) {
    shader->init();
    if (!shader->compile(messages)) {
      throw Platform::korvane_runtime_error("Can't compile shader\n");
    }
  }
  for (const auto &program : programs) {
    program->init();
    if (!program->link(messages)) {
      throw Platform::korvane_runtime_error("Can't link shader\n");
    }
  }
}

void ShaderManager::end() {
  // Programs go before the shaders they were linked from, and each object is ended before clear
  // deletes it.
  for (const auto &program : programs) program->end();
  programs.clear();
  for (const auto &shader : shaders) shader->end();
  shaders.clear();
}

}  // namespace Graphics
}  // namespace Shared
