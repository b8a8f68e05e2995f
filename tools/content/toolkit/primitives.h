// The shapes models are made of, each one frame centred on the origin (the plane lies in y = 0),
// with outward normals and texture coordinates over the unit square. Flat faces get vertices of
// their own so that their edges stay sharp; round sides share theirs and shade smoothly.
#pragma once

#include "toolkit/mesh.h"

namespace KorvaneContent {

// Six faces, each textured over the whole unit square.
Mesh box(const Vec3f &size);
// Facing up (+y); s runs along x, t along -z.
Mesh plane(float width, float depth);
// About the y axis from -height / 2 to height / 2, radius bottomRadius below and topRadius
// above (0 makes a point: no cap there). The side wraps s once around, t from bottom to top;
// the caps map the unit square onto their disc. segments at least 3.
Mesh frustum(float bottomRadius, float topRadius, float height, int segments);
Mesh cylinder(float radius, float height, int segments);
Mesh cone(float radius, float height, int segments);
// rings bands from the bottom pole to the top one (at least 2), segments around (at least 3);
// s wraps around, t from bottom to top.
Mesh sphere(float radius, int rings, int segments);

}  // namespace KorvaneContent
