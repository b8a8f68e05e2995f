/*
 * Shows the outcome of a match: a table with one column per player, over a video or a still
 * background, with music chosen by faction and result. The constructor copies the statistics, and
 * the settings if the previous state was a game, then starts video and music from them. The
 * previous state is kept until this screen is destroyed. Without a video, render draws a number of
 * live frames, captures one into a texture and from then on shows that image. In master server
 * mode nothing is drawn and update moves on by itself.
 */
#include "main/battle_end.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "game/game.h"
#include "game/game_settings.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "global/metrics.h"
#include "global/process_state.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "graphics/video_player.h"
#include "main/auto_test.h"
#include "main/host_lobby_start.h"
#include "main/program.h"
#include "menu/main_menu.h"
#include "platform/common/file_search.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "platform/sdl/window.h"
#include "sound/sound_renderer.h"
#include "util/format.h"
#include "util/properties.h"
#include "util/source_file.h"
#include "util/system_flags.h"
#include "xml/xml_parser.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec3f;
using Shared::Platform::RuntimeFlags;
using Shared::Util::SystemFlags;

namespace {

// The team of the observers, who play no side and get no column.
constexpr int observerTeam = GameSettings::maxTeam;

// Pads to at least two digits: 7 becomes "07", while 123 stays "123".
std::string twoDigits(int value) {
  return std::string(value < 10 ? "0" : "").append(std::to_string(value));
}

std::string multiplierText(float multiplier) {
  return Shared::Util::formatText("\nx %.1f", static_cast<double>(multiplier));
}

// The first file matching pattern in the faction's folder of the match's tech tree, "" without.
std::string findFactionFile(const GameSettings &settings, const std::string &faction,
                            const std::string &pattern) {
  const std::vector<std::string> techFolders = Config::getInstance().getPathListForType(dfTechs);
  // The folders are tried in the order the configuration lists them, and the first with a match
  // wins. The loop variable is a copy because a slash may be added to it.
  for (std::string folder : techFolders) {
    Shared::PlatformCommon::ensureTrailingSlash(folder);
    const std::string factionFolder = folder + settings.getTech() + "/factions/" + faction + "/";
    std::vector<std::string> found;
    Shared::PlatformCommon::findAll(factionFolder + pattern, found, false, false);
    if (!found.empty()) return factionFolder + found.front();
  }
  return "";
}

// The record of the player at index; an index outside the records (a saved game or a peer's
// launch may name none) reads as a player with no side of its own who did not win.
const PlayerStats &playerAt(const Stats &stats, int index) {
  // Static, so that the reference returned for an index outside the records stays valid after the
  // call.
  static const PlayerStats none;
  return index >= 0 && index < GameSettings::maxSlots ? *stats.getPlayer(index) : none;
}

// The result of a player who did not win. A match that nobody won before a player left it was
// not decided: the one who left is shown as gone and nobody else as beaten.
const char *resultKey(const Stats &stats, const PlayerStats &player) {
  // Example: nobody won and one of three players left early. That player gets "ResultLeft" and the
  // other two "ResultUndecided". As soon as one player has won, or if nobody left, the answer is
  // "Defeat" for whoever is asked about.
  bool someoneWon = false;
  bool someoneLeft = false;
  for (int i = 0; i < stats.getFactionCount(); ++i) {
    someoneWon = someoneWon || stats.getPlayer(i)->victory;
    someoneLeft = someoneLeft || stats.getPlayer(i)->playerLeftBeforeEnd;
  }
  if (someoneWon || !someoneLeft) return "Defeat";
  return player.playerLeftBeforeEnd ? "ResultLeft" : "ResultUndecided";
}

// The best value of each statistic over the players with a side.
struct BestValues {
  // The start value -1 lies below any count, so the first player's number replaces it. For deaths,
  // where the lowest number is best, it marks that no player has been looked at yet.
  int kills = -1;
  int enemyKills = -1;
  int deaths = -1;
  int unitsProduced = -1;
  int resourcesHarvested = -1;
  int score = -1;
};

}  // namespace

// Each unit is cut down to a whole number and taken off before the next is worked out. For 150000
// frames at 40 per second: 1.04 hours give 1, the remaining 6000 frames give 2 minutes, and the
// last 1200 frames give 30 seconds, so "01:02:30". The rate must not be zero.
std::string getTimeDurationString(int frames, int fps) {
  const float f = static_cast<float>(frames);
  const float rate = static_cast<float>(fps);
  const int hours = static_cast<int>(f / rate / 3600.0f);
  const int minutes =
      static_cast<int>((f - static_cast<float>(hours) * rate * 3600.0f) / rate / 60.0f);
  const int seconds = static_cast<int>((f - static_cast<float>(hours) * rate * 3600.0f -
                                        static_cast<float>(minutes) * rate * 60.0f) /
                                       rate);
  return twoDigits(hours) + ":" + twoDigits(minutes) + ":" + twoDigits(seconds);
}

// Takes ownership of origin once construction succeeds; if starting the video or music throws,
// origin stays with the caller. Null statistics leave the default record in place.
BattleEnd::BattleEnd(Program *program, const Stats *givenStats, ProgramState *origin)
    : ProgramState(program),
      buttonExit("", ""),
      mainMessageBox("", ""),
      originState(origin),
      containerName("BattleEnd") {
  KORVANE_TRACE(SystemFlags::debugSystem, " stats = %p\n", static_cast<const void *>(givenStats));
  if (givenStats != nullptr) stats = *givenStats;
  // An origin that is null or not a game fails the cast and leaves gameSettings null. The lookups
  // then skip the faction's own files and use the general ones from CoreData.
  if (const auto *game = dynamic_cast<const Vrell::Game::Game *>(origin)) {
    gameSettings = std::make_unique<GameSettings>(*game->getGameSettings());
  }

  Lang &lang = Lang::getInstance();
  buttonExit.init(Metrics::getInstance().getVirtualWidth() / 2 - 62, 80, 125, 22);
  buttonExit.setText(lang.get("Exit"));
  mainMessageBox.init(lang.get("Yes"), lang.get("No"));
  mainMessageBox.setEnabled(false);

  try {
    initBackgroundVideo();
    initBackgroundMusic();
  } catch (...) {
    // The program still holds the match as its state: a screen that never came up takes
    // nothing over.
    originState.release();
    // An exception leaving a constructor still destroys the finished members, so originState would
    // delete the match if it had not been released before this.
    throw;
  }
  GraphicComponent::loadAllCustomProperties(containerName);
}

BattleEnd::~BattleEnd() {
  if (menuBackgroundVideo != nullptr) menuBackgroundVideo->closePlayer();
  menuBackgroundVideo.reset();
  // The ended match goes first: it may still reach its setup while it is destroyed.
  originState.reset();
  gameSettings.reset();
  CoreData &coreData = CoreData::getInstance();
  if (!coreData.hasMainMenuVideoFilename()) {
    SoundRenderer::getInstance().playMusic(coreData.getMenuMusic());
  }
  delete renderToTexture;
  renderToTexture = nullptr;
  // The sound renderer was given the address of this member, so it has to let go before the member
  // is destroyed.
  SoundRenderer::getInstance().stopMusic(&battleEndMusic);
}

// Returns two paths: the file named in the faction's XML under childName, and the first file in
// the faction's folder that matches pattern. Either may be empty. It reads gameSettings without a
// check, so callers test the pointer first. The traceLabel is a printf format and must contain
// exactly two %s.
std::pair<std::string, std::string> BattleEnd::factionFiles(const std::string &childName,
                                                            const std::string &pattern,
                                                            const char *traceLabel) const {
  const int index = stats.getThisFactionIndex();
  const std::string faction = gameSettings->getFactionTypeName(static_cast<uint32_t>(index));
  const std::string tech = gameSettings->getTech();
  if (RuntimeFlags::verbose) {
    std::printf("#1 tech [%s] faction [%s] won = %d\n", tech.c_str(), faction.c_str(),
                playerAt(stats, index).victory ? 1 : 0);
  }
  std::string candidate;
  const std::string xmlPath = findFactionFile(*gameSettings, faction, faction + ".xml");
  // The random and observer entries are names of slots, not of factions with data of their own, so
  // no XML is read for them.
  if (!xmlPath.empty() && faction != GameConstants::randomFactionName &&
      faction != GameConstants::observerSlotName && Shared::PlatformCommon::fileExists(xmlPath)) {
    if (RuntimeFlags::verbose) {
      std::printf("#2 tech [%s] faction [%s]\n", tech.c_str(), faction.c_str());
    }
    Shared::Xml::XmlTree xmlTree(Shared::Xml::xmlEngineRapidXml);
    xmlTree.load(xmlPath, Shared::Util::Properties::buildTagReplacementMap());
    const Shared::Xml::XmlNode *root = xmlTree.getRootNode();
    if (root->hasChild(childName)) {
      candidate = root->getChild(childName)->getAttribute("value")->getValue();
    }
  }
  // A value that does not exist as written is taken as relative to the faction's folder. With the
  // XML at "data/techs/x/factions/elves/elves.xml" and the value "music/win.ogg", the result is
  // "data/techs/x/factions/elves/music/win.ogg". Whether that file exists is left for the callers
  // to find out.
  if (!candidate.empty() && !Shared::PlatformCommon::fileExists(candidate)) {
    const std::string::size_type at = xmlPath.find("factions/");
    if (at != std::string::npos) {
      candidate = xmlPath.substr(0, at) + "factions/" + faction + "/" + candidate;
    }
  }
  const std::string fallback = findFactionFile(*gameSettings, faction, pattern);
  if (RuntimeFlags::verbose) std::printf(traceLabel, candidate.c_str(), fallback.c_str());
  return {candidate, fallback};
}

// The pair is the video to play and the one to fall back on. A faction's pair is used whole or not
// at all: CoreData's pair comes in only when the faction offers neither file.
std::pair<std::string, std::string> BattleEnd::getBattleEndVideo(bool won) {
  std::pair<std::string, std::string> result;
  if (gameSettings != nullptr) {
    result = factionFiles(won ? "battle-end-win-video" : "battle-end-lose-video",
                          won ? "battle_end_win_video.*" : "battle_end_lose_video.*",
                          "#3 factionVideoUrl [%s] factionVideoUrlFallback [%s]\n");
    // With no file named in the XML, the one found by pattern moves to the front. An empty first
    // entry therefore means that the faction has no video at all.
    if (result.first.empty()) {
      result.first = result.second;
      result.second.clear();
    }
  }
  if (result.first.empty()) {
    const CoreData &coreData = CoreData::getInstance();
    result = won ? std::make_pair(coreData.getBattleEndWinVideoFilename(),
                                  coreData.getBattleEndWinVideoFilenameFallback())
                 : std::make_pair(coreData.getBattleEndLoseVideoFilename(),
                                  coreData.getBattleEndLoseVideoFilenameFallback());
  }
  return result;
}

// Gives one path, as music has no second attempt: the XML's file, else the one found by pattern,
// else CoreData's. It does not check that the file exists; initBackgroundMusic does.
std::string BattleEnd::getBattleEndMusic(bool won) {
  std::string result;
  if (gameSettings != nullptr) {
    const std::pair<std::string, std::string> files =
        factionFiles(won ? "battle-end-win-music" : "battle-end-lose-music",
                     won ? "battle_end_win_music.*" : "battle_end_lose_music.*",
                     "#3 result [%s] resultFallback [%s]\n");
    result = files.first.empty() ? files.second : files.first;
  }
  if (result.empty()) {
    const CoreData &coreData = CoreData::getInstance();
    result =
        won ? coreData.getBattleEndWinMusicFilename() : coreData.getBattleEndLoseMusicFilename();
  }
  return result;
}

// Each early return leaves menuBackgroundVideo null, which render takes as the sign to use the
// still background and the captured image.
void BattleEnd::initBackgroundVideo() {
  if (RuntimeFlags::headless || !Shared::Graphics::VideoPlayer::isBackendAvailable()) return;
  if (menuBackgroundVideo != nullptr) menuBackgroundVideo->closePlayer();
  menuBackgroundVideo.reset();

  const PlayerStats &self = playerAt(stats, stats.getThisFactionIndex());
  std::pair<std::string, std::string> files;
  // Observers neither won nor lost, so their pair stays empty and no video is looked up for them.
  if (self.teamIndex != observerTeam) files = getBattleEndVideo(self.victory);
  // One existing file is enough to go on, since the player receives both paths and can fall back
  // on the second.
  if (!Shared::PlatformCommon::fileExists(files.first) &&
      !Shared::PlatformCommon::fileExists(files.second)) {
    return;
  }
  std::printf("videoFile [%s] videoFileFallback [%s]\n", files.first.c_str(), files.second.c_str());
  const std::string pluginsPath = Config::getInstance().getString("VideoPlayerPluginsPath", "");
  // SDL returns null while no video mode is set; the player takes its size and colour depth from
  // this surface and cannot be built without it.
  SDL_Surface *surface = SDL_GetVideoSurface();
  if (surface == nullptr) return;
  menuBackgroundVideo = std::make_unique<Shared::Graphics::VideoPlayer>(
      &Renderer::getInstance(), files.first, files.second, surface, 0, 0, surface->w, surface->h,
      surface->format->BitsPerPixel, true, pluginsPath, RuntimeFlags::verbose);
  menuBackgroundVideo->initPlayerWithFallback();
}

void BattleEnd::initBackgroundMusic() {
  const PlayerStats &self = playerAt(stats, stats.getThisFactionIndex());
  if (self.teamIndex == observerTeam) return;
  const std::string music = getBattleEndMusic(self.victory);
  if (music.empty() || !Shared::PlatformCommon::fileExists(music)) return;
  std::printf("music [%s] \n", music.c_str());
  // A faction's music file that cannot be read leaves the screen silent, not unshown.
  try {
    battleEndMusic.open(music);
  } catch (const std::exception &e) {
    SystemFlags::handleDebug(SystemFlags::debugError, "Battle-end music [%s] not played: %s\n",
                             music.c_str(), e.what());
    return;
  }
  // The stream is its own successor, so the music repeats until the destructor stops it.
  battleEndMusic.setNext(&battleEndMusic);
  SoundRenderer::getInstance().playMusic(&battleEndMusic);
}

void BattleEnd::update() {
  // The automatic test replaces the screen at the first update, so the rest of the method is
  // skipped.
  if (Config::getInstance().getBool("AutoTest", "false")) {
    AutoTest::getInstance().updateBattleEnd(program);
    return;
  }
  // Runs from 0 to 99 and starts again; render passes it on for drawing the mouse pointer.
  mouse2dAnim = (mouse2dAnim + 1) % 100;
  // A master server has nobody at the screen to press Exit, so it either asks the program to quit
  // or opens the host lobby again for the next match.
  if (stats.getIsMasterserverMode()) {
    if (getQuitAfterGame()) {
      program->setQuitRequested(true);
    } else {
      KORVANE_TRACE(SystemFlags::debugSystem, " reopening the host lobby\n");
      program->setState(new HostLobbyMainMenu(program, false, true, true, nullptr));
    }
  }
}

void BattleEnd::render() {
  if (stats.getIsMasterserverMode()) return;
  canRender();
  incrementFps();
  Renderer &renderer = Renderer::getInstance();
  const bool noVideo = menuBackgroundVideo == nullptr;

  // The captured image already contains the table. What can still change, such as the button, the
  // message box and the pointer, is drawn on top of it in every frame.
  if (noVideo && renderToTexture != nullptr) {
    renderer.clearBuffers();
    renderer.reset3dMenu();
    renderer.clearZBuffer();
    renderer.reset2d();
    renderer.renderBackground(renderToTexture);
    renderer.renderButton(&buttonExit);
    if (mainMessageBox.getEnabled() && mainMessageBox.getVisible()) {
      renderer.renderMessageBox(&mainMessageBox);
    }
    renderer.renderMouse2d(mouseX, mouseY, mouse2dAnim);
  } else {
    // Becomes true once enough live frames have been counted. The whole frame is then drawn
    // between beginRenderToTexture and endRenderToTexture, and later frames take the branch above
    // if a texture came of it.
    const bool capture = noVideo && renderToTextureCount >= liveFramesBeforeCapture;
    if (capture) renderer.beginRenderToTexture(renderToTexture);
    renderer.clearBuffers();
    renderer.reset3dMenu();
    renderer.clearZBuffer();
    renderer.reset2d();
    if (!noVideo) {
      if (menuBackgroundVideo->isPlaying()) {
        menuBackgroundVideo->playFrame(false);
      } else {
        // A video that has ended is started again, so it loops for as long as the screen is shown.
        menuBackgroundVideo->restartVideo();
      }
    } else {
      renderer.renderBackground(CoreData::getInstance().getBackgroundTexture());
    }
    renderTable();
    renderer.renderButton(&buttonExit);
    if (mainMessageBox.getEnabled()) renderer.renderMessageBox(&mainMessageBox);
    if (noVideo) {
      // Left out while a texture is being filled: the pointer would otherwise be frozen into the
      // captured image. If no texture was created, the frame counts as a live one and gets its
      // pointer.
      if (renderToTexture == nullptr) renderer.renderMouse2d(mouseX, mouseY, mouse2dAnim);
      if (capture) renderer.endRenderToTexture(renderToTexture);
      // The counter stops at the limit, so a capture that produced no texture is tried again in
      // the next frame.
      if (renderToTexture == nullptr && renderToTextureCount < liveFramesBeforeCapture) {
        ++renderToTextureCount;
      }
    }
  }
  renderer.renderFPSWhenEnabled(lastFps);
  renderer.swapBuffers();
}

void BattleEnd::renderTable() {
  Renderer &renderer = Renderer::getInstance();
  CoreData &coreData = CoreData::getInstance();
  Lang &lang = Lang::getInstance();
  const bool text3D = Renderer::renderText3DEnabled;

  // The best values need a pass of their own, because the first column can only be highlighted
  // once the last player's numbers are known.
  BestValues best;
  for (int i = 0; i < stats.getFactionCount(); ++i) {
    const PlayerStats &player = *stats.getPlayer(i);
    if (player.teamIndex == observerTeam) continue;
    best.kills = std::max(best.kills, player.getKills());
    best.enemyKills = std::max(best.enemyKills, player.getEnemyKills());
    best.unitsProduced = std::max(best.unitsProduced, player.getUnitsProduced());
    best.resourcesHarvested = std::max(best.resourcesHarvested, player.getResourcesHarvested());
    best.score = std::max(best.score, score(player));
    // Fewer deaths are better, so this keeps the minimum: 12, 7 and 9 leave 7. The first player's
    // number is taken as it is, since the start value -1 would win every comparison.
    best.deaths = best.deaths < 0 ? player.getDeaths() : std::min(best.deaths, player.getDeaths());
  }
  // With colour coding off the highlight is the same white as plain text, so the drawing code
  // below needs no second case.
  const Vec3f highlight = Config::getInstance().getBool("DisableBattleEndColorCoding", "false")
                              ? Vec3f(1.0f, 1.0f, 1.0f)
                              : Vec3f(0.85f, 0.8f, 0.07f);
  const Vec3f plain(1.0f, 1.0f, 1.0f);

  const auto draw = [&](const std::string &text, int x, int y, const Vec3f &color, bool big) {
    if (text3D) {
      renderer.renderText3D(text,
                            big ? coreData.getMenuFontVeryBig3D() : coreData.getMenuFontNormal3D(),
                            color, x, y, false);
    } else {
      renderer.renderText(text, big ? coreData.getMenuFontVeryBig() : coreData.getMenuFontNormal(),
                          color, x, y, false);
    }
  };
  // Players who share the best number are all highlighted.
  const auto value = [&](int number, int bestNumber, int x, int y) {
    draw(std::to_string(number), x, y, number == bestNumber ? highlight : plain, false);
  };

  int column = 0;
  for (int i = 0; i < stats.getFactionCount(); ++i) {
    const PlayerStats &player = *stats.getPlayer(i);
    if (player.teamIndex == observerTeam) continue;
    // The column advances only for players who are drawn, so a skipped observer leaves no gap even
    // though i moves on.
    const int x = columnX + columnStep * column++;
    const int playerScore = score(player);
    // This is a player with a column but an observer's personality, unlike the members of the
    // observer team skipped above. The result row then reads "GameOver" instead of a win or a
    // defeat.
    const bool observer = player.personalityType == Stats::observerPersonalityType;

    // The picture needs both a victory and the top score: a loser with the highest score does not
    // get it, and winners who tie each do.
    if (playerScore == best.score && player.victory) {
      renderer.renderTextureQuad(x, 520, -1, -1, coreData.getGameWinnerTexture(), 0.7f);
    }
    std::string name = player.playerName;
    // Numbered by record, not by column, so the name does not depend on how many observers were
    // skipped: the record at index 2 becomes 3.
    if (name.empty()) name = lang.get("Player") + " " + std::to_string(i + 1);
    if (player.playerLeftBeforeEnd) {
      // The time goes on the second line of the name cell, beside the "LeftAt" label, which starts
      // with a line break for that reason.
      name += "\n(" + getTimeDurationString(player.timePlayerLeft, GameConstants::updateFps) + ")";
    }
    draw(name, x, 500, player.playerColor, false);

    if (observer) {
      draw(lang.get("GameOver"), x, 460, plain, false);
    } else if (player.victory) {
      draw(lang.get("Victory"), x, 460, highlight, false);
    } else {
      draw(lang.get(resultKey(stats, player)), x, 460, plain, false);
    }

    std::string control;
    if (observer) {
      control = "*Observer*";
    } else if (const char *key = controlKey(player.control)) {
      control = lang.get(key);
    } else {
      std::printf("Error control = %d for i = %d\n", static_cast<int>(player.control), i);
    }
    // People and network players have no multiplier of their own to show. If one left early, the
    // "CpuUltra" label and the multiplier are added beneath the original control.
    if (player.control != ctHuman && player.control != ctNetwork) {
      control += multiplierText(player.resourceMultiplier);
    } else if (player.playerLeftBeforeEnd) {
      control += "\n" + lang.get("CpuUltra") + multiplierText(player.resourceMultiplier);
    }
    draw(control, x, 420, plain, false);
    draw(player.factionTypeName, x, 380, plain, false);
    draw(std::to_string(player.teamIndex + 1), x, 340, plain, false);
    value(player.getKills(), best.kills, x, 300);
    value(player.getEnemyKills(), best.enemyKills, x, 280);
    value(player.getDeaths(), best.deaths, x, 260);
    value(player.getUnitsProduced(), best.unitsProduced, x, 220);
    value(player.getResourcesHarvested(), best.resourcesHarvested, x, 180);
    value(playerScore, best.score, x, 120);
  }

  // The heights have to match those used for the columns above; moving a row means changing both
  // places.
  static const std::pair<int, const char *> labels[] = {
      {460, "Result"}, {420, "Control"},       {380, "Faction"},
      {340, "Team"},   {300, "Kills"},         {280, "EnemyKills"},
      {260, "Deaths"}, {220, "UnitsProduced"}, {180, "ResourcesHarvested"},
      {120, "Score"}};
  draw("\n" + lang.get("LeftAt"), 20, 500, plain, false);
  for (const auto &label : labels) draw(lang.get(label.second), 20, label.first, plain, false);

  const PlayerStats &self = playerAt(stats, stats.getThisFactionIndex());
  std::string header = stats.getDescription() + " - ";
  if (self.teamIndex == observerTeam) {
    header += "Observer";
  } else {
    header += lang.get(self.victory ? "Victory" : resultKey(stats, self));
  }
  draw(header, 270, 650, plain, true);
  draw(lang.get("GameDurationTime") + ": " +
           getTimeDurationString(stats.getFramesToCalculatePlaytime(), GameConstants::updateFps),
       270, 630, plain, true);
  draw(lang.get("GameMaxConcurrentUnitCount") + ": " +
           std::to_string(stats.getMaxConcurrentUnitCount()),
       270, 610, plain, true);
  draw(lang.get("GameTotalEndGameConcurrentUnitCount") + ": " +
           std::to_string(stats.getTotalEndGameConcurrentUnitCount()),
       270, 590, plain, true);
}

void BattleEnd::mouseMove(int x, int y, const Shared::Platform::MouseState * /*mouseState*/) {
  mouseX = x;
  mouseY = y;
  buttonExit.mouseMove(x, y);
  if (mainMessageBox.getEnabled()) mainMessageBox.mouseMove(x, y);
}

// Both ways to the main menu replace this screen, so nothing is done with it after goToMainMenu.
// The Exit button leaves at once; only the Escape key asks first.
void BattleEnd::mouseDownLeft(int x, int y) {
  if (buttonExit.mouseClick(x, y)) {
    goToMainMenu();
    return;
  }
  int button = -1;
  if (mainMessageBox.getEnabled() && mainMessageBox.mouseClick(x, y, button)) {
    // Button 0 is the first text given to the box's init, "Yes"; any other button just closes the
    // question.
    if (button == 0) {
      goToMainMenu();
    } else {
      mainMessageBox.setEnabled(false);
    }
  }
}

// Escape opens the question and, pressed again, closes it. Return counts as "Yes", but only while
// the question is open.
void BattleEnd::keyDown(SDL_KeyboardEvent key) {
  if (Shared::Platform::isKeyPressed(SDLK_ESCAPE, key, false)) {
    if (mainMessageBox.getEnabled()) {
      mainMessageBox.setEnabled(false);
    } else {
      showMessageBox(Lang::getInstance().get("ExitGame?"), "", true);
    }
  } else if (Shared::Platform::isKeyPressed(SDLK_RETURN, key, false) &&
             mainMessageBox.getEnabled()) {
    goToMainMenu();
  }
}

// With toggle set, a call while the box is open only closes it and ignores the new text. Without
// it, the box is closed first, so the call always ends with the new text on show.
void BattleEnd::showMessageBox(const std::string &text, const std::string &header, bool toggle) {
  if (!toggle) mainMessageBox.setEnabled(false);
  if (mainMessageBox.getEnabled()) {
    mainMessageBox.setEnabled(false);
    return;
  }
  mainMessageBox.setText(text);
  mainMessageBox.setHeader(header);
  mainMessageBox.setEnabled(true);
}

// Texts are copied into the components when they are set, so after a change of language they have
// to be fetched again here.
void BattleEnd::reloadUI() {
  Lang &lang = Lang::getInstance();
  buttonExit.setText(lang.get("Exit"));
  mainMessageBox.init(lang.get("Yes"), lang.get("No"));
  GraphicComponent::reloadFontsForRegisteredComponents(containerName);
}

void BattleEnd::goToMainMenu() {
  program->setState(new MainMenu(program));
}

}  // namespace Game
}  // namespace Vrell
