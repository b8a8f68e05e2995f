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

// Finds the settings file "vrell.ini" before the settings are read: in the "--ini-path" folder
// when one is given, else in the working folder, else in the program's own folder or one of the
// two above it (the checkout of a build in "build/<configuration>/"), which then becomes the
// settings and (unless "--data-path" names another) the data folder. Returns 0, or 1 after one
// line on standard error that says where it looked and how to run the program.
int locateSettingsFolder();

}  // namespace Game
}  // namespace Vrell
