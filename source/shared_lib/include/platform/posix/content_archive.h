// The host offers its tech trees and tilesets as folders, and a client asks for them as archives:
// an archive of a folder is packed on request with the configured packing program and kept for
// as long as the folder's contents stay the same.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "platform/sdl/mutex.h"

namespace Shared {
namespace PlatformCommon {

struct ContentArchiveSettings {
  // With its leading dot.
  std::string extension;
  // The packing program; with none, no archive is made.
  std::string command;
  // Its arguments, split at blanks; in each, "{archivename}" stands for the archive to write and
  // "{inputpath}" for the folder to pack. No shell sees them.
  std::string parameters;
  int successResult = 0;
  // A folder with more bytes in its files, or more files and folders, is not packed.
  int64_t maxBytes = int64_t{1} << 30;
  int64_t maxEntries = 20000;
  // Where archives are made and kept.
  std::string workFolder;
};

class ContentArchives {
 public:
  void configure(const ContentArchiveSettings &settings);
  bool enabled();
  ContentArchiveSettings settings();

  // The archive of folder, whose entries lie below the folder's own name: the one made before
  // while the folder's contents are unchanged, else a new one. Links and anything but plain
  // files and folders are left out and never followed. Empty, with why in refusal, when the
  // folder is above a limit or cannot be packed; nothing of that try is then left behind.
  std::string archiveOf(const std::string &folder, std::string *refusal = nullptr);

 private:
  Shared::Platform::Mutex access;
  ContentArchiveSettings current;
  // Per folder: the checksum of its contents and the archive made of them.
  std::map<std::string, std::pair<uint32_t, std::string>> made;
};

}  // namespace PlatformCommon
}  // namespace Shared
