/*
 * Turns a list of input files into a lazy stream of distinct texts. Open acquires a descriptor for
 * each path, and the destructor closes those not yet read to their end. Next hands out what waits
 * in ready_ and calls ReadMore while that queue is empty; ReadMore feeds one piece to the finders,
 * whose callbacks land in Found. The seen texts and the queue outlive a file, while the finders
 * are made anew for each one.
 */
#include "addresses_in_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace ardelink::tool {
namespace {

// One read's worth: large enough for few calls, small enough that a pipe's
// first addresses are looked up before its end.
constexpr std::size_t kPiece = 64 * 1024;

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

}  // namespace

// Either every path is opened or none stays open: the first failure closes what was gathered so
// far. On success the object returned owns the descriptors.
std::variant<std::unique_ptr<AddressesInText>, std::string> AddressesInText::Open(
    const std::vector<std::string>& paths, bool with_as_numbers) {
  std::vector<Input> inputs;
  auto close_all = [&] {
    for (const Input& input : inputs) {
      if (input.descriptor != STDIN_FILENO) ::close(input.descriptor);
    }
  };
  if (paths.empty()) inputs.push_back({STDIN_FILENO, "standard input"});
  for (const std::string& path : paths) {
    const int descriptor = path == "-" ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    std::string problem;
    if (descriptor < 0) {
      problem = std::strerror(errno);
    } else if (::fstat(descriptor, &status) != 0) {
      problem = std::strerror(errno);
    } else if (S_ISDIR(status.st_mode)) {
      // Opening a directory read-only succeeds and only read would fail, so it is turned down
      // here, while the run can still be refused.
      problem = std::strerror(EISDIR);
    }
    if (!problem.empty()) {
      // This descriptor is not in inputs yet, so close_all would miss it. The test leaves out both
      // a failed open (-1) and standard input (0).
      if (descriptor > STDIN_FILENO) ::close(descriptor);
      close_all();
      return "cannot read --input " + Quoted(path) + ": " + problem;
    }
    inputs.push_back({descriptor, path == "-" ? "standard input" : path});
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<AddressesInText>(
      new AddressesInText(std::move(inputs), with_as_numbers));
}

AddressesInText::AddressesInText(std::vector<Input> inputs, bool with_as_numbers)
    : inputs_(std::move(inputs)), with_as_numbers_(with_as_numbers) {}

// Called by the finders from within Feed or Finish, so one ReadMore may queue several texts or
// none. A text already in seen_ is dropped.
void AddressesInText::Found(const std::string& text) {
  if (seen_.insert(text).second) ready_.push_back(text);
}

AddressesInText::~AddressesInText() {
  // Files before current_ were closed by ReadMore when they ended.
  for (std::size_t i = current_; i < inputs_.size(); ++i) {
    if (inputs_[i].descriptor != STDIN_FILENO) ::close(inputs_[i].descriptor);
  }
}

// Reads one piece of the current file into the finder; false once every
// file is done.
bool AddressesInText::ReadMore() {
  if (current_ >= inputs_.size()) return false;
  if (!extractor_) {
    extractor_ = std::make_unique<AddressExtractor>(
        [this](const std::string& address) { Found(address); });
    if (with_as_numbers_) {
      as_finder_ = std::make_unique<AsNumberFinder>([this](const std::string& as) { Found(as); });
    }
  }
  const Input& input = inputs_[current_];
  char piece[kPiece];
  ssize_t got;
  do {
    got = ::read(input.descriptor, piece, sizeof piece);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    const std::string_view text(piece, static_cast<std::size_t>(got));
    if (!as_finder_) {
      extractor_->Feed(text);
      return true;
    }
    // Line by line, so that what a line holds comes before the next line's.
    for (std::size_t from = 0; from < text.size();) {
      const std::size_t end = text.find('\n', from);
      // The LF goes with its line: "a\nb" is fed as "a\n" and "b". A piece may end within a line;
      // as_finder_ keeps an unfinished word until the next call.
      const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
      extractor_->Feed(text.substr(from, next - from));
      as_finder_->Feed(text.substr(from, next - from));
      from = next;
    }
    return true;
  }
  // A read error ends the file just as its real end does, and only the first one is kept. errno is
  // used before close can change it.
  if (got < 0 && read_error_.empty()) {
    read_error_ = "cannot read " + Quoted(input.name) + ": " + std::strerror(errno);
  }
  // An address at the very end of a file ends there, not in the next file.
  extractor_->Finish();
  extractor_.reset();
  if (as_finder_) {
    as_finder_->Finish();
    as_finder_.reset();
  }
  if (input.descriptor != STDIN_FILENO) ::close(input.descriptor);
  ++current_;
  return true;
}

std::optional<std::string> AddressesInText::Next() {
  // A piece may hold nothing new, so reading goes on until something is queued or the files run
  // out.
  while (ready_.empty()) {
    if (!ReadMore()) return std::nullopt;
  }
  std::string address = std::move(ready_.front());
  ready_.pop_front();
  return address;
}

}  // namespace ardelink::tool
