// The values that every part of the game shares, each with the reason for its value: the rates
// of the program loop, the content folder names, the object-cache keys, the file names and the
// names that peers and saved games rely on. Fixed at build time, except the two rates that a
// running game changes and restores.
#pragma once

namespace Vrell {
namespace Game {

class GameConstants {
 public:
  // World updates per second at normal speed: every peer steps its world at this rate, so the
  // whole simulation is timed in frames of 1000 / 40 = 25 ms.
  static constexpr int defaultUpdateFps = 40;
  // Camera updates per second: the camera moves smoothly at 100 steps of 10 ms whatever the
  // world rate.
  static constexpr int defaultCameraFps = 100;
  static_assert(1000 % defaultUpdateFps == 0, "the world frame is a whole number of milliseconds");
  static_assert(1000 % defaultCameraFps == 0, "the camera step is a whole number of milliseconds");

  // The rates in use: a running game changes them (slow, fast speeds) and restores them when it
  // ends. Main thread only.
  static int updateFps;
  static int cameraFps;

  // World frames between two network keyframes: the peers exchange their commands once per
  // keyframe, two times a second at the normal rate.
  static constexpr int networkFramePeriod = 20;
  static_assert(defaultUpdateFps % networkFramePeriod == 0,
                "a second of world frames holds a whole number of keyframes");

  // The content folders that the settings' search paths look in.
  static constexpr const char *mapsFolder = "maps";
  static constexpr const char *scenariosFolder = "scenarios";
  static constexpr const char *techsFolder = "techs";
  static constexpr const char *tilesetsFolder = "tilesets";
  static constexpr const char *tutorialsFolder = "tutorials";
  // The data pack's own tech tree and tileset (folder names), which a new player's first game
  // uses.
  static constexpr const char *packTechTree = "tideforge";
  static constexpr const char *packTileset = "reedmere";

  // Shown where a text is not known yet (lobbies, the game, the renderer, the server).
  static constexpr const char *placeholderText = "???";
  // Below the user-data folder.
  static constexpr const char *screenshotsFolder = "screens/";
  // The faction name of an observer slot and of a slot whose faction is drawn at random; peers
  // and saved games carry them, so they never change.
  static constexpr const char *observerSlotName = "*Observer*";
  static constexpr const char *randomFactionName = "*Random*";

  // Object-cache keys.
  static constexpr const char *ircClientCacheKey = "ircClientCache";
  static constexpr const char *playerTextureCacheKey = "playerTextureCache";
  static constexpr const char *factionPreviewTextureCacheKey = "factionPreviewTextureCache";
  static constexpr const char *characterMenuScreenPositionListCacheKey =
      "characterMenuScreenPositionListCache";
  static constexpr const char *pathCacheKey = "pathCache_";

  // The product name (window caption, error reports).
  static constexpr const char *applicationName = "Korvane";
  // Where users are asked to report bugs: a build setting (KORVANE_BUG_REPORT_ADDRESS).
  static const char *const bugReportAddress;

  // The pictures a faction or scenario may bring, by folder and file pattern.
  static constexpr const char *loadingScreenFolder = "loading_screen";
  static constexpr const char *loadingScreenFilePattern = "loading_screen*.*";
  static constexpr const char *previewScreenFolder = "preview_screen";
  static constexpr const char *previewScreenFilePattern = "preview_screen*.*";
  static constexpr const char *hudFolder = "hud";
  static constexpr const char *hudFilePattern = "hud*.*";

  // Path-cache keys of the data, settings and writable (logs, saves) folders, and of the mod.
  static constexpr const char *dataPathKey = "data";
  static constexpr const char *iniPathKey = "ini";
  static constexpr const char *logsPathKey = "logs";
  static constexpr const char *currentModNameKey = "current_mod_name";

  // Saved games: the host's running match for a joining player, as the host writes it and as
  // the client receives it, the default save, and the name formats of automatic and named saves.
  static constexpr const char *savedGameServerFile = "korvane-saved-server.xml";
  static constexpr const char *savedGameServerFileZip = "korvane-saved-server.zip";
  static constexpr const char *savedGameClientFile = "korvane-saved-client.xml";
  static constexpr const char *savedGameClientFileZip = "korvane-saved-client.zip";
  static constexpr const char *savedGameDefaultFile = "korvane-saved.xml";
  static constexpr const char *autoSavedGameFileFormat = "korvane-auto-saved_%s.xml";
  static constexpr const char *savedGameFileFormat = "korvane-saved_%s.xml";

  // The game-settings and key-binding file pairs: the shipped file and the user's own.
  static constexpr const char *settingsFile = "vrell.ini";
  static constexpr const char *userSettingsFile = "vrelluser.ini";
  static constexpr const char *keysFile = "vrellkeys.ini";
  static constexpr const char *userKeysFile = "vrelluserkeys.ini";

  // The unit-picking methods the graphics options offer.
  static constexpr const char *pickingModeColor = "color";
  static constexpr const char *pickingModeSelectBuffer = "selectbuf";
  static constexpr const char *pickingModeFrustum = "frustum";
};

}  // namespace Game
}  // namespace Vrell
