/*
 * Moves messages over an endpoint's socket and hands what arrived from the receiving threads to
 * the match. A reader peeks at the type byte with getNextMessageType, can ask wholeMessageWaiting
 * whether the rest is there, and then consumes the message with receiveMessage. Received chat and
 * cell entries wait in four lists under queueMutex until they are copied out or cleared. The
 * mismatch report and the last ping have a separate lock, peerStatusMutex, so reading them does
 * not hold up the lists.
 */
#include "network/network_interface.h"

#include <memory>
#include <string>
#include <vector>

#include "network/network_message.h"
#include "network/network_message_factory.h"
#include "network/network_message_synch.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/socket.h"
#include "util/format.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Vrell {
namespace Game {

using Shared::Platform::korvane_runtime_error;
using Shared::Platform::ScopedMutexLock;
using Shared::Platform::Socket;
using Shared::Util::SystemFlags;

// These are static, so one value holds for every endpoint in the process, and they are read and
// written without a lock.
bool NetworkInterface::allowGameDataSynchCheck = false;
bool NetworkInterface::allowDownloadDataSynch = false;
NetworkInterface::DisplayMessageFunction NetworkInterface::displayMessageCallback;

void NetworkInterface::sendMessage(NetworkMessage *networkMessage) {
  networkMessage->send(getSocket(false));
}

bool NetworkInterface::isConnected() {
  Socket *socket = getSocket(true);
  return socket != nullptr && socket->isConnected();
}

int8_t NetworkInterface::getNextMessageType(int waitMicroseconds) {
  Socket *socket = getSocket(false);
  if (socket == nullptr) return nmtInvalid;
  const bool readable = waitMicroseconds > 0 ? socket->hasDataToReadWithWait(waitMicroseconds)
                                             : socket->hasDataToRead();
  // Nothing waiting is reported as nmtInvalid, the same value as for a missing socket, so callers
  // cannot tell the two apart.
  if (!readable) return nmtInvalid;

  // A socket also counts as readable once the peer has closed it, with no bytes left; the type
  // then stays nmtInvalid.
  int8_t messageType = nmtInvalid;
  if (socket->getDataToRead() > 0) socket->peek(&messageType, sizeof(messageType), true);

  // The byte is signed, so 200 on the wire reads as -56 and needs the lower test; nmtCount itself
  // is already out of range.
  if (messageType < 0 || messageType >= nmtCount) {
    if (getGotIntro()) {
      throw korvane_runtime_error("Invalid message type: " + std::to_string(messageType));
    }
    KORVANE_TRACE(SystemFlags::debugNetwork,
                  " Invalid message type = %d (no packet handshake yet so ignored)\n", messageType);
  }
  return messageType;
}

bool NetworkInterface::startsWithZeroByte(Socket &socket) {
  // The start value differs from nmtInvalid, so a peek that fills in nothing cannot pass for a
  // zero byte.
  int8_t first = nmtInvalid + 1;
  return socket.peek(&first, sizeof(first), false) == sizeof(first) && first == nmtInvalid;
}

bool NetworkInterface::wholeMessageWaiting(Socket &socket, int8_t type) {
  // The message is created only to learn its size or to try a decode; it is dropped on return and
  // the socket's bytes stay unread.
  const std::unique_ptr<NetworkMessage> message = makeNetworkMessage(type);
  if (message == nullptr) return true;
  const unsigned long waiting = socket.getDataToRead();
  if (auto *list = dynamic_cast<NetworkMessageSynchFileList *>(message.get())) {
    // Counted lists: whole when the bytes that are there decode as one.
    std::vector<unsigned char> bytes(waiting);
    // Peeking leaves the bytes in place, so a list that is still incomplete can be tried again
    // later from its start. With nothing waiting the answer is false.
    const int peeked = socket.peek(bytes.data(), static_cast<int>(bytes.size()), false);
    return peeked > 0 && list->decode(bytes.data(), static_cast<std::size_t>(peeked));
  }
  // A packed size of 0 leaves no length to compare with.
  if (message->getPackedSize() == 0) return true;
  const std::size_t size =
      NetworkMessage::useOldProtocol() ? message->getDataSize() : message->getPackedSize();
  // More bytes than needed are fine, since the next message may already follow: for a size of 12,
  // 10 waiting bytes give false and 30 give true.
  return waiting >= size;
}

bool NetworkInterface::receiveMessage(NetworkMessage *networkMessage) {
  return networkMessage->receive(getSocket(false));
}

void NetworkInterface::DisplayErrorMessage(const std::string &sErr, bool closeSocket) {
  for (const SystemFlags::DebugType type : {SystemFlags::debugNetwork, SystemFlags::debugError}) {
    SystemFlags::handleDebug(type, KORVANE_LOCATION_FORMAT " sErr [%s]\n", KORVANE_LOCATION_ARGS,
                             sErr.c_str());
  }
  // Closing has to come before the error is shown, because the throw below leaves the function. An
  // endpoint without a socket is not closed.
  if (closeSocket && getSocket(true) != nullptr) close();
  if (displayMessageCallback) {
    // The false tells the callback that the program need not end.
    displayMessageCallback(sErr.c_str(), false);
  } else {
    throw korvane_runtime_error(sErr);
  }
}

void NetworkInterface::addChatInfo(const ChatInfo &chatInfo) {
  ScopedMutexLock lock(&queueMutex, KORVANE_MUTEX_OWNER_ID);
  chatTextList.push_back(chatInfo);
}

void NetworkInterface::addMarkedCell(const MarkedCell &markedCell) {
  ScopedMutexLock lock(&queueMutex, KORVANE_MUTEX_OWNER_ID);
  markedCellList.push_back(markedCell);
}

void NetworkInterface::addUnMarkedCell(const UnMarkedCell &unMarkedCell) {
  ScopedMutexLock lock(&queueMutex, KORVANE_MUTEX_OWNER_ID);
  unmarkedCellList.push_back(unMarkedCell);
}

void NetworkInterface::setHighlightedCell(const MarkedCell &highlightedCell) {
  ScopedMutexLock lock(&queueMutex, KORVANE_MUTEX_OWNER_ID);
  // At most one entry can match, because each call removes the faction's old one before adding the
  // new. The break is also necessary, as erase invalidates the iterator. With highlights of
  // factions 1 and 2 pending, a new one for 1 leaves the order 2, 1.
  for (auto it = highlightedCellList.begin(); it != highlightedCellList.end(); ++it) {
    if (it->factionIndex == highlightedCell.factionIndex) {
      highlightedCellList.erase(it);
      break;
    }
  }
  highlightedCellList.push_back(highlightedCell);
}

namespace {
// The caller gets its own copy and can walk it without the lock. When clearList is false the
// entries stay and are returned again by the next call.
template <typename T>
std::vector<T> takeList(Shared::Platform::Mutex &mutex, std::vector<T> &list, bool clearList) {
  ScopedMutexLock lock(&mutex, KORVANE_MUTEX_OWNER_ID);
  std::vector<T> result = list;
  if (clearList) list.clear();
  return result;
}

template <typename T>
void clearList(Shared::Platform::Mutex &mutex, std::vector<T> &list) {
  ScopedMutexLock lock(&mutex, KORVANE_MUTEX_OWNER_ID);
  list.clear();
}
}  // namespace

std::vector<ChatInfo> NetworkInterface::getChatTextList(bool clear) {
  return takeList(queueMutex, chatTextList, clear);
}
std::vector<MarkedCell> NetworkInterface::getMarkedCellList(bool clear) {
  return takeList(queueMutex, markedCellList, clear);
}
std::vector<UnMarkedCell> NetworkInterface::getUnMarkedCellList(bool clear) {
  return takeList(queueMutex, unmarkedCellList, clear);
}
std::vector<MarkedCell> NetworkInterface::getHighlightedCellList(bool clear) {
  return takeList(queueMutex, highlightedCellList, clear);
}
void NetworkInterface::clearChatInfo() {
  clearList(queueMutex, chatTextList);
}
void NetworkInterface::clearMarkedCellList() {
  clearList(queueMutex, markedCellList);
}
void NetworkInterface::clearUnMarkedCellList() {
  clearList(queueMutex, unmarkedCellList);
}
void NetworkInterface::clearHighlightedCellList() {
  clearList(queueMutex, highlightedCellList);
}

void NetworkInterface::setTechMismatchReport(const std::string &report) {
  ScopedMutexLock lock(&peerStatusMutex, KORVANE_MUTEX_OWNER_ID);
  techMismatchReport = report;
}

std::string NetworkInterface::getTechMismatchReport() const {
  ScopedMutexLock lock(&peerStatusMutex, KORVANE_MUTEX_OWNER_ID);
  return techMismatchReport;
}

void NetworkInterface::setLastPingInfo(const NetworkMessagePing &ping) {
  ScopedMutexLock lock(&peerStatusMutex, KORVANE_MUTEX_OWNER_ID);
  lastPingInfo = ping;
}

NetworkMessagePing NetworkInterface::getLastPingInfo() const {
  ScopedMutexLock lock(&peerStatusMutex, KORVANE_MUTEX_OWNER_ID);
  // The copy is made before the lock is released, so a ping arriving meanwhile cannot change what
  // the caller holds.
  return lastPingInfo;
}

std::string NetworkInterface::getIpAddress() {
  Socket *socket = getSocket(true);
  return socket != nullptr ? socket->getPeerAddress() : "";
}

}  // namespace Game
}  // namespace Vrell
