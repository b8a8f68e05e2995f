#include <GL/glew.h>
// After glew.h, which must come before every other OpenGL header.
#include <GL/glu.h>

#include "graphics/gl/gl_error_report.h"

namespace Shared {
namespace Graphics {
namespace Gl {

const char *glErrorText(unsigned int error) {
  const auto *text = reinterpret_cast<const char *>(gluErrorString(error));
  return text != nullptr ? text : "unknown error";
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
