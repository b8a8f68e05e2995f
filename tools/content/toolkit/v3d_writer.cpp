/*
 * Serializes a Model to V3D bytes and saves them. v3dBytes passes each mesh through check before
 * writeMesh appends any of them, so writeMesh relies on names that fit and numbers that are
 * finite. The fields carry no tags: the order of the writes is the format, and moving one shifts
 * everything after it.
 */
#include "toolkit/v3d_writer.h"

#include <cmath>
#include <cstdint>

#include "platform/common/korvane_runtime_error.h"
#include "toolkit/byte_writer.h"
#include "toolkit/content_file.h"
#include "util/format.h"
#include "util/source_file.h"

namespace KorvaneContent {

using Shared::Graphics::mapPathSize;
using Shared::Graphics::meshTextureCount;

namespace {

constexpr uint8_t v3dVersion = 4;
// The model header holds the mesh count in 16 bits.
constexpr std::size_t maxMeshCount = 65535;
// The version-4 properties bits.
constexpr uint32_t customColorBit = 1, twoSidedBit = 2, noSelectBit = 4;

bool finite(const Vec3f &v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void check(const Mesh &mesh, std::size_t index) {
  const char *name = mesh.name.c_str();
  if (mesh.getFrameCount() == 0) KORVANE_THROW(" Mesh %zu [%s] has no frame", index, name);
  // A name of exactly mapPathSize bytes passes.
  if (mesh.name.size() > mapPathSize) {
    KORVANE_THROW(" Mesh %zu [%s]: the name is over %zu bytes", index, name, mapPathSize);
  }
  for (const std::string &texture : mesh.textures) {
    if (texture.size() > mapPathSize) {
      KORVANE_THROW(" Mesh %zu [%s]: the texture name [%s] is over %zu bytes", index, name,
                    texture.c_str(), mapPathSize);
    }
    for (const char c : texture) {
      // Tests plain ASCII letters, so the result does not depend on the locale.
      if (c >= 'A' && c <= 'Z') {
        KORVANE_THROW(" Mesh %zu [%s]: the texture name [%s] has capitals", index, name,
                      texture.c_str());
      }
    }
  }
  const Material &m = mesh.material;
  // Written as a negated range so that a NaN opacity fails here; the finite check below leaves
  // opacity out.
  if (!(m.opacity > 0 && m.opacity <= 1)) {
    KORVANE_THROW(" Mesh %zu [%s]: opacity %g is outside (0, 1]", index, name,
                  static_cast<double>(m.opacity));
  }
  // One flag gathers the whole mesh, so the error names the mesh but not the number at fault.
  // Texture coordinates count even when the mesh has no texture and they would not be written.
  bool allFinite = finite(m.diffuse) && finite(m.specular) && std::isfinite(m.specularPower);
  for (std::size_t f = 0; f < mesh.getFrameCount(); ++f) {
    for (const Vec3f &p : mesh.getFrame(f).positions) allFinite = allFinite && finite(p);
    for (const Vec3f &n : mesh.getFrame(f).normals) allFinite = allFinite && finite(n);
  }
  for (const Vec2f &st : mesh.getTexCoords()) {
    allFinite = allFinite && std::isfinite(st.x) && std::isfinite(st.y);
  }
  if (!allFinite) KORVANE_THROW(" Mesh %zu [%s] holds a number that is not finite", index, name);
}

void vec3(ByteWriter &out, const Vec3f &v) {
  out.f32(v.x).f32(v.y).f32(v.z);
}

void writeMesh(ByteWriter &out, const Mesh &mesh) {
  uint32_t textureBits = 0;
  for (int i = 0; i < meshTextureCount; ++i) {
    // Bit i stands for textures[i], so a mesh with only its first texture gets 1.
    if (!mesh.textures[i].empty()) textureBits |= 1u << i;
  }
  const Material &m = mesh.material;
  // The flags combine by bits: customColor with noSelect gives 1 + 4 = 5.
  const uint32_t properties = (m.customColor ? customColorBit : 0) |
                              (m.twoSided ? twoSidedBit : 0) | (m.noSelect ? noSelectBit : 0);
  // From here to textureBits is the fixed header: 64 bytes of name, 12 of counts, 24 of colours
  // and 16 for the last four values, 116 in all.
  out.field(mesh.name, mapPathSize);
  out.u32(static_cast<uint32_t>(mesh.getFrameCount()));
  out.u32(static_cast<uint32_t>(mesh.getVertexCount()));
  out.u32(static_cast<uint32_t>(mesh.getIndices().size()));
  vec3(out, m.diffuse);
  vec3(out, m.specular);
  out.f32(m.specularPower).f32(m.opacity).u32(properties).u32(textureBits);
  // Empty names take no space, so textureBits alone tells which textures the names belong to. They
  // must follow in bit order.
  for (const std::string &texture : mesh.textures) {
    if (!texture.empty()) out.field(texture, mapPathSize);
  }
  // The positions of all frames come before the first normal, so these two loops cannot be merged.
  for (std::size_t f = 0; f < mesh.getFrameCount(); ++f) {
    for (const Vec3f &p : mesh.getFrame(f).positions) vec3(out, p);
  }
  for (std::size_t f = 0; f < mesh.getFrameCount(); ++f) {
    for (const Vec3f &n : mesh.getFrame(f).normals) vec3(out, n);
  }
  // Uses the same bits the header carries, which keeps the presence of coordinates in step with
  // what a reader is told.
  if (textureBits != 0) {
    for (const Vec2f &st : mesh.getTexCoords()) out.f32(st.x).f32(st.y);
  }
  for (const uint32_t index : mesh.getIndices()) out.u32(index);
}

}  // namespace

std::string v3dBytes(const Model &model) {
  // The count is cast to 16 bits below, where 65536 would wrap to 0.
  if (model.meshes.size() > maxMeshCount) {
    KORVANE_THROW(" A model of %zu meshes: a V3D file holds at most %zu", model.meshes.size(),
                  maxMeshCount);
  }
  for (std::size_t i = 0; i < model.meshes.size(); ++i) check(model.meshes[i], i);
  ByteWriter out;
  out.text("V3D").u8(v3dVersion);
  out.u16(static_cast<uint16_t>(model.meshes.size())).u8(0);
  for (const Mesh &mesh : model.meshes) writeMesh(out, mesh);
  return out.take();
}

void writeV3d(const std::string &path, const Model &model) {
  writeContentFile(path, v3dBytes(model));
}

}  // namespace KorvaneContent
