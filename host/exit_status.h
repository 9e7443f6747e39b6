#ifndef ARDELINK_HOST_EXIT_STATUS_H
#define ARDELINK_HOST_EXIT_STATUS_H

#include <algorithm>
#include <array>
#include <string_view>

#include "ardelink/record.h"

namespace ardelink::tool {

// The tool's exit statuses. The README lists them for users; keep the two
// in step.
enum ExitStatus : int {
  kExitAllFound = 0,      // every lookup returned "OK" (or "Special-Purpose")
  kExitSomeNotFound = 1,  // some returned "NotFound"
  kExitLookupError = 2,   // some lookup gave another status ("Invalid Address", an error text)
  kExitUsage = 64,        // the command line could not be used
  kExitUnreachable = 69,  // some lookup reached no registry ("Unreachable") or was refused ("Refused")
  kExitOutputError = 74,  // standard output could not be written
};

// When several apply, the run exits with the one that comes first here;
// the order is not that of the numbers.
inline constexpr std::array<ExitStatus, 6> kExitStatusRanking = {
    kExitUsage,       kExitOutputError,  kExitUnreachable,
    kExitLookupError, kExitSomeNotFound, kExitAllFound};

// The status of the two that ranks higher.
constexpr ExitStatus Graver(ExitStatus a, ExitStatus b) {
  const auto rank = [](ExitStatus s) {
    return std::find(kExitStatusRanking.begin(), kExitStatusRanking.end(), s) -
           kExitStatusRanking.begin();
  };
  return rank(a) <= rank(b) ? a : b;
}

// What one lookup's status says of the run.
constexpr ExitStatus StatusOf(LookupStatus status) {
  switch (status) {
    case LookupStatus::kOk:
    case LookupStatus::kSpecialPurpose: return kExitAllFound;
    case LookupStatus::kNotFound: return kExitSomeNotFound;
    case LookupStatus::kUnreachable:
    case LookupStatus::kRefused: return kExitUnreachable;
    case LookupStatus::kInvalidAddress:
    case LookupStatus::kError:
    case LookupStatus::kFailed: break;
  }
  return kExitLookupError;
}

// Folds the statuses of a run into its exit status.
class ExitStatusTally {
 public:
  void Add(LookupStatus status) { Raise(StatusOf(status)); }
  void Raise(ExitStatus status) { status_ = Graver(status_, status); }
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_ = kExitAllFound;
};

}  // namespace ardelink::tool

#endif
