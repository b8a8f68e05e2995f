/*
 * Fills the audio tab from one table of rows, selects the entries that match the stored settings,
 * and writes the choices back once the player saves. The constructor hands build() to the shared
 * helper of the options tabs, and build() creates the widgets before it selects anything in them.
 * Until saveSettings() runs, the choices live in the list boxes alone, so reloadUI() has to carry
 * the chosen back end over when it refills that list.
 */
#include "menu/menu_state_options_sound.h"

#include <exception>
#include <string>
#include <vector>

#include "global/config.h"
#include "global/core_data.h"
#include "global/lang.h"
#include "graphics/renderer.h"
#include "main/program.h"
#include "menu/menu_screen_common.h"
#include "menu/menu_state_options.h"
#include "platform/common/korvane_runtime_error.h"
#include "sound/sound_renderer.h"
#include "util/conversion.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Util::SystemFlags;

namespace {

constexpr const char *containerName = MenuStateOptions::containerName;
// The entries are the very texts stored under FactorySound, so they are not translated. Refilling
// does not bring the selection back: both callers select an entry by its text right afterwards.
void fillSoundFactories(GraphicListBox &list) {
  list.setItems({"None", "OpenAL"});
}

}  // namespace

MenuStateOptionsSound::MenuStateOptionsSound(Program *program, MainMenu *mainMenu,
                                             ParentScreenSlot parentScreenSlot)
    : OptionsTabScreen(program, mainMenu, parentScreenSlot) {
  MenuStateOptions::buildOptionsTab([this] { build(); });
}

MenuStateOptionsSound::~MenuStateOptionsSound() = default;

void MenuStateOptionsSound::build() {
  const Config &config = Config::getInstance();
  console.setStoreOnlyPlayerLines(false);
  initTabBarAndButtons(OptionsTab::audio);

  // One caption with its list. Both share the same y, so a caption cannot drift away from its list
  // when a row is moved.
  struct Row {
    GraphicLabel *label;
    const char *labelName;
    GraphicListBox *list;
    const char *listName;
    int y;
    int width;
  };
  const Row rows[] = {
      {&labelSoundFactory, "labelSoundFactory", &listBoxSoundFactory, "listBoxSoundFactory", 650,
       100},
      {&labelVolumeFx, "labelVolumeFx", &listBoxVolumeFx, "listBoxVolumeFx", 620, 80},
      {&labelVolumeAmbient, "labelVolumeAmbient", &listBoxVolumeAmbient, "listBoxVolumeAmbient",
       590, 80},
      {&labelVolumeMusic, "labelVolumeMusic", &listBoxVolumeMusic, "listBoxVolumeMusic", 560, 80},
  };
  for (const Row &row : rows) {
    initOptionsCaption(*row.label, row.labelName, row.y);
    initOptionsList(*row.list, row.listName, row.y, row.width);
  }

  fillSoundFactories(listBoxSoundFactory);
  listBoxSoundFactory.setSelectedItem(config.getString("FactorySound"), true);
  const std::pair<GraphicListBox *, const char *> volumes[] = {
      {&listBoxVolumeFx, "SoundVolumeFx"},
      {&listBoxVolumeAmbient, "SoundVolumeAmbient"},
      {&listBoxVolumeMusic, "SoundVolumeMusic"}};
  for (const auto &[list, key] : volumes) {
    // The upper bound is included: steps of 5 from 0 to 100 give 21 entries.
    for (int volume = 0; volume <= volumeMax; volume += volumeStep) {
      list->pushBackItem(std::to_string(volume));
    }
    const int stored = config.getInt(key);
    // The list is searched by text, so a stored value between two steps is rounded down to one
    // that exists: 73 - 73 % 5 = 70, while 100 stays 100.
    list->setSelectedItem(std::to_string(stored - stored % volumeStep), true);
  }

  readCaptions();
  // Comes after the rows have their names and default places, so that custom layout values win
  // over those defaults.
  GraphicComponent::loadAllCustomProperties(containerName);
}

void MenuStateOptionsSound::readCaptions() {
  setCaptions({{&labelSoundFactory, "SoundAndMusic"},
               {&labelVolumeFx, "FxVolume"},
               {&labelVolumeAmbient, "AmbientVolume"},
               {&labelVolumeMusic, "MusicVolume"},
               {&buttonOk, "Save"},
               {&buttonAbort, "Return"}});
}

void MenuStateOptionsSound::reloadUI() {
  console.resetFonts();
  readCaptions();
  // The chosen back end stays: showing the first entry would make the next Save silence the game.
  const std::string factory = listBoxSoundFactory.getSelectedItem();
  fillSoundFactories(listBoxSoundFactory);
  listBoxSoundFactory.setSelectedItem(factory, false);
  GraphicComponent::reloadFontsForRegisteredComponents(containerName);
  tabs.reloadUI();
}

void MenuStateOptionsSound::mouseClick(int x, int y, int /*button*/) {
  // Unlike the other tabs, this one hands the tabs it opens no slot of its own. A list steps by
  // the click alone.
  clickThrough(x, y, [this] { saveSettings(); }, nullptr);
}

// The configuration gets all four choices first, because storeAndApplySettings() at the end works
// from what is stored there.
void MenuStateOptionsSound::saveSettings() {
  Config &config = Config::getInstance();
  config.setString("FactorySound", listBoxSoundFactory.getSelectedItem());
  config.setString("SoundVolumeFx", listBoxVolumeFx.getSelectedItem());
  config.setString("SoundVolumeAmbient", listBoxVolumeAmbient.getSelectedItem());
  const std::string music = listBoxVolumeMusic.getSelectedItem();
  // The menu music object takes its new volume directly, as a fraction of the percentage in the
  // list: "35" becomes 0.35. The cast to float keeps the division from being cut to 0.
  CoreData::getInstance().getMenuMusic()->setVolume(
      static_cast<float>(Shared::Util::parseInt(music)) / 100.0f);
  config.setString("SoundVolumeMusic", music);
  MenuStateOptions::storeAndApplySettings(*this, program, true, "The sound settings");
}

}  // namespace Game
}  // namespace Vrell
