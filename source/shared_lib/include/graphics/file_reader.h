// The registry of file readers, chosen by file extension, through which every image is loaded.
// Each concrete reader registers itself at construction under its extensions (compared exactly,
// case included). A load first tries the readers of the file's extension and then every reader
// of that pixmap kind, on one opened file; a reader's own korvane_runtime_error ends the load at
// once. The registry fills during static initialisation and is only read afterwards.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "util/byte_reader.h"

namespace Shared {

namespace Graphics {
class Pixmap2D;
class Pixmap3D;
}  // namespace Graphics

// One opened file as the readers see it: like a standard input stream it has a position and a
// failed state, which a read that comes back short sets and which stays set. The bytes are read
// through a bounded reader from the stream's position on; a failed stream holds none.
class ReaderStream {
 public:
  // The caller keeps the file open; the stream starts at its current position.
  ReaderStream(std::FILE *file, std::string path);
  ReaderStream(const ReaderStream &) = delete;
  ReaderStream &operator=(const ReaderStream &) = delete;

  bool failed() const { return failedState; }
  void setFailed() { failedState = true; }
  // A seek to the first byte; a stream that has failed does not move, a seek that fails fails it.
  void rewind();
  Util::ByteReader &bytes() { return failedState ? *empty : *reader; }

 private:
  std::FILE *file;
  std::string path;
  bool failedState = false;
  std::unique_ptr<Util::ByteReader> reader;
  std::unique_ptr<Util::ByteReader> empty;
};

template <typename T>
class FileReader {
 public:
  using ReaderList = std::vector<FileReader<T> *>;

  // Registers this reader among all readers of T and under each of its extensions.
  explicit FileReader(std::vector<std::string> extensions);
  FileReader(const FileReader &) = delete;
  FileReader &operator=(const FileReader &) = delete;
  virtual ~FileReader();

  // Whether the reader decodes the stream; its korvane_runtime_error propagates, any other
  // error gives false.
  virtual bool canRead(ReaderStream &stream) const;
  // Whether the path's extension is one of this reader's.
  virtual bool canRead(const std::string &path) const;
  // Deletes the lists registered under this reader's extensions.
  virtual void cleanupExtensionMap();
  // The decoder: fills the prototype and returns it, or returns null when the file is not one
  // this reader can read.
  virtual T *read(ReaderStream &stream, const std::string &path, T *prototype) const = 0;
  // The same into a new default-constructed T; null when the decoder returned null.
  virtual std::unique_ptr<T> read(ReaderStream &stream, const std::string &path) const;
  // The same on a file of their own: "[#4] Could not open file " and "[#3] Could not open file "
  // followed by the path when it cannot be opened.
  T *read(const std::string &path, T *prototype) const;
  std::unique_ptr<T> read(const std::string &path) const;

  // The road every pixmap load takes: fills the prototype from the file or raises "Could not
  // parse <path> as object of type <T's class name>".
  static T *readPath(const std::string &path, T *prototype);
  // The same into a new T whose path is set.
  static std::unique_ptr<T> readPath(const std::string &path);
  // Tries the readers in order on one opened file; null when none could read it.
  static T *readFromReaders(const ReaderList &readers, const std::string &path, T *prototype);
  static std::unique_ptr<T> readFromReaders(const ReaderList &readers, const std::string &path);

  static ReaderList &getFileReaders();
  static std::map<std::string, std::unique_ptr<ReaderList>> &getReadersByExtension();

  const std::vector<std::string> &getExtensions() const { return extensions; }

 private:
  // The list registered under the extension, or null.
  static const ReaderList *readersFor(const std::string &extension);
  // What both public forms share, read giving the object one reader makes of the stream: each
  // reader in turn from the file's start. A reader that fails otherwise than by
  // korvane_runtime_error only passes the file on to the next.
  template <typename Result, typename Read>
  static Result readFromReaders(const ReaderList &readers, std::FILE *file, const std::string &path,
                                Read read);

  std::vector<std::string> extensions;
};

extern template class FileReader<Graphics::Pixmap2D>;
extern template class FileReader<Graphics::Pixmap3D>;

}  // namespace Shared
