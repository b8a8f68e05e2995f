// Shader objects and linked programs, whatever the back end. A shader is loaded from one or more
// source files, then initialised (its device object made) and compiled; a program takes one
// vertex and one fragment shader and links them. Neither releases its device object when deleted:
// the owner calls end first.
#pragma once

#include <string>

#include "graphics/matrix.h"
#include "graphics/vec.h"

namespace Shared {
namespace Graphics {

class Shader {
 public:
  virtual ~Shader() = default;

  virtual void init() = 0;
  virtual void end() = 0;
  // Appends the file's source to the shader's code.
  virtual void load(const std::string &path) = 0;
  // Overwrites messages with a header line and the driver's log; true when it compiled.
  virtual bool compile(std::string &messages) = 0;
};

class VertexShader : virtual public Shader {};
class FragmentShader : virtual public Shader {};

class ShaderProgram {
 public:
  virtual ~ShaderProgram() = default;

  virtual void init() = 0;
  virtual void end() = 0;
  // Keeps both shaders (not owned) for the link.
  virtual void attach(VertexShader *vertexShader, FragmentShader *fragmentShader) = 0;
  // Overwrites messages with a header line and the driver's log; true when it linked.
  virtual bool link(std::string &messages) = 0;
  virtual void activate() = 0;
  virtual void deactivate() = 0;

  // Each throws korvane_runtime_error "Can't locate uniform: <name>" for a name the linked
  // program does not use.
  virtual void setUniform(const std::string &name, const Matrix4f &value) = 0;
  virtual void setUniform(const std::string &name, const Matrix3f &value) = 0;
  virtual void setUniform(const std::string &name, const Vec4f &value) = 0;
  virtual void setUniform(const std::string &name, const Vec3f &value) = 0;
  virtual void setUniform(const std::string &name, const Vec2f &value) = 0;
  virtual void setUniform(const std::string &name, float value) = 0;
  virtual void setUniform(const std::string &name, int value) = 0;
};

}  // namespace Graphics
}  // namespace Shared
