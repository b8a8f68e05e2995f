// The core data: the textures, sounds, music, videos and fonts of "data/core" that the menus and
// the game share, one set per process; it also reads and writes game-settings files. Textures and
// fonts belong to the renderer's global scope: the core data keeps pointers only, and headless
// every one of them stays null. Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sound/sound.h"
#include "sound/sound_renderer.h"

namespace Shared {
namespace Graphics {
class Font2D;
class Font3D;
class Texture2D;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class GameSettings;

class CoreData {
 public:
  // The system ids of the core textures, by which particle systems name the texture they need.
  enum TextureSystemId : int {
    tsyst_NONE = 0,
    tsyst_logoTexture = 1,
    tsyst_backgroundTexture,
    tsyst_fireTexture,
    tsyst_teamColorTexture,
    tsyst_snowTexture,
    tsyst_waterSplashTexture,
    tsyst_customTexture,
    tsyst_buttonSmallTexture,
    tsyst_buttonBigTexture,
    tsyst_horizontalLineTexture,
    tsyst_verticalLineTexture,
    tsyst_checkBoxTexture,
    tsyst_checkedCheckBoxTexture,
    tsyst_gameWinnerTexture,
    tsyst_notOnServerTexture,
    tsyst_onServerDifferentTexture,
    tsyst_onServerTexture,
    tsyst_onServerInstalledTexture,
    tsyst_COUNT
  };

  static CoreData &getInstance();
  // Puts another core data in the place of the game's (a test's recording one); nullptr restores
  // the game's. The caller keeps ownership.
  static void replaceInstance(CoreData *replacement);

  CoreData(const CoreData &) = delete;
  CoreData &operator=(const CoreData &) = delete;
  virtual ~CoreData();

  // Loads every asset; what the image, sound and XML readers throw leaves here, and what was
  // loaded before stays loaded.
  virtual void load();
  // Deletes the water sounds; harmless when repeated.
  virtual void cleanup();
  // Forgets the fonts, once the renderer's end has deleted them: the next load must not end them
  // again by addresses that may by then be those of the fonts it has just made.
  void forgetFonts();
  bool isLoaded() const { return loaded; }

  // Ends the fonts of the previous call and creates the six fonts of the active family (the 3D
  // ones while Renderer::renderText3DEnabled, else the 2D ones) from the settings and the current
  // language's font keys.
  void loadFonts();
  // The pixel size of a configured base size.
  int computeFontSize(int size);

  // Writes the 77 lines of a game-settings file below "UserData_Root"; advancedIndex is stored
  // as it is. False (and logged) when the file cannot be written, leaving any old file whole.
  bool saveGameSettingsToFile(const std::string &fileName, const GameSettings *gameSettings,
                              int advancedIndex = 0);
  // Fills the record from the user-data copy of the file, else from the name as given. False
  // when neither exists (the record untouched); a missing required key, a value that does not
  // parse and a count, index, team, start location or control out of range throw.
  bool loadGameSettingsFromFile(const std::string &fileName, GameSettings *gameSettings);

  Shared::Graphics::Texture2D *getTextureBySystemId(int id) const;

  Shared::Graphics::Texture2D *getLogoTexture() const { return logoTexture; }
  Shared::Graphics::Texture2D *getBackgroundTexture() const { return backgroundTexture; }
  // The fire and smoke of burning units.
  Shared::Graphics::Texture2D *getFireTexture() const { return fireTexture; }
  Shared::Graphics::Texture2D *getTeamColorTexture() const { return teamColorTexture; }
  Shared::Graphics::Texture2D *getSnowTexture() const { return snowTexture; }
  Shared::Graphics::Texture2D *getWaterSplashTexture() const { return waterSplashTexture; }
  Shared::Graphics::Texture2D *getCustomTexture() const { return customTexture; }
  Shared::Graphics::Texture2D *getButtonSmallTexture() const { return buttonSmallTexture; }
  Shared::Graphics::Texture2D *getButtonBigTexture() const { return buttonBigTexture; }
  Shared::Graphics::Texture2D *getHorizontalLineTexture() const { return horizontalLineTexture; }
  Shared::Graphics::Texture2D *getVerticalLineTexture() const { return verticalLineTexture; }
  Shared::Graphics::Texture2D *getCheckBoxTexture() const { return checkBoxTexture; }
  Shared::Graphics::Texture2D *getCheckedCheckBoxTexture() const { return checkedCheckBoxTexture; }
  Shared::Graphics::Texture2D *getGameWinnerTexture() const { return gameWinnerTexture; }
  Shared::Graphics::Texture2D *getNotOnServerTexture() const { return notOnServerTexture; }
  Shared::Graphics::Texture2D *getOnServerDifferentTexture() const {
    return onServerDifferentTexture;
  }
  Shared::Graphics::Texture2D *getOnServerTexture() const { return onServerTexture; }
  Shared::Graphics::Texture2D *getOnServerInstalledTexture() const {
    return onServerInstalledTexture;
  }
  std::size_t getLogoTextureExtraCount() const { return logoTextureList.size(); }
  Shared::Graphics::Texture2D *getLogoTextureExtra(int index) const {
    return logoTextureList.at(static_cast<std::size_t>(index));
  }
  std::size_t getIntroTextureCount() const { return introTextureList.size(); }
  Shared::Graphics::Texture2D *getIntroTexture(int index) const {
    return introTextureList.at(static_cast<std::size_t>(index));
  }

  Shared::Sound::StaticSound *getClickSoundA() { return &clickSoundA; }
  Shared::Sound::StaticSound *getClickSoundB() { return &clickSoundB; }
  Shared::Sound::StaticSound *getClickSoundC() { return &clickSoundC; }
  Shared::Sound::StaticSound *getAttentionSound() { return &attentionSound; }
  Shared::Sound::StaticSound *getHighlightSound() { return &highlightSound; }
  Shared::Sound::StaticSound *getMarkerSound() { return &markerSound; }
  SoundContainer &getWaterSounds() { return waterSounds; }
  Shared::Sound::StrSound *getIntroMusic() { return &introMusic; }
  Shared::Sound::StrSound *getMenuMusic() { return &menuMusic; }

  Shared::Graphics::Font2D *getDisplayFont() const { return displayFont; }
  Shared::Graphics::Font2D *getMenuFontNormal() const { return menuFontNormal; }
  Shared::Graphics::Font2D *getDisplayFontSmall() const { return displayFontSmall; }
  Shared::Graphics::Font2D *getMenuFontBig() const { return menuFontBig; }
  Shared::Graphics::Font2D *getMenuFontVeryBig() const { return menuFontVeryBig; }
  Shared::Graphics::Font2D *getConsoleFont() const { return consoleFont; }
  Shared::Graphics::Font3D *getDisplayFont3D() const { return displayFont3D; }
  Shared::Graphics::Font3D *getMenuFontNormal3D() const { return menuFontNormal3D; }
  Shared::Graphics::Font3D *getDisplayFontSmall3D() const { return displayFontSmall3D; }
  Shared::Graphics::Font3D *getMenuFontBig3D() const { return menuFontBig3D; }
  Shared::Graphics::Font3D *getMenuFontVeryBig3D() const { return menuFontVeryBig3D; }
  Shared::Graphics::Font3D *getConsoleFont3D() const { return consoleFont3D; }

  const std::string &getMainMenuVideoFilename() const { return mainMenuVideoFilename; }
  const std::string &getMainMenuVideoFilenameFallback() const {
    return mainMenuVideoFilenameFallback;
  }
  const std::string &getIntroVideoFilename() const { return introVideoFilename; }
  const std::string &getIntroVideoFilenameFallback() const { return introVideoFilenameFallback; }
  const std::string &getBattleEndWinVideoFilename() const { return battleEndWinVideoFilename; }
  const std::string &getBattleEndWinVideoFilenameFallback() const {
    return battleEndWinVideoFilenameFallback;
  }
  const std::string &getBattleEndWinMusicFilename() const { return battleEndWinMusicFilename; }
  const std::string &getBattleEndLoseVideoFilename() const { return battleEndLoseVideoFilename; }
  const std::string &getBattleEndLoseVideoFilenameFallback() const {
    return battleEndLoseVideoFilenameFallback;
  }
  const std::string &getBattleEndLoseMusicFilename() const { return battleEndLoseMusicFilename; }
  bool hasIntroVideoFilename() const { return !introVideoFilename.empty(); }
  bool hasMainMenuVideoFilename() const { return !mainMenuVideoFilename.empty(); }
  bool hasBattleEndVideoFilename(bool won) const {
    return !(won ? battleEndWinVideoFilename : battleEndLoseVideoFilename).empty();
  }

 protected:
  CoreData() = default;

 private:
  // One of the six fonts: its two variants and the settings that build it.
  struct FontSlot;

  void loadTextures(const std::string &data);
  void loadTextureList(std::vector<Shared::Graphics::Texture2D *> &list, const std::string &data,
                       const std::string &pattern, const std::string &excluded);
  void loadMenuMusic(const std::string &data);
  void loadWaterSounds(const std::string &data);
  void findVideos(const std::string &data);
  static const std::vector<FontSlot> &fontSlots();
  void loadFont(const FontSlot &slot);

  Shared::Sound::StrSound introMusic;
  Shared::Sound::StrSound menuMusic;
  Shared::Sound::StaticSound clickSoundA;
  Shared::Sound::StaticSound clickSoundB;
  Shared::Sound::StaticSound clickSoundC;
  Shared::Sound::StaticSound attentionSound;
  Shared::Sound::StaticSound highlightSound;
  Shared::Sound::StaticSound markerSound;
  // Its sounds are the core data's own.
  SoundContainer waterSounds;

 protected:
  // All owned by the renderer's global scope. A test's core data sets them.
  Shared::Graphics::Texture2D *logoTexture = nullptr;
  std::vector<Shared::Graphics::Texture2D *> logoTextureList;
  Shared::Graphics::Texture2D *backgroundTexture = nullptr;
  Shared::Graphics::Texture2D *fireTexture = nullptr;
  Shared::Graphics::Texture2D *teamColorTexture = nullptr;
  Shared::Graphics::Texture2D *snowTexture = nullptr;
  Shared::Graphics::Texture2D *waterSplashTexture = nullptr;
  Shared::Graphics::Texture2D *customTexture = nullptr;
  Shared::Graphics::Texture2D *buttonSmallTexture = nullptr;
  Shared::Graphics::Texture2D *buttonBigTexture = nullptr;
  Shared::Graphics::Texture2D *horizontalLineTexture = nullptr;
  Shared::Graphics::Texture2D *verticalLineTexture = nullptr;
  Shared::Graphics::Texture2D *checkBoxTexture = nullptr;
  Shared::Graphics::Texture2D *checkedCheckBoxTexture = nullptr;
  Shared::Graphics::Texture2D *gameWinnerTexture = nullptr;
  Shared::Graphics::Texture2D *notOnServerTexture = nullptr;
  Shared::Graphics::Texture2D *onServerDifferentTexture = nullptr;
  Shared::Graphics::Texture2D *onServerTexture = nullptr;
  Shared::Graphics::Texture2D *onServerInstalledTexture = nullptr;
  std::vector<Shared::Graphics::Texture2D *> introTextureList;

  // All owned by the renderer's global scope; only the active family's are set.
  Shared::Graphics::Font2D *displayFont = nullptr;
  Shared::Graphics::Font2D *menuFontNormal = nullptr;
  Shared::Graphics::Font2D *displayFontSmall = nullptr;
  Shared::Graphics::Font2D *menuFontBig = nullptr;
  Shared::Graphics::Font2D *menuFontVeryBig = nullptr;
  Shared::Graphics::Font2D *consoleFont = nullptr;
  Shared::Graphics::Font3D *displayFont3D = nullptr;
  Shared::Graphics::Font3D *menuFontNormal3D = nullptr;
  Shared::Graphics::Font3D *displayFontSmall3D = nullptr;
  Shared::Graphics::Font3D *menuFontBig3D = nullptr;
  Shared::Graphics::Font3D *menuFontVeryBig3D = nullptr;
  Shared::Graphics::Font3D *consoleFont3D = nullptr;

 private:
  std::string introVideoFilename;
  std::string introVideoFilenameFallback;
  std::string mainMenuVideoFilename;
  std::string mainMenuVideoFilenameFallback;
  std::string battleEndWinVideoFilename;
  std::string battleEndWinVideoFilenameFallback;
  std::string battleEndWinMusicFilename;
  std::string battleEndLoseVideoFilename;
  std::string battleEndLoseVideoFilenameFallback;
  std::string battleEndLoseMusicFilename;

  bool loaded = false;
};

}  // namespace Game
}  // namespace Vrell
