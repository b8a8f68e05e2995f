// The model the OpenGL factory creates: its meshes draw through the model renderer, so there is
// nothing to set up or release on the device.
#pragma once

#include "graphics/model.h"

namespace Shared {
namespace Graphics {
namespace Gl {

class ModelGl : public Model {
 public:
  void init() override;
  void end() override;
};

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
