// GLSL shaders and programs through the ARB shader-object extension. A program binds its
// attribute locations, links and validates when linked; its uniforms are looked up by name on
// every set.
#pragma once

#include <GL/glew.h>

#include <string>
#include <utility>
#include <vector>

#include "graphics/shader.h"

namespace Shared {
namespace Graphics {
namespace Gl {

struct ShaderCode {
  // Every loaded path, each followed by a blank.
  std::string origin;
  std::string text;
};

class ShaderGl : virtual public Shader {
 public:
  void end() override;
  // Throws korvane_runtime_error "Can't open shader file: <path>" when the file cannot be read.
  void load(const std::string &path) override;
  bool compile(std::string &messages) override;

  GLhandleARB getHandle() const { return handle; }
  const ShaderCode &getCode() const { return shaderCode; }

 protected:
  // Makes the device object of the kind unless there is one.
  void initOfType(GLenum shaderType);

  GLhandleARB handle = 0;
  ShaderCode shaderCode;
  bool inited = false;
};

class VertexShaderGl : public VertexShader, public ShaderGl {
 public:
  void init() override;
};

class FragmentShaderGl : public FragmentShader, public ShaderGl {
 public:
  void init() override;
};

class ShaderProgramGl : public ShaderProgram {
 public:
  void init() override;
  void end() override;
  // Throws korvane_runtime_error when either shader is not one of this back end.
  void attach(VertexShader *vertexShader, FragmentShader *fragmentShader) override;
  // Throws korvane_runtime_error when no shaders were attached.
  bool link(std::string &messages) override;
  void activate() override;
  void deactivate() override;

  void setUniform(const std::string &name, const Matrix4f &value) override;
  void setUniform(const std::string &name, const Matrix3f &value) override;
  void setUniform(const std::string &name, const Vec4f &value) override;
  void setUniform(const std::string &name, const Vec3f &value) override;
  void setUniform(const std::string &name, const Vec2f &value) override;
  void setUniform(const std::string &name, float value) override;
  void setUniform(const std::string &name, int value) override;

  // Bound in the order given when the program links; without any the driver chooses.
  void bindAttribute(const std::string &name, int location);
  GLint getUniformLocation(const std::string &name);

  GLhandleARB getHandle() const { return handle; }

 private:
  std::vector<std::pair<std::string, int>> attributeBindings;
  GLhandleARB handle = 0;
  VertexShaderGl *vertexShader = nullptr;
  FragmentShaderGl *fragmentShader = nullptr;
  bool inited = false;
};

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
