// The base of every endpoint of a match (the client's connection, the host, and the host's end
// of one player): the match setup, the outcome of the content checks, the queues of what came
// from the network for the match to drain each frame, and the one way of peeking at, receiving
// and sending messages over the endpoint's socket.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/chat_info.h"
#include "game/game_settings.h"
#include "game/marked_cell.h"
#include "network/network_message_lobby.h"
#include "platform/sdl/mutex.h"

namespace Shared {
namespace Platform {
class Socket;
}
namespace Xml {
class XmlNode;
}
}  // namespace Shared

namespace Vrell {
namespace Game {

class NetworkMessage;

class NetworkInterface {
 public:
  // Shows an error text; the flag is whether the program must end.
  using DisplayMessageFunction = std::function<void(const char *text, bool exitApp)>;

  NetworkInterface() = default;
  NetworkInterface(const NetworkInterface &) = delete;
  NetworkInterface &operator=(const NetworkInterface &) = delete;

  // The lock of the host's shared match state; none on a client.
  virtual Shared::Platform::Mutex *getServerMutex() = 0;
  virtual ~NetworkInterface() = default;
  virtual Shared::Platform::Socket *getSocket(bool mutexLock = true) = 0;
  virtual void close() = 0;
  virtual std::string getHumanPlayerName(int index = -1) = 0;
  virtual int getHumanPlayerIndex() const = 0;
  virtual void sendMessage(NetworkMessage *networkMessage);
  virtual bool isConnected();
  virtual GameSettings *getGameSettings() { return &gameSettings; }
  virtual bool getDataSynchCheckOk() const {
    return dataSynchCheckOkMap && dataSynchCheckOkTileset && dataSynchCheckOkTech;
  }
  virtual void setDataSynchCheckOkMap(bool value) { dataSynchCheckOkMap = value; }
  virtual void setDataSynchCheckOkTileset(bool value) { dataSynchCheckOkTileset = value; }
  virtual void setDataSynchCheckOkTech(bool value) { dataSynchCheckOkTech = value; }
  virtual bool getDataSynchCheckOkMap() const { return dataSynchCheckOkMap; }
  virtual bool getDataSynchCheckOkTileset() const { return dataSynchCheckOkTileset; }
  virtual bool getDataSynchCheckOkTech() const { return dataSynchCheckOkTech; }
  // True once this endpoint's introduction handshake is complete.
  virtual bool getGotIntro() = 0;
  virtual void saveGame(Shared::Xml::XmlNode *rootNode) = 0;

  // The type byte of the next waiting message, not consumed; nmtInvalid when nothing waits or
  // the peer has closed. An out-of-range byte throws "Invalid message type: n" once the
  // handshake is done; before it, it is returned as it is so that the caller can reject the peer.
  int8_t getNextMessageType(int waitMicroseconds = 0);
  // Whether the next waiting byte is a zero type byte, which getNextMessageType cannot tell
  // from nothing waiting. Never waits.
  static bool startsWithZeroByte(Shared::Platform::Socket &socket);
  // Whether the whole message of the kind that the waiting type byte names has arrived, so that
  // reading it cannot wait for the peer; true for a byte that names no kind and for the command
  // list, which nothing reads before it is known to be wanted. Never waits.
  static bool wholeMessageWaiting(Shared::Platform::Socket &socket, int8_t type);
  // True when the message arrived complete.
  bool receiveMessage(NetworkMessage *networkMessage);
  // Logs the error; with closeSocket closes the endpoint first. Then shows it through the
  // display callback, or throws it when there is none.
  void DisplayErrorMessage(const std::string &sErr, bool closeSocket = true);

  // The queues are written by the receiving threads and drained by the match; a reader with
  // clearList empties the queue in the same locked step, so no entry is seen twice or lost.
  void addChatInfo(const ChatInfo &chatInfo);
  void addMarkedCell(const MarkedCell &markedCell);
  void addUnMarkedCell(const UnMarkedCell &unMarkedCell);
  // A faction keeps at most one pending highlight: the newest.
  void setHighlightedCell(const MarkedCell &highlightedCell);
  std::vector<ChatInfo> getChatTextList(bool clearList);
  std::vector<MarkedCell> getMarkedCellList(bool clearList);
  std::vector<UnMarkedCell> getUnMarkedCellList(bool clearList);
  std::vector<MarkedCell> getHighlightedCellList(bool clearList);
  void clearChatInfo();
  void clearMarkedCellList();
  void clearUnMarkedCellList();
  void clearHighlightedCellList();

  // The peer's address, or "" without a socket.
  std::string getIpAddress();
  // Written by the thread that reads the peer, read by the main thread.
  void setTechMismatchReport(const std::string &report);
  std::string getTechMismatchReport() const;
  bool getReceivedDataSynchCheck() const { return receivedDataSynchCheck; }
  void setReceivedDataSynchCheck(bool value) { receivedDataSynchCheck = value; }
  NetworkMessagePing getLastPingInfo() const;
  void setLastPingInfo(const NetworkMessagePing &ping);

  // Set at program start from the settings AllowGameDataSynchCheck and AllowDownloadDataSynch:
  // whether peers compare their content checksums, and whether a client may fetch what differs.
  static bool getAllowGameDataSynchCheck() { return allowGameDataSynchCheck; }
  static void setAllowGameDataSynchCheck(bool value) { allowGameDataSynchCheck = value; }
  static bool getAllowDownloadDataSynch() { return allowDownloadDataSynch; }
  static void setAllowDownloadDataSynch(bool value) { allowDownloadDataSynch = value; }
  static DisplayMessageFunction getDisplayMessageFunction() { return displayMessageCallback; }
  static void setDisplayMessageFunction(DisplayMessageFunction callback) {
    displayMessageCallback = std::move(callback);
  }

 protected:
  // The content flags are written by the thread that reads the peer and read by the main thread;
  // the report and the last ping, which a torn read would break, sit behind peerStatusMutex.
  std::atomic<bool> dataSynchCheckOkMap{false};
  std::atomic<bool> dataSynchCheckOkTileset{false};
  std::atomic<bool> dataSynchCheckOkTech{false};
  std::string techMismatchReport;
  std::atomic<bool> receivedDataSynchCheck{false};
  std::vector<ChatInfo> chatTextList;
  NetworkMessagePing lastPingInfo;
  mutable Shared::Platform::Mutex peerStatusMutex{KORVANE_MUTEX_OWNER_ID};
  std::vector<MarkedCell> markedCellList;
  std::vector<UnMarkedCell> unmarkedCellList;
  std::vector<MarkedCell> highlightedCellList;
  Shared::Platform::Mutex queueMutex{KORVANE_MUTEX_OWNER_ID};
  GameSettings gameSettings;

 private:
  static bool allowGameDataSynchCheck;
  static bool allowDownloadDataSynch;
  static DisplayMessageFunction displayMessageCallback;
};

}  // namespace Game
}  // namespace Vrell
