// Owns the shaders and programs of one resource scope: creates them through the graphics
// factory, compiles and links them all in init, and ends and deletes them in end. Main thread
// only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "graphics/shader.h"

namespace Shared {
namespace Graphics {

class ShaderManager {
 public:
  ShaderManager() = default;
  // Deletes what it owns without ending it: call end first to release the device objects.
  virtual ~ShaderManager() = default;
  ShaderManager(const ShaderManager &) = delete;
  ShaderManager &operator=(const ShaderManager &) = delete;

  // New objects of the graphics interface's factory; null (and nothing kept) when the factory
  // makes none.
  ShaderProgram *newShaderProgram();
  VertexShader *newVertexShader();
  FragmentShader *newFragmentShader();

  // Inits and compiles every shader, then inits and links every program, in creation order. The
  // first failure throws korvane_runtime_error "Can't compile shader\n" or "Can't link shader\n";
  // messages then holds that step's header and the driver's log.
  void init();
  // Ends and deletes every program, then every shader.
  void end();

  const std::string &getMessages() const { return messages; }

 private:
  std::vector<std::unique_ptr<ShaderProgram>> programs;
  std::vector<std::unique_ptr<Shader>> shaders;
  // The text of the last compile or link.
  std::string messages;
};

}  // namespace Graphics
}  // namespace Shared
