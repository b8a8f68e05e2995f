/*
 * Moves and turns a camera relative to itself: moves shift the position along an axis taken from
 * the current orientation, and turns multiply a rotation into that orientation, so a turn changes
 * where later moves lead.
 */
#include "graphics/camera.h"

namespace Shared {
namespace Graphics {

void Camera::moveLocalX(float amount) {
  position += orientation.getLocalXAxis() * amount;
}

void Camera::moveLocalY(float amount) {
  position += orientation.getLocalYAxis() * amount;
}

void Camera::moveLocalZ(float amount) {
  position += orientation.getLocalZAxis() * amount;
}

void Camera::rotateX(float angle) {
  orientation *= Quaternion(EulerAngles(angle, 0.0f, 0.0f));
}

void Camera::rotateY(float angle) {
  orientation *= Quaternion(EulerAngles(0.0f, angle, 0.0f));
}

void Camera::rotateZ(float angle) {
  orientation *= Quaternion(EulerAngles(0.0f, 0.0f, angle));
}

}  // namespace Graphics
}  // namespace Shared
