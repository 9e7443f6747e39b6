#ifndef ARDELINK_TOOLS_EXIT_STATUS_H
#define ARDELINK_TOOLS_EXIT_STATUS_H

#include <string_view>

namespace ardelink::tool {

// The tool's exit statuses. The README lists them for users; keep the two
// in step.
enum ExitStatus : int {
  kExitAllFound = 0,      // every lookup returned "OK"
  kExitSomeNotFound = 1,  // some returned "NotFound", none another text
  kExitLookupError = 2,   // some lookup returned another status text
  kExitUsage = 64,        // the command line could not be used
  kExitUnreachable = 69,  // some lookup reached no registry ("Unreachable")
};

// Folds the status texts of a batch into its exit status: the highest that
// applies, in the order 64, 69, 2, 1, 0.
class ExitStatusTally {
 public:
  void Add(std::string_view status) {
    if (status == "OK") return Raise(kExitAllFound);
    if (status == "NotFound") return Raise(kExitSomeNotFound);
    if (status == "Unreachable") return Raise(kExitUnreachable);
    Raise(kExitLookupError);
  }
  ExitStatus status() const { return status_; }

 private:
  // 69 outranks 2, although it is the larger number only by chance.
  static int Rank(ExitStatus s) {
    switch (s) {
      case kExitAllFound: return 0;
      case kExitSomeNotFound: return 1;
      case kExitLookupError: return 2;
      case kExitUnreachable: return 3;
      case kExitUsage: return 4;
    }
    return 0;
  }
  void Raise(ExitStatus s) {
    if (Rank(s) > Rank(status_)) status_ = s;
  }

  ExitStatus status_ = kExitAllFound;
};

}  // namespace ardelink::tool

#endif
