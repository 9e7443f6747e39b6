#ifndef ARDELINK_TOOLS_EXIT_STATUS_H
#define ARDELINK_TOOLS_EXIT_STATUS_H

#include <string_view>

namespace ardelink::tool {

// The tool's exit statuses. The README lists them for users; keep the two
// in step.
enum ExitStatus : int {
  kExitAllFound = 0,     // every lookup returned "OK"
  kExitSomeNotFound = 1, // some returned "NotFound", none another text
  kExitLookupError = 2,  // some lookup returned another status text
  kExitUsage = 64,       // the command line could not be used
};

// Folds the status texts of a batch into its exit status.
class ExitStatusTally {
 public:
  void Add(std::string_view status) {
    if (status == "OK") return;
    if (status == "NotFound") {
      if (status_ == kExitAllFound) status_ = kExitSomeNotFound;
      return;
    }
    status_ = kExitLookupError;
  }
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_ = kExitAllFound;
};

}  // namespace ardelink::tool

#endif
