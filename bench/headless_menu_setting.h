// What the menu screens' benchmarks set up before a screen opens headless: a scratch folder with
// the settings files that the screen's base, captions and renderer read, and a renderer that draws
// nothing in the renderer's place.
#pragma once

#include <string>

#include "bench_support.h"
#include "graphics/renderer.h"

namespace KorvaneBench {

class SilentRenderer : public Vrell::Game::Renderer {
 public:
  SilentRenderer() : Renderer(StandIn{}) {}
};

// A benchmark's setting derives from this, so that its screen, a member, goes before the renderer
// is taken out again.
struct HeadlessMenuSetting {
  ScratchDir scratch;
  SilentRenderer renderer;

  // extraSettings: further lines of the settings file, each ending in a newline.
  HeadlessMenuSetting(const std::string &name, const std::string &extraSettings);
  HeadlessMenuSetting(const HeadlessMenuSetting &) = delete;
  HeadlessMenuSetting &operator=(const HeadlessMenuSetting &) = delete;
  ~HeadlessMenuSetting();
};

// The settings lines of the client lobby's benchmarks: its sounds, no file transfers and the
// player's name.
constexpr const char *clientLobbySettings =
    "SoundVolumeFx=80\nSoundVolumeAmbient=80\nEnableFTPXfer=false\nNetPlayerName=Bench\n";

// Writes the data root's menu.xml with cameraXml, the camera's position and rotation elements of
// the screen, as its whole camera.
void writeMenuCamera(const std::string &dataRoot, const std::string &cameraXml);
// The client lobby's camera, as writeMenuCamera writes it.
void writeClientLobbyCamera(const std::string &dataRoot);

}  // namespace KorvaneBench
