/*
 * Runs a program as a child process with its standard streams on pipes, pseudo-terminals or files,
 * and reports its output, its ending and its resource use. RunChild prepares descriptors and
 * arguments, forks, and redirects the streams inside the child before exec. The parent drops its
 * copies of the child's ends, then feeds input and gathers both outputs in one poll loop, so that
 * a full pipe on one stream does not block the others. The child is reaped only after that loop.
 */
#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <utility>

namespace ardelink::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Sole owner of one descriptor, -1 meaning none. Moving and closing both leave -1 behind, so
// RunChild can close an end early and the destructor does nothing more.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~Fd() { Close(); }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

std::pair<Fd, Fd> MakePipe() {
  int fds[2];
  // Close-on-exec matters most for the input pipe: a child that kept the write end past exec would
  // hold its own input open and never see it end.
  if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {Fd(fds[0]), Fd(fds[1])};
}

// A pseudo-terminal: the master side for the parent, the slave side for
// the child.
std::pair<Fd, Fd> MakeTerminal() {
  Fd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master.open() || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    throw std::runtime_error("no pseudo-terminal");
  }
  const char* name = ::ptsname(master.get());
  Fd slave(name == nullptr ? -1 : ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave.open()) throw std::runtime_error("cannot open the pseudo-terminal");
  return {std::move(master), std::move(slave)};
}

// Reads what is there. False at the end of the stream, or on EIO: a
// terminal whose other side has closed.
bool Drain(const Fd& fd, std::string& into) {
  char buffer[4096];
  const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

ChildResult RunChild(const std::string& program, const ChildRun& run) {
  // A child that exits before reading all of its input must not kill the
  // test with SIGPIPE.
  ::signal(SIGPIPE, SIG_IGN);

  // MakeTerminal returns the parent's side first, MakePipe the read end first. The parent writes
  // this stream, so the pipe's ends are swapped to match.
  auto [input_write, input_read] =
      run.standard_input_is_terminal ? MakeTerminal() : [] {
        auto [read_end, write_end] = MakePipe();
        return std::pair<Fd, Fd>{std::move(write_end), std::move(read_end)};
      }();
  auto [output_read, output_write] = MakePipe();
  auto [error_read, error_write] =
      run.standard_error_is_terminal ? MakeTerminal() : MakePipe();

  // Everything the child needs is made before fork: after it, only
  // async-signal-safe calls until exec.
  std::vector<std::string> strings{program};
  strings.insert(strings.end(), run.arguments.begin(), run.arguments.end());
  std::vector<char*> argv;
  // argv points into these strings, so the vector must stay unchanged until exec.
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const char* directory =
      run.working_directory.empty() ? nullptr : run.working_directory.c_str();
  const char* input_file =
      run.standard_input_file.empty() ? nullptr : run.standard_input_file.c_str();
  const char* output_file =
      run.standard_output_file.empty() ? nullptr : run.standard_output_file.c_str();

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(input_read.get(), STDIN_FILENO);
    ::dup2(output_write.get(), STDOUT_FILENO);
    ::dup2(error_write.get(), STDERR_FILENO);
    // Both files are opened before chdir, so their relative paths start from the test's directory,
    // while a relative program path is resolved afterwards, from the working directory. A failed
    // setup step exits with 127, as a failed exec does.
    if (input_file != nullptr) {
      const int fd = ::open(input_file, O_RDONLY);
      if (fd < 0) ::_exit(127);
      ::dup2(fd, STDIN_FILENO);
      ::close(fd);
    }
    if (output_file != nullptr) {
      const int fd = ::open(output_file, O_WRONLY);
      if (fd < 0) ::_exit(127);
      ::dup2(fd, STDOUT_FILENO);
      ::close(fd);
    }
    if (run.standard_output_closed) ::close(STDOUT_FILENO);
    if (directory != nullptr && ::chdir(directory) != 0) ::_exit(127);
    if (run.file_size_limit >= 0) {
      const rlimit limit{static_cast<rlim_t>(run.file_size_limit),
                         static_cast<rlim_t>(run.file_size_limit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(127);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  // If the parent kept the write ends, the loop below would never reach the end of either output.
  input_read.Close();
  output_write.Close();
  error_write.Close();
  if (output_file != nullptr || run.standard_output_closed) output_read.Close();

  ChildResult result;
  std::size_t written = 0;
  // The terminal stays open until the child is done: closing it would hang
  // the child's side up, which is not the end of its input.
  Fd typed;
  if (run.standard_input_is_terminal) {
    // The terminal takes \x04 as end of input only at the start of a line, so non-empty input
    // should end with a newline.
    const std::string keys = run.standard_input + "\x04";
    if (::write(input_write.get(), keys.data(), keys.size()) !=
        static_cast<ssize_t>(keys.size())) {
      throw std::runtime_error("cannot type into the pseudo-terminal");
    }
    typed = std::move(input_write);
  }
  // In the terminal case the move above left input_write at -1, so this call, the close and the
  // poll entry pass it by. On a pipe, non-blocking writes keep a child that is slow to read from
  // stalling the loop.
  if (input_write.open()) ::fcntl(input_write.get(), F_SETFL, O_NONBLOCK);
  if (run.standard_input.empty()) input_write.Close();

  const auto deadline = Clock::now() + run.time_limit;
  while (output_read.open() || error_read.open()) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      result.timed_out = true;
      break;
    }
    // poll skips negative descriptors and sets their revents to 0, so closed ends need no special
    // case.
    pollfd fds[3] = {{output_read.get(), POLLIN, 0},
                     {error_read.get(), POLLIN, 0},
                     {input_write.get(), POLLOUT, 0}};
    if (::poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    if (fds[0].revents != 0 && !Drain(output_read, result.standard_output)) output_read.Close();
    if (fds[1].revents != 0 && !Drain(error_read, result.standard_error)) error_read.Close();
    if (fds[2].revents != 0) {
      const ssize_t n = ::write(input_write.get(), run.standard_input.data() + written,
                                run.standard_input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // A child that stopped reading gives EPIPE here; counting the rest as written closes the
      // input and lets the outputs drain on.
      if (n < 0 && errno != EAGAIN && errno != EINTR) written = run.standard_input.size();
      if (written == run.standard_input.size()) input_write.Close();
    }
  }

  if (result.timed_out) ::kill(pid, SIGKILL);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal_number = WTERMSIG(status);
  result.max_resident_kib = usage.ru_maxrss;
  // Microseconds are added before dividing, so rounding down happens once: 1.2506 s user and
  // 0.9006 s system give 1000 + 2151200 / 1000 - 1000 = 2151 ms.
  result.cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000L +
                  (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000L;
  return result;
}

}  // namespace ardelink::testing
