/*
 * Draws models mesh by mesh with fixed-function OpenGL, between a begin that saves state and an
 * end that restores it. The flags given to begin decide what renderMesh sets for a mesh: colour,
 * texture, callback and vertex arrays. Single-frame meshes come from vertex buffers where the
 * driver has them, others from arrays in client memory that may hold an interpolated frame. The
 * handle in boundTexture is carried from mesh to mesh to spare repeated binds.
 */
#include "graphics/gl/model_renderer_gl.h"

#include <GL/glew.h>

#include "graphics/color_pick.h"
#include "graphics/gl/opengl.h"
#include "graphics/gl/texture_gl.h"
#include "graphics/interpolation.h"
#include "graphics/model.h"

namespace Shared {
namespace Graphics {
namespace Gl {

namespace {

// The slope-independent polygon offset of a pass: enough to keep decals and team colours drawn
// over coplanar faces from flickering, too little to show.
constexpr GLfloat modelPolygonOffsetFactor = 0.005f;

// Interpolated positions win over the stored ones, so an animated mesh shows the phase last
// computed for it.
const Vec3f *drawnVertices(const Mesh *mesh) {
  const InterpolationData *data = mesh->getInterpolationData();
  return data != nullptr ? data->getVertices() : mesh->getVertices();
}

const Vec3f *drawnNormals(const Mesh *mesh) {
  const InterpolationData *data = mesh->getInterpolationData();
  return data != nullptr ? data->getNormals() : mesh->getNormals();
}

// Several frames mean that the drawn positions change with the interpolation, which a buffer
// filled once would not follow; such meshes stay in client memory.
bool drawsFromBuffers(const Mesh *mesh) {
  return isGlVertexBufferObjectSupported() && mesh->getFrameCount() == 1;
}

}  // namespace

// Calls must be paired with end, which reads the stored colorPickingMode to decide how many
// attribute pushes to undo.
void ModelRendererGl::begin(bool renderNormals, bool renderTextures, bool renderColors,
                            bool colorPickingMode, MeshCallback *meshCallback) {
  this->renderNormals = renderNormals;
  this->renderTextures = renderTextures;
  this->renderColors = renderColors;
  this->colorPickingMode = colorPickingMode;
  this->meshCallback = meshCallback;
  rendering = true;
  // Has to agree with the bind of 0 below, or bindMeshTexture could skip a bind that is needed.
  boundTexture = 0;

  glBindTexture(GL_TEXTURE_2D, 0);
  glPushAttrib(GL_TEXTURE_BIT | GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT | GL_CURRENT_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);

  if (!colorPickingMode) glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glBindTexture(GL_TEXTURE_2D, 0);
  glFrontFace(GL_CCW);

  if (!colorPickingMode) {
    // Renormalises the normals after the modelview transform, so that a scaled model is not lit
    // too brightly or too darkly.
    glEnable(GL_NORMALIZE);
    glEnable(GL_BLEND);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(modelPolygonOffsetFactor, 0.0f);
  }

  glEnableClientState(GL_VERTEX_ARRAY);
  if (renderNormals) glEnableClientState(GL_NORMAL_ARRAY);
  if (renderTextures) glEnableClientState(GL_TEXTURE_COORD_ARRAY);

  if (colorPickingMode) BaseColorPickEntity::beginPicking();
}

void ModelRendererGl::end() {
  rendering = false;
  if (!colorPickingMode) {
    glPolygonOffset(0.0f, 0.0f);
    glDisable(GL_POLYGON_OFFSET_FILL);
  }
  // The picking start pushed last, so it is popped first.
  if (colorPickingMode) glPopAttrib();
  glPopAttrib();
  glPopClientAttrib();
}

void ModelRendererGl::render(Model *model, int renderMode) {
  if (model == nullptr) return;
  for (uint32_t i = 0; i < model->getMeshCount(); ++i) {
    renderMesh(model->getMesh(static_cast<int>(i)), renderMode);
  }
}

// Binds the mesh's diffuse texture unless it is already bound: three meshes in a row with handle 7
// cause one bind. Without a texture, or with textures switched off, 0 is bound.
void ModelRendererGl::bindMeshTexture(const Mesh *mesh) {
  const Texture2D *texture = renderTextures ? mesh->getTexture(mtDiffuse) : nullptr;
  const auto *textureGl = dynamic_cast<const TextureGl *>(texture);
  if (texture == nullptr) {
    glBindTexture(GL_TEXTURE_2D, 0);
    boundTexture = 0;
    return;
  }
  const GLuint handle = textureGl != nullptr ? textureGl->getHandle() : 0;
  if (handle == boundTexture) return;
  // A handle that OpenGL does not know as a texture falls back to 0, and boundTexture records what
  // was really bound.
  const GLuint bound = handle != 0 && glIsTexture(handle) == GL_TRUE ? handle : 0;
  glBindTexture(GL_TEXTURE_2D, bound);
  boundTexture = bound;
}

void ModelRendererGl::renderMesh(Mesh *mesh, int renderMode) {
  if (renderMode == rmSelection && mesh->getNoSelect()) return;

  if (mesh->getTwoSided()) {
    glDisable(GL_CULL_FACE);
  } else {
    glEnable(GL_CULL_FACE);
  }

  // In picking mode the mesh must keep the colour that is already current, so material colour,
  // texture and callback are all left out.
  if (!colorPickingMode) {
    if (renderColors) {
      const Vec3f &diffuse = mesh->getDiffuseColor();
      glColor4f(diffuse.x, diffuse.y, diffuse.z, mesh->getOpacity());
    }
    bindMeshTexture(mesh);
    // Runs after colour and texture are set, so the callback finds the mesh's own material in
    // place and can change it.
    if (meshCallback != nullptr) meshCallback->execute(mesh);
  }

  // A mesh without triangles has nothing to draw; the ranged call would get a range ending
  // before it starts.
  if (mesh->getIndexCount() == 0 || mesh->getVertexCount() == 0) return;
  const bool textured = renderTextures && mesh->getTexture(mtDiffuse) != nullptr;
  // The ranged draw takes the highest index itself, not a count: 24 vertices give the range 0 to
  // 23.
  const GLuint lastVertex = mesh->getVertexCount() - 1;
  const GLsizei indexCount = static_cast<GLsizei>(mesh->getIndexCount());

  // The texture-coordinate arrays are switched per mesh: a textured mesh after an untextured
  // one needs them on again.
  auto setTexCoordArrays = [&](const void *pointer) {
    if (textured) {
      // The second unit is handled before unit 0, so the client-active unit is left at 0 on both
      // branches.
      if (copyTexCoordsToSecondUnit) {
        glClientActiveTexture(GL_TEXTURE0 + secondTexCoordUnit);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, pointer);
      }
      glClientActiveTexture(GL_TEXTURE0);
      glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glTexCoordPointer(2, GL_FLOAT, 0, pointer);
    } else {
      if (copyTexCoordsToSecondUnit) {
        glClientActiveTexture(GL_TEXTURE0 + secondTexCoordUnit);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      }
      glClientActiveTexture(GL_TEXTURE0);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
  };

  if (drawsFromBuffers(mesh)) {
    // Built on the first draw, so that the upload happens with a context current.
    if (!mesh->getHasBuiltVBOs()) mesh->buildVBOs();
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh->getVBOVertices());
    // With a buffer bound, the pointer is an offset into it, and null means its start. The call
    // also records the buffer, so binding the next one for normals does not disturb the positions.
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    if (renderNormals) {
      glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh->getVBONormals());
      glNormalPointer(GL_FLOAT, 0, nullptr);
    } else {
      glDisableClientState(GL_NORMAL_ARRAY);
    }
    if (textured) glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh->getVBOTexCoords());
    setTexCoordArrays(nullptr);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, mesh->getVBOIndexes());
    glDrawRangeElements(GL_TRIANGLES, 0, lastVertex, indexCount, GL_UNSIGNED_INT, nullptr);
    // Unbound again, because later draws pass real memory addresses, which a bound buffer would
    // turn into offsets.
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    return;
  }

  // From here on the arrays are read straight from client memory during the draw call, so they
  // must stay valid until it returns.
  const Vec3f *vertices = drawnVertices(mesh);
  const Vec3f *normals = drawnNormals(mesh);
  if (vertices == nullptr || mesh->getIndices() == nullptr) return;
  glVertexPointer(3, GL_FLOAT, 0, vertices);
  if (renderNormals && normals != nullptr) {
    glNormalPointer(GL_FLOAT, 0, normals);
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
  }
  if (textured && mesh->getTexCoords() == nullptr) {
    glClientActiveTexture(GL_TEXTURE0);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  } else {
    setTexCoordArrays(mesh->getTexCoords());
  }
  glDrawRangeElements(GL_TRIANGLES, 0, lastVertex, indexCount, GL_UNSIGNED_INT, mesh->getIndices());
}

void ModelRendererGl::drawNormals(const Model *model) {
  if (model == nullptr) return;
  for (uint32_t i = 0; i < model->getMeshCount(); ++i) {
    const Mesh *mesh = model->getMesh(static_cast<int>(i));
    if (mesh->getIndexCount() == 0 || mesh->getVertexCount() == 0) continue;
    if (drawsFromBuffers(mesh) && mesh->getHasBuiltVBOs()) {
      glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
      glEnableClientState(GL_VERTEX_ARRAY);
      glEnableClientState(GL_NORMAL_ARRAY);
      glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh->getVBOVertices());
      glVertexPointer(3, GL_FLOAT, 0, nullptr);
      glBindBufferARB(GL_ARRAY_BUFFER_ARB, mesh->getVBONormals());
      glNormalPointer(GL_FLOAT, 0, nullptr);
      glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, mesh->getVBOIndexes());
      glDrawRangeElements(GL_TRIANGLES, 0, mesh->getVertexCount() - 1,
                          static_cast<GLsizei>(mesh->getIndexCount()), GL_UNSIGNED_INT, nullptr);
      glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
      glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
      glPopClientAttrib();
      continue;
    }
    const Vec3f *vertices = drawnVertices(mesh);
    const Vec3f *normals = drawnNormals(mesh);
    const uint32_t *indices = mesh->getIndices();
    if (vertices == nullptr || normals == nullptr || indices == nullptr) continue;
    glBegin(GL_LINES);
    // One line per index, from the vertex to the vertex plus its normal: position (1, 2, 3) with
    // normal (0, 1, 0) ends at (1, 3, 3). A vertex shared by several triangles is drawn once for
    // each use.
    for (uint32_t j = 0; j < mesh->getIndexCount(); ++j) {
      const Vec3f &v = vertices[indices[j]];
      const Vec3f &n = normals[indices[j]];
      glVertex3f(v.x, v.y, v.z);
      glVertex3f(v.x + n.x, v.y + n.y, v.z + n.z);
    }
    glEnd();
  }
}

}  // namespace Gl
}  // namespace Graphics
}  // namespace Shared
