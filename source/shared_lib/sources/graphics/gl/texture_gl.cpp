/*
 * Gives a texture an off-screen frame buffer to be drawn into, through EXT entry points kept in
 * one table shared by the whole process. The first constructor fills that table, and
 * supportsFrameBuffers then decides for the other methods whether they touch OpenGL or return
 * quietly. A caller either runs initFrameBuffer in one go or takes the single steps, where the
 * attach calls work on whatever is bound at that moment. teardownFrameBuffers or the destructor
 * gives the names back.
 */
#include "graphics/gl/texture_gl.h"

#include <GL/glew.h>

#include "graphics/gl/opengl.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/sdl/gl_wrap.h"
#include "util/system_flags.h"

namespace Shared {
namespace Graphics {
namespace Gl {

using Util::SystemFlags;

namespace {

// The EXT frame-buffer entry points, looked up once per process by the first texture made.
struct FrameBufferFunctions {
  // Cleared by the first attempt, whatever its outcome, so a failed lookup is never repeated.
  bool notLoadedYet = true;
  PFNGLBINDRENDERBUFFEREXTPROC bindRenderbuffer = nullptr;
  PFNGLDELETERENDERBUFFERSEXTPROC deleteRenderbuffers = nullptr;
  PFNGLGENRENDERBUFFERSEXTPROC genRenderbuffers = nullptr;
  PFNGLRENDERBUFFERSTORAGEEXTPROC renderbufferStorage = nullptr;
  PFNGLBINDFRAMEBUFFEREXTPROC bindFramebuffer = nullptr;
  PFNGLDELETEFRAMEBUFFERSEXTPROC deleteFramebuffers = nullptr;
  PFNGLGENFRAMEBUFFERSEXTPROC genFramebuffers = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC checkFramebufferStatus = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DEXTPROC framebufferTexture2D = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC framebufferRenderbuffer = nullptr;
};

FrameBufferFunctions &frameBuffers() {
  static FrameBufferFunctions instance;
  return instance;
}

template <typename Function>
bool lookUp(Function &function, const char *name) {
  function = reinterpret_cast<Function>(Platform::getGlProcAddress(name));
  return function != nullptr;
}

void loadFrameBufferFunctions() {
  FrameBufferFunctions &f = frameBuffers();
  if (!f.notLoadedYet) return;
  f.notLoadedYet = false;
  if (!isGlExtensionSupported("GL_EXT_framebuffer_object")) return;

  // With &= each lookup runs even after a miss, and a single miss leaves the flag false, which
  // disables the whole table.
  bool all = true;
  all &= lookUp(f.bindRenderbuffer, "glBindRenderbufferEXT");
  all &= lookUp(f.deleteRenderbuffers, "glDeleteRenderbuffersEXT");
  all &= lookUp(f.genRenderbuffers, "glGenRenderbuffersEXT");
  all &= lookUp(f.renderbufferStorage, "glRenderbufferStorageEXT");
  all &= lookUp(f.bindFramebuffer, "glBindFramebufferEXT");
  all &= lookUp(f.deleteFramebuffers, "glDeleteFramebuffersEXT");
  all &= lookUp(f.genFramebuffers, "glGenFramebuffersEXT");
  all &= lookUp(f.checkFramebufferStatus, "glCheckFramebufferStatusEXT");
  all &= lookUp(f.framebufferTexture2D, "glFramebufferTexture2DEXT");
  all &= lookUp(f.framebufferRenderbuffer, "glFramebufferRenderbufferEXT");
  // Frame buffers count as supported exactly when this one is set.
  if (!all) f.genFramebuffers = nullptr;
}

}  // namespace

// The first construction fixes the answer for the process, so an OpenGL context must be current by
// then.
TextureGl::TextureGl() {
  loadFrameBufferFunctions();
}

// Frees only the frame buffer and the render buffer; the texture name in handle is not touched
// here.
TextureGl::~TextureGl() {
  if (!supportsFrameBuffers()) return;
  FrameBufferFunctions &f = frameBuffers();
  if (renderBufferId != 0) {
    f.deleteRenderbuffers(1, &renderBufferId);
    renderBufferId = 0;
  }
  if (frameBufferId != 0) {
    f.deleteFramebuffers(1, &frameBufferId);
    frameBufferId = 0;
  }
}

bool TextureGl::supportsFrameBuffers() {
  return frameBuffers().genFramebuffers != nullptr;
}

// The texture in handle must exist already. On return its frame buffer is still bound, so drawing
// goes into the texture until bindDefaultFrameBuffer is called.
void TextureGl::initFrameBuffer() {
  if (getTextureWidth() < 0 || getTextureHeight() < 0) {
    throw Platform::korvane_runtime_error("getTextureWidth() < 0 || getTextureHeight() < 0");
  }
  if (!supportsFrameBuffers()) return;
  FrameBufferFunctions &f = frameBuffers();

  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);

  f.genFramebuffers(1, &frameBufferId);
  f.bindFramebuffer(GL_FRAMEBUFFER_EXT, frameBufferId);
  f.framebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, handle, 0);

  f.genRenderbuffers(1, &renderBufferId);
  f.bindRenderbuffer(GL_RENDERBUFFER_EXT, renderBufferId);
  // The EXT extension demands equal sizes for all attachments, so the depth buffer takes the
  // texture's sides.
  f.renderbufferStorage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, getTextureWidth(),
                        getTextureHeight());
  f.framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT, GL_RENDERBUFFER_EXT,
                            renderBufferId);

  f.checkFramebufferStatus(GL_FRAMEBUFFER_EXT);
  f.bindFramebuffer(GL_FRAMEBUFFER_EXT, frameBufferId);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  // Clears the texture and its depth buffer, not the window, because the new frame buffer is
  // bound.
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Asks about the frame buffer bound now, which need not be this texture's. False means either no
// support or an incomplete buffer; only the second can be logged, for example as 36055 [8CD7] for
// a missing attachment.
bool TextureGl::checkFrameBufferStatus() {
  if (!supportsFrameBuffers()) return false;
  const GLenum status = frameBuffers().checkFramebufferStatus(GL_FRAMEBUFFER_EXT);
  if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return true;
  if (SystemFlags::isEnabled(SystemFlags::debugSystem)) {
    SystemFlags::handleDebug(SystemFlags::debugSystem,
                             "checkFrameBufferStatus() status = %d [%X]\n",
                             static_cast<int>(status), status);
  }
  return false;
}

void TextureGl::bindDefaultFrameBuffer() {
  if (supportsFrameBuffers()) frameBuffers().bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
}

void TextureGl::setupFrameBuffer() {
  if (!supportsFrameBuffers()) return;
  frameBuffers().genFramebuffers(1, &frameBufferId);
  frameBuffers().bindFramebuffer(GL_FRAMEBUFFER_EXT, frameBufferId);
}

// Unlike initFrameBuffer, this leaves the depth precision to the driver.
void TextureGl::setupRenderBuffer() {
  if (!supportsFrameBuffers()) return;
  FrameBufferFunctions &f = frameBuffers();
  f.genRenderbuffers(1, &renderBufferId);
  f.bindRenderbuffer(GL_RENDERBUFFER_EXT, renderBufferId);
  f.renderbufferStorage(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT, getTextureWidth(),
                        getTextureHeight());
}

void TextureGl::attachRenderBuffer() {
  if (!supportsFrameBuffers()) return;
  frameBuffers().framebufferRenderbuffer(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                         GL_RENDERBUFFER_EXT, renderBufferId);
}

void TextureGl::attachTexture() {
  if (!supportsFrameBuffers()) return;
  frameBuffers().framebufferTexture2D(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                      handle, 0);
}

// Unbinding does not detach: a render buffer already attached to a frame buffer stays part of it.
void TextureGl::bindDefaultRenderBuffer() {
  if (supportsFrameBuffers()) frameBuffers().bindRenderbuffer(GL_RENDERBUFFER_EXT, 0);
}

void TextureGl::teardownFrameBuffers() {
  if (!supportsFrameBuffers()) return;
  FrameBufferFunctions &f = frameBuffers();
  f.bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  // OpenGL ignores the name 0 in deletions, so calling this with nothing set up, or twice, does no
  // harm.
  f.deleteRenderbuffers(1, &renderBufferId);
  f.bindFramebuffer(GL_FRAMEBUFFER_EXT, 0);
  f.deleteFramebuffers(1, &frameBufferId);
  // Forgotten at once: the destructor must not delete names that may since belong to others.
  renderBufferId = 0;
  frameBufferId = 0;
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
