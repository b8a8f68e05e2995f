// The game's sound renderer over a player that records the static sounds it is handed, for the
// tests of what plays when.
#pragma once

#include <string>
#include <vector>

#include "sound/sound.h"
#include "sound/sound_factory.h"
#include "sound/sound_player.h"
#include "sound/sound_renderer.h"
#include "support/game_settings_fixture.h"

namespace KorvaneTest {

// The game's sound renderer over a player that records the static sounds and the streams
// (music, ambient sounds) it is handed; it stands in for the game's while it lives.
class RecordingSoundRenderer : public Vrell::Game::SoundRenderer {
 public:
  RecordingSoundRenderer() {
    KorvaneTest::overrideGameSettings(
        {{"FactorySound", "OpenAL"}, {"SoundStaticBuffers", "8"}, {"SoundStreamingBuffers", "4"}});
    init(nullptr);
    SoundRenderer::replaceInstance(this);
  }
  ~RecordingSoundRenderer() override {
    SoundRenderer::replaceInstance(nullptr);
    // The player records into this object, so it goes first.
    cleanup();
  }

  std::vector<const Shared::Sound::StaticSound *> played;
  std::vector<const Shared::Sound::StrSound *> streamed;

 protected:
  Shared::Sound::SoundFactory *chooseSoundFactory(const std::string &) override { return &factory; }

 private:
  class Player : public Shared::Sound::SoundPlayer {
   public:
    Player(std::vector<const Shared::Sound::StaticSound *> &played,
           std::vector<const Shared::Sound::StrSound *> &streamed)
        : played(played), streamed(streamed) {}
    bool init(const Shared::Sound::SoundPlayerParams *) override { return initOk = true; }
    void end() override {}
    void play(Shared::Sound::StrSound *sound, int64_t) override { streamed.push_back(sound); }
    void play(Shared::Sound::StaticSound *sound) override { played.push_back(sound); }
    void stop(Shared::Sound::StrSound *, int64_t) override {}
    void stopAllSounds(int64_t) override {}
    void updateStreams() override {}

   private:
    std::vector<const Shared::Sound::StaticSound *> &played;
    std::vector<const Shared::Sound::StrSound *> &streamed;
  };
  class Factory : public Shared::Sound::SoundFactory {
   public:
    Factory(std::vector<const Shared::Sound::StaticSound *> &played,
            std::vector<const Shared::Sound::StrSound *> &streamed)
        : played(played), streamed(streamed) {}
    Shared::Sound::SoundPlayer *newSoundPlayer() override { return new Player(played, streamed); }

   private:
    std::vector<const Shared::Sound::StaticSound *> &played;
    std::vector<const Shared::Sound::StrSound *> &streamed;
  };
  Factory factory{played, streamed};
};

}  // namespace KorvaneTest
