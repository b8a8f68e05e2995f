// A 3D model in memory: an array of meshes, each one indexed triangle list with one or more key
// frames of positions and normals, one set of texture coordinates, up to five textures and its
// material. Models are read from V3D files (versions 2, 3 and 4) and written as version 4.
//
// Counts read from a file are checked against what the file holds before anything is allocated,
// and every index is checked against the vertex count, so a mesh that loaded can be interpolated,
// given tangents and drawn without reading outside its arrays.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graphics/vec.h"

namespace Shared {
namespace Util {
class ByteReader;
struct SourceSite;
}  // namespace Util

namespace Graphics {

class InterpolationData;
class Texture2D;
class TextureManager;

// Every file a load opened, by path, with the (source loader, source loader) pairs of the loads
// that asked for it.
using LoadedFileList = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

// Superseded texture images, removed once the new model file has replaced the old one.
using TextureDeleteList = std::map<std::string, int>;

// The texture kinds of a mesh; bit i of a mesh's texture flags stands for kind i.
enum MeshTexture { mtDiffuse = 0, mtNormal = 2 };
constexpr int meshTextureCount = 5;

// Name fields of the file: 64 bytes, the text before the first zero byte.
constexpr std::size_t mapPathSize = 64;

class Mesh {
 public:
  Mesh();
  ~Mesh();
  Mesh(const Mesh &) = delete;
  Mesh &operator=(const Mesh &) = delete;

  // Allocates the arrays for the counts: vertices and normals frameCount × vertexCount, texture
  // coordinates vertexCount (textured or not), indices indexCount; all zero.
  void init();

  // Read one mesh of version 4, 3 or 2 from the reader's position. folder is the model's folder
  // with its trailing "/" ("" for none); textureManager may be null (no texture is loaded);
  // modelFile is named in messages.
  void load(int meshIndex, const std::string &folder, Util::ByteReader &file,
            TextureManager *textureManager, bool deletePixelsAfterLoad,
            LoadedFileList *loadedFileList, const std::string &sourceLoader,
            const std::string &modelFile);
  void loadV3(int meshIndex, const std::string &folder, Util::ByteReader &file,
              TextureManager *textureManager, bool deletePixelsAfterLoad,
              LoadedFileList *loadedFileList, const std::string &sourceLoader,
              const std::string &modelFile);
  void loadV2(int meshIndex, const std::string &folder, Util::ByteReader &file,
              TextureManager *textureManager, bool deletePixelsAfterLoad,
              LoadedFileList *loadedFileList, const std::string &sourceLoader,
              const std::string &modelFile);

  // The 2D texture for textureFile: the one the manager already holds (not owned), else a new
  // one loaded from the file or from the same name with another image extension (owned is then
  // set); null when no such file opens. componentCount -1 keeps the texture's default. The part
  // of textureFile after exactPrefix was lower-cased from the model file: when it does not open
  // as it stands, it is matched against the folders ignoring letter case.
  Texture2D *loadMeshTexture(int meshIndex, int textureIndex, TextureManager *textureManager,
                             const std::string &textureFile, int componentCount, bool &owned,
                             bool deletePixelsAfterLoad, LoadedFileList *loadedFileList,
                             const std::string &sourceLoader, const std::string &modelFile,
                             const std::string &exactPrefix = "");

  // Writes the mesh in the version-4 layout, converting its textures to textureFormat ("" for
  // none) when they live inside the model's folder tree or under textureRoot ("" for none).
  void save(int meshIndex, std::FILE *file, TextureManager *textureManager,
            const std::string &textureFormat, TextureDeleteList &textureDeleteList,
            bool keepsmallest, const std::string &modelFile, const std::string &textureRoot);

  void buildInterpolationData();
  void updateInterpolationData(float t, bool cycle);
  void updateInterpolationVertices(float t, bool cycle);

  // Tangents from frame 0's positions and the texture coordinates, one per vertex, normalised.
  void computeTangents();

  // Moves a one-frame mesh into static buffer objects (needs a current OpenGL context); the CPU
  // arrays and the interpolation data are freed. Nothing happens without buffer-object support or
  // when the buffers exist already.
  void buildVBOs();
  void deleteVBOs();

  // Asks every texture of the mesh to release its image bytes.
  void deletePixels();

  const std::string &getName() const { return name; }
  uint32_t getFrameCount() const { return frameCount; }
  uint32_t getVertexCount() const { return vertexCount; }
  uint32_t getIndexCount() const { return indexCount; }
  uint32_t getTexCoordFrameCount() const { return texCoordFrameCount; }
  // Null when the array does not exist (not allocated, or moved into buffer objects).
  const Vec3f *getVertices() const { return vertices.get(); }
  const Vec3f *getNormals() const { return normals.get(); }
  const Vec2f *getTexCoords() const { return texCoords.get(); }
  const Vec3f *getTangents() const { return tangents.get(); }
  const uint32_t *getIndices() const { return indices.get(); }
  const Vec3f &getDiffuseColor() const { return diffuseColor; }
  const Vec3f &getSpecularColor() const { return specularColor; }
  float getSpecularPower() const { return specularPower; }
  float getOpacity() const { return opacity; }
  bool getTwoSided() const { return twoSided; }
  bool getCustomColor() const { return customColor; }
  bool getNoSelect() const { return noSelect; }
  uint32_t getTextureFlags() const { return textureFlags; }
  Texture2D *getTexture(int i) const { return textures[i]; }
  bool getTextureOwned(int i) const { return texturesOwned[i]; }
  // Slot 0's name as a version-2 or version-3 file held it, lower-cased; "" otherwise.
  const std::string &getTexturePath(int i) const { return texturePaths[i]; }
  // The name of slot i exactly as the file held it (relative to the model's folder), whether or
  // not the texture loaded: what the writer keeps.
  const std::string &getTextureName(int i) const { return textureNames[i]; }
  const InterpolationData *getInterpolationData() const { return interpolationData.get(); }
  TextureManager *getTextureManager() const { return textureManager; }
  bool getHasBuiltVBOs() const { return hasBuiltVBOs; }
  uint32_t getVBOVertices() const { return vboVertices; }
  uint32_t getVBOTexCoords() const { return vboTexCoords; }
  uint32_t getVBONormals() const { return vboNormals; }
  uint32_t getVBOIndexes() const { return vboIndexes; }

 private:
  // Counts checked against the bytes the file has left, then set and allocated.
  void initChecked(uint32_t frames, uint32_t vertexTotal, uint32_t indexTotal, bool textured,
                   const Util::ByteReader &file, int meshIndex, const std::string &modelFile);
  void readVerticesAndNormals(Util::ByteReader &file);
  void readTexCoords(Util::ByteReader &file);
  void readIndices(Util::ByteReader &file, int meshIndex, const std::string &modelFile);
  // The version-2 and version-3 diffuse texture.
  void loadOldDiffuseTexture(int version, int meshIndex, const std::string &folder,
                             const std::string &texName, uint32_t properties,
                             TextureManager *manager, bool deletePixelsAfterLoad,
                             LoadedFileList *loadedFileList, const std::string &sourceLoader,
                             const std::string &modelFile);
  // The version-2 and version-3 body after the header.
  void loadOldArrays(int version, uint32_t texCoordFrames, uint32_t colorFrames, bool textured,
                     Util::ByteReader &file, int meshIndex, const std::string &modelFile);
  // The name written for texture slot i, converting the image first when asked.
  std::string textureNameToSave(int meshIndex, int i, TextureManager *textureManager,
                                const std::string &textureFormat,
                                TextureDeleteList &textureDeleteList, bool keepsmallest,
                                const std::string &modelFile, const std::string &textureRoot);
  // loadMeshTexture without its messages; a numberedFor site adds its verbose "#2" and "#3"
  // lines, named after that site's function.
  Texture2D *findOrLoadTexture(TextureManager *manager, const std::string &textureFile,
                               int componentCount, bool &owned, bool deletePixelsAfterLoad,
                               LoadedFileList *loadedFileList, const std::string &sourceLoader,
                               const std::string &modelFile, const std::string &exactPrefix,
                               const Util::SourceSite *numberedFor);
  void dropIndices();
  // Ends the textures this mesh created.
  void releaseTextures();
  void freeArrays();

  Texture2D *textures[meshTextureCount] = {};
  bool texturesOwned[meshTextureCount] = {};
  std::string texturePaths[meshTextureCount];
  std::string textureNames[meshTextureCount];
  std::string name;
  uint32_t frameCount = 0;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  uint32_t texCoordFrameCount = 0;
  std::unique_ptr<Vec3f[]> vertices;
  std::unique_ptr<Vec3f[]> normals;
  std::unique_ptr<Vec2f[]> texCoords;
  std::unique_ptr<Vec3f[]> tangents;
  std::unique_ptr<uint32_t[]> indices;
  Vec3f diffuseColor;
  Vec3f specularColor;
  float specularPower = 0;
  float opacity = 0;
  bool twoSided = false;
  bool customColor = false;
  bool noSelect = false;
  uint32_t textureFlags = 0;
  std::unique_ptr<InterpolationData> interpolationData;
  TextureManager *textureManager = nullptr;
  bool hasBuiltVBOs = false;
  uint32_t vboVertices = 0;
  uint32_t vboTexCoords = 0;
  uint32_t vboNormals = 0;
  uint32_t vboIndexes = 0;
};

// Called by the model renderer for every mesh just before it is drawn.
class MeshCallback {
 public:
  virtual ~MeshCallback() = default;
  virtual void execute(const Mesh *mesh) = 0;
};

class Model {
 public:
  Model();
  virtual ~Model();
  Model(const Model &) = delete;
  Model &operator=(const Model &) = delete;

  virtual void init() = 0;
  virtual void end() = 0;

  // Reads a "v3d" or "V3D" file. Headless, nothing is read and the model stays empty. Throws
  // korvane_runtime_error; after an error the model holds the meshes read before it.
  void load(const std::string &path, bool deletePixelsAfterLoad = false,
            LoadedFileList *loadedFileList = nullptr, const std::string *sourceLoader = nullptr);
  void loadV3d(const std::string &path, bool deletePixelsAfterLoad, LoadedFileList *loadedFileList,
               const std::string *sourceLoader);

  // Writes the model as a version-4 file through path + "cvt", which then replaces path in one
  // rename. textureFormat ("tga", "bmp", "jpg", "png", any case; "" for none) converts the
  // textures that live inside the model's folder tree or under textureRoot; with keepsmallest a
  // conversion that comes out larger is discarded. Superseded images are removed only after the
  // new model is in place.
  void save(const std::string &path, const std::string &textureFormat = "",
            bool keepsmallest = false, const std::string &textureRoot = "");
  void saveV3d(const std::string &path, const std::string &textureFormat, bool keepsmallest,
               const std::string &textureRoot);

  void setTextureManager(TextureManager *manager) { textureManager = manager; }
  TextureManager *getTextureManager() const { return textureManager; }

  void buildInterpolationData();
  // Positions and normals; repeated calls with the same t and cycle do nothing.
  void updateInterpolationData(float t, bool cycle);
  // Positions only, with a memo of its own.
  void updateInterpolationVertices(float t, bool cycle);

  uint32_t getTriangleCount() const;
  uint32_t getVertexCount() const;
  void deletePixels();

  uint32_t getMeshCount() const { return meshCount; }
  const Mesh *getMesh(int i) const { return &meshes[i]; }
  Mesh *getMesh(int i) { return &meshes[i]; }
  uint8_t getFileVersion() const { return fileVersion; }
  const std::string &getFileName() const { return fileName; }
  const std::string &getSourceLoader() const { return sourceLoader; }

 private:
  void resetInterpolationMemo();

  TextureManager *textureManager = nullptr;
  uint8_t fileVersion = 0;
  uint32_t meshCount = 0;
  std::unique_ptr<Mesh[]> meshes;
  float lastTData = -1;
  bool lastCycleData = false;
  float lastTVertex = -1;
  bool lastCycleVertex = false;
  std::string fileName;
  std::string sourceLoader;
};

}  // namespace Graphics
}  // namespace Shared
