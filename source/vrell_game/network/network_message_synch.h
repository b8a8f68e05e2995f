// The content checks before a match: the host's checksums of map, tileset and tech tree with the
// tech tree's file list (type 8), a client's answer with its own (type 9), the per-file checksum
// exchange (type 10) and the request of one file (type 11). Types 8 and 9 are always raw,
// whatever the encoding: a fixed header, then the file list in packets of names and checksums.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "network/network_message_record.h"

namespace Vrell {
namespace Game {

class GameSettings;

// (file name, checksum) in list order.
using NetworkFileChecksumList = std::vector<std::pair<std::string, uint32_t>>;

#pragma pack(push, 1)
struct NetworkMessageSynchNetworkGameDataHeader {
  int8_t messageType;
  char map[255];
  char tileset[255];
  char tech[255];
  uint32_t mapCRC;
  uint32_t tilesetCRC;
  uint32_t techCRC;
  uint32_t techCRCFileCount;
};
struct NetworkMessageSynchNetworkGameDataStatusHeader {
  int8_t messageType;
  uint32_t mapCRC;
  uint32_t tilesetCRC;
  uint32_t techCRC;
  uint32_t techCRCFileCount;
};
struct NetworkMessageSynchNetworkGameDataFileCRCCheckRecord {
  int8_t messageType;
  uint32_t totalFileCount;
  uint32_t fileIndex;
  uint32_t fileCRC;
  char fileName[256];
};
struct NetworkMessageSynchNetworkGameDataFileGetRecord {
  int8_t messageType;
  char fileName[256];
};
#pragma pack(pop)

// What types 8 and 9 share: the file list, its packets and the mismatch report.
class NetworkMessageSynchFileList : public NetworkMessage {
 public:
  // A tech tree's files beyond these are neither listed nor compared (its checksum covers
  // them); a message counting more is malformed.
  static constexpr uint32_t maxFileCount = 1500;
  // A name's field; names hold at most 254 characters.
  static constexpr std::size_t fileNameSize = 255;
  static constexpr std::size_t filesPerPacket = 25;

  // One piece of the wire, as send writes it.
  using ByteSink = std::function<void(const void *data, std::size_t size)>;

  uint32_t getTechCRCFileCount() const { return static_cast<uint32_t>(files.size()); }
  // The name and checksum at 0 to getTechCRCFileCount() - 1.
  const std::string &getTechCRCFileList(int index) const { return files.at(index).first; }
  uint32_t getTechCRCFileCRCList(int index) const { return files.at(index).second; }
  const NetworkFileChecksumList &getFileList() const { return files; }

  // A count above maxFileCount closes the connection: what follows cannot be read as messages.
  bool receive(Shared::Platform::Socket *socket) override;
  void send(Shared::Platform::Socket *socket) override;
  // The message from bytes, as receive reads it from a socket; false where receive fails.
  // consumed, when given, tells the bytes read.
  bool decode(const unsigned char *bytes, std::size_t size, std::size_t *consumed = nullptr);
  // The pieces send writes: the header, then each packet's names and its checksums.
  void encode(const ByteSink &sink) const;

  // Always raw: these describe the header only.
  std::size_t getDataSize() const override { return headerSize(); }
  const char *getPackedMessageFormat() const override { return ""; }
  std::size_t getPackedSize() const override { return 0; }
  bool unpackMessage(const unsigned char *) override { return true; }
  std::unique_ptr<unsigned char[]> packMessage() override { return nullptr; }

  // The local list against the remote one (a message's), line by line: the counts, then every
  // local file that differs or is missing remotely, then every remote one likewise.
  static std::string getTechCRCFileMismatchReport(const std::string &tech,
                                                  const NetworkFileChecksumList &local,
                                                  const NetworkFileChecksumList &remote);

 protected:
  // The first maxFileCount entries, names cut to their fields.
  void setFiles(const NetworkFileChecksumList &list);

  virtual std::size_t headerSize() const = 0;
  // The header in the wire's order, counting the list.
  virtual void writeHeader(unsigned char *out) const = 0;
  // The header from the wire; returns the count it holds. Texts end inside their fields.
  virtual uint32_t readHeader(const unsigned char *in) = 0;
  // "" when the header is one a peer builds, else "<field> = <value>".
  virtual std::string refusedHeaderField() const { return ""; }

 private:
  using ByteSource = std::function<bool(void *data, std::size_t size)>;
  bool readFrom(const ByteSource &source, Shared::Platform::Socket *socket);

  NetworkFileChecksumList files;
};

class NetworkMessageSynchNetworkGameData : public NetworkMessageSynchFileList {
 public:
  NetworkMessageSynchNetworkGameData();
  // The host's checksums of the setup's content, from the data folders (and the scenario's
  // folder); throws "gameSettings == NULL" without a setup.
  explicit NetworkMessageSynchNetworkGameData(const GameSettings *gameSettings);

  int8_t getMessageType() const { return header.messageType; }
  std::string getMap() const { return getTextField(header.map); }
  std::string getTileset() const { return getTextField(header.tileset); }
  std::string getTech() const { return getTextField(header.tech); }
  uint32_t getMapCRC() const { return header.mapCRC; }
  uint32_t getTilesetCRC() const { return header.tilesetCRC; }
  uint32_t getTechCRC() const { return header.techCRC; }

  std::string getTechCRCFileMismatchReport(const NetworkFileChecksumList &local) const {
    return NetworkMessageSynchFileList::getTechCRCFileMismatchReport(getTech(), local,
                                                                     getFileList());
  }

  // The folder that holds a scenario's file: its path without ".xml" and without the name.
  static std::string scenarioFolderOf(const std::string &scenarioDir, const std::string &scenario);

 protected:
  std::size_t headerSize() const override { return sizeof(header); }
  void writeHeader(unsigned char *out) const override;
  uint32_t readHeader(const unsigned char *in) override;
  // The three names become parts of the receiver's folder searches.
  std::string refusedHeaderField() const override;

 private:
  NetworkMessageSynchNetworkGameDataHeader header = {};
};

class NetworkMessageSynchNetworkGameDataStatus : public NetworkMessageSynchFileList {
 public:
  NetworkMessageSynchNetworkGameDataStatus();
  NetworkMessageSynchNetworkGameDataStatus(uint32_t mapCRC, uint32_t tilesetCRC, uint32_t techCRC,
                                           const NetworkFileChecksumList &files);

  int8_t getMessageType() const { return header.messageType; }
  uint32_t getMapCRC() const { return header.mapCRC; }
  uint32_t getTilesetCRC() const { return header.tilesetCRC; }
  uint32_t getTechCRC() const { return header.techCRC; }

  // The message carries no tech tree's name: the caller gives it.
  std::string getTechCRCFileMismatchReport(const std::string &tech,
                                           const NetworkFileChecksumList &local) const {
    return NetworkMessageSynchFileList::getTechCRCFileMismatchReport(tech, local, getFileList());
  }

 protected:
  std::size_t headerSize() const override { return sizeof(header); }
  void writeHeader(unsigned char *out) const override;
  uint32_t readHeader(const unsigned char *in) override;

 private:
  NetworkMessageSynchNetworkGameDataStatusHeader header = {};
};

class NetworkMessageSynchNetworkGameDataFileCRCCheck
    : public NetworkMessageRecord<NetworkMessageSynchNetworkGameDataFileCRCCheckRecord> {
 public:
  NetworkMessageSynchNetworkGameDataFileCRCCheck();
  // fileIndex counts from 1; a client's request for the next file has checksum 0 and no name.
  NetworkMessageSynchNetworkGameDataFileCRCCheck(uint32_t totalFileCount, uint32_t fileIndex,
                                                 uint32_t fileCRC, const std::string &fileName);

  uint32_t getTotalFileCount() const { return data.totalFileCount; }
  uint32_t getFileIndex() const { return data.fileIndex; }
  uint32_t getFileCRC() const { return data.fileCRC; }
  std::string getFileName() const { return getTextField(data.fileName); }
};

class NetworkMessageSynchNetworkGameDataFileGet
    : public NetworkMessageRecord<NetworkMessageSynchNetworkGameDataFileGetRecord> {
 public:
  explicit NetworkMessageSynchNetworkGameDataFileGet(const std::string &fileName = "");

  std::string getFileName() const { return getTextField(data.fileName); }
};

}  // namespace Game
}  // namespace Vrell
