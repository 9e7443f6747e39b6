#ifndef ARDELINK_LOOKUP_TRACE_FILE_H
#define ARDELINK_LOOKUP_TRACE_FILE_H

#include <string>
#include <string_view>

#include "platform/text.h"

namespace ardelink::detail {

// The folder of the trace file: the current directory, or "/" when it
// cannot be read.
std::string TraceFolder();

// The folder joined with "WhoisTrace.txt" by one "/".
std::string TracePath(std::string_view folder);

// The trace file of one lookup: code page 932, CR LF line ends. Lookups on
// several threads may write the same file; every line goes out whole under
// one process-wide lock. Failures are silent: a file that cannot be opened
// or written leaves the lookup as it is.
class TraceFile {
 public:
  TraceFile() = default;
  ~TraceFile();
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // Opens the file, appending or created anew; closes an open one first.
  void Open(const std::string& path, bool append);
  bool IsOpen() const { return fd_ >= 0; }

  // Writes the line and CR LF; does nothing when the file is not open.
  void WriteLine(TextView line);

  void Close();

 private:
  int fd_ = -1;
};

}  // namespace ardelink::detail

#endif
