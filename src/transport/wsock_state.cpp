#include "transport/wsock_state.h"

namespace ardelink::detail {

void WSockState::EmptyReceived() {
  // Swapped out rather than cleared: a large answer gives its memory back.
  std::string().swap(received_bytes);
  Text().swap(answer);
  answer_too_large = false;
}

WSockState& ThisThreadWSock() {
  thread_local WSockState state;
  return state;
}

}  // namespace ardelink::detail
