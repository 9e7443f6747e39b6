#include "ardelink/refusal_memory.h"

namespace ardelink {

void RefusalMemory::Refused(std::string_view server, std::string_view text) {
  const std::lock_guard lock(mutex_);
  refusals_[std::string(server)] = {Clock::now(), std::string(text)};
}

std::optional<std::string> RefusalMemory::Recent(std::string_view server,
                                                 Clock::duration pause) const {
  const std::lock_guard lock(mutex_);
  const auto found = refusals_.find(std::string(server));
  if (found == refusals_.end() || Clock::now() - found->second.at >= pause) return std::nullopt;
  return found->second.text;
}

}  // namespace ardelink
