/*
 * Keeps the latest refusal of each server under a mutex and hands back its text while the caller's
 * pause or the wait the server asked for still runs.
 */
#include "ardelink/refusal_memory.h"

#include <algorithm>

namespace ardelink {

void RefusalMemory::Refused(std::string_view server, std::string_view text) {
  // With no wait asked for, asked_until equals the time of the refusal, so the pause alone
  // decides.
  Refused(server, text, Clock::duration::zero());
}

void RefusalMemory::Refused(std::string_view server, std::string_view text,
                            Clock::duration asked_wait) {
  // A day at most: a server's word should not silence it for the process.
  const Clock::duration wait = std::clamp<Clock::duration>(asked_wait, Clock::duration::zero(),
                                                            std::chrono::hours(24));
  const Clock::time_point now = Clock::now();
  const std::lock_guard lock(mutex_);
  refusals_[std::string(server)] = {now, std::string(text), now + wait};
}

std::optional<std::string> RefusalMemory::Recent(std::string_view server,
                                                 Clock::duration pause) const {
  const std::lock_guard lock(mutex_);
  const auto found = refusals_.find(std::string(server));
  if (found == refusals_.end()) return std::nullopt;
  const Clock::time_point now = Clock::now();
  // Both must be over: with a pause of 60 s and an asked wait of 300 s, the text comes back until
  // 300 s have passed.
  if (now - found->second.at >= pause && now >= found->second.asked_until) return std::nullopt;
  return found->second.text;
}

}  // namespace ardelink
