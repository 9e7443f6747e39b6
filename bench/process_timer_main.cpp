// bench_process_timer RUNS COMMAND [ARG]...
//
// Runs the command RUNS times, one after the other, its output thrown away,
// and prints one line: the medians of wall time and of CPU time (user plus
// system, the command and its threads) in milliseconds, the largest
// maximum resident set size in KiB, and how many runs exited other than 0.
// The CPU time and the peak memory come from wait4(), to the microsecond.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Ms(const timeval& t) {
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 2 ? std::atoi(argv[1]) : 0;
  if (runs <= 0) {
    std::fputs("usage: bench_process_timer RUNS COMMAND [ARG]...\n", stderr);
    return 2;
  }
  std::vector<double> wall, cpu;
  long max_rss_kib = 0;
  int failed = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) {
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      execvp(argv[2], argv + 2);
      _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) return 1;
    const std::chrono::duration<double, std::milli> elapsed =
        std::chrono::steady_clock::now() - start;
    wall.push_back(elapsed.count());
    cpu.push_back(Ms(usage.ru_utime) + Ms(usage.ru_stime));
    max_rss_kib = std::max(max_rss_kib, usage.ru_maxrss);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  std::printf("%.3f %.3f %ld %d\n", Median(wall), Median(cpu), max_rss_kib, failed);
  return 0;
}
