// The mesh operations that are neither file reading nor writing: its arrays, interpolation hooks,
// tangents and buffer objects.
#include <GL/glew.h>

#include <cmath>
#include <cstdio>
#include <exception>

#include "graphics/gl/opengl.h"
#include "graphics/interpolation.h"
#include "graphics/model.h"
#include "model_io.h"

namespace Shared {
namespace Graphics {

Mesh::Mesh() = default;

// releaseTextures returns at once without a manager, so the pointer is cleared only after the
// owned textures have been ended.
Mesh::~Mesh() {
  deleteVBOs();
  freeArrays();
  releaseTextures();
  textureManager = nullptr;
}

void Mesh::freeArrays() {
  vertices.reset();
  normals.reset();
  texCoords.reset();
  tangents.reset();
  indices.reset();
  interpolationData.reset();
}

// Positions and normals are stored frame after frame, while texture coordinates and indices are
// shared by all frames: 10 frames of 200 vertices take 2000 positions but 200 texture coordinates.
// The three counts must be set before this call.
void Mesh::init() {
  const uint64_t frameVertices = static_cast<uint64_t>(frameCount) * vertexCount;
  vertices = ModelIo::allocate<Vec3f>(frameVertices, ModelIo::siteVertexArray);
  normals = ModelIo::allocate<Vec3f>(frameVertices, ModelIo::siteNormalArray);
  texCoords = ModelIo::allocate<Vec2f>(vertexCount, ModelIo::siteTexCoordArray);
  indices = ModelIo::allocate<uint32_t>(indexCount, ModelIo::siteIndexArray);
}

// A second call replaces the data, and the assignment destroys the earlier object. The frame and
// vertex counts must be final by now, because the constructor sizes its arrays from them.
void Mesh::buildInterpolationData() {
  if (interpolationData != nullptr) {
    std::printf("**WARNING possible memory leak [Mesh::buildInterpolationData()]\n");
  }
  interpolationData = std::make_unique<InterpolationData>(this);
}

void Mesh::updateInterpolationData(float t, bool cycle) {
  if (interpolationData != nullptr) interpolationData->update(t, cycle);
}

void Mesh::updateInterpolationVertices(float t, bool cycle) {
  if (interpolationData != nullptr) interpolationData->updateVertices(t, cycle);
}

// Adds the tangent of each triangle to its three corners, then scales every sum to length 1, so a
// shared vertex gets an average direction. The indices must be below vertexCount; they then
// address the first frame.
void Mesh::computeTangents() {
  tangents = ModelIo::allocate<Vec3f>(vertexCount, ModelIo::siteTangentArray);
  // Nothing to compute from once the arrays live in buffer objects.
  if (vertices == nullptr || texCoords == nullptr || indices == nullptr) return;
  // Whole triangles only: a trailing index or two that make no triangle are not read past.
  for (uint64_t i = 0; i + 2 < indexCount; i += 3) {
    // Rotates the corners so that each of the three takes the place of a once.
    for (int j = 0; j < 3; ++j) {
      const uint32_t a = indices[i + j];
      const uint32_t b = indices[i + (j + 1) % 3];
      const uint32_t c = indices[i + (j + 2) % 3];
      const Vec3f e1 = vertices[b] - vertices[a];
      const Vec3f e2 = vertices[c] - vertices[a];
      const float dt1 = texCoords[b].y - texCoords[a].y;
      const float dt2 = texCoords[c].y - texCoords[a].y;
      const float ds1 = texCoords[b].x - texCoords[a].x;
      const float ds2 = texCoords[c].x - texCoords[a].x;
      // Solves e1 = ds1 × T + dt1 × B and e2 = ds2 × T + dt2 × B for T, the direction in which the
      // x texture coordinate grows. With texture corners (0,0), (1,0), (0,1) the denominator is -1
      // and T comes out as e1.
      const float denominator = ds2 * dt1 - ds1 * dt2;
      const Vec3f tangent = (e2 * dt1 - e1 * dt2) / denominator;
      tangents[a] += tangent;
    }
  }
  for (uint32_t v = 0; v < vertexCount; ++v) {
    Vec3f &tangent = tangents[v];
    const float length =
        std::sqrt(tangent.x * tangent.x + tangent.y * tangent.y + tangent.z * tangent.z);
    tangent = tangent / length;
  }
}

namespace {
// Copies the data into a new buffer object. The target is unbound again because GL would read
// later client array pointers as offsets into a buffer still bound.
GLuint bufferOf(GLenum target, const void *data, std::size_t bytes) {
  GLuint name = 0;
  glGenBuffersARB(1, &name);
  glBindBufferARB(target, name);
  glBufferDataARB(target, static_cast<GLsizeiptrARB>(bytes), data, GL_STATIC_DRAW_ARB);
  glBindBufferARB(target, 0);
  return name;
}
}  // namespace

// Needs a current GL context. Only the first vertexCount positions and normals are uploaded, which
// is the first frame.
void Mesh::buildVBOs() {
  if (hasBuiltVBOs || !Gl::isGlVertexBufferObjectSupported()) return;
  vboVertices = bufferOf(GL_ARRAY_BUFFER_ARB, vertices.get(),
                         static_cast<std::size_t>(vertexCount) * sizeof(Vec3f));
  vboTexCoords = bufferOf(GL_ARRAY_BUFFER_ARB, texCoords.get(),
                          static_cast<std::size_t>(vertexCount) * sizeof(Vec2f));
  vboNormals = bufferOf(GL_ARRAY_BUFFER_ARB, normals.get(),
                        static_cast<std::size_t>(vertexCount) * sizeof(Vec3f));
  vboIndexes = bufferOf(GL_ELEMENT_ARRAY_BUFFER_ARB, indices.get(),
                        static_cast<std::size_t>(indexCount) * sizeof(uint32_t));
  // GL has its own copy now. The interpolation data goes too, since its source frames are released
  // here; later update calls find a null pointer and do nothing.
  vertices.reset();
  texCoords.reset();
  normals.reset();
  indices.reset();
  interpolationData.reset();
  hasBuiltVBOs = true;
}

void Mesh::deleteVBOs() {
  // The flag first: asking for buffer-object support without a context would settle the answer
  // as "unsupported" for the whole process.
  if (!hasBuiltVBOs || !Gl::isGlVertexBufferObjectSupported()) return;
  glDeleteBuffersARB(1, &vboVertices);
  glDeleteBuffersARB(1, &vboTexCoords);
  glDeleteBuffersARB(1, &vboNormals);
  glDeleteBuffersARB(1, &vboIndexes);
  // Cleared names and flag make a repeated call return early, as when the destructor follows an
  // explicit delete.
  vboVertices = vboTexCoords = vboNormals = vboIndexes = 0;
  hasBuiltVBOs = false;
}

}  // namespace Graphics
}  // namespace Shared
