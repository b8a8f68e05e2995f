// "--convert-models": loads every model named on the command line (one file, or every ".v3d"
// file below a folder) and saves it again as a version-4 file, optionally with its textures
// converted to another image format. It needs the renderer's window and model scope, so the main
// routine runs it once the first screen is up.
#pragma once

namespace Vrell {
namespace Game {

// Converts the models of "--convert-models=x[=textureformat[=keepsmallest]]" and gives the exit
// status: 0 when every model loaded and was saved, 1 when x is missing (after its message and the
// usage text) or some model failed ("ERROR loading model [...]"); the others are still converted.
// Textures are converted only inside the folder tree of the model, or of x when x is a folder.
int convertModels(int argc, char **argv);

}  // namespace Game
}  // namespace Vrell
