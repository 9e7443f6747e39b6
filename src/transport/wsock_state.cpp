#include "transport/wsock_state.h"

namespace ardelink::detail {

void WSockState::EmptyReceived() {
  // A large answer gives its memory back.
  received_bytes.Release();
  Text().swap(answer);
  answer_too_large = false;
}

WSockState& ThisThreadWSock() {
  thread_local WSockState state;
  return state;
}

}  // namespace ardelink::detail
