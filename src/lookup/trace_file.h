#ifndef ARDELINK_LOOKUP_TRACE_FILE_H
#define ARDELINK_LOOKUP_TRACE_FILE_H

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/text.h"

struct stat;

namespace ardelink::detail {

// The folder of the trace file: the current directory, or "/" when it
// cannot be read.
std::string TraceFolder();

// The folder joined with "WhoisTrace.txt" by one "/".
std::string TracePath(std::string_view folder);

struct SharedTraceFile;

// Why an open file may not be the trace file of `user`: it belongs to
// another user, or has other names (a hard link to a file elsewhere).
// Empty when it may.
std::string RefusedFile(const struct stat& status, uid_t user);
// The same for the run's effective user.
std::string RefusedFile(const struct stat& status);

// The line that stands in the file in place of the lines that would have
// passed its size bound.
TextView TraceLimitLine();

// The trace file of one lookup: code page 932, CR LF line ends. Lookups on
// several threads may write the same file; every line goes out whole under
// one process-wide lock. The file may sit in a folder others can write: it
// is opened without following a symbolic link and without blocking, and
// used only when the descriptor is a regular file. It grows to its size
// bound at most: what it held at the opening and what every lookup of the
// process writes count, and the line that says lines were left out fits
// within it. Once one lookup sharing the file has met its bound, the others
// write no more to it either, until it is started anew. Failures leave the lookup as it is; error() says why nothing
// is written.
class TraceFile {
 public:
  TraceFile();
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // Opens the file, appending or emptied; closes an open one first. A new
  // file gets mode 0600 under the umask.
  void Open(const std::string& path, bool append, std::size_t size_limit);
  bool IsOpen() const { return fd_ >= 0; }
  // Why the last Open gave no file, or why a line of it could not be
  // written: the path and the reason; empty while all went well.
  const std::string& error() const { return error_; }

  // Writes the line, its controls made visible (VisibleTraceText), and
  // CR LF; does nothing when the file is not open. A failed write (disk
  // full, file size limit) leaves its reason in error().
  void WriteLine(TextView line);

  void Close();

 private:
  void WriteFailed(int error);

  int fd_ = -1;
  std::size_t size_limit_ = 0;
  std::string path_;
  std::shared_ptr<SharedTraceFile> shared_;
  std::string error_;
};

}  // namespace ardelink::detail

#endif
