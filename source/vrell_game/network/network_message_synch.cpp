/*
 * Exchanges checksums of the map, tileset and techtree between peers, so that differing game
 * content can be found and named file by file. A message is a header followed by packets of file
 * names and checksums; encode and readFrom hold that layout once, and sockets or plain byte
 * buffers plug in as sinks and sources. The two derived kinds supply only their header through
 * writeHeader and readHeader. The host-side data is computed from the game settings, and
 * getTechCRCFileMismatchReport turns two lists into readable text. Numbers are in common byte
 * order on the wire and in the machine's own order in memory.
 */
#include "network/network_message_synch.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "game/game_settings.h"
#include "global/config.h"
#include "platform/common/folder_tree_checksum.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/posix/socket.h"
#include "util/checksum.h"
#include "util/conversion.h"
#include "util/path_names.h"
#include "util/system_flags.h"
#include "world/map.h"

namespace Vrell {
namespace Game {

using Shared::Util::fromCommonEndian;
using Shared::Util::SystemFlags;
using Shared::Util::toCommonEndian;

// Headers are copied to and from the wire as raw memory, so their size is part of the protocol: a
// new field or lost packing has to stop the build here.
static_assert(sizeof(NetworkMessageSynchNetworkGameDataHeader) == 782);
static_assert(sizeof(NetworkMessageSynchNetworkGameDataStatusHeader) == 17);
static_assert(sizeof(NetworkMessageSynchNetworkGameDataFileCRCCheckRecord) ==
              rawSizeOfFormat(NetworkFormat::fileCRCCheck));
static_assert(sizeof(NetworkMessageSynchNetworkGameDataFileGetRecord) ==
              rawSizeOfFormat(NetworkFormat::fileGet));
static_assert(NetworkMessageSynchFileList::fileNameSize ==
              sizeof(NetworkMessageSynchNetworkGameDataHeader::map));

namespace {

constexpr std::size_t crcSize = sizeof(uint32_t);

// The text is the only argument, so format must hold exactly one %s; callers turn numbers into
// text first.
void logBoth(const char *format, const std::string &text) {
  for (const SystemFlags::DebugType type : {SystemFlags::debugNetwork, SystemFlags::debugError}) {
    SystemFlags::handleDebug(type, format, text.c_str());
  }
}

// The first occurrence of each name.
std::unordered_map<std::string, uint32_t> byName(const NetworkFileChecksumList &list) {
  std::unordered_map<std::string, uint32_t> result;
  // emplace does nothing when the name is already present, which is what keeps the first checksum
  // of a repeated name.
  for (const auto &[name, crc] : list) result.emplace(name, crc);
  return result;
}

// Looks in one direction only, from files into others. Files that only others has stay unseen, so
// a full comparison needs a second call with the sides swapped.
void compareInto(std::string &report, const char *side, const NetworkFileChecksumList &files,
                 const NetworkFileChecksumList &others, const char *missingWhere) {
  const std::unordered_map<std::string, uint32_t> other = byName(others);
  for (const auto &[name, crc] : files) {
    const auto found = other.find(name);
    if (found == other.end()) {
      report += std::string(side) + " file [" + name + "] missing " + missingWhere + ".\n";
    } else if (found->second != crc) {
      report += std::string(side) + " file [" + name + "] CRC mismatch.\n";
    }
  }
}

// The header of either checksum kind in the wire's order, counting count files.
template <typename Header>
void writeWireHeader(Header wire, uint32_t count, unsigned char *out) {
  wire.mapCRC = toCommonEndian(wire.mapCRC);
  wire.tilesetCRC = toCommonEndian(wire.tilesetCRC);
  wire.techCRC = toCommonEndian(wire.techCRC);
  // The count comes from the argument; whatever the header's own field holds is overwritten.
  wire.techCRCFileCount = toCommonEndian(count);
  std::memcpy(out, &wire, sizeof(wire));
}

// The header from the wire; the count it holds is returned, the list gives it from then on.
template <typename Header>
uint32_t readWireHeader(Header &header, const unsigned char *in) {
  std::memcpy(&header, in, sizeof(header));
  header.mapCRC = fromCommonEndian(header.mapCRC);
  header.tilesetCRC = fromCommonEndian(header.tilesetCRC);
  header.techCRC = fromCommonEndian(header.techCRC);
  const uint32_t count = fromCommonEndian(header.techCRCFileCount);
  // Zeroed so that no second count can drift away from the list when files change later.
  header.techCRCFileCount = 0;
  return count;
}

}  // namespace

// Applies the wire's limits already when the list is set: at most maxFileCount entries, and names
// short enough to leave room for a terminator. The sender therefore holds the same names that the
// receiver will read.
void NetworkMessageSynchFileList::setFiles(const NetworkFileChecksumList &list) {
  files.clear();
  const std::size_t count = std::min<std::size_t>(list.size(), maxFileCount);
  files.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    files.emplace_back(list[i].first.substr(0, fileNameSize - 1), list[i].second);
  }
}

// Writes the header, then for each packet a block of names followed by a block of checksums. With
// filesPerPacket + 1 files the sink gets five calls: the header, a full pair of blocks, and a pair
// for the single file left. An empty list gives the header alone.
void NetworkMessageSynchFileList::encode(const ByteSink &sink) const {
  std::vector<unsigned char> headerBytes(headerSize());
  writeHeader(headerBytes.data());
  sink(headerBytes.data(), headerBytes.size());
  std::vector<char> names;
  std::vector<uint32_t> crcs;
  for (std::size_t first = 0; first < files.size(); first += filesPerPacket) {
    const std::size_t count = std::min(filesPerPacket, files.size() - first);
    // Clears the whole block for each packet. This pads and terminates every name, and no
    // characters of a longer name from the packet before are left behind.
    names.assign(count * fileNameSize, '\0');
    crcs.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
      const std::string &name = files[first + i].first;
      // Each name starts at a multiple of fileNameSize, and the last byte of its slot is never
      // written, so it stays zero.
      std::memcpy(names.data() + i * fileNameSize, name.data(),
                  std::min(name.size(), fileNameSize - 1));
      crcs[i] = toCommonEndian(files[first + i].second);
    }
    sink(names.data(), names.size());
    sink(crcs.data(), crcs.size() * crcSize);
  }
}

void NetworkMessageSynchFileList::send(Shared::Platform::Socket *socket) {
  // Each block goes out in a send call of its own, through the base's overload for raw bytes.
  encode([this, socket](const void *data, std::size_t size) {
    NetworkMessage::send(socket, data, size);
  });
}

// Reads what encode writes, in the same block order. The old list is dropped at the start and the
// new one is stored only at the very end, so after any failure files is empty and never half
// filled.
bool NetworkMessageSynchFileList::readFrom(const ByteSource &source,
                                           Shared::Platform::Socket *socket) {
  files.clear();
  std::vector<unsigned char> headerBytes(headerSize());
  if (!source(headerBytes.data(), headerBytes.size())) {
    // The header is replaced on failure too, so no values of an earlier message remain. The buffer
    // starts zeroed, and decode's source copies nothing when bytes run short, so there the header
    // becomes all zeros.
    readHeader(headerBytes.data());
    return false;
  }
  const uint32_t count = readHeader(headerBytes.data());
  // Checked before the count is used: it decides how much memory is reserved and how many bytes
  // are awaited.
  if (count > maxFileCount) {
    logBoth("A content checksum message counting %s files is malformed: connection closed",
            std::to_string(count));
    // The body is left unread here, so the next bytes on the connection would not begin a message.
    // When decoding from a buffer there is no socket to close.
    if (socket != nullptr) socket->disconnectSocket();
    return false;
  }
  std::vector<char> names;
  std::vector<uint32_t> crcs;
  NetworkFileChecksumList received;
  received.reserve(count);
  for (std::size_t first = 0; first < count; first += filesPerPacket) {
    // Full packets, then the remainder. This split has to match encode, because names and
    // checksums alternate once per packet.
    const std::size_t n = std::min<std::size_t>(filesPerPacket, count - first);
    names.resize(n * fileNameSize);
    crcs.resize(n);
    if (!source(names.data(), names.size())) return false;
    // The strings below are built up to the first zero byte. A name that fills its whole slot
    // would otherwise run on into the next one or past the buffer.
    for (std::size_t i = 0; i < n; ++i) names[i * fileNameSize + fileNameSize - 1] = '\0';
    if (!source(crcs.data(), n * crcSize)) return false;
    for (std::size_t i = 0; i < n; ++i) {
      received.emplace_back(std::string(names.data() + i * fileNameSize),
                            fromCommonEndian(crcs[i]));
    }
  }
  // On a refusal the list is dropped, but the header keeps the names and checksums that were read,
  // so callers have to go by the result.
  const std::string refused = refusedHeaderField();
  if (!refused.empty()) {
    // The whole message was read: what follows on the connection still reads as messages.
    logBoth("Refused a content checksum message that no peer builds: %s", refused);
    return false;
  }
  files = std::move(received);
  return true;
}

bool NetworkMessageSynchFileList::receive(Shared::Platform::Socket *socket) {
  // The socket is passed twice: inside the source for reading, and on its own so that readFrom can
  // close it on an impossible count.
  return readFrom(
      [this, socket](void *data, std::size_t size) {
        return NetworkMessage::receive(socket, data, size, true);
      },
      socket);
}

// Runs the same reader over bytes in memory, so both ways in apply the same limits and refusals.
bool NetworkMessageSynchFileList::decode(const unsigned char *bytes, std::size_t size,
                                         std::size_t *consumed) {
  std::size_t offset = 0;
  const bool result = readFrom(
      [bytes, size, &offset](void *data, std::size_t wanted) {
        // offset never passes size, so the subtraction cannot wrap, whereas offset + wanted could.
        if (size - offset < wanted) return false;
        std::memcpy(data, bytes + offset, wanted);
        offset += wanted;
        return true;
      },
      nullptr);
  // Set on failure as well: the header's size after an impossible count, the whole message after a
  // refused name.
  if (consumed != nullptr) *consumed = offset;
  return result;
}

std::string NetworkMessageSynchFileList::getTechCRCFileMismatchReport(
    const std::string &tech, const NetworkFileChecksumList &local,
    const NetworkFileChecksumList &remote) {
  std::string report = "Techtree: [" + tech + "] Filecount local: " + std::to_string(local.size()) +
                       " remote: " + std::to_string(remote.size()) + "\n";
  // An empty side ends the report early, as otherwise every file of the other side would be listed
  // as missing. When both are empty, the local line is the one given.
  if (local.empty()) return report + "Local player has no files.\n";
  if (remote.empty()) return report + "Remote player has no files.\n";
  // Both directions are needed to find files missing on either side. With local a = 1, b = 2 and
  // remote a = 3, the first pass reports a as a mismatch and b as missing remotely; the second
  // reports a once more, from the remote side.
  compareInto(report, "local", local, remote, "remotely");
  compareInto(report, "remote", remote, local, "locally");
  return report;
}

NetworkMessageSynchNetworkGameData::NetworkMessageSynchNetworkGameData() {
  header.messageType = nmtSynchNetworkGameData;
}

// Gets the folder from a scenario file's path by cutting lengths: "scenarios/foo/foo.xml" with
// "foo" loses 4 and then 3 characters and gives "scenarios/foo/". The name is not compared with
// the path. A path without the extension is returned as it is, and a scenario longer than what
// remains gives "".
std::string NetworkMessageSynchNetworkGameData::scenarioFolderOf(const std::string &scenarioDir,
                                                                 const std::string &scenario) {
  static const std::string extension = ".xml";
  if (scenarioDir.size() < extension.size() ||
      scenarioDir.compare(scenarioDir.size() - extension.size(), extension.size(), extension) !=
          0) {
    return scenarioDir;
  }
  const std::size_t kept = scenarioDir.size() - extension.size();
  return scenarioDir.substr(0, kept >= scenario.size() ? kept - scenario.size() : 0);
}

NetworkMessageSynchNetworkGameData::NetworkMessageSynchNetworkGameData(
    const GameSettings *gameSettings) {
  // Tested before the first use of the pointer; a missing setup is a caller's error and throws.
  if (gameSettings == nullptr) {
    throw Shared::Platform::korvane_runtime_error("gameSettings == NULL");
  }
  header.messageType = nmtSynchNetworkGameData;
  setTextField(header.map, gameSettings->getMap());
  setTextField(header.tileset, gameSettings->getTileset());
  setTextField(header.tech, gameSettings->getTech());

  // The scenario's folder goes into every lookup below, for tilesets, techtrees and the map alike.
  const std::string scenarioFolder =
      scenarioFolderOf(gameSettings->getScenarioDir(), gameSettings->getScenario());
  const Config &config = Config::getInstance();
  const std::vector<std::string> tilesetFolders =
      config.getPathListForType(dfTilesets, scenarioFolder);
  const std::vector<std::string> techFolders = config.getPathListForType(dfTechs, scenarioFolder);
  header.tilesetCRC = Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
      tilesetFolders, "/" + gameSettings->getTileset() + "/*", ".xml", nullptr);
  const std::string techSearch = "/" + gameSettings->getTech() + "/*";
  // Uses the same folders, search and extension as the file list below, so the list itemises what
  // this sum covers. The sum is not computed from the list and is unaffected when setFiles
  // shortens it.
  header.techCRC = Shared::PlatformCommon::getFolderTreeContentsCheckSumRecursively(
      techFolders, techSearch, ".xml", nullptr);
  setFiles(Shared::PlatformCommon::getFolderTreeContentsCheckSumListRecursively(
      techFolders, techSearch, ".xml", nullptr));

  const std::string mapFile = Map::getMapPath(gameSettings->getMap(), scenarioFolder, false);
  // Without a map file mapCRC keeps its initial value and nothing is thrown; the rest of the
  // message is still usable.
  if (!mapFile.empty()) {
    Shared::Util::Checksum checksum;
    checksum.addFile(mapFile);
    header.mapCRC = checksum.getSum();
  }
}

void NetworkMessageSynchNetworkGameData::writeHeader(unsigned char *out) const {
  writeWireHeader(header, getTechCRCFileCount(), out);
}

uint32_t NetworkMessageSynchNetworkGameData::readHeader(const unsigned char *in) {
  const uint32_t count = readWireHeader(header, in);
  // The texts come from a peer and may lack a terminator, so one is forced before anything reads
  // them.
  header.map[sizeof(header.map) - 1] = '\0';
  header.tileset[sizeof(header.tileset) - 1] = '\0';
  header.tech[sizeof(header.tech) - 1] = '\0';
  return count;
}

std::string NetworkMessageSynchNetworkGameData::refusedHeaderField() const {
  const std::pair<const char *, std::string> names[] = {
      {"map", getMap()}, {"tileset", getTileset()}, {"tech", getTech()}};
  for (const auto &[field, name] : names) {
    // An empty name passes, as a message need not name all three. The first name refused ends the
    // search, and the text returned serves as the log entry.
    if (!name.empty() && !Shared::Util::isPlainFolderName(name)) {
      return std::string(field) + " = " + name;
    }
  }
  return "";
}

NetworkMessageSynchNetworkGameDataStatus::NetworkMessageSynchNetworkGameDataStatus() {
  header.messageType = nmtSynchNetworkGameDataStatus;
}

// Carries the answering side's own sums and files. The list goes through setFiles and is cut to
// the same limits as the other kind's.
NetworkMessageSynchNetworkGameDataStatus::NetworkMessageSynchNetworkGameDataStatus(
    uint32_t mapCRC, uint32_t tilesetCRC, uint32_t techCRC, const NetworkFileChecksumList &files) {
  header.messageType = nmtSynchNetworkGameDataStatus;
  header.mapCRC = mapCRC;
  header.tilesetCRC = tilesetCRC;
  header.techCRC = techCRC;
  setFiles(files);
}

void NetworkMessageSynchNetworkGameDataStatus::writeHeader(unsigned char *out) const {
  writeWireHeader(header, getTechCRCFileCount(), out);
}

// This header has no texts, so the shared reader is enough.
uint32_t NetworkMessageSynchNetworkGameDataStatus::readHeader(const unsigned char *in) {
  return readWireHeader(header, in);
}

NetworkMessageSynchNetworkGameDataFileCRCCheck::NetworkMessageSynchNetworkGameDataFileCRCCheck()
    : NetworkMessageRecord(NetworkFormat::fileCRCCheck, nmtSynchNetworkGameDataFileCRCCheck) {}

// Describes one file out of totalFileCount, so a list can also be checked file by file. The values
// are stored as given, without testing fileIndex against the total.
NetworkMessageSynchNetworkGameDataFileCRCCheck::NetworkMessageSynchNetworkGameDataFileCRCCheck(
    uint32_t totalFileCount, uint32_t fileIndex, uint32_t fileCRC, const std::string &fileName)
    : NetworkMessageRecord(NetworkFormat::fileCRCCheck, nmtSynchNetworkGameDataFileCRCCheck) {
  data.totalFileCount = totalFileCount;
  data.fileIndex = fileIndex;
  data.fileCRC = fileCRC;
  setTextField(data.fileName, fileName);
}

NetworkMessageSynchNetworkGameDataFileGet::NetworkMessageSynchNetworkGameDataFileGet(
    const std::string &fileName)
    : NetworkMessageRecord(NetworkFormat::fileGet, nmtSynchNetworkGameDataFileGet) {
  setTextField(data.fileName, fileName);
}

}  // namespace Game
}  // namespace Vrell
