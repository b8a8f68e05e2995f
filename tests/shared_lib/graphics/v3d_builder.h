// Builds V3D model files of versions 2, 3 and 4 byte by byte, every header field settable, so
// that tests can make well-formed models and files that lie about their counts.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/vec.h"

namespace KorvaneTest {

using Shared::Graphics::Vec2f;
using Shared::Graphics::Vec3f;

// One mesh. The header fields are written as they stand, whatever the arrays hold.
struct V3dMesh {
  // Version 4 only.
  std::string name;
  Vec3f specularColor;
  float specularPower = 0;
  // Version 4: bit values 1 customColor, 2 twoSided, 4 noSelect. Version 3: 1 noTexture,
  // 2 twoSided, 4 customColor.
  uint32_t properties = 0;
  // Version 4: the texture-kind bits; one name of textureNames per bit 0..4 that is set.
  uint32_t textures = 0;

  uint32_t frameCount = 0;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  Vec3f diffuseColor;
  float opacity = 1;

  // Versions 2 and 3: normalFrameCount is frameCount unless set; texture names are
  // textureNames[0] (empty when missing); hasTexture is version 2's flag.
  int64_t normalFrameCount = -1;
  uint32_t texCoordFrameCount = 1;
  uint32_t colorFrameCount = 1;
  uint8_t hasTexture = 0;
  // Version 2's two unused bytes and padding byte.
  uint8_t unused[3] = {0xAB, 0xCD, 0xEF};

  std::vector<std::string> textureNames;
  std::vector<Vec3f> vertices;
  std::vector<Vec3f> normals;
  // Every texture-coordinate set, back to back.
  std::vector<Vec2f> texCoords;
  // Versions 2 and 3: the colour frames after the first (diffuse and opacity above), 4 floats each.
  std::vector<float> extraColorFrames;
  std::vector<uint32_t> indices;
};

class V3dBytes {
 public:
  void bytes(const void *data, std::size_t size) {
    const auto *p = static_cast<const char *>(data);
    out.append(p, size);
  }
  void u8(uint8_t v) { bytes(&v, 1); }
  void u16(uint16_t v) { bytes(&v, 2); }
  void u32(uint32_t v) { bytes(&v, 4); }
  void f32(float v) { bytes(&v, 4); }
  void vec3(const Vec3f &v) {
    f32(v.x);
    f32(v.y);
    f32(v.z);
  }
  // A 64-byte name field: the text, cut at 64 bytes, padded with zeros.
  void name(const std::string &text) {
    char field[64] = {};
    std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), sizeof(field)));
    bytes(field, sizeof(field));
  }
  template <typename T>
  void array(const std::vector<T> &items) {
    if (!items.empty()) bytes(items.data(), items.size() * sizeof(T));
  }
  // Where a record begins: the file header, a mesh header, a name, an array, the colour.
  void mark() { records.push_back(out.size()); }

  std::string out;
  std::vector<std::size_t> records;
};

// Vertices, normals and texture coordinates, each a record of its own.
inline void writeGeometry(V3dBytes &b, const V3dMesh &m) {
  for (auto *array : {&m.vertices, &m.normals}) {
    b.mark();
    b.array(*array);
  }
  b.mark();
  b.array(m.texCoords);
}

inline void writeMeshV4(V3dBytes &b, const V3dMesh &m) {
  b.mark();
  b.name(m.name);
  b.u32(m.frameCount);
  b.u32(m.vertexCount);
  b.u32(m.indexCount);
  b.vec3(m.diffuseColor);
  b.vec3(m.specularColor);
  b.f32(m.specularPower);
  b.f32(m.opacity);
  b.u32(m.properties);
  b.u32(m.textures);
  for (const std::string &textureName : m.textureNames) {
    b.mark();
    b.name(textureName);
  }
  writeGeometry(b, m);
  b.mark();
  b.array(m.indices);
}

inline void writeMeshOld(V3dBytes &b, const V3dMesh &m, int version) {
  b.mark();
  b.u32(m.frameCount);
  b.u32(m.normalFrameCount < 0 ? m.frameCount : static_cast<uint32_t>(m.normalFrameCount));
  b.u32(m.texCoordFrameCount);
  b.u32(m.colorFrameCount);
  b.u32(m.vertexCount);
  b.u32(m.indexCount);
  const std::string texName = m.textureNames.empty() ? "" : m.textureNames[0];
  if (version == 3) {
    b.u32(m.properties);
    b.name(texName);
  } else {
    b.u8(m.hasTexture);
    b.u8(m.unused[0]);
    b.u8(m.unused[1]);
    b.name(texName);
    b.u8(m.unused[2]);
  }
  writeGeometry(b, m);
  b.mark();
  b.vec3(m.diffuseColor);
  b.f32(m.opacity);
  b.mark();
  b.array(m.extraColorFrames);
  b.mark();
  b.array(m.indices);
}

// A whole file with its record boundaries. meshCount is the number of meshes unless given.
inline V3dBytes v3dRecords(int version, const std::vector<V3dMesh> &meshes, int64_t meshCount = -1,
                           uint8_t type = 0) {
  V3dBytes b;
  b.mark();
  b.bytes("V3D", 3);
  b.u8(static_cast<uint8_t>(version));
  const uint32_t count =
      meshCount < 0 ? static_cast<uint32_t>(meshes.size()) : static_cast<uint32_t>(meshCount);
  if (version == 4) {
    b.u16(static_cast<uint16_t>(count));
    b.u8(type);
  } else {
    b.u32(count);
  }
  for (const V3dMesh &m : meshes) {
    if (version == 4) {
      writeMeshV4(b, m);
    } else {
      writeMeshOld(b, m, version);
    }
  }
  return b;
}

inline std::string v3dFile(int version, const std::vector<V3dMesh> &meshes, int64_t meshCount = -1,
                           uint8_t type = 0) {
  return v3dRecords(version, meshes, meshCount, type).out;
}

// A mesh of the given frames and vertices with recognisable values: vertex j of frame f is at
// (f * 100 + j, j, -f), normal (f, 1, j); texture coordinates (j / 10, j / 20) when textured; one
// triangle per three vertices.
inline V3dMesh sampleMesh(uint32_t frames, uint32_t vertices, bool textured) {
  V3dMesh m;
  m.name = "body";
  m.frameCount = frames;
  m.vertexCount = vertices;
  m.diffuseColor = Vec3f(0.25f, 0.5f, 0.75f);
  m.specularColor = Vec3f(0.1f, 0.2f, 0.3f);
  m.specularPower = 12;
  m.opacity = 0.5f;
  for (uint32_t f = 0; f < frames; ++f) {
    for (uint32_t j = 0; j < vertices; ++j) {
      m.vertices.emplace_back(static_cast<float>(f * 100 + j), static_cast<float>(j),
                              -static_cast<float>(f));
      m.normals.emplace_back(static_cast<float>(f), 1.0f, static_cast<float>(j));
    }
  }
  if (textured) {
    for (uint32_t j = 0; j < vertices; ++j) {
      m.texCoords.emplace_back(static_cast<float>(j) / 10, static_cast<float>(j) / 20);
    }
  }
  for (uint32_t j = 0; j + 2 < vertices; j += 3) {
    m.indices.push_back(j);
    m.indices.push_back(j + 2);
    m.indices.push_back(j + 1);
  }
  m.indexCount = static_cast<uint32_t>(m.indices.size());
  return m;
}

}  // namespace KorvaneTest
