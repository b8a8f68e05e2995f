// The screen after every match: the end-of-match statistics of every player in a table, the
// result, duration and unit counts above it, an Exit button and a confirmation box, over the
// player's win or lose video (or the core background) with the win or lose music. It owns the
// finished match and deletes it with itself. Headless it draws nothing and at once ends the
// program or reopens the lobby.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "facilities/graphic_component.h"
#include "facilities/graphic_message_box.h"
#include "game/stats.h"
#include "main/program_state.h"
#include "sound/sound.h"

namespace Shared {
namespace Graphics {
class Texture2D;
class VideoPlayer;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

class GameSettings;

// "hh:mm:ss" of a count of frames at fps frames a second, each part two digits at least.
std::string getTimeDurationString(int frames, int fps);

class BattleEnd : public ProgramState {
 public:
  // Frames the table is drawn live before it is captured once into a picture.
  static constexpr uint64_t liveFramesBeforeCapture = 300;
  // Statistics columns: the first at x = columnX, each next one columnStep further right.
  static constexpr int columnX = 180;
  static constexpr int columnStep = 100;

  // Takes over originState (the finished match), which may be null; stats may be null too.
  BattleEnd(Program *program, const Stats *stats, ProgramState *originState);
  ~BattleEnd() override;

  void render() override;
  void update() override;
  void mouseDownLeft(int x, int y) override;
  void mouseMove(int x, int y, const Shared::Platform::MouseState *mouseState) override;
  void keyDown(SDL_KeyboardEvent key) override;
  void reloadUI() override;

  // With toggle false the message always shows; with toggle true a shown box is hidden instead.
  void showMessageBox(const std::string &text, const std::string &header, bool toggle);

  // The player's win or lose video with its fallback, and music: the faction's own files first
  // (named in its definition, or by the folder's fixed names), else the core data's.
  std::pair<std::string, std::string> getBattleEndVideo(bool won);
  std::string getBattleEndMusic(bool won);

  static int score(const PlayerStats &player) {
    return player.getEnemyKills() * 100 + player.getUnitsProduced() * 50 +
           player.getResourcesHarvested() / 10;
  }

  const Stats &getStats() const { return stats; }
  // Null without an ended match.
  const GameSettings *getGameSettings() const { return gameSettings.get(); }
  const ProgramState *getOriginState() const { return originState.get(); }
  const GraphicButton &getExitButton() const { return buttonExit; }
  const GraphicMessageBox &getMessageBox() const { return mainMessageBox; }
  uint64_t getRenderToTextureCount() const { return renderToTextureCount; }
  bool hasCapturedTable() const { return renderToTexture != nullptr; }

 private:
  // The candidate named by the faction definition's child, and the folder's file of pattern.
  std::pair<std::string, std::string> factionFiles(const std::string &childName,
                                                   const std::string &pattern,
                                                   const char *traceLabel) const;
  void initBackgroundVideo();
  void initBackgroundMusic();
  void renderTable();
  void goToMainMenu();

  Stats stats;
  GraphicButton buttonExit;
  int mouseX = 0;
  int mouseY = 0;
  int mouse2dAnim = 0;
  GraphicMessageBox mainMessageBox;
  Shared::Graphics::Texture2D *renderToTexture = nullptr;
  uint64_t renderToTextureCount = 0;
  std::unique_ptr<ProgramState> originState;
  std::string containerName;
  std::unique_ptr<Shared::Graphics::VideoPlayer> menuBackgroundVideo;
  std::unique_ptr<GameSettings> gameSettings;
  Shared::Sound::StrSound battleEndMusic;
};

}  // namespace Game
}  // namespace Vrell
