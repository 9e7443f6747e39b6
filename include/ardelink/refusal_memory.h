#ifndef ARDELINK_REFUSAL_MEMORY_H
#define ARDELINK_REFUSAL_MEMORY_H

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ardelink/export.h"

namespace ardelink {

// The servers that refused to answer lately, shared by every lookup whose
// Settings point to this memory, on any thread. A server that refused is
// not asked again for Settings::refusal_pause: asking on would only deepen
// its ban.
class ARDELINK_API RefusalMemory {
 public:
  using Clock = std::chrono::steady_clock;

  // Notes the server's refusal (its text) as of now.
  void Refused(std::string_view server, std::string_view text);
  // The same, when the server said how long to wait (HTTP's Retry-After):
  // it is not asked again before that time has passed either.
  void Refused(std::string_view server, std::string_view text, Clock::duration asked_wait);
  // The text of the server's refusal when it came less than `pause` ago,
  // or the wait it asked for has not passed.
  std::optional<std::string> Recent(std::string_view server, Clock::duration pause) const;

 private:
  struct Refusal {
    Clock::time_point at;
    std::string text;
    Clock::time_point asked_until;
  };
  mutable std::mutex mutex_;
  std::unordered_map<std::string, Refusal> refusals_;
};

}  // namespace ardelink

#endif
