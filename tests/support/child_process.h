#ifndef ARDELINK_TESTS_SUPPORT_CHILD_PROCESS_H
#define ARDELINK_TESTS_SUPPORT_CHILD_PROCESS_H

#include <chrono>
#include <string>
#include <vector>

namespace ardelink::testing {

struct ChildRun {
  std::vector<std::string> arguments;  // without the program itself
  std::string standard_input;          // written whole, then closed
  std::string standard_input_file;     // read from this file instead, when given
  std::string working_directory;       // empty: the test's own
  bool standard_error_is_terminal = false;  // a pseudo-terminal in place of a pipe
  // Standard input a pseudo-terminal: standard_input is typed into it,
  // then the end-of-file character.
  bool standard_input_is_terminal = false;
  std::string standard_output_file;   // opened for writing in place of the pipe ("/dev/full")
  bool standard_output_closed = false;  // no standard output at all
  std::chrono::milliseconds time_limit{20000};
  long file_size_limit = -1;  // RLIMIT_FSIZE in bytes for the child; -1: as inherited
};

struct ChildResult {
  int exit_status = -1;  // -1 when the child did not exit normally
  bool timed_out = false;
  int signal_number = 0;  // the signal that ended the child, if one did
  std::string standard_output;
  std::string standard_error;
  long max_resident_kib = 0;  // the child's peak resident memory
  long cpu_ms = 0;            // the child's user and system time
};

// Runs `program` with the run's arguments and input, gathers both outputs
// and waits for it, at most for the time limit (then it is killed).
ChildResult RunChild(const std::string& program, const ChildRun& run);

}  // namespace ardelink::testing

#endif
