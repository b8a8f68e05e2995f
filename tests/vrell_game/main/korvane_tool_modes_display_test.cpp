// The tool modes that need the first screen's window, run under a real X server (Xvfb with Mesa's
// software renderer): the OpenGL description, and the model conversion on a copy of a unit's
// models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vrell_game/main/korvane_process.h"

using namespace KorvaneTest;

namespace fs = std::filesystem;

namespace {

TEST(KorvaneWindowModes, OpenGlInfoPrintsTheDescriptionAndTheExtensions) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  const KorvaneResult result =
      runKorvane({"--opengl-info"}, folderWithSettings("opengl_info"), displayEnvironment());
  ASSERT_EQ(result.status, 0) << both(result);
  // In the English texts of the shipped language file.
  const std::size_t description = result.out.find("OpenGL information:\n   Version: ");
  const std::size_t version = result.out.find("\n   Renderer: ", description);
  const std::size_t extensions = result.out.find("\nOpenGL extensions:\n   GL_", version);
  ASSERT_NE(description, std::string::npos) << both(result);
  ASSERT_NE(version, std::string::npos) << both(result);
  ASSERT_NE(extensions, std::string::npos) << both(result);
  EXPECT_LT(description, version);
  EXPECT_LT(version, extensions);
  // Mesa's software renderer offers at least the multitexture extension.
  EXPECT_NE(result.out.find("GL_ARB_multitexture", extensions), std::string::npos) << both(result);
}

// The string keeps zero bytes, so its size and substr work on binary model files.
std::string fileBytes(const std::string &path) {
  return readFile(path);
}

TEST(KorvaneWindowModes, ModelConversionSavesEveryModelWithPngTexturesAndNamesTheDamagedOne) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  const std::string folder = folderWithSettings("convert_models");
  const std::string models = folder + "lookout/";
  // The conversion writes each model back under its own name, so it runs on a copy and the source
  // tree stays as it is.
  fs::copy(
      std::string(KORVANE_SOURCE_DIR) + "/techs/tideforge/factions/brinefolk/units/lookout/models",
      models, fs::copy_options::recursive);
  // The list is made before damaged.v3d is written, so it holds only the models that must convert.
  std::vector<std::string> modelFiles;
  for (const auto &entry : fs::directory_iterator(models)) {
    if (entry.path().extension() == ".v3d") modelFiles.push_back(entry.path().string());
  }
  ASSERT_FALSE(modelFiles.empty());
  // The version byte says 4; the rest is not a model.
  const std::string damaged = models + "damaged.v3d";
  // The header is 4 bytes and the filler 10, which makes the 14 bytes that the size check after
  // the run expects.
  writeFile(damaged, std::string("V3D\x04", 4) + std::string(10, '\xff'));

  // The option's value is the path, then "=", then the texture format. The path here is a folder,
  // so one run covers the good models and the damaged one.
  const KorvaneResult result =
      runKorvane({"--convert-models=" + models + "=png"}, folder, displayEnvironment());
  // One model that cannot be loaded is enough for status 1, yet the others must still be
  // converted, as the loop below checks.
  EXPECT_EQ(result.status, 1) << both(result);
  EXPECT_NE(result.out.find("About to convert model(s) [" + models +
                            "]\nAbout to convert using texture format [png]\n"),
            std::string::npos)
      << both(result);
  EXPECT_NE(result.out.find("ERROR loading model [" + damaged + "] message ["), std::string::npos)
      << both(result);
  EXPECT_EQ(result.out.find("About to save converted model [" + damaged + "]"), std::string::npos);

  // The new texture is saved beside the models, where the copied ones lie.
  EXPECT_TRUE(fs::exists(models + "lookout.png")) << both(result);
  for (const std::string &model : modelFiles) {
    EXPECT_NE(result.out.find("About to save converted model [" + model + "]\n"), std::string::npos)
        << model;
    const std::string bytes = fileBytes(model);
    ASSERT_GE(bytes.size(), 4u) << model;
    // The converted file must keep the same signature and version byte, 4, so it is still a model
    // of that version.
    EXPECT_EQ(bytes.substr(0, 4), std::string("V3D\x04", 4)) << model;
    EXPECT_NE(bytes.find("lookout.png"), std::string::npos) << model << " names the new texture";
    // Finding the new name is not enough: the old one must be gone from the whole file, or some
    // part of the model would still ask for the old texture.
    EXPECT_EQ(bytes.find("lookout.tga"), std::string::npos) << model;
  }
  EXPECT_EQ(fileBytes(damaged).size(), 14u) << "a model that did not load is left alone";

  // Without a model: the message, the usage text and status 1.
  const KorvaneResult missing = runKorvane({"--convert-models"}, folder, displayEnvironment());
  EXPECT_EQ(missing.status, 1) << both(missing);
  EXPECT_NE(missing.out.find(
                "\nInvalid model specified on commandline [--convert-models] texture []\n\n"),
            std::string::npos)
      << both(missing);
}

// Directory iteration has no fixed order, so the paths are sorted to let two lists be compared
// with ==. Folders are skipped, which makes the size a plain file count.
std::vector<std::string> filesBelow(const std::string &folder) {
  std::vector<std::string> files;
  for (const auto &entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(KorvaneWindowModes, TheTilesetCheckFindsNoUnusedFileAndPurgesOnlyTheOneAdded) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run";
  const std::string source = KORVANE_SOURCE_DIR;
  const KorvaneResult shipped = runKorvane(
      {"--validate-tileset=reedmere"}, folderWithSettings("tileset_shipped"), displayEnvironment());
  ASSERT_EQ(shipped.status, 0) << both(shipped);
  // The translations are found but never counted as unused.
  const std::size_t found = filesBelow(source + "/tilesets/reedmere").size();
  const std::size_t translations = filesBelow(source + "/tilesets/reedmere/lang").size();
  // The text is searched for as one piece, so a warning printed anywhere between the start and
  // finish lines makes the check fail.
  EXPECT_NE(
      shipped.out.find("====== Started Validation ======\nFiltering tileset: reedmere\n"
                       "\n---------------- Loading tileset inside world ----------------\n"
                       "Found tileset filecount = " +
                       std::to_string(found) + ", used = " + std::to_string(found - translations) +
                       "\n\nValidation found NO ERRORS for tilesetPath [" + source +
                       "/tilesets/] tilesetName [reedmere]:\n"
                       "----------------------------------------------------------------"
                       "\n====== Finished Validation ======\n"),
      std::string::npos)
      << both(shipped);

  // Purging deletes files, so it gets a content folder of its own with a real copy of the tileset.
  // The "data" folder is only linked.
  const std::string folder = folderWithSettings("tileset_purge");
  const std::string data = folder + "content/";
  fs::create_directories(data + "tilesets");
  fs::create_directory_symlink(source + "/data", data + "data");
  fs::copy(source + "/tilesets/reedmere", data + "tilesets/reedmere", fs::copy_options::recursive);
  // The list is taken before the spare file is added, so it is the exact state that the purge has
  // to bring back.
  const std::vector<std::string> kept = filesBelow(data + "tilesets/reedmere");
  const std::string spare = data + "tilesets/reedmere/textures/spare.png";
  // The spare is a copy of a texture from the same folder, so its content is a proper image and
  // only its name is unknown to the tileset.
  fs::copy_file(data + "tilesets/reedmere/textures/shingle_1.png", spare);
  const KorvaneResult purged =
      runKorvane({"--data-path=" + data, "--validate-tileset=reedmere=purgeunused"}, folder,
                 displayEnvironment());
  // Unused files are a warning, not an error, so the status stays 0.
  ASSERT_EQ(purged.status, 0) << both(purged);
  EXPECT_NE(purged.out.find("*NOTE All unused tileset files will be deleted!\n"), std::string::npos)
      << both(purged);
  EXPECT_NE(purged.out.find("\nLine ref: 4, Warning, unused files were detected - START:\n"
                            "=====================\n[" +
                            spare + "]\n"),
            std::string::npos)
      << both(purged);
  // Equal lists show both that the spare file is gone and that nothing else was deleted, including
  // the translations, which are not counted as used.
  EXPECT_EQ(filesBelow(data + "tilesets/reedmere"), kept) << both(purged);
}

}  // namespace
