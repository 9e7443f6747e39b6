#include "progress_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

namespace ardelink::tool {
namespace {

// Carriage return, then erase to the end of the line.
constexpr std::string_view kEraseLine = "\r\x1b[K";

}  // namespace

ProgressLine::ProgressLine(int fd, bool enabled)
    : fd_(fd), enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() { Clear(); }

std::string ProgressLine::Text(std::size_t done, std::optional<std::size_t> total,
                               std::chrono::milliseconds elapsed) {
  const long long seconds = elapsed.count() / 1000;
  const double rate =
      elapsed.count() > 0 ? static_cast<double>(done) * 1000.0 / static_cast<double>(elapsed.count())
                          : 0.0;
  char text[160];
  if (total) {
    std::snprintf(text, sizeof text, "%zu/%zu done, %.1f/s, %lld:%02lld elapsed", done, *total,
                  rate, seconds / 60, seconds % 60);
  } else {
    std::snprintf(text, sizeof text, "%zu done, %.1f/s, %lld:%02lld elapsed", done, rate,
                  seconds / 60, seconds % 60);
  }
  return text;
}

void ProgressLine::Show(std::size_t done, std::size_t read, std::optional<std::size_t> total) {
  // Addresses given as arguments are all read at the start; from standard
  // input, only those taken so far are.
  if (!enabled_ || total.value_or(read) < 2) return;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_);
  Write(std::string(kEraseLine) + Text(done, total, elapsed));
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  Write(std::string(kEraseLine));
  shown_ = false;
}

void ProgressLine::Write(const std::string& bytes) const {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a progress line is not worth failing for
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace ardelink::tool
