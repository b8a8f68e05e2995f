// Models written as V3D version 4 files, the layout the engine's model reader reads and its
// writer produces: "V3D", version 4, the mesh count (16 bits) and type 0, then per mesh a 116-byte
// header, a 64-byte name per texture kind it has, its frames of positions, its frames of normals,
// its texture coordinates (only when it has a texture) and its indices. All little-endian.
#pragma once

#include <string>
#include <vector>

#include "toolkit/mesh.h"

namespace KorvaneContent {

struct Model {
  std::vector<Mesh> meshes;
};

// The file's bytes. Raises korvane_runtime_error, naming the mesh, for what the file cannot hold
// or the reader would read otherwise: no frame, a name or texture name over 64 bytes, a texture
// name with capitals (the reader lower-cases it), an opacity outside (0, 1], a number that is not
// finite, more than 65535 meshes.
std::string v3dBytes(const Model &model);
void writeV3d(const std::string &path, const Model &model);

}  // namespace KorvaneContent
