/*
 * Builds one row of the server browser from a list entry, draws it and passes pointer events to
 * its join button. The constructor places the widgets, loads the country's flag where one can be
 * shown, fills in the texts and compares the versions once. Each render then weighs that result
 * against the free slots to decide whether the join button and the match details appear. The row
 * owns its flag texture until the destructor.
 */
#include "menu/server_line.h"

#include <cctype>
#include <memory>

#include "facilities/game_util.h"
#include "global/config.h"
#include "global/core_data.h"
#include "global/game_constants.h"
#include "global/lang.h"
#include "graphics/graphics_factory.h"
#include "graphics/graphics_interface.h"
#include "graphics/renderer.h"
#include "graphics/texture.h"
#include "platform/common/path_util.h"
#include "platform/sdl/runtime_flags.h"
#include "util/version_check.h"

namespace Vrell {
namespace Game {

using Shared::Graphics::Vec3f;

namespace {

const Vec3f white(1.0f, 1.0f, 1.0f);
// Rows of matches that nobody has joined yet stand out.
const Vec3f nobodyJoinedColour(0.6f, 0.7f, 1.0f);
const Vec3f red(1.0f, 0.0f, 0.0f);

// The code comes from the master server and becomes part of a path: only letters may do so.
bool isCountryCode(const std::string &country) {
  if (country.empty()) return false;
  for (const char c : country) {
    // isalpha needs the unsigned value, as a negative char is undefined for it. The second test
    // refuses bytes from 0x80 up, which isalpha may accept as letters in some locales.
    if (!std::isalpha(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0x80) {
      return false;
    }
  }
  return true;
}

std::string lowerCase(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// With CountryTexturePath set to "flags", the code "DE" gives "flags/de.png", while "../x" gives
// "". The result is a name only; the constructor checks that the file exists.
std::string ServerLine::flagFileFor(const std::string &country) {
  if (!isCountryCode(country)) return "";
  std::string folder = Config::getInstance().getString("CountryTexturePath", "");
  if (folder.empty()) {
    folder = getReadWriteDataPath(GameConstants::dataPathKey);
    // An empty data path gets no slash, so the default folder stays relative instead of starting
    // at the root.
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\') folder += '/';
    folder += "data/core/misc_textures/flags";
  }
  // The folder holds at least one character by now, configured or default, so back() has something
  // to read.
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  return folder + lowerCase(country) + ".png";
}

ServerLine::ServerLine(const ServerListEntry &entry, int lineIndex, int baseY, int rowHeight,
                       const std::string &containerName)
    : entry(entry), rowHeight(rowHeight), baseY(baseY), containerName(containerName) {
  const int y = baseY - lineIndex * rowHeight;
  // Set before the labels, which take this colour in their init calls.
  rowColour = entry.getConnectedClients() == 0 ? nobodyJoinedColour : white;
  CoreData &coreData = CoreData::getInstance();

  versionLabel.init(versionX, y, labelW, labelH, false, rowColour);
  versionLabel.setFont(coreData.getDisplayFontSmall());
  versionLabel.setFont3D(coreData.getDisplayFontSmall3D());
  platformLabel.init(platformX, y, labelW, labelH, false, rowColour);
  platformLabel.setFont(coreData.getDisplayFontSmall());
  platformLabel.setFont3D(coreData.getDisplayFontSmall3D());
  titleLabel.init(titleX, y, labelW, labelH, false, rowColour);
  countryLabel.init(countryX, y, labelW, labelH, false, rowColour);

  const std::string flagFile = flagFileFor(entry.getCountry());
  Shared::Graphics::GraphicsFactory *factory =
      Shared::Graphics::GraphicsInterface::getInstance().getFactory();
  if (!flagFile.empty() && !Shared::Platform::RuntimeFlags::headless && factory != nullptr &&
      Shared::PlatformCommon::fileExists(flagFile)) {
    // The unique_ptr holds the texture while load and initTexture may throw. The destructor does
    // not run for a row whose constructor threw, so a raw member would leak.
    std::unique_ptr<Shared::Graphics::Texture2D> texture(factory->newTexture2D());
    if (texture != nullptr) {
      texture->setMipmap(true);
      // A file that exists but cannot be read raises the loader's error out of the rebuild.
      texture->load(flagFile);
      Renderer::getInstance().initTexture(Shared::Graphics::rsGlobal, texture.get());
      flagTexture = texture.release();
    }
  }

  // Shares the tech column's place with techLabel; render draws one of the two at most.
  wrongVersionLabel.init(techX, y, labelW, labelH, false, red);
  techLabel.init(techX, y, labelW, labelH, false, rowColour);
  mapLabel.init(mapX, y, labelW, labelH, false, rowColour);
  slotsLabel.init(slotsX, y, labelW, labelH, false, rowColour);
  portLabel.init(portX, y, labelW, labelH, false, rowColour);
  statusLabel.init(statusX, y, labelW, labelH, false, rowColour);
  joinButton.init(joinX, y, joinW, joinH);
  setTexts();

  compatible = Shared::Util::checkVersionComptability(entry.getVrellVersion(), getGameVersion());
  joinButton.setEnabled(compatible);
  joinButton.setEditable(compatible);
}

ServerLine::~ServerLine() {
  if (flagTexture != nullptr) {
    flagTexture->end();
    delete flagTexture;
  }
}

void ServerLine::setTexts() {
  Lang &lang = Lang::getInstance();
  versionLabel.setText(entry.getVrellVersion());
  platformLabel.setText(entry.getPlatform());
  titleLabel.setText(entry.getServerTitle());
  countryLabel.setText(entry.getCountry());
  wrongVersionLabel.setText(lang.get("IncompatibleVersion"));
  techLabel.setText(entry.getTech());
  mapLabel.setText(entry.getMap());
  // Active slots, network slots and connected clients, as in "2/4/1".
  slotsLabel.setText(std::to_string(entry.getActiveSlots()) + "/" +
                     std::to_string(entry.getNetworkSlots()) + "/" +
                     std::to_string(entry.getConnectedClients()));
  portLabel.setText(std::to_string(entry.getExternalConnectPort()));
  // The status number is part of the language key: status 2 looks up "KVGameStatus2".
  statusLabel.setText(lang.get("KVGameStatus" + std::to_string(entry.getStatus())));
  joinButton.setText(">");
}

void ServerLine::reloadUI() {
  setTexts();
  GraphicComponent::reloadFontsForRegisteredComponents(containerName);
}

void ServerLine::render() {
  Renderer &renderer = Renderer::getInstance();
  // Checked on each draw: 4 network slots with 3 clients leave room to join, 4 with 4 hide and
  // disable the button.
  if (entry.getNetworkSlots() > entry.getConnectedClients()) {
    if (compatible) {
      joinButton.setEnabled(true);
      joinButton.setVisible(true);
      renderer.renderButton(&joinButton);
    }
  } else {
    joinButton.setEnabled(false);
    joinButton.setVisible(false);
  }
  renderer.renderLabel(&versionLabel, &rowColour);
  renderer.renderLabel(&platformLabel, &rowColour);
  renderer.renderLabel(&titleLabel, &rowColour);
  // The flag takes the place of the country code, which is drawn when no texture was loaded.
  if (flagTexture != nullptr) {
    renderer.renderTextureQuad(countryLabel.getX() + flagOffsetX, countryLabel.getY(),
                               flagTexture->getPixmap()->getW(), flagTexture->getPixmap()->getH(),
                               flagTexture, flagAlpha);
  } else {
    renderer.renderLabel(&countryLabel, &rowColour);
  }
  if (!compatible) {
    // An incompatible match shows the warning instead of its details. A compatible but full one
    // shows neither, since its button was disabled above; the status is drawn in each case.
    renderer.renderLabel(&wrongVersionLabel, &red);
  } else if (joinButton.getEnabled()) {
    for (const GraphicLabel *label : {&techLabel, &mapLabel, &slotsLabel, &portLabel}) {
      renderer.renderLabel(label, &rowColour);
    }
  }
  renderer.renderLabel(&statusLabel, &rowColour);
}

// Moves the widgets together, as getY reports the join button's place for the whole row. The flag
// follows because render takes its y from countryLabel.
void ServerLine::setY(int y) {
  for (GraphicComponent *widget : std::initializer_list<GraphicComponent *>{
           &joinButton, &versionLabel, &platformLabel, &titleLabel, &countryLabel,
           &wrongVersionLabel, &techLabel, &mapLabel, &slotsLabel, &portLabel, &statusLabel}) {
    widget->setY(y);
  }
}

bool ServerLine::buttonMouseClick(int x, int y) {
  return joinButton.mouseClick(x, y);
}

bool ServerLine::buttonMouseMove(int x, int y) {
  return joinButton.mouseMove(x, y);
}

}  // namespace Game
}  // namespace Vrell
