#include "progress_line.h"

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace ardelink::tool {
namespace {

// Carriage return, then erase to the end of the line.
constexpr std::string_view kEraseLine = "\r\x1b[K";

// Builds a line in a fixed buffer without allocating, so that a signal
// handler can draw it.
class LineBuffer {
 public:
  void Append(std::string_view text) {
    for (char c : text) {
      if (size_ < sizeof data_) data_[size_++] = c;
    }
  }
  void Append(unsigned long long n, int min_digits = 1) {
    char digits[24];
    int count = 0;
    do {
      digits[count++] = static_cast<char>('0' + n % 10);
      n /= 10;
    } while (n != 0 || count < min_digits);
    while (count > 0) Append(std::string_view(&digits[--count], 1));
  }
  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char data_[160];
  std::size_t size_ = 0;
};

// "done/total done, rate/s, m:ss elapsed", the rate to a tenth.
void AppendText(LineBuffer& line, std::size_t done, std::optional<std::size_t> total,
                long long elapsed_ms) {
  const unsigned long long ms = elapsed_ms > 0 ? static_cast<unsigned long long>(elapsed_ms) : 0;
  const unsigned long long tenths = ms > 0 ? (done * 20000ULL + ms) / (2 * ms) : 0;
  const unsigned long long seconds = ms / 1000;
  line.Append(done);
  if (total) {
    line.Append("/");
    line.Append(*total);
  }
  line.Append(" done, ");
  line.Append(tenths / 10);
  line.Append(".");
  line.Append(tenths % 10);
  line.Append("/s, ");
  line.Append(seconds / 60);
  line.Append(":");
  line.Append(seconds % 60, 2);
  line.Append(" elapsed");
}

}  // namespace

ProgressLine::ProgressLine(int fd, bool enabled)
    : fd_(fd), enabled_(enabled), start_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() { Clear(); }

std::string ProgressLine::Text(std::size_t done, std::optional<std::size_t> total,
                               std::chrono::milliseconds elapsed) {
  LineBuffer line;
  AppendText(line, done, total, elapsed.count());
  return std::string(line.data(), line.size());
}

void ProgressLine::Show(std::size_t done, std::size_t read, std::optional<std::size_t> total) {
  // Addresses given as arguments are all read at the start; from standard
  // input, only those taken so far are.
  if (!enabled_ || total.value_or(read) < 2) return;
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start_);
  LineBuffer line;
  line.Append(kEraseLine);
  AppendText(line, done, total, elapsed.count());
  Write(line.data(), line.size());
  shown_ = true;
}

void ProgressLine::Clear() {
  if (!shown_) return;
  Write(kEraseLine.data(), kEraseLine.size());
  shown_ = false;
}

void ProgressLine::Write(const char* bytes, std::size_t size) const {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t n = ::write(fd_, bytes + written, size - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a progress line is not worth failing for
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace ardelink::tool
