// One match of the master server's list and the row that shows it in the server browser. A row
// keeps its own copy of the entry and never changes it: a new reply builds new rows.
#pragma once

#include <cstdint>
#include <string>

#include "facilities/graphic_component.h"

namespace Shared {
namespace Graphics {
class Texture2D;
}  // namespace Graphics
}  // namespace Shared

namespace Vrell {
namespace Game {

// The fields of one reply line, in the order the master server sends them.
class ServerListEntry {
 public:
  const std::string &getVrellVersion() const { return vrellVersion; }
  const std::string &getPlatform() const { return platform; }
  const std::string &getBinaryCompileDate() const { return binaryCompileDate; }
  const std::string &getServerTitle() const { return serverTitle; }
  const std::string &getIpAddress() const { return ipAddress; }
  const std::string &getTech() const { return tech; }
  const std::string &getMap() const { return map; }
  const std::string &getTileset() const { return tileset; }
  int32_t getActiveSlots() const { return activeSlots; }
  int32_t getNetworkSlots() const { return networkSlots; }
  int32_t getConnectedClients() const { return connectedClients; }
  int32_t getExternalConnectPort() const { return externalconnectport; }
  const std::string &getCountry() const { return country; }
  int32_t getStatus() const { return status; }

  void setVrellVersion(const std::string &value) { vrellVersion = value; }
  void setPlatform(const std::string &value) { platform = value; }
  void setBinaryCompileDate(const std::string &value) { binaryCompileDate = value; }
  void setServerTitle(const std::string &value) { serverTitle = value; }
  void setIpAddress(const std::string &value) { ipAddress = value; }
  void setTech(const std::string &value) { tech = value; }
  void setMap(const std::string &value) { map = value; }
  void setTileset(const std::string &value) { tileset = value; }
  void setActiveSlots(int32_t value) { activeSlots = value; }
  void setNetworkSlots(int32_t value) { networkSlots = value; }
  void setConnectedClients(int32_t value) { connectedClients = value; }
  void setExternalConnectPort(int32_t value) { externalconnectport = value; }
  void setCountry(const std::string &value) { country = value; }
  void setStatus(int32_t value) { status = value; }

 private:
  std::string vrellVersion;
  std::string platform;
  std::string binaryCompileDate;
  std::string serverTitle;
  std::string ipAddress;
  std::string tech;
  std::string map;
  std::string tileset;
  int32_t activeSlots = 0;
  int32_t networkSlots = 0;
  int32_t connectedClients = 0;
  int32_t externalconnectport = 0;
  std::string country;
  int32_t status = 0;
};

class ServerLine {
 public:
  // Column x positions and sizes, in virtual pixels; they sit under the browser's headers.
  static constexpr int versionX = 7;
  static constexpr int platformX = 77;
  static constexpr int titleX = 207;
  static constexpr int countryX = 357;
  static constexpr int techX = 422;
  static constexpr int mapX = 542;
  static constexpr int slotsX = 662;
  static constexpr int portX = 712;
  static constexpr int statusX = 772;
  static constexpr int joinX = 902;
  static constexpr int labelW = 70, labelH = 20;
  static constexpr int joinW = 30, joinH = 22;
  // The flag stands right of the country column's start, blended over the background.
  static constexpr int flagOffsetX = 20;
  static constexpr float flagAlpha = 0.7f;

  ServerLine(const ServerListEntry &entry, int lineIndex, int baseY, int rowHeight,
             const std::string &containerName);
  virtual ~ServerLine();
  ServerLine(const ServerLine &) = delete;
  ServerLine &operator=(const ServerLine &) = delete;

  // The column texts again in the current language.
  virtual void reloadUI();

  void render();
  void setY(int y);
  // True when the join button takes the click (it takes none disabled, not editable or hidden).
  bool buttonMouseClick(int x, int y);
  bool buttonMouseMove(int x, int y);

  const ServerListEntry &getEntry() const { return entry; }
  bool isCompatible() const { return compatible; }
  int getY() const { return joinButton.getY(); }
  const GraphicButton &getJoinButton() const { return joinButton; }
  const GraphicLabel &getVersionLabel() const { return versionLabel; }
  const GraphicLabel &getCountryLabel() const { return countryLabel; }
  const GraphicLabel &getWrongVersionLabel() const { return wrongVersionLabel; }
  const GraphicLabel &getSlotsLabel() const { return slotsLabel; }
  const GraphicLabel &getStatusLabel() const { return statusLabel; }
  const Shared::Graphics::Texture2D *getFlagTexture() const { return flagTexture; }
  // The flag file that a country code names, or "" when the code names none.
  static std::string flagFileFor(const std::string &country);

 private:
  void setTexts();

  ServerListEntry entry;
  int rowHeight;
  int baseY;
  bool compatible = false;
  GraphicButton joinButton;
  GraphicLabel versionLabel;
  GraphicLabel platformLabel;
  GraphicLabel titleLabel;
  GraphicLabel countryLabel;
  GraphicLabel wrongVersionLabel;
  GraphicLabel techLabel;
  GraphicLabel mapLabel;
  GraphicLabel slotsLabel;
  GraphicLabel portLabel;
  GraphicLabel statusLabel;
  Shared::Graphics::Texture2D *flagTexture = nullptr;
  std::string containerName;
  Shared::Graphics::Vec3f rowColour;
};

}  // namespace Game
}  // namespace Vrell
