// OpenGL errors met by the font, text and texture code are printed, not thrown: the operation
// goes on. Needs <GL/glew.h> (or <GL/gl.h>) before it.
#pragma once

#include <cstdio>

#include "util/diagnostics.h"

namespace Shared {
namespace Graphics {
namespace Gl {

// The GLU text of an OpenGL error code; "unknown error" where GLU has none.
const char *glErrorText(unsigned int error);

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared

// Takes one pending OpenGL error and, when there is one, prints and flushes
// "\n[file::function] Line n Error = e [text]" followed by the formatted suffix.
#define KORVANE_REPORT_GL_ERROR(suffixFormat, ...)                                                 \
  do {                                                                                             \
    const GLenum korvaneGlError = glGetError();                                                    \
    if (korvaneGlError != GL_NO_ERROR) {                                                           \
      std::printf("\n" KORVANE_GL_ERROR_LOCATION_FORMAT " Error = %d [%s]" suffixFormat,           \
                  KORVANE_LOCATION_ARGS, static_cast<int>(korvaneGlError),                         \
                  ::Shared::Graphics::Gl::glErrorText(korvaneGlError) __VA_OPT__(, ) __VA_ARGS__); \
      std::fflush(stdout);                                                                         \
    }                                                                                              \
  } while (false)
