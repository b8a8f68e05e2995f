/*
 * Builds small v3d files from mesh descriptions, writes them to a scratch folder, loads them
 * through Model and compares the meshes, textures or error text with known values. Many checks run
 * from tables whose rows hold the bytes and the expected outcome; expected errors are functions of
 * the path, because the messages contain it. The fixture hands out models with or without its
 * texture manager. Models that share that manager also share textures, so whether a mesh owns a
 * texture depends on which one loaded it first.
 */
#include "graphics/model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/interpolation.h"
#include "shared_lib/graphics/model_test_support.h"
#include "util/system_flags.h"

using namespace Shared::Graphics;
using KorvaneTest::errorOf;
using KorvaneTest::sampleMesh;
using KorvaneTest::scratchDir;
using KorvaneTest::traced;
using KorvaneTest::v3dFile;
using KorvaneTest::V3dMesh;
using KorvaneTest::writeImage;
using Shared::Platform::RuntimeFlags;
using Shared::Util::SystemFlags;

namespace {

// Builds the text of an error that passed through the loader's outer handler. With innerTraced
// both the inner and the outer message carry a stack trace; without it neither does, so the flag
// changes two places at once.
std::string wrapped(const std::string &path, const std::string &inner, bool innerTraced = true) {
  const std::string text =
      "Exception caught loading 3d file: " + path + "\n" + (innerTraced ? traced(inner) : inner);
  return innerTraced ? traced(text) : text;
}

// The expected text of a failed load, given the model's path.
using ErrorText = std::function<std::string(const std::string &path)>;

// An error of the reader that carries its own stack trace.
ErrorText readError(const std::string &inner) {
  return [inner](const std::string &path) { return wrapped(path, inner); };
}

// For errors raised without a trace of their own; the wrapper then adds none either.
ErrorText untracedError(const std::string &inner) {
  return [inner](const std::string &path) { return wrapped(path, inner, false); };
}

// An error of one mesh: the mesh's index and the model's path follow the text.
ErrorText meshError(const std::string &inner, int meshIndex = 0) {
  // For "X" in mesh 1 of model p the inner text becomes "X meshIndex = 1 modelFile [p]", wrapped
  // without traces.
  return [inner, meshIndex](const std::string &path) {
    return wrapped(
        path, inner + " meshIndex = " + std::to_string(meshIndex) + " modelFile [" + path + "]",
        false);
  };
}

// Compares raw bytes, so floats must match exactly, with no tolerance. The length comes from the
// expected vector alone: the array behind a must hold at least that many elements, and a null
// pointer counts as a mismatch.
template <typename T>
bool sameBits(const T *a, const std::vector<T> &b) {
  return a != nullptr && std::memcmp(a, b.data(), b.size() * sizeof(T)) == 0;
}

class ModelReadTest : public KorvaneTest::ModelTest {};

// One row of the reading table: what to put on disk, how to load it, and either the expected error
// or a check of the loaded model.
struct ReadCase {
  const char *name;
  // The model file under the case's own folder, and its bytes.
  const char *file;
  // A function rather than a string, so the bytes are built only for rows that write a file; the
  // headless row never calls it.
  std::function<std::string()> bytes;
  // Files the case needs beside the model, relative to its folder.
  std::vector<std::string> images;
  bool withTextureManager;
  bool headless;
  // Empty when the load succeeds.
  ErrorText error;
  // Receives the case's own folder, with its trailing slash, to build expected paths from. Null in
  // the rows that expect an error.
  std::function<void(const Model &, const std::string &folder)> check;
};

TEST_F(ModelReadTest, ReadingCases) {
  const std::vector<ReadCase> cases = {
      {"empty version 4",
       "empty.v3d",
       [] { return v3dFile(4, {}); },
       {},
       true,
       false,
       nullptr,
       [](const Model &model, const std::string &) {
         EXPECT_EQ(model.getFileVersion(), 4);
         EXPECT_EQ(model.getMeshCount(), 0u);
         EXPECT_EQ(model.getTriangleCount(), 0u);
         EXPECT_EQ(model.getVertexCount(), 0u);
       }},
      {"a file shorter than its header",
       "short.v3d",
       [] { return std::string("V3D"); },
       {},
       true,
       false,
       readError("fread returned wrong size = 0 on line: 1."),
       nullptr},
      {"the capital extension",
       "upper.V3D",
       [] { return v3dFile(4, {sampleMesh(1, 3, false)}); },
       {},
       true,
       false,
       nullptr,
       [](const Model &model, const std::string &) { EXPECT_EQ(model.getMeshCount(), 1u); }},
      {"a mixed-case extension",
       "mixed.V3d",
       [] { return v3dFile(4, {}); },
       {},
       true,
       false,
       [](const std::string &) { return traced("Unknown model format: V3d"); },
       nullptr},
      {"textures = 5: kinds 0 and 2",
       "normal.v3d",
       [] {
         V3dMesh m = sampleMesh(1, 4, true);
         // 5 is bits 0 and 2, so exactly two names follow the mesh header: the first for the
         // diffuse slot, the second for the normal slot.
         m.textures = 5;
         m.textureNames = {"Skin.TGA", "bump.tga"};
         // A second mesh after it shows that the names and coordinates were read in full.
         return v3dFile(4, {m, sampleMesh(2, 3, false)});
       },
       {"skin.tga", "bump.tga"},
       true,
       false,
       nullptr,
       [](const Model &model, const std::string &folder) {
         const Mesh *mesh = model.getMesh(0);
         ASSERT_NE(mesh->getTexture(mtDiffuse), nullptr);
         ASSERT_NE(mesh->getTexture(mtNormal), nullptr);
         // The path is that of the file on disk, while the stored name keeps the spelling from the
         // model, "Skin.TGA".
         EXPECT_EQ(mesh->getTexture(mtDiffuse)->getPath(), folder + "skin.tga");
         EXPECT_EQ(mesh->getTexture(mtDiffuse)->getPixmap()->getComponents(), 4);
         EXPECT_EQ(mesh->getTexture(mtNormal)->getPath(), folder + "bump.tga");
         EXPECT_EQ(mesh->getTexture(mtNormal)->getPixmap()->getComponents(), 3);
         EXPECT_TRUE(mesh->getTextureOwned(mtDiffuse));
         EXPECT_EQ(mesh->getTextureName(mtDiffuse), "Skin.TGA");
         // Nothing here asks for tangents, so the load itself must have made them for the mesh
         // with a normal map.
         EXPECT_NE(mesh->getTangents(), nullptr);
         EXPECT_TRUE(sameBits(mesh->getTexCoords(), sampleMesh(1, 4, true).texCoords));
         ASSERT_EQ(model.getMeshCount(), 2u);
         EXPECT_TRUE(sameBits(model.getMesh(1)->getVertices(), sampleMesh(2, 3, false).vertices));
       }},
      {"textures = 32: no names, coordinates present",
       "bit5.v3d",
       [] {
         V3dMesh m = sampleMesh(1, 3, true);
         m.textures = 32;
         return v3dFile(4, {m});
       },
       {},
       true,
       false,
       nullptr,
       [](const Model &model, const std::string &) {
         const Mesh *mesh = model.getMesh(0);
         EXPECT_EQ(mesh->getTextureFlags(), 32u);
         // Bit 5 fills none of the slots, yet a nonzero flag word still means coordinates are in
         // the file. Correct indices after them show that the coordinates were consumed and not
         // taken for indices.
         for (int i = 0; i < meshTextureCount; ++i) EXPECT_EQ(mesh->getTexture(i), nullptr);
         EXPECT_TRUE(sameBits(mesh->getTexCoords(), sampleMesh(1, 3, true).texCoords));
         EXPECT_TRUE(sameBits(mesh->getIndices(), sampleMesh(1, 3, true).indices));
       }},
      {"opacity 0 reads as 1",
       "clear.v3d",
       [] {
         V3dMesh m = sampleMesh(1, 3, false);
         m.opacity = 0;
         return v3dFile(4, {m});
       },
       {},
       true,
       false,
       nullptr,
       [](const Model &model, const std::string &) {
         EXPECT_EQ(model.getMesh(0)->getOpacity(), 1.0f);
       }},
      {"no texture manager: names read, nothing loaded",
       "bare.v3d",
       [] {
         V3dMesh m = sampleMesh(1, 3, true);
         m.textures = 1;
         m.textureNames = {"skin.tga"};
         return v3dFile(4, {m, sampleMesh(1, 6, false)});
       },
       {"skin.tga"},
       false,
       false,
       nullptr,
       [](const Model &model, const std::string &) {
         EXPECT_EQ(model.getMesh(0)->getTexture(mtDiffuse), nullptr);
         EXPECT_EQ(model.getMesh(0)->getTextureName(mtDiffuse), "skin.tga");
         // The second mesh has its right vertex count only if the name and coordinates of the
         // first were read past, even though no texture was loaded.
         EXPECT_EQ(model.getMesh(1)->getVertexCount(), 6u);
       }},
      {"a missing version-3 texture",
       "old.v3d",
       [] {
         V3dMesh m = sampleMesh(1, 3, true);
         m.textureNames = {"Gone.tga"};
         return v3dFile(3, {m});
       },
       {},
       true,
       false,
       nullptr,
       [](const Model &model, const std::string &) {
         const Mesh *mesh = model.getMesh(0);
         // The flag records that the mesh is textured, whether or not the image was found.
         EXPECT_EQ(mesh->getTextureFlags(), 1u);
         EXPECT_EQ(mesh->getTexture(mtDiffuse), nullptr);
         // Version 3 turns the name to lower case: "Gone.tga" is kept as "gone.tga".
         EXPECT_EQ(mesh->getTexturePath(mtDiffuse), "gone.tga");
         EXPECT_TRUE(sameBits(mesh->getTexCoords(), sampleMesh(1, 3, true).texCoords));
       }},
      {"3 colour frames: the first is used, 32 bytes skipped",
       "colours.v3d",
       [] {
         V3dMesh m = sampleMesh(2, 3, false);
         m.properties = 1;
         m.colorFrameCount = 3;
         m.diffuseColor = Vec3f(0.5f, 0.25f, 1);
         m.opacity = 0.75f;
         // Two further frames of four floats each, colour and opacity: 2 * 16 = 32 bytes. The
         // values differ from the first frame, so using the wrong one would show.
         m.extraColorFrames = {9, 9, 9, 9, 8, 8, 8, 8};
         return v3dFile(3, {m});
       },
       {},
       true,
       false,
       nullptr,
       [](const Model &model, const std::string &) {
         const Mesh *mesh = model.getMesh(0);
         EXPECT_EQ(mesh->getDiffuseColor(), Vec3f(0.5f, 0.25f, 1));
         EXPECT_EQ(mesh->getOpacity(), 0.75f);
         EXPECT_EQ(mesh->getTextureFlags(), 0u);
         // The indices follow the colour frames, so they come out right only if all 32 bytes were
         // skipped.
         EXPECT_TRUE(sameBits(mesh->getIndices(), sampleMesh(2, 3, false).indices));
       }},
      {"skin.tga found as skin.png, folder names untouched",
       "art.tga/unit.v3d",
       [] {
         V3dMesh m = sampleMesh(1, 3, true);
         m.textures = 1;
         m.textureNames = {"skin.tga"};
         return v3dFile(4, {m});
       },
       {"skin.png"},
       true,
       false,
       nullptr,
       [](const Model &model, const std::string &folder) {
         const Texture2D *texture = model.getMesh(0)->getTexture(mtDiffuse);
         ASSERT_NE(texture, nullptr);
         // Only the extension at the end may change. Replacing ".tga" throughout the path would
         // look in a folder "art.png" and find nothing.
         EXPECT_EQ(texture->getPath(), folder + "art.tga/skin.png");
       }},
      {"letter case ignored below the model's folder",
       "case/unit.v3d",
       [] {
         // No file matches this spelling exactly. The candidates are spread over two folders that
         // differ only in case, so the search has to settle both the folder and the extension.
         V3dMesh m = sampleMesh(1, 3, true);
         m.textures = 1;
         m.textureNames = {"Textures/Skin.TGA"};
         return v3dFile(4, {m});
       },
       {"case/TEXTURES/skin.tga", "case/textures/SKIN.png", "case/textures/Skin.png"},
       true,
       false,
       nullptr,
       [](const Model &model, const std::string &folder) {
         const Texture2D *texture = model.getMesh(0)->getTexture(mtDiffuse);
         ASSERT_NE(texture, nullptr);
         // "textures" matches both folders: "TEXTURES" comes first in byte order.
         EXPECT_EQ(texture->getPath(), folder + "case/TEXTURES/skin.tga");
       }},
      {"headless: nothing is opened",
       "absent.xyz",
       [] { return std::string(); },
       {},
       true,
       true,
       nullptr,
       [](const Model &model, const std::string &folder) {
         // Neither the missing file nor the unknown extension raises an error in this mode, and
         // the requested path is still recorded.
         EXPECT_EQ(model.getMeshCount(), 0u);
         EXPECT_EQ(model.getFileName(), folder + "absent.xyz");
       }},
  };

  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.name);
    // The row's index gives each case its own folder, "read 0/", "read 1/" and so on, so images of
    // one case cannot be found by another.
    const std::string folder = scratchDir() + "read " + std::to_string(&c - cases.data()) + "/";
    const std::string path = folder + c.file;
    if (!c.headless) KorvaneTest::writeFile(path, c.bytes());
    // For "art.tga/unit.v3d" this is the case folder plus "art.tga/", which is where a model's
    // textures are looked up.
    const std::string modelFolder = path.substr(0, path.rfind('/') + 1);
    for (const std::string &image : c.images) {
      // A bare name lands beside the model; a name with a slash already starts at the case folder.
      writeImage(image.find('/') == std::string::npos ? modelFolder + image : folder + image);
    }
    // The flag is global, so it is put back right after the load and before the checks. Left set,
    // it would make the following cases open nothing.
    RuntimeFlags::headless = c.headless;
    LoadedFileList loaded;
    const std::string loader = "unit.xml";
    std::unique_ptr<Model> model = newModel(c.withTextureManager);
    const std::string error = errorOf([&] { model->load(path, false, &loaded, &loader); });
    RuntimeFlags::headless = false;
    EXPECT_EQ(error, c.error ? c.error(path) : "(no error)");
    // Checked for each row, so the loader's name must be stored even when the load fails or is
    // headless.
    EXPECT_EQ(model->getSourceLoader(), loader);
    if (c.headless) {
      EXPECT_TRUE(loaded.empty());
    }
    if (c.check) c.check(*model, folder);
  }
}

TEST_F(ModelReadTest, TheLoadedFileListHoldsTheModelAndEachTextureItCreated) {
  const std::string folder = scratchDir() + "listed/";
  writeImage(folder + "skin.tga");
  writeImage(folder + "cape.png");
  V3dMesh first = sampleMesh(1, 3, true);
  first.textures = 1;
  first.textureNames = {"skin.tga"};
  // A copy with the same texture name, so the second mesh asks for an image that the first one has
  // just loaded.
  V3dMesh second = first;
  V3dMesh third = first;
  // Found as cape.png; recorded under the file that opened.
  third.textureNames = {"cape.tga"};
  const std::string path =
      KorvaneTest::writeFile(folder + "unit.v3d", v3dFile(4, {first, second, third}));

  LoadedFileList loaded;
  const std::string loader = "units/knight.xml";
  std::unique_ptr<Model> model = newModel();
  model->load(path, false, &loaded, &loader);

  const std::vector<std::pair<std::string, std::string>> once = {{loader, loader}};
  // Three meshes give two texture entries, and skin.tga has a single pair although two meshes use
  // it: a shared texture is not recorded again.
  EXPECT_EQ(loaded, (LoadedFileList{
                        {path, once}, {folder + "skin.tga", once}, {folder + "cape.png", once}}));
  // The second mesh found skin.tga already loaded: it shares it and does not own it.
  EXPECT_EQ(model->getMesh(1)->getTexture(0), model->getMesh(0)->getTexture(0));
  EXPECT_TRUE(model->getMesh(0)->getTextureOwned(0));
  EXPECT_FALSE(model->getMesh(1)->getTextureOwned(0));

  // Without a source loader the pairs are empty texts.
  LoadedFileList unnamed;
  // Without a texture manager no texture is created, so the list holds the model alone.
  std::unique_ptr<Model> again = newModel(false);
  again->load(path, false, &unnamed);
  EXPECT_EQ(unnamed, (LoadedFileList{{path, {{"", ""}}}}));
}

TEST_F(ModelReadTest, ErrorTextsOfBadFiles) {
  V3dMesh mesh = sampleMesh(1, 3, false);
  // Untextured in version 3 as well (noTexture).
  mesh.properties = 1;
  V3dMesh framesDiffer = mesh;
  framesDiffer.normalFrameCount = 2;
  V3dMesh twoTexCoordSets = mesh;
  twoTexCoordSets.texCoordFrameCount = 2;
  V3dMesh noColour = mesh;
  noColour.colorFrameCount = 0;
  V3dMesh pastTheEnd = mesh;
  pastTheEnd.indices[1] = 3;
  V3dMesh hugeFrames = mesh;
  // This count must be reported as 4294967295, so it may not pass through a signed type.
  hugeFrames.frameCount = 0xFFFFFFFF;
  // 10 million vertices of one frame would be 120 MB; the file has a few hundred bytes.
  V3dMesh hugeVertices = mesh;
  hugeVertices.vertexCount = 10000000;
  V3dMesh hugeIndices = mesh;
  // 2^30 indices of 4 bytes are 2^32 bytes, which wraps to 0 in 32 bits; the size check therefore
  // has to be done in a wider type.
  hugeIndices.indexCount = 0x40000000;
  // The case list cuts this file after 8 + 92 + 72 + 10 bytes: file header, mesh header, vertices
  // with normals, then 10 bytes of coordinates. Those hold one whole 8-byte pair, so the message
  // reports 1 element read.
  V3dMesh texturedV2 = sampleMesh(1, 3, true);
  texturedV2.hasTexture = 1;
  // 4 + 4 + 12: room for no mesh header at all.
  const std::string twentyBytes = std::string("V3D\x03\xFF\xFF\xFF\xFF", 8) + std::string(12, 'x');

  struct ErrorCase {
    const char *name;
    std::string bytes;
    ErrorText text;
  };
  // Explicit lengths keep the zero bytes, since a string made from a bare literal ends at the
  // first one. "84 bytes left" is 36 for vertices, 36 for normals and 12 for indices; versions 2
  // and 3 have a 16-byte colour frame as well, hence 100. The row with two meshes puts the bad one
  // second, so the reported mesh index must be 1.
  const std::vector<ErrorCase> cases = {
      {"not a V3D file", "V3X\x04\x00\x00\x00", untracedError("Not a valid V3D model")},
      {"an unknown version", std::string("V3D\x05\x00\x00\x00", 7),
       readError("Invalid model version: 5")},
      {"a model type other than 0", std::string("V3D\x04\x00\x00\x01", 7),
       readError("Invalid model type")},
      {"a version-4 model header cut short", std::string("V3D\x04\x01", 5),
       readError("fread returned wrong size = 0 on line: 2.")},
      {"a version-3 mesh count cut short", std::string("V3D\x03\x01\x00", 6),
       readError("fread returned wrong size = 0 [0] on line: 3.")},
      {"version 3: normal frames differ", v3dFile(3, {framesDiffer}),
       meshError(
           "Old v3 model: vertex frame count different from normal frame count [v = 1, n = 2]")},
      {"version 2: normal frames differ", v3dFile(2, {framesDiffer}),
       meshError(
           "Old v2 model: vertex frame count different from normal frame count [v = 1, n = 2]")},
      {"version 2: two texture-coordinate sets", v3dFile(2, {twoTexCoordSets}),
       meshError("Old v2 model: texture coord frame count is not 1 [t = 2]")},
      {"version 3: no colour frame", v3dFile(3, {mesh, noColour}),
       meshError("Old v3 model: color frame count is 0", 1)},
      {"version 2: no colour frame", v3dFile(2, {noColour}),
       meshError("Old v2 model: color frame count is 0")},
      {"an index past the vertices", v3dFile(4, {pastTheEnd}),
       meshError("Mesh index out of range: indices[1] = 3, vertexCount = 3")},
      {"0xFFFFFFFF frames in a short file", v3dFile(4, {hugeFrames}),
       meshError("Mesh counts larger than the file: frameCount = 4294967295 vertexCount = 3 "
                 "indexCount = 3 with 84 bytes left")},
      {"10 million vertices in a short file", v3dFile(2, {hugeVertices}),
       meshError("Mesh counts larger than the file: frameCount = 1 vertexCount = 10000000 "
                 "indexCount = 3 with 100 bytes left")},
      {"2^30 indices in a short file", v3dFile(3, {hugeIndices}),
       meshError("Mesh counts larger than the file: frameCount = 1 vertexCount = 3 indexCount = "
                 "1073741824 with 100 bytes left")},
      {"a mesh count of 2^32 - 1 in a 20-byte version-3 file", twentyBytes,
       untracedError("Mesh count larger than the file: meshCount = 4294967295 needs at least "
                     "395136991140 bytes, 12 left")},
      {"a version-2 mesh whose coordinates are cut short",
       v3dFile(2, {texturedV2}).substr(0, 8 + 92 + 72 + 10),
       readError("fread returned wrong size = 1 [1][3] on line: 8.")},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path =
        modelFile("bad " + std::to_string(&c - cases.data()) + ".v3d", c.bytes);
    std::unique_ptr<Model> model = newModel();
    EXPECT_EQ(errorOf([&] { model->load(path); }), c.text(path));
  }

  // A file that cannot be opened is reported twice, in the exception and on the console, so the
  // output is captured around the load.
  testing::internal::CaptureStdout();
  const std::string missing = scratchDir() + "nowhere/none.v3d";
  std::unique_ptr<Model> model = newModel();
  EXPECT_EQ(errorOf([&] { model->load(missing); }),
            wrapped(missing, "Error opening v3d model file [" + missing + "]", false));
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(
      console.find("::Shared::Graphics::Model::loadV3d] cannot load file = [" + missing + "]\n"),
      std::string::npos)
      << console;
  // This file is never written: the extension alone decides, and the error comes without the
  // wrapper of a failed read.
  EXPECT_EQ(errorOf([&] { model->load(scratchDir() + "model.3ds"); }),
            traced("Unknown model format: 3ds"));
  // With no dot in the path, the whole name is reported as the format.
  EXPECT_EQ(errorOf([&] { model->load("model"); }), traced("Unknown model format: model"));
}

// Cut at every record boundary and one byte past it, for each version: a clear wrapped error
// each time, no sanitizer report, and nothing kept that indexes outside its arrays.
TEST_F(ModelReadTest, EveryTruncationIsAWrappedError) {
  V3dMesh textured = sampleMesh(2, 6, true);
  textured.textures = 5;
  textured.textureNames = {"skin.tga", "bump.tga"};
  // Serves versions 3 and 2. The texture flag is set for version 2, while version 3 treats the
  // mesh as textured because its properties stay 0.
  V3dMesh old = sampleMesh(2, 6, true);
  old.textureNames = {"skin.tga"};
  old.hasTexture = 1;
  old.texCoordFrameCount = 1;
  old.colorFrameCount = 2;
  old.extraColorFrames = {1, 1, 1, 1};
  // Untextured in every version (noTexture in version 3).
  V3dMesh plain = sampleMesh(1, 3, false);
  plain.properties = 1;
  for (int version : {4, 3, 2}) {
    const KorvaneTest::V3dBytes file =
        KorvaneTest::v3dRecords(version, {version == 4 ? textured : old, plain});
    // The uncut file must load first; otherwise the errors below could come from a bad sample
    // instead of the cut.
    std::unique_ptr<Model> whole = newModel(false);
    whole->load(modelFile("whole.v3d", file.out));
    ASSERT_EQ(whole->getMeshCount(), 2u) << version;
    std::vector<std::size_t> lengths;
    for (std::size_t record : file.records) {
      lengths.push_back(record);
      lengths.push_back(record + 1);
    }
    lengths.push_back(file.out.size() - 1);
    for (std::size_t length : lengths) {
      // The last boundary is the end of the file, where nothing is missing, and one byte past it
      // does not exist.
      if (length >= file.out.size()) continue;
      SCOPED_TRACE("version " + std::to_string(version) + ", " + std::to_string(length) + " bytes");
      const std::string path = modelFile("cut.v3d", file.out.substr(0, length));
      // No texture manager, so the absent images play no part in the outcome.
      std::unique_ptr<Model> model = newModel(false);
      const std::string error = errorOf([&] { model->load(path); });
      // Searching backwards from position 0 can match only at the start, so this tests that the
      // error begins with the wrapper's text.
      ASSERT_EQ(error.rfind("Exception caught loading 3d file: " + path + "\n", 0), 0u) << error;
      for (uint32_t i = 0; i < model->getMeshCount(); ++i) {
        const Mesh *mesh = model->getMesh(static_cast<int>(i));
        for (uint32_t k = 0; k < mesh->getIndexCount(); ++k) {
          // Meshes kept after a failed load may be partly filled, but an index they expose must
          // still point at an existing vertex.
          ASSERT_LT(mesh->getIndices()[k], mesh->getVertexCount());
        }
      }
    }
  }

  // The texts at the boundaries of the version-4 mesh: header, vertices, normals, coordinates,
  // indices. Cut inside the names, the arrays no longer fit in what is left.
  const std::string bytes = v3dFile(4, {textured});
  const std::size_t header = 7;
  // A version-4 mesh header takes 116 bytes, so the first texture name starts at byte 123. Each
  // name then takes 64 bytes, 128 for the two.
  const std::size_t names = header + 116;
  // 2 frames of 6 vertices at 12 bytes are 144 bytes, and the normals take as much again.
  const std::size_t vertexBytes = 2 * 6 * 12;
  // One vertex and no index: its arrays fit beside one name.
  V3dMesh small = sampleMesh(1, 1, true);
  small.textures = 5;
  small.textureNames = {"skin.tga", "bump.tga"};
  const std::string smallBytes = v3dFile(4, {small});
  struct Boundary {
    // References to the strings above, which have to stay alive and unchanged while the table is
    // used.
    const std::string &bytes;
    std::size_t length;
    ErrorText text;
  };
  const std::string twoMeshes = v3dFile(4, {textured, plain});
  // The one-mesh file ends exactly where the second mesh begins in the longer file, so adding 115
  // leaves that header one byte short.
  const std::size_t secondMesh = bytes.size();
  // The counts in the messages are whole elements read: 143 of 144 vertex bytes give 11 vertices,
  // and 47 of 48 coordinate bytes give 5 pairs. In the second row the vertices alone need 144
  // bytes and only 64 remain, so the size check fires before any name is read.
  const std::vector<Boundary> boundaries = {
      {twoMeshes, secondMesh + 115, readError("fread returned wrong size = 0 on line: 4.")},
      {bytes, names + 64,
       meshError("Mesh counts larger than the file: frameCount = 2 vertexCount = 6 indexCount = 6 "
                 "with 64 bytes left")},
      {smallBytes, names + 64, readError("fread returned wrong size = 0 [64] on line: 5.")},
      {bytes, names + 128 + vertexBytes - 1,
       readError("fread returned wrong size = 11 [2][6] on line: 6.")},
      {bytes, names + 128 + vertexBytes,
       readError("fread returned wrong size = 0 [2][6] on line: 7.")},
      {bytes, names + 128 + 2 * vertexBytes + 47,
       readError("fread returned wrong size = 5 [2][6] on line: 8.")},
      {bytes, names + 128 + 2 * vertexBytes + 48,
       readError("fread returned wrong size = 0 [6] on line: 9.")},
  };
  for (const Boundary &b : boundaries) {
    SCOPED_TRACE(b.length);
    const std::string path = modelFile("boundary.v3d", b.bytes.substr(0, b.length));
    std::unique_ptr<Model> model = newModel();
    EXPECT_EQ(errorOf([&] { model->load(path); }), b.text(path));
  }
}

TEST_F(ModelReadTest, VersionsTwoAndThreeFillTheMeshAsTheyDefineIt) {
  V3dMesh v3 = sampleMesh(2, 3, true);
  // 2 marks the mesh two-sided and 4 marks it custom-coloured. Bit 1 stays clear, because it would
  // make the mesh untextured.
  v3.properties = 2 | 4;
  v3.textureNames = {"SKIN.tga"};
  v3.texCoordFrameCount = 2;
  // The second set is the one that remains.
  std::vector<Vec2f> second;
  // Doubling the values makes the two sets differ, so the check below can tell which one was kept.
  for (const Vec2f &c : v3.texCoords) second.push_back(c * 2.0f);
  v3.texCoords.insert(v3.texCoords.end(), second.begin(), second.end());
  v3.diffuseColor = Vec3f(1, 0.5f, 0);
  v3.opacity = 0.25f;

  writeImage(scratchDir() + "old/skin.tga");
  std::unique_ptr<Model> model = newModel();
  model->load(modelFile("old/v3.v3d", v3dFile(3, {v3})));
  const Mesh *mesh = model->getMesh(0);
  EXPECT_EQ(model->getFileVersion(), 3);
  EXPECT_EQ(mesh->getName(), "");
  EXPECT_TRUE(mesh->getTwoSided());
  EXPECT_TRUE(mesh->getCustomColor());
  EXPECT_FALSE(mesh->getNoSelect());
  EXPECT_EQ(mesh->getTextureFlags(), 1u);
  // The count from the file is kept at 2 although the array holds one set.
  EXPECT_EQ(mesh->getTexCoordFrameCount(), 2u);
  EXPECT_EQ(mesh->getTexturePath(0), "skin.tga");
  ASSERT_NE(mesh->getTexture(0), nullptr);
  EXPECT_EQ(mesh->getTexture(0)->getPath(), scratchDir() + "old/skin.tga");
  EXPECT_TRUE(sameBits(mesh->getTexCoords(), second));
  EXPECT_EQ(mesh->getDiffuseColor(), Vec3f(1, 0.5f, 0));
  EXPECT_EQ(mesh->getOpacity(), 0.25f);
  // Version 3 leaves the name and the specular values at their defaults.
  EXPECT_EQ(mesh->getSpecularColor(), Vec3f());
  EXPECT_EQ(mesh->getSpecularPower(), 0.0f);
  EXPECT_TRUE(sameBits(mesh->getVertices(), v3.vertices));
  EXPECT_TRUE(sameBits(mesh->getNormals(), v3.normals));

  V3dMesh v2 = sampleMesh(1, 3, true);
  // 7 rather than 1, to show that the field is taken as yes or no: the flags must come out as 1,
  // not as a copy of it.
  v2.hasTexture = 7;
  v2.textureNames = {"skin.tga"};
  // The first model is still alive here, which keeps its texture registered with the manager for
  // this one to find.
  std::unique_ptr<Model> older = newModel();
  older->load(modelFile("old/v2.v3d", v3dFile(2, {v2, sampleMesh(1, 3, false)})));
  EXPECT_EQ(older->getFileVersion(), 2);
  EXPECT_EQ(older->getMesh(0)->getTextureFlags(), 1u);
  // Already loaded by the first model through the same manager: shared, not owned.
  EXPECT_EQ(older->getMesh(0)->getTexture(0), mesh->getTexture(0));
  EXPECT_FALSE(older->getMesh(0)->getTextureOwned(0));
  EXPECT_FALSE(older->getMesh(0)->getTwoSided());
  EXPECT_TRUE(sameBits(older->getMesh(0)->getTexCoords(), v2.texCoords));
  EXPECT_EQ(older->getMesh(1)->getTextureFlags(), 0u);
}

TEST_F(ModelReadTest, MissingTexturesAreLoggedAsErrorsAndLoadNothing) {
  const std::string log = scratchDir() + "model-errors.log";
  SystemFlags::Close();
  SystemFlags::init(true);
  // A reference to the live settings, so the two assignments below switch error logging on and
  // send it to this test's file.
  auto &record = SystemFlags::getDebugTypeSettings(SystemFlags::debugError);
  record.enabled = true;
  record.logFileName = log;

  V3dMesh v4 = sampleMesh(1, 3, true);
  v4.textures = 1;
  v4.textureNames = {"lost.tga"};
  V3dMesh v3 = sampleMesh(1, 3, true);
  v3.textureNames = {"lost.tga"};
  const std::string path4 = modelFile("lost/v4.v3d", v3dFile(4, {v4}));
  const std::string path3 = modelFile("lost/v3.v3d", v3dFile(3, {v3}));
  std::unique_ptr<Model> model = newModel();
  model->load(path4);
  EXPECT_EQ(model->getMesh(0)->getTexture(0), nullptr);
  // The same model is loaded again, with the version-3 file. Both loads must succeed: a missing
  // image is logged and leaves the slot null.
  model->load(path3);
  EXPECT_EQ(model->getMesh(0)->getTexture(0), nullptr);
  // The log is closed before it is read back, so that both messages are in the file.
  SystemFlags::Close();

  const std::string written = KorvaneTest::readFile(log);
  const std::string lost = scratchDir() + "lost/lost.tga";
  EXPECT_NE(
      written.find(" Error v4 model is missing texture [" + lost +
                   "] textureFlags = 1 meshIndex = 0 textureIndex = 0 modelFile [" + path4 + "]"),
      std::string::npos)
      << written;
  EXPECT_NE(written.find(" Error v3 model is missing texture [" + lost +
                         "] meshHeader.properties = 0 meshIndex = 0 modelFile [" + path3 + "]"),
            std::string::npos)
      << written;
}

TEST_F(ModelReadTest, AMeshEndsOnlyTheTexturesItCreated) {
  const std::string folder = scratchDir() + "owners/";
  writeImage(folder + "shared.tga");
  writeImage(folder + "own.tga");
  // Loaded through the fixture's manager ahead of the model, so the mesh that names this file
  // finds it there and becomes a user, not an owner.
  Texture2D *shared = textures->newTexture2D();
  shared->load(folder + "shared.tga");

  V3dMesh a = sampleMesh(1, 3, true);
  a.textures = 1;
  a.textureNames = {"shared.tga"};
  V3dMesh b = a;
  b.textureNames = {"own.tga"};
  // Taken after the shared texture exists, so the one extra texture inside the block can only be
  // own.tga.
  const int before = KorvaneTest::liveTextures();
  {
    std::unique_ptr<Model> model = newModel();
    model->load(KorvaneTest::writeFile(folder + "unit.v3d", v3dFile(4, {a, b})));
    EXPECT_EQ(model->getMesh(0)->getTexture(0), shared);
    EXPECT_FALSE(model->getMesh(0)->getTextureOwned(0));
    EXPECT_TRUE(model->getMesh(1)->getTextureOwned(0));
    EXPECT_NE(textures->getTexture(folder + "own.tga"), nullptr);
    EXPECT_EQ(KorvaneTest::liveTextures(), before + 1);
  }
  // Destroying the model ends the texture its mesh created and takes it out of the manager; the
  // shared one stays registered.
  EXPECT_EQ(KorvaneTest::liveTextures(), before);
  EXPECT_EQ(textures->getTexture(folder + "own.tga"), nullptr);
  EXPECT_EQ(textures->getTexture(folder + "shared.tga"), shared);
}

TEST_F(ModelReadTest, DeletePixelsAfterLoadReleasesTheImages) {
  const std::string folder = scratchDir() + "pixels/";
  writeImage(folder + "skin.tga");
  V3dMesh m = sampleMesh(1, 3, true);
  m.textures = 1;
  m.textureNames = {"skin.tga"};
  const std::string path = KorvaneTest::writeFile(folder + "unit.v3d", v3dFile(4, {m}));

  std::unique_ptr<Model> kept = newModel();
  kept->load(path);
  const Texture2D *texture = kept->getMesh(0)->getTexture(0);
  ASSERT_NE(texture, nullptr);
  EXPECT_TRUE(texture->getInited());
  EXPECT_NE(texture->getPixmap()->getPixels(), nullptr);
  // Only the pixel data goes: the texture and its pixmap object remain usable, as the next line
  // relies on.
  kept->deletePixels();
  EXPECT_EQ(texture->getPixmap()->getPixels(), nullptr);

  // A separate manager makes the second model load the image afresh. Through the fixture's manager
  // it would share the texture whose pixels are already gone, and the check would prove nothing
  // about the load flag.
  TextureManager other;
  std::unique_ptr<Model> released = newModel();
  released->setTextureManager(&other);
  released->load(path, true);
  ASSERT_NE(released->getMesh(0)->getTexture(0), nullptr);
  EXPECT_EQ(released->getMesh(0)->getTexture(0)->getPixmap()->getPixels(), nullptr);
}

TEST_F(ModelReadTest, CountsOfAModel) {
  V3dMesh seven = sampleMesh(2, 9, false);
  // The index list and its count are separate fields and are shortened together, so the file holds
  // exactly what its header announces.
  seven.indices.resize(7);
  seven.indexCount = 7;
  std::unique_ptr<Model> model = newModel();
  model->load(modelFile("counts.v3d", v3dFile(4, {seven, sampleMesh(1, 6, false)})));
  // 7 indices make 2 triangles; vertices count one frame per mesh.
  EXPECT_EQ(model->getTriangleCount(), 2u + 2u);
  EXPECT_EQ(model->getVertexCount(), 9u + 6u);
}

TEST_F(ModelReadTest, TangentsOfAKnownQuad) {
  // A unit quad whose texture s runs along +y and t along +x.
  V3dMesh quad;
  quad.frameCount = 1;
  quad.vertexCount = 4;
  quad.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  quad.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
  // s equals y and t equals x. In triangle 0, 1, 2 the edges from corner 0 are (1,0,0) with (s,t)
  // = (0,1) and (1,1,0) with (1,1). The determinant is 0*1 - 1*1 = -1, and the tangent ((1,0,0) -
  // (1,1,0)) / -1 is (0,1,0).
  quad.texCoords = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  // Coordinates without any texture name, so the test needs no image.
  quad.textures = 32;
  quad.indices = {0, 1, 2, 0, 2, 3, 1};
  quad.indexCount = 7;
  std::unique_ptr<Model> model = newModel();
  model->load(modelFile("quad.v3d", v3dFile(4, {quad})));
  Mesh *mesh = model->getMesh(0);
  // Called by hand, because this mesh has no normal map.
  mesh->computeTangents();
  // The seventh index makes no triangle and is not read past.
  for (int v = 0; v < 4; ++v) {
    SCOPED_TRACE(v);
    EXPECT_NEAR(mesh->getTangents()[v].x, 0, 1e-6);
    EXPECT_NEAR(mesh->getTangents()[v].y, 1, 1e-6);
    EXPECT_NEAR(mesh->getTangents()[v].z, 0, 1e-6);
  }

  // Equal coordinates at two corners leave nothing to divide by: no error, non-finite values.
  quad.texCoords = {{0, 0}, {0, 0}, {1, 1}, {1, 0}};
  // Corners 0 and 1 now share (0,0), so the first edge has no extent in s or t and the determinant
  // is 0*1 - 1*0 = 0.
  quad.indices = {0, 1, 2};
  quad.indexCount = 3;
  model->load(modelFile("flat.v3d", v3dFile(4, {quad})));
  // The mesh is fetched again after the reload instead of going through the pointer taken before
  // it.
  model->getMesh(0)->computeTangents();
  EXPECT_FALSE(std::isfinite(model->getMesh(0)->getTangents()[0].x));
}

}  // namespace
