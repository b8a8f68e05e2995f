// A free camera: an orientation and a position. The renderer loads as model-view matrix the
// conjugated orientation's toMatrix4, then translates by -position.
#pragma once

#include "graphics/quaternion.h"
#include "graphics/vec.h"

namespace Shared {
namespace Graphics {

class Camera {
 public:
  // Moves along the orientation's own axes by amount (world units).
  void moveLocalX(float amount);
  void moveLocalY(float amount);
  void moveLocalZ(float amount);

  // Turns about the camera's own axes by angle (radians).
  void rotateX(float angle);
  void rotateY(float angle);
  void rotateZ(float angle);

  const Quaternion &getOrientation() const { return orientation; }
  const Vec3f &getPosition() const { return position; }
  void setOrientation(const Quaternion &value) { orientation = value; }
  void setPosition(const Vec3f &value) { position = value; }

 private:
  Quaternion orientation;
  Vec3f position;
};

}  // namespace Graphics
}  // namespace Shared
