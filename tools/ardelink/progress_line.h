#ifndef ARDELINK_TOOLS_PROGRESS_LINE_H
#define ARDELINK_TOOLS_PROGRESS_LINE_H

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace ardelink::tool {

// A one-line progress report on a terminal: done/total (or done so far),
// rate and elapsed time, redrawn in place and cleared at the end. It draws
// only when enabled (standard error is a terminal) and more than one address
// has been read, so that nothing reaches standard error otherwise. Show and
// Clear are async-signal-safe, so that a timer signal can redraw the line.
class ProgressLine {
 public:
  ProgressLine(int fd, bool enabled);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  bool enabled() const { return enabled_; }

  // Draws the line anew.
  void Show(std::size_t done, std::size_t read, std::optional<std::size_t> total);
  // Removes the line, for instance before a record goes to the same
  // terminal on standard output, and at the end.
  void Clear();

  // The text of the line, without the terminal controls.
  static std::string Text(std::size_t done, std::optional<std::size_t> total,
                          std::chrono::milliseconds elapsed);

 private:
  void Write(const char* bytes, std::size_t size) const;

  int fd_;
  bool enabled_;
  std::atomic<bool> shown_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace ardelink::tool

#endif
