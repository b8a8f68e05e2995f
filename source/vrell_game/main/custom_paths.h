// The path options: "--data-path", "--ini-path", "--log-path" and "--font-path" move the data,
// settings, log and font folders, and the settings "DataPath" and "LogPath" do so for the data
// and log folders where the options are absent.
#pragma once

namespace Vrell {
namespace Game {

class Config;

// Records the chosen folders in the path cache (keys "data", "ini", "logs") and in the font
// search's two folders. Without a settings store only the options count. Returns 0, or 1 after
// "\nInvalid path specified on commandline [%s] value [%s]\n\n" and the usage text for an option
// without a value; what the options before it stored stays stored.
int setupCustomPaths(int argc, char **argv, const Config *config);

}  // namespace Game
}  // namespace Vrell
