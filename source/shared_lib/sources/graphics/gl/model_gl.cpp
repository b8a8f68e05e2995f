#include "graphics/gl/model_gl.h"

namespace Shared {
namespace Graphics {
namespace Gl {

void ModelGl::init() {}

void ModelGl::end() {}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
