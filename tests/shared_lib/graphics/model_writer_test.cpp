/*
 * Saves models loaded from hand-built V3D files and checks what is left on disk: the bytes of the
 * version-4 file, the texture names in it and the images beside it. The tests build bytes with
 * v3dFile and images with writeImage, load them through the fixture's texture manager, save, and
 * read the results back. A save writes to the model's path with "cvt" appended, renames that file
 * over the model and deletes converted originals after that, so a failure must leave the old model
 * and its images in place. Errors are compared as whole texts, which relies on the fixture
 * switching stack traces off.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "graphics/model.h"
#include "shared_lib/graphics/model_test_support.h"

using namespace Shared::Graphics;
using KorvaneTest::errorOf;
using KorvaneTest::readFile;
using KorvaneTest::sampleMesh;
using KorvaneTest::scratchDir;
using KorvaneTest::traced;
using KorvaneTest::v3dFile;
using KorvaneTest::V3dMesh;
using KorvaneTest::writeFile;
using KorvaneTest::writeImage;

namespace {

bool exists(const std::string &path) {
  return std::filesystem::exists(path);
}

// One textured mesh whose diffuse texture is named name.
V3dMesh texturedMesh(const std::string &name) {
  V3dMesh mesh = sampleMesh(1, 3, true);
  // A bit mask of texture slots with one name for each set bit: bit 1 is slot 0, the diffuse
  // texture, so one name follows.
  mesh.textures = 1;
  mesh.textureNames = {name};
  return mesh;
}

// The name field of texture 0 of the first mesh of a version-4 file: the 64 bytes after the
// 7-byte file and model headers and the 116-byte mesh header, cut at the first zero.
std::string firstTextureName(const std::string &bytes) {
  const std::string field = bytes.substr(7 + 116, 64);
  // A name that fills all 64 bytes has no zero after it; find then returns npos and substr gives
  // back the whole field.
  return field.substr(0, field.find('\0'));
}

class ModelWriteTest : public KorvaneTest::ModelTest {
 protected:
  // Loads with the fixture's texture manager, so models loaded within one test share its textures,
  // and a test can ask the manager which images it holds.
  std::unique_ptr<Model> loaded(const std::string &path) {
    std::unique_ptr<Model> model = newModel();
    model->load(path);
    return model;
  }
};

// Saves version 3 and version 2 files over themselves and compares the result byte for byte with a
// version-4 file built from the expected meshes.
TEST_F(ModelWriteTest, OldVersionsBecomeVersionFour) {
  writeImage(scratchDir() + "old/skin.tga");

  V3dMesh v3 = sampleMesh(2, 3, true);
  v3.properties = 2 | 4;
  // The image on disk is skin.tga. The expected mesh copies this spelling, so the letter case of
  // the file's own name must survive the save.
  v3.textureNames = {"Skin.TGA"};
  v3.texCoordFrameCount = 2;
  std::vector<Vec2f> lastSet;
  // The second coordinate set is three times the first, so writing the wrong set shows up in the
  // bytes. It is built in a vector of its own because a vector must not insert a range of its own
  // elements.
  for (const Vec2f &c : v3.texCoords) lastSet.push_back(c * 3.0f);
  v3.texCoords.insert(v3.texCoords.end(), lastSet.begin(), lastSet.end());
  v3.colorFrameCount = 3;
  // Three colour frames of four floats: the first is diffuseColor with opacity, the other two are
  // these 8 values. The 7s must not reach the saved file.
  v3.extraColorFrames = std::vector<float>(8, 7.0f);
  v3.diffuseColor = Vec3f(0.5f, 0.25f, 1);
  v3.opacity = 0.25f;
  V3dMesh v3Untextured = sampleMesh(1, 3, false);
  v3Untextured.properties = 1;

  // What version 4 holds of them: twoSided 2 and customColor 4 become 2 and 1, the last
  // coordinate set, the first colour, no name and no specular values.
  V3dMesh expected = v3;
  expected.name = "";
  expected.properties = 1 | 2;
  expected.textures = 1;
  expected.texCoords = lastSet;
  expected.specularColor = Vec3f();
  expected.specularPower = 0;
  V3dMesh expectedUntextured = v3Untextured;
  expectedUntextured.name = "";
  // Copied unchanged, the version-3 bit 1 would read as customColor in version 4, so it has to be
  // dropped.
  expectedUntextured.properties = 0;
  expectedUntextured.specularColor = Vec3f();
  expectedUntextured.specularPower = 0;

  const std::string path3 = modelFile("old/v3.v3d", v3dFile(3, {v3, v3Untextured}));
  loaded(path3)->save(path3);
  EXPECT_EQ(readFile(path3), v3dFile(4, {expected, expectedUntextured}));

  V3dMesh v2 = sampleMesh(1, 6, true);
  v2.hasTexture = 1;
  v2.textureNames = {"skin.tga"};
  v2.diffuseColor = Vec3f(0, 1, 0);
  V3dMesh expected2 = v2;
  expected2.name = "";
  expected2.textures = 1;
  expected2.specularColor = Vec3f();
  expected2.specularPower = 0;
  const std::string path2 = modelFile("old/v2.v3d", v3dFile(2, {v2}));
  loaded(path2)->save(path2, "", false);
  EXPECT_EQ(readFile(path2), v3dFile(4, {expected2}));
  // A finished save has renamed its temporary file away, so nothing may remain at the path plus
  // "cvt".
  EXPECT_FALSE(exists(path2 + "cvt"));
  EXPECT_TRUE(exists(scratchDir() + "old/skin.tga"));
}

TEST_F(ModelWriteTest, LoadSaveLoadKeepsEveryArrayBitForBit) {
  const std::string folder = scratchDir() + "round/";
  writeImage(folder + "skin.tga");
  writeImage(folder + "bump.png");
  V3dMesh animated = sampleMesh(3, 6, true);
  animated.name = "turret";
  // Three slots are set, with the gaps 2 and 8 between them, so the three names must be matched to
  // bits and not to consecutive slots.
  animated.textures = 1 | 4 | 16;
  // The third name names a file that does not exist: it is kept all the same.
  animated.textureNames = {"skin.tga", "bump.png", "maps/glow.bmp"};
  animated.properties = 1 | 2 | 4;
  // Values that careless copying would change: a negative zero equals zero but has other bits, a
  // NaN keeps its payload only if copied as is, and a denormal is lost where small values are
  // flushed to zero.
  animated.vertices[1].x = -0.0f;
  animated.vertices[2].y = std::numeric_limits<float>::quiet_NaN();
  animated.normals[4].z = std::numeric_limits<float>::denorm_min();
  V3dMesh plain = sampleMesh(1, 3, false);
  // Fills the 64-byte name field completely, leaving no terminating zero for the reader to stop
  // at.
  plain.name = std::string(64, 'n');
  const std::string original = v3dFile(4, {animated, plain});
  const std::string path = modelFile("round/unit.v3d", original);

  std::unique_ptr<Model> first = loaded(path);
  // The loaded mesh holds tangents, yet the saved file must equal the original, so they may leave
  // no trace in it.
  ASSERT_NE(first->getMesh(0)->getTangents(), nullptr);
  first->save(path);
  EXPECT_EQ(readFile(path), original);

  std::unique_ptr<Model> second = loaded(path);
  for (int m = 0; m < 2; ++m) {
    const Mesh *a = first->getMesh(m);
    const Mesh *b = second->getMesh(m);
    // Vertices and normals hold one block per frame, 3 × 6 = 18 vectors for the animated mesh,
    // while texture coordinates below are counted once per vertex. Comparing bytes is needed
    // because a NaN is not equal to itself.
    const std::size_t frameVertices = std::size_t{a->getFrameCount()} * a->getVertexCount();
    EXPECT_EQ(std::memcmp(a->getVertices(), b->getVertices(), frameVertices * sizeof(Vec3f)), 0);
    EXPECT_EQ(std::memcmp(a->getNormals(), b->getNormals(), frameVertices * sizeof(Vec3f)), 0);
    EXPECT_EQ(
        std::memcmp(a->getTexCoords(), b->getTexCoords(), a->getVertexCount() * sizeof(Vec2f)), 0);
    EXPECT_EQ(std::memcmp(a->getIndices(), b->getIndices(), a->getIndexCount() * 4), 0);
  }
  EXPECT_EQ(second->getMesh(1)->getName(), std::string(64, 'n'));
}

// Converts one TGA per case and checks the name written, the image that stays, the images that
// must be gone, and that a fresh load finds the kept image.
TEST_F(ModelWriteTest, TexturesAreConvertedOnRequest) {
  struct Case {
    const char *format;
    // When set, the conversion wins only if its file is smaller: a flat PNG beats the TGA, but a
    // flat BMP or a 2 × 2 PNG does not, and then the TGA stays. When clear, size does not matter.
    bool keepsmallest;
    // 64 × 64 of one colour compresses well; 2 × 2 of noise does not.
    bool flat;
    // The extension whose name is written and whose image remains; the other is gone.
    const char *kept;
  };
  // "PNG" must give the extension png in lower case, and asking for tga leaves the TGA as it is.
  const std::vector<Case> cases = {
      {"png", false, true, "png"},  {"png", true, true, "png"},   {"PNG", false, true, "png"},
      {"jpg", true, true, "jpg"},   {"bmp", false, true, "bmp"},  {"bmp", true, true, "tga"},
      {"png", true, false, "tga"},  {"png", false, false, "png"}, {"tga", true, true, "tga"},
      {"jpg", false, false, "jpg"}, {"tga", false, true, "tga"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.format) + (c.keepsmallest ? " keepsmallest" : "") +
                 (c.flat ? " flat" : " noise"));
    // The index comes from the address of c, so c must stay a reference into the vector. A folder
    // for each case keeps images, and textures the shared manager knows by path, from leaking into
    // the next case.
    const std::string folder = scratchDir() + "convert " + std::to_string(&c - cases.data()) + "/";
    if (c.flat) {
      Pixmap2D flat(64, 64, 3);
      const uint8_t colour[3] = {10, 200, 30};
      flat.setPixels(colour);
      // writeImage creates its folder itself; this branch saves directly and has to do it first.
      std::filesystem::create_directories(folder);
      flat.saveTga(folder + "skin.tga");
    } else {
      writeImage(folder + "skin.tga");
    }
    const std::string path = writeFile(folder + "unit.v3d", v3dFile(4, {texturedMesh("skin.tga")}));
    std::unique_ptr<Model> model = loaded(path);
    const Texture2D *old = model->getMesh(0)->getTexture(0);
    model->save(path, c.format, c.keepsmallest);

    const std::string kept = std::string("skin.") + c.kept;
    EXPECT_EQ(firstTextureName(readFile(path)), kept);
    EXPECT_TRUE(exists(folder + kept));
    // Catches both a source image that was not deleted after conversion and a losing conversion
    // that was left behind.
    for (const char *other : {"tga", "png", "bmp", "jpg"}) {
      if (std::string(other) != c.kept) {
        EXPECT_FALSE(exists(folder + "skin." + other)) << other;
      }
    }
    // The mesh keeps drawing its old texture; a kept conversion is held by the manager.
    EXPECT_EQ(model->getMesh(0)->getTexture(0), old);
    if (std::string(c.kept) != "tga") {
      EXPECT_NE(textures->getTexture(folder + kept), nullptr);
    }

    std::unique_ptr<Model> again = loaded(path);
    ASSERT_NE(again->getMesh(0)->getTexture(0), nullptr);
    EXPECT_EQ(again->getMesh(0)->getTexture(0)->getPath(), folder + kept);
  }
}

TEST_F(ModelWriteTest, AnUnsupportedFormatFailsOnlyWhenATextureNeedsConverting) {
  const std::string folder = scratchDir() + "gif/";
  writeImage(folder + "skin.tga");
  const std::string bytes = v3dFile(4, {texturedMesh("skin.tga")});
  const std::string path = writeFile(folder + "unit.v3d", bytes);
  // The save must fail before it changes anything: the model's bytes and the image are the same
  // afterwards.
  EXPECT_EQ(errorOf([&] { loaded(path)->save(path, "gif"); }),
            traced("Unsupported texture format: [gif]"));
  EXPECT_EQ(readFile(path), bytes);
  EXPECT_TRUE(exists(folder + "skin.tga"));

  // Nothing to convert: no texture loaded, or none at all.
  const std::string lost = writeFile(folder + "lost.v3d", v3dFile(4, {texturedMesh("gone.tga")}));
  EXPECT_EQ(errorOf([&] { loaded(lost)->save(lost, "gif"); }), "(no error)");
  EXPECT_EQ(firstTextureName(readFile(lost)), "gone.tga");
  const std::string bare = writeFile(folder + "bare.v3d", v3dFile(4, {sampleMesh(1, 3, false)}));
  EXPECT_EQ(errorOf([&] { loaded(bare)->save(bare, "gif"); }), "(no error)");
}

TEST_F(ModelWriteTest, NamesAreKeptAsTheFileHeldThem) {
  const std::string folder = scratchDir() + "names/models/";
  writeImage(scratchDir() + "names/shared/Skin.tga");
  writeImage(folder + "Tex/cape.png");
  // With its extension 60 + 4 = 64 bytes, exactly the size of the name field; 61 + 4 = 65 is one
  // too many. Both a .tga and a .png of the fitting name exist, and the name held without
  // extension is expected to become the .png.
  const std::string fits(60, 'f');
  writeImage(folder + fits + ".tga");
  writeImage(folder + fits + ".png");
  const std::string tooLong(61, 'l');
  writeImage(folder + tooLong + ".png");

  struct Case {
    const char *name;
    std::string held;
    // The name written, or the error.
    std::string written;
  };
  // Disk has Skin.tga and Tex/cape.png, so the letter case in these names differs from the files.
  // The held spelling is kept, and only the extension follows the image found: Tex/Cape.tga
  // becomes Tex/Cape.png.
  const std::vector<Case> cases = {
      {"in another folder", "../shared/SKIN.TGA", "../shared/SKIN.TGA"},
      {"not there at save time", "textures/missing.tga", "textures/missing.tga"},
      {"found under another extension", "Tex/Cape.tga", "Tex/Cape.png"},
      {"64 bytes", fits + ".tga", fits + ".tga"},
      {"64 bytes once its extension is added", fits, fits + ".png"},
      {"65 bytes once its extension is added", tooLong,
       traced("file.length() > mapPathSize, file.length() = 65")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Written anew in each pass, since the save before may have replaced it with another name.
    const std::string path = writeFile(folder + "unit.v3d", v3dFile(4, {texturedMesh(c.held)}));
    const std::string error = errorOf([&] { loaded(path)->save(path); });
    if (error == "(no error)") {
      EXPECT_EQ(firstTextureName(readFile(path)), c.written);
    } else {
      EXPECT_EQ(error, c.written);
    }
  }
}

TEST_F(ModelWriteTest, ImagesOutsideTheModelsFolderAreConvertedOnlyUnderTheNamedRoot) {
  const std::string root = scratchDir() + "outside/";
  writeImage(root + "shared/skin.tga");
  writeImage(root + "art.tga/skin.tga");
  const std::string path =
      writeFile(root + "models/unit.v3d", v3dFile(4, {texturedMesh("../shared/skin.tga")}));

  testing::internal::CaptureStdout();
  loaded(path)->save(path, "png");
  const std::string console = testing::internal::GetCapturedStdout();
  // The path in the warning is the model's folder joined with the held name, with its ".." left
  // in.
  EXPECT_NE(console.find("Warning: texture [" + root +
                         "models/../shared/skin.tga] lies outside "
                         "the model's folder [" +
                         root + "models/], it is kept unconverted"),
            std::string::npos)
      << console;
  EXPECT_EQ(firstTextureName(readFile(path)), "../shared/skin.tga");
  EXPECT_TRUE(exists(root + "shared/skin.tga"));
  EXPECT_FALSE(exists(root + "shared/skin.png"));

  // The fourth argument widens the area where images may be converted from the model's folder to
  // root. The first save left image and name untouched, so the same file can be used again.
  loaded(path)->save(path, "png", false, root);
  EXPECT_EQ(firstTextureName(readFile(path)), "../shared/skin.png");
  EXPECT_FALSE(exists(root + "shared/skin.tga"));
  EXPECT_TRUE(exists(root + "shared/skin.png"));

  // ".tga" inside a folder name stays where it is.
  const std::string inFolder =
      writeFile(root + "art.tga/unit.v3d", v3dFile(4, {texturedMesh("skin.tga")}));
  loaded(inFolder)->save(inFolder, "png");
  EXPECT_TRUE(exists(root + "art.tga/skin.png"));
  EXPECT_FALSE(exists(root + "art.tga/skin.tga"));
  // Replacing the first ".tga" in the path rather than the last extension would aim at art.png.
  EXPECT_FALSE(exists(root + "art.png"));
}

// Makes saves fail at successive stages, from the extension check to the final rename, and checks
// that the files already there survive.
TEST_F(ModelWriteTest, TheOldModelIsReplacedOnlyByACompleteNewOne) {
  const std::string folder = scratchDir() + "replace/";
  writeImage(folder + "skin.tga");
  const std::string source = writeFile(folder + "unit.v3d", v3dFile(4, {texturedMesh("skin.tga")}));
  std::unique_ptr<Model> model = loaded(source);

  EXPECT_EQ(errorOf([&] { model->save(folder + "unit.obj"); }),
            traced("Unknown model format: obj"));
  EXPECT_EQ(errorOf([&] { model->save(folder + "none/unit.v3d"); }),
            traced("Cant open file for writing: [" + folder + "none/unit.v3dcvt]"));

  // A version-3 file may hold more meshes than the 16 bits of version 4 can count.
  V3dMesh empty;
  empty.properties = 1;
  // In version 3 the first mesh starts after 8 bytes of headers; cutting them off leaves the bytes
  // of one bare mesh to repeat.
  const std::string oneMesh = v3dFile(3, {empty}).substr(8);
  // Writes headers that announce 65536 meshes without any mesh data, which the loop then appends.
  // 65536 is one more than 16 bits can hold and would be stored as 0.
  std::string many = v3dFile(3, {}, 65536);
  for (int i = 0; i < 65536; ++i) many += oneMesh;
  const std::string manyPath = writeFile(folder + "many.v3d", many);
  std::unique_ptr<Model> crowded = loaded(manyPath);
  ASSERT_EQ(crowded->getMeshCount(), 65536u);
  EXPECT_EQ(errorOf([&] { crowded->save(manyPath); }),
            traced("Cant save a model of 65536 meshes: a V3D file holds at most 65535"));
  EXPECT_EQ(readFile(manyPath), many);
  EXPECT_FALSE(exists(manyPath + "cvt"));

  // A folder where the model should go: the rename fails, so nothing is deleted.
  const std::string blocked = folder + "blocked.v3d";
  // Writing a file below this path turns blocked.v3d itself into a folder.
  writeFile(blocked + "/inside", "x");
  EXPECT_EQ(errorOf([&] { model->save(blocked, "png"); }),
            traced("Cant replace model file [" + blocked + "] with [" + blocked +
                   "cvt]: Is a directory"));
  // The temporary model and the PNG were complete before the rename failed. The TGA may be deleted
  // only after the rename, because the old model file could still name it.
  EXPECT_TRUE(exists(blocked + "cvt"));
  EXPECT_TRUE(exists(folder + "skin.tga"));
  EXPECT_TRUE(exists(folder + "skin.png"));
}

TEST_F(ModelWriteTest, ALinkAtANameWrittenIsRefusedAndItsTargetKept) {
  const std::string root = scratchDir() + "links/";
  const std::string victim = writeFile(root + "elsewhere/victim", "keep");
  struct Case {
    const char *link;
    const char *format;
  };
  // The links stand at the two names a save creates: the temporary model file and the converted
  // image.
  const std::vector<Case> cases = {
      {"unit.v3dcvt", ""}, {"unit.v3dcvt", "png"}, {"skin.png", "png"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.link) + " " + c.format);
    const std::string folder = root + "models " + std::to_string(&c - cases.data()) + "/";
    writeImage(folder + "skin.tga");
    const std::string bytes = v3dFile(4, {texturedMesh("skin.tga")});
    const std::string path = writeFile(folder + "unit.v3d", bytes);
    std::filesystem::create_symlink(victim, folder + c.link);

    EXPECT_EQ(
        errorOf([&] { loaded(path)->save(path, c.format); }),
        traced("Cant open file for writing: [" + folder + c.link + "]: a link is in its place"));
    EXPECT_EQ(readFile(victim), "keep");
    EXPECT_EQ(readFile(path), bytes);
    // is_symlink looks at the link itself, whereas exists follows it and would also accept a
    // regular file put in its place.
    EXPECT_TRUE(std::filesystem::is_symlink(folder + c.link));
    EXPECT_TRUE(exists(folder + "skin.tga"));
  }
}

TEST_F(ModelWriteTest, AFileThatAFailedSaveLeftAtTheTemporaryNameIsReplaced) {
  const std::string folder = scratchDir() + "leftover/";
  writeImage(folder + "skin.tga");
  const std::string path = writeFile(folder + "unit.v3d", v3dFile(4, {texturedMesh("skin.tga")}));
  // Unlike a link, a regular file at the temporary name is overwritten, so one failed save does
  // not block the next.
  writeFile(path + "cvt", "torn");
  loaded(path)->save(path, "png");
  EXPECT_EQ(firstTextureName(readFile(path)), "skin.png");
  // Nor is a temporary image left beside the converted one.
  std::vector<std::string> left;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    left.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"skin.png", "unit.v3d"}));
}

}  // namespace
