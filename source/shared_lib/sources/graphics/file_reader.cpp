/*
 * Loads pixmaps by trying registered readers until one accepts the file. A reader registers itself
 * on construction, in a list for its pixmap type and in a map by extension; readPath tries the
 * readers of the path's extension, then the whole list, and throws if none succeeds. The readers
 * of one pass share a ReaderStream that is rewound before each attempt. A reader declines by
 * returning null or throwing, except that korvane_runtime_error ends the search at once.
 */
#include "graphics/file_reader.h"

#include <cxxabi.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <typeinfo>

#include "graphics/image_readers.h"
#include "graphics/pixmap.h"
#include "platform/common/korvane_runtime_error.h"
#include "platform/common/path_util.h"
#include "platform/win32/wide_path.h"
#include "util/source_file.h"
#include "util/system_flags.h"

namespace Shared {

using Platform::korvane_runtime_error;
using Util::SystemFlags;

namespace {

// Registers the readers during static initialisation. readPath makes the same call for loads that
// run before this, so registerImageReaders has to tolerate being called repeatedly.
[[maybe_unused]] const bool readersRegistered = Graphics::registerImageReaders();

struct FileCloser {
  void operator()(std::FILE *file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

// Gives an empty pointer when the file cannot be opened; unique_ptr does not run its deleter on
// null, so fclose is not reached then.
OpenFile openForReading(const std::string &path) {
  return OpenFile(std::fopen(Platform::utf8PathToWide(path).c_str(), "rb"));
}

template <typename T>
std::string typeName() {
  int status = 0;
  char *name = abi::__cxa_demangle(typeid(T).name(), nullptr, nullptr, &status);
  std::string text = status == 0 && name != nullptr ? name : typeid(T).name();
  // The demangled name is allocated with malloc and belongs to the caller. If demangling fails,
  // the mangled name was copied instead and freeing null does nothing.
  std::free(name);
  return text;
}

}  // namespace

// The stream borrows the file, so the caller's OpenFile must outlive it. The initialisers use
// this->path because the parameter has been moved from by then.
ReaderStream::ReaderStream(std::FILE *file, std::string path)
    : file(file),
      path(std::move(path)),
      reader(std::make_unique<Util::ByteReader>(file, this->path)),
      empty(std::make_unique<Util::ByteReader>(nullptr, 0, this->path)) {}

void ReaderStream::rewind() {
  // Failure is permanent for a stream: later readers of the same pass get it still failed, and
  // BMPReader, for one, then returns null straight away.
  if (failedState) return;
  if (std::fseek(file, 0, SEEK_SET) != 0) {
    failedState = true;
    return;
  }
  // A new ByteReader matches the file position just reset, whatever the previous reader had
  // consumed.
  reader = std::make_unique<Util::ByteReader>(file, path);
}

template <typename T>
FileReader<T>::FileReader(std::vector<std::string> extensions) : extensions(std::move(extensions)) {
  // The registries keep the raw address, so a reader must stay where it was built. Touching both
  // of them in the constructor also means that a reader with static lifetime is destroyed before
  // they are, so its destructor can still use them.
  getFileReaders().push_back(this);
  auto &byExtension = getReadersByExtension();
  // The member is used because the parameter of the same name is empty after the move.
  for (const std::string &extension : this->extensions) {
    std::unique_ptr<ReaderList> &list = byExtension[extension];
    if (list == nullptr) list = std::make_unique<ReaderList>();
    list->push_back(this);
  }
}

template <typename T>
FileReader<T>::~FileReader() {
  cleanupExtensionMap();
  // A reader destroyed at exit must not be tried by a load that runs after it.
  ReaderList &all = getFileReaders();
  all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

template <typename T>
typename FileReader<T>::ReaderList &FileReader<T>::getFileReaders() {
  static ReaderList readers;
  return readers;
}

template <typename T>
std::map<std::string, std::unique_ptr<typename FileReader<T>::ReaderList>>
    &FileReader<T>::getReadersByExtension() {
  static std::map<std::string, std::unique_ptr<ReaderList>> readers;
  return readers;
}

template <typename T>
const typename FileReader<T>::ReaderList *FileReader<T>::readersFor(const std::string &extension) {
  // A lookup never inserts: after static initialisation the registry is only read, so loads on
  // several threads need no lock.
  const auto &byExtension = getReadersByExtension();
  const auto found = byExtension.find(extension);
  // Null means either an extension that was never registered or one whose list a destroyed reader
  // has dropped.
  return found == byExtension.end() ? nullptr : found->second.get();
}

// Decodes the whole image and discards it, leaving the stream wherever the reader stopped. A
// korvane_runtime_error still reaches the caller; other exceptions count as no.
template <typename T>
bool FileReader<T>::canRead(ReaderStream &stream) const {
  try {
    return read(stream, "unknown file") != nullptr;
  } catch (const korvane_runtime_error &) {
    throw;
  } catch (...) {
    return false;
  }
}

// Compares the extension only; the file is neither opened nor required to exist.
template <typename T>
bool FileReader<T>::canRead(const std::string &path) const {
  const std::string extension = PlatformCommon::getFileExtension(path);
  return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// Drops the whole list of each extension, including other readers that share it. Those remain
// reachable through the full list, which readPath tries second. The key stays in the map with a
// null list.
template <typename T>
void FileReader<T>::cleanupExtensionMap() {
  auto &byExtension = getReadersByExtension();
  for (const std::string &extension : extensions) {
    const auto found = byExtension.find(extension);
    if (found != byExtension.end()) found->second.reset();
  }
}

template <typename T>
std::unique_ptr<T> FileReader<T>::read(ReaderStream &stream, const std::string &path) const {
  auto pixmap = std::make_unique<T>();
  // A reader reports success by returning the very object it was given; with any other result the
  // new pixmap is discarded.
  if (read(stream, path, pixmap.get()) != pixmap.get()) return nullptr;
  return pixmap;
}

// Uses this reader alone, with no fallback: its exceptions reach the caller, and the file is
// closed on either way out.
template <typename T>
T *FileReader<T>::read(const std::string &path, T *prototype) const {
  OpenFile file = openForReading(path);
  if (file == nullptr) throw korvane_runtime_error("[#4] Could not open file " + path);
  ReaderStream stream(file.get(), path);
  return read(stream, path, prototype);
}

template <typename T>
std::unique_ptr<T> FileReader<T>::read(const std::string &path) const {
  OpenFile file = openForReading(path);
  if (file == nullptr) throw korvane_runtime_error("[#3] Could not open file " + path);
  ReaderStream stream(file.get(), path);
  return read(stream, path);
}

// Shared loop for both kinds of result. Result may be a raw or an owning pointer: it only has to
// convert to bool and be constructible from nullptr.
template <typename T>
template <typename Result, typename Read>
Result FileReader<T>::readFromReaders(const ReaderList &readers, std::FILE *file,
                                      const std::string &path, Read read) {
  ReaderStream stream(file, path);
  for (const FileReader<T> *reader : readers) {
    stream.rewind();
    try {
      if (Result result = read(*reader, stream)) return result;
    } catch (const korvane_runtime_error &) {
      // Kept ahead of the broader handlers so that this error is not swallowed. A .bmp file
      // without the bitmap signature makes BMPReader throw it, and no further reader is tried.
      throw;
    } catch (const std::exception &error) {
      KORVANE_TRACE(SystemFlags::debugError, " reader failed on [%s]: %s, trying the next\n",
                    path.c_str(), error.what());
    } catch (...) {
      KORVANE_TRACE(SystemFlags::debugError, " reader failed on [%s], trying the next\n",
                    path.c_str());
    }
  }
  return nullptr;
}

// All attempts write into the same prototype. One that fails late can leave it changed, as
// BMPReader does when it has called init and the pixel read then falls short.
template <typename T>
T *FileReader<T>::readFromReaders(const ReaderList &readers, const std::string &path,
                                  T *prototype) {
  OpenFile file = openForReading(path);
  if (file == nullptr) {
    // The system's last-error code is errno on this platform, as is the C library's.
    const int error = errno;
    // Uses the saved code, since building the message may itself change errno.
    throw korvane_runtime_error("[#2] Could not open file, result: " + std::to_string(error) +
                                " - " + std::to_string(error) + " [" + path + "]");
  }
  return readFromReaders<T *>(readers, file.get(), path,
                              [&](const FileReader<T> &reader, ReaderStream &stream) {
                                return reader.read(stream, path, prototype);
                              });
}

template <typename T>
std::unique_ptr<T> FileReader<T>::readFromReaders(const ReaderList &readers,
                                                  const std::string &path) {
  OpenFile file = openForReading(path);
  if (file == nullptr) throw korvane_runtime_error("[#1] Could not open file " + path);
  return readFromReaders<std::unique_ptr<T>>(
      readers, file.get(), path,
      [&](const FileReader<T> &reader, ReaderStream &stream) { return reader.read(stream, path); });
}

template <typename T>
T *FileReader<T>::readPath(const std::string &path, T *prototype) {
  Graphics::registerImageReaders();
  const std::string extension = PlatformCommon::getFileExtension(path);
  T *result = nullptr;
  if (const ReaderList *list = readersFor(extension)) {
    result = readFromReaders(*list, path, prototype);
  }
  // The extension's own readers are tried again among all of them.
  if (result == nullptr) result = readFromReaders(getFileReaders(), path, prototype);
  if (result == nullptr) {
    std::fprintf(stderr, "ERROR #2 - Could not parse filepath: %s\n", path.c_str());
    throw korvane_runtime_error("Could not parse " + path + " as object of type " + typeName<T>());
  }
  return result;
}

template <typename T>
std::unique_ptr<T> FileReader<T>::readPath(const std::string &path) {
  Graphics::registerImageReaders();
  const std::string extension = PlatformCommon::getFileExtension(path);
  std::unique_ptr<T> result;
  if (const ReaderList *list = readersFor(extension)) result = readFromReaders(*list, path);
  if (result == nullptr) result = readFromReaders(getFileReaders(), path);
  if (result == nullptr) {
    std::fprintf(stderr, "ERROR #1 - Could not parse filepath: %s\n", path.c_str());
    throw korvane_runtime_error("Could not parse " + path + " as object of type " + typeName<T>());
  }
  // Only this overload records the path; the one that fills a prototype leaves that to its caller.
  result->setPath(path);
  return result;
}

// The member templates are defined in this source file, so only the types instantiated here can be
// linked; a new pixmap type needs its own line.
template class FileReader<Graphics::Pixmap2D>;
template class FileReader<Graphics::Pixmap3D>;

}  // namespace Shared
