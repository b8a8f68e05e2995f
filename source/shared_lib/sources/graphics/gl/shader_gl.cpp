/*
 * Wraps OpenGL shader and program objects of the ARB extensions. A shader gathers its source with
 * load and becomes usable through compile; a program then joins a vertex and a fragment shader
 * with attach and link. init must come before compile and link, since both work on the handle it
 * creates. Rejected source is reported by the return value and the messages string, while missing
 * files, foreign shader types and unknown uniforms throw. Uniforms go to the program in use, so
 * activate precedes setUniform.
 */
#include "graphics/gl/shader_gl.h"

#include <fstream>
#include <iterator>

#include "graphics/gl/opengl.h"
#include "platform/common/korvane_runtime_error.h"

namespace Shared {
namespace Graphics {
namespace Gl {

namespace {

// Every entry point used here belongs to these two extensions; without them GLEW leaves the
// pointers null.
void checkShaderExtensions() {
  checkGlExtension("GL_ARB_shader_objects");
  checkGlExtension("GL_ARB_vertex_shader");
}

// The driver's log of a shader or program object, appended to messages.
void appendInfoLog(GLhandleARB object, std::string &messages) {
  // The reported length counts the terminator and is 0 when there is no log, so the extra byte
  // keeps the buffer non-empty. written leaves the terminator out: a log of "ok" gives length 3
  // and written 2, and just those two characters are appended.
  GLint length = 0;
  glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
  if (length < 0) length = 0;
  std::string log(static_cast<std::size_t>(length) + 1, '\0');
  GLsizei written = 0;
  glGetInfoLogARB(object, length + 1, &written, log.data());
  if (written < 0) written = 0;
  if (written > length) written = length;
  messages.append(log.data(), static_cast<std::size_t>(written));
}

}  // namespace

// ===================== ShaderGl =====================

void ShaderGl::initOfType(GLenum shaderType) {
  if (inited) return;
  checkShaderExtensions();
  handle = glCreateShaderObjectARB(shaderType);
  inited = true;
}

void ShaderGl::end() {
  if (!inited) return;
  // A shader still attached to a program is merely marked here; OpenGL frees it once that program
  // lets go of it. Clearing inited lets a later init create a new object.
  glDeleteObjectARB(handle);
  handle = 0;
  inited = false;
}

void ShaderGl::load(const std::string &path) {
  // Appends rather than replaces: loading a.glsl and then b.glsl compiles both texts as one
  // source, in that order, and the log names both as "a.glsl b.glsl ".
  shaderCode.origin += path + " ";
  std::ifstream file(path);
  if (!file) throw Platform::korvane_runtime_error("Can't open shader file: " + path);
  shaderCode.text.append(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool ShaderGl::compile(std::string &messages) {
  messages = "Compiling shader: " + shaderCode.origin + "\n";
  const GLcharARB *source = shaderCode.text.c_str();
  const GLint length = static_cast<GLint>(shaderCode.text.size());
  glShaderSourceARB(handle, 1, &source, &length);
  glCompileShaderARB(handle);
  // The log is fetched whatever the status, so warnings of a successful compile reach the caller
  // too.
  appendInfoLog(handle, messages);
  GLint status = 0;
  glGetObjectParameterivARB(handle, GL_OBJECT_COMPILE_STATUS_ARB, &status);
  return status != 0;
}

void VertexShaderGl::init() {
  initOfType(GL_VERTEX_SHADER_ARB);
}

void FragmentShaderGl::init() {
  initOfType(GL_FRAGMENT_SHADER_ARB);
}

// ===================== ShaderProgramGl =====================

void ShaderProgramGl::init() {
  if (inited) return;
  checkShaderExtensions();
  handle = glCreateProgramObjectARB();
  inited = true;
}

void ShaderProgramGl::end() {
  if (!inited) return;
  glDeleteObjectARB(handle);
  handle = 0;
  inited = false;
}

void ShaderProgramGl::attach(VertexShader *newVertexShader, FragmentShader *newFragmentShader) {
  // dynamic_cast yields null both for a null argument and for a foreign type, so the check below
  // looks at the argument to tell them apart. Null is accepted here and refused by link. The
  // members change after the check, so a throw keeps the former pair. Just the pointers are
  // stored: both shaders must live until link has run.
  auto *vertex = dynamic_cast<VertexShaderGl *>(newVertexShader);
  auto *fragment = dynamic_cast<FragmentShaderGl *>(newFragmentShader);
  if ((newVertexShader != nullptr && vertex == nullptr) ||
      (newFragmentShader != nullptr && fragment == nullptr)) {
    throw Platform::korvane_runtime_error("Can't attach a shader of another graphics back end");
  }
  vertexShader = vertex;
  fragmentShader = fragment;
}

void ShaderProgramGl::bindAttribute(const std::string &name, int location) {
  // Merely recorded; OpenGL learns of it in link, so a binding added after linking has no effect
  // until the next link.
  attributeBindings.emplace_back(name, location);
}

bool ShaderProgramGl::link(std::string &messages) {
  if (vertexShader == nullptr || fragmentShader == nullptr) {
    throw Platform::korvane_runtime_error(
        "Can't link a shader program without a vertex and a fragment shader");
  }
  messages = "Linking program: " + vertexShader->getCode().origin + ", " +
             fragmentShader->getCode().origin + "\n";
  glAttachObjectARB(handle, vertexShader->getHandle());
  glAttachObjectARB(handle, fragmentShader->getHandle());
  for (const auto &[name, location] : attributeBindings) {
    glBindAttribLocationARB(handle, static_cast<GLuint>(location), name.c_str());
  }
  glLinkProgramARB(handle);
  // Validation tests the program against the current OpenGL state and writes to the info log; the
  // return value reports the link status alone.
  glValidateProgramARB(handle);
  appendInfoLog(handle, messages);
  GLint status = 0;
  glGetObjectParameterivARB(handle, GL_OBJECT_LINK_STATUS_ARB, &status);
  return status != 0;
}

void ShaderProgramGl::activate() {
  glUseProgramObjectARB(handle);
}

void ShaderProgramGl::deactivate() {
  glUseProgramObjectARB(0);
}

GLint ShaderProgramGl::getUniformLocation(const std::string &name) {
  // Uniforms dropped by the linker because the shaders don't use them have no location either, so
  // setting a declared but unused one throws as well.
  const GLint location = glGetUniformLocationARB(handle, name.c_str());
  if (location == -1) throw Platform::korvane_runtime_error("Can't locate uniform: " + name);
  return location;
}

void ShaderProgramGl::setUniform(const std::string &name, const Matrix4f &value) {
  glUniformMatrix4fvARB(getUniformLocation(name), 1, GL_FALSE, value.ptr());
}

void ShaderProgramGl::setUniform(const std::string &name, const Matrix3f &value) {
  glUniformMatrix3fvARB(getUniformLocation(name), 1, GL_FALSE, value.ptr());
}

void ShaderProgramGl::setUniform(const std::string &name, const Vec4f &value) {
  const GLfloat v[4] = {value.x, value.y, value.z, value.w};
  glUniform4fvARB(getUniformLocation(name), 1, v);
}

void ShaderProgramGl::setUniform(const std::string &name, const Vec3f &value) {
  const GLfloat v[3] = {value.x, value.y, value.z};
  glUniform3fvARB(getUniformLocation(name), 1, v);
}

void ShaderProgramGl::setUniform(const std::string &name, const Vec2f &value) {
  const GLfloat v[2] = {value.x, value.y};
  glUniform2fvARB(getUniformLocation(name), 1, v);
}

void ShaderProgramGl::setUniform(const std::string &name, float value) {
  glUniform1fARB(getUniformLocation(name), value);
}

void ShaderProgramGl::setUniform(const std::string &name, int value) {
  glUniform1iARB(getUniformLocation(name), value);
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
